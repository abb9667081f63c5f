/*
 * Holds the start-up and shut-down of the services the plug-in shares across the process, run by
 * one DorvelApp object at a time. startDorvelApp creates that object if needed and runs OnInit,
 * which opens the log, reads preferences, sets up MIDI, the timer and ReWire, and installs the
 * hooks the factory relies on. stopDorvelApp runs OnExit, which closes services in a fixed order,
 * and then deletes the object. The two may alternate within one process, so some services are
 * retired at exit and reopened by the next OnInit. startedThisCycle links the two halves: OnExit
 * does the full shut-down only after an OnInit that reached its end.
 */
#include "plugin/DorvelApp.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "base/Translation.h"
#include "core/NameChangeBroadcaster.h"
#include "core/NonGuiIdleListener.h"
#include "core/OSCServerInterface.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "core/SystemProbe.h"
#include "devices/MIDIDevice.h"
#include "devices/QHIDManager.h"
#include "devices/ReWireManager.h"
#include "engine/DeviceFactories.h"
#include "engine/DeviceManager.h"
#include "engine/MainDispatchQueue.h"
#include "engine/PowerNotifications.h"
#include "engine/WorkerThreads.h"
#include "groups/GroupFactory.h"
#include "groups/PolyphonicDorvel.h"
#include "hosting/au/AUFactory.h"
#include "hosting/module/PluginFactory.h"
#include "hosting/vst2/VSTFactory.h"
#include "hosting/vst3/VST3Factory.h"
#include "osc/OSCServer.h"
#include "persistence/DorvelDocument.h"
#include "persistence/PresetSerializer.h"
#include "platform/bundle/PluginResources.h"
#include "platform/midi/MIDIDriver.h"
#include "plugin/AudioFileLibraries.h"
#include "plugin/GuiObject.h"
#include "plugin/HostGUITimer.h"
#include "plugin/PluginDevice.h"
#include "plugin/UserDataFolders.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"

namespace quorel {

// Set at the end of a successful OnInit; OnExit does not clear it, so it does not tell whether the
// services are open now.
bool startupComplete = false;
bool noFloatingWindows = false;
int32_t cableSteps = defaultCableSteps;
// Reciprocal of cableSteps; loadCableSteps changes the two together.
float cableStepSize = 1.0f / static_cast<float>(defaultCableSteps);
std::string virtualMIDIPortClientName;
std::vector<std::string> virtualMIDIInputNames;
std::vector<std::string> virtualMIDIOutputNames;
int32_t virtualMIDIUniqueIDBase = 0;
std::string appTitle;

namespace {

// Owned here: createDorvelApp allocates it and stopDorvelApp deletes it.
DorvelApp* g_app = nullptr;
// Made once and handed out as a raw default pointer, so that pointer must be cleared before this
// is reset. It survives a failed start and is used again by the next OnInit.
std::unique_ptr<HistoryConfiguration> g_history;

const std::string separator(79, '-');
constexpr int32_t maximumVirtualPorts = 256;

// Endpoints that come, go or change name are reported by the MIDI layer's own thread; the
// endpoint table is changed here, on the main thread.
class MIDINotificationPump : public NonGuiIdleListener {
public:
    void onNonGuiIdle() override { MIDIDriver::deliverNotifications(); }
};
// Static storage, because the timer is given its address and the object must outlive a single
// DorvelApp.
MIDINotificationPump midiNotifications;

std::string buildDate() {
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day; the title drops it.
    std::string date = __DATE__;
    // "Mar  7 2024" has blanks at indexes 3 and 4; erasing index 4 gives "Mar 7 2024". With a
    // two-digit day index 4 is a digit and nothing is removed.
    if (date.size() > 4 && date[4] == ' ') date.erase(4, 1);
    return date;
}

std::string localDateTime() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[128];
    strftime(text, sizeof text, "%c", &local);
    return text;
}

// Services that the previous cycle's exit retired are opened again for this cycle.
template <class T>
void reopenIfRetired() {
    // Created but without an instance is the mark of a retired service; one that is still alive,
    // or was never made, is left alone.
    if (T::isCreated() && T::existingInstance() == nullptr) T::destroy();
}

// Looks the app up at each call, as the installed hook can outlive it; without an app the answer
// is no.
bool reWireAllowedInPlugin() { return g_app != nullptr && !g_app->rewireLockedInPlugin; }

}  // namespace

DorvelApp* currentDorvelApp() { return g_app; }

// Safe to repeat: a second call sets the same hooks and returns the existing object. The lambdas
// capture nothing and ask for the current app when called, so they return an empty result once it
// is gone instead of using a dead pointer.
DorvelApp* createDorvelApp() {
    serviceHooks().userDataFolder = [] {
        DorvelApp* app = currentDorvelApp();
        return app != nullptr && !app->userDataFolders.empty() ? app->userDataFolders.front() : std::string();
    };
    serviceHooks().userDataFolders = [] {
        DorvelApp* app = currentDorvelApp();
        return app != nullptr ? app->userDataFolders : std::vector<std::string>();
    };
    if (g_app == nullptr) g_app = new DorvelApp();
    return g_app;
}

// On false the app object still exists, with the reason in startFailure, until stopDorvelApp
// removes it.
bool startDorvelApp() {
    DorvelApp* app = createDorvelApp();
    return app->OnInit();
}

// OnExit runs while g_app is still set, so the user-folder and ReWire hooks can still find the app
// during shut-down. Does nothing without an app.
void stopDorvelApp() {
    DorvelApp* app = g_app;
    if (app == nullptr) return;
    app->OnExit();
    delete app;
    g_app = nullptr;
}

// Three empty entries make front() and the indexes 0 to 2 valid even before OnInit.
DorvelApp::DorvelApp() : userDataFolders(3) {}

DorvelApp::~DorvelApp() {
    // Deleted without its exit (or after a failed one): the timer must not call a dead object.
    if (HostGUITimer* timer = HostGUITimer::existingInstance())
        if (timer->getPrimaryGuiListener() == this) timer->setPrimaryGuiListener(nullptr);
    // Only the registered object clears the pointer; deleting another one must not unregister it.
    if (g_app == this) g_app = nullptr;
}

// The qualifier is needed: inside the class the plain name finds this member and hides the free
// function.
void DorvelApp::prepareUserDataFolder(int32_t index) { quorel::prepareUserDataFolder(userDataFolders, index); }

void DorvelApp::processIdle() {
    // No GUI library runs in this build: there is no idle processing and no pending event.
}

void DorvelApp::onGuiIdle(double) { processIdle(); }

void DorvelApp::loadSkin() {
    const ServiceHooks& hooks = serviceHooks();
    if (hooks.loadSkin == nullptr) return;
    std::string skinName = "default";
    // The name is preset, so the hook gets "default" when the read stores nothing.
    readConfigString(pref::applicationSkinName.name, &skinName);
    hooks.loadSkin(skinName);
}

// A non-empty reason wins over the bridge variable. The variable's text is copied into the log
// line as it stands.
void DorvelApp::logEditorAvailability() {
    const std::string reason = editorUnavailableReason();
    const char* bridged = std::getenv("DORVEL_BRIDGE_CHILD");
    if (reason.empty() && bridged != nullptr)
        logInfo() << "Editor: available (in a process of its own: " << bridged << ")";
    else if (reason.empty())
        logInfo() << "Editor: available";
    else
        logInfo() << "Editor: not available: " << reason << " (audio, MIDI, state and automation work)";
}

bool DorvelApp::OnInit() {
    reopenIfRetired<NameChangeBroadcaster>();
    reopenIfRetired<ParameterPool>();
    reopenIfRetired<MainDispatchQueue>();
    reopenIfRetired<DeviceManager>();

    // Cleared before anything can fail, so that OnExit after a failed start takes its short path.
    startedThisCycle = false;
    startFailure.clear();
    registerPowerNotifications();
    if (!g_history) g_history = createHistoryConfiguration();
    setDefaultHistoryConfiguration(g_history.get());
    resourcesFolder = pluginResourcesFolder();
    userDataFolders.assign(3, std::string());
    // Must come before the log is created, as the log's path is chosen from these folders.
    for (int32_t index = 0; index < 3; ++index) prepareUserDataFolder(index);
    const std::string hostName = PluginLog::hostProcessName();
    // The GUI library's options belong to the editor, which this build does not start.
    logFile = std::make_unique<PluginLog>(PluginLog::choosePath(userDataFolders, hostName), hostName);
    // Image and archive handlers come with the GUI library.
    topWindow = nullptr;
    logInfo() << "default allocator is kCFAllocatorSystemDefault";
    const std::string messages = resourcesFolder.empty() ? std::string() : resourcesFolder + "/messages";
    logInfo() << "Your message directory is: " << messages;
    logInfo() << "No catalog loaded using default locale";
    localeActive = false;
    logEditorAvailability();

    int32_t value = readPreference(pref::pluginUINoFloatingWindows);
    noFloatingWindows = value == 1;

    appTitle = translate("Quorel Dorvel 0.9767") + " (" + buildDate() + ")";
    // The one failure that stops the start-up. What was opened before it stays open until OnExit,
    // or is used again by the next OnInit.
    if (!loadAudioFileLibraries(resourcesFolder)) {
        startFailure = "neither QRAF nor libsndfile could be loaded";
        return false;
    }
    logInfo() << appTitle;

    const ServiceHooks& hooks = serviceHooks();
    loadSkin();
    loadCableSteps();
    // value still holds the floating-window preference; without the reset a 1 left there would
    // switch on manual resizing when the read stores nothing.
    value = 0;
    readConfigInt(pref::uiHostedPluginWindowManualResize.name, &value);
    if (value == 1) {
        logInfo() << "enabling manual resize of plugins";
        manualPluginWindowResize = true;
    }
    int width = 0, height = 0;
    if (hooks.mainDisplaySize && hooks.mainDisplaySize(width, height))
        logInfo() << "Current Resolution: " << width << "x" << height;
    if (hooks.createStreamer) hooks.createStreamer();
    // With "OSC.server" 1 the server listens from here on (on 127.0.0.1 until the user opens it).
    installOSCServices();
    ensureOSCServer();
    logInfo() << separator;
    runSystemProbe();
    buildSharedTables();

    installDeviceManagerHooks();  // the worker pool's constructor starts the device manager
    if (DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance()) {
        // A pool that already has a worker thread is not initialised a second time.
        if (pool->getWorkerThread() == nullptr) pool->init(0);
    }
    logInfo() << separator;
    if (hooks.createMediaPool) hooks.createMediaPool();

    int32_t ports = readPreference(pref::midiVirtualPorts);
    if (ports > maximumVirtualPorts) {
        // A damaged preference must not make the start-up build millions of ports.
        logError() << "MIDI.virtualPorts " << ports << " is too many, using " << maximumVirtualPorts;
        ports = maximumVirtualPorts;
    }
    // For a host process named "Host" this gives "Host - Quorel Dorvel VST"; without a name,
    // "Quorel Dorvel VST".
    virtualMIDIPortClientName = (hostName.empty() ? std::string() : hostName + " - ") + "Quorel Dorvel" + " VST";
    // With 0 or a negative count the block is skipped and the driver's port settings stay as they
    // were.
    if (ports >= 1) {
        virtualMIDIInputNames.clear();
        virtualMIDIOutputNames.clear();
        for (int32_t i = 1; i <= ports; ++i) {
            char name[32];
            // The number is padded to two places: port 3 gives "Dorvel VST  3" and port 12 "Dorvel
            // VST 12". At the limit of 256 the name has 14 characters, well inside the buffer.
            std::snprintf(name, sizeof name, "Dorvel VST %2d", i);
            virtualMIDIInputNames.push_back(name);
            virtualMIDIOutputNames.push_back(name);
        }
        // Packs the four letters with the first in the highest byte: 0x444F5256.
        virtualMIDIUniqueIDBase = ('D' << 24) | ('O' << 16) | ('R' << 8) | 'V';
        MIDIDriver::virtualDestinationCount = ports;
        MIDIDriver::virtualSourceCount = ports;
        MIDIDriver::virtualDestinationNames = virtualMIDIInputNames;
        MIDIDriver::virtualSourceNames = virtualMIDIOutputNames;
        MIDIDriver::uniqueIdBase = virtualMIDIUniqueIDBase;
    }
    MIDIDriver::clientName = virtualMIDIPortClientName;

    // Comes after the driver's names, counts and id base are set, so that they are in place when
    // devices are enumerated.
    if (DeviceManager* manager = DeviceManager::instance()) manager->enumerateDevices();

    HostGUITimer* timer = HostGUITimer::instance();
    if (timer != nullptr) {
        // The timer keeps no listeners before it starts: the pump goes in after start().
        timer->start();
        timer->removeNonGuiIdleListener(&midiNotifications);  // a later start-up of the process adds it again
        timer->addNonGuiIdleListener(&midiNotifications);
        timer->startBeat();
    }
    if (hooks.createOSCMonitor) hooks.createOSCMonitor();
    if (MainDispatchQueue* queue = MainDispatchQueue::instance())
        if (timer != nullptr && timer->getGuiIdleListeners() != nullptr) queue->registerWith(*timer->getGuiIdleListeners());
    // From here the timer holds a pointer to this object; OnExit and the destructor both take it
    // back.
    if (timer != nullptr) timer->setPrimaryGuiListener(this);

    int32_t reWireEnabled = readPreference(pref::reWireMixerEnabled);
    int32_t reWireOverride = readPreference(pref::pluginReWireMixerVSTOverride);
    // The override only lifts the lock. With the override on and the mixer preference 0, the
    // manager is not started here, yet reWireAllowedInPlugin answers yes.
    if (reWireOverride != 0) {
        logInfo() << "ReWireMixerVSTOverride is enabled";
        rewireLockedInPlugin = false;
    }
    installReWireServices();
    if (!rewireLockedInPlugin && reWireEnabled != 0) startReWireManager();

    // These hooks and makers go in before Factory::instance() below, so the factory finds them
    // when it is created.
    installDeviceFactoryHooks();
    installHIDServices();
    installGroupFactoryHooks();
    PolyphonicDorvel::installLayoutElement();
    installMIDIDeviceModules();
    installVST2Hooks();
    installAUHooks();
    installVST3Hooks();
    installModulePluginHooks();
    installPluginDeviceMaker();
    installPresetSerializer();
    installDorvelDocumentMaker();
    factoryHooks().reWireAllowed = &reWireAllowedInPlugin;
    Factory::instance();
    HostGUITimer::stopBeatAtExit();
    logInfo() << "after load factories " << localDateTime();
    logInfo() << "OnInit end: " << localDateTime();
    startupComplete = true;
    startedThisCycle = true;
    return true;
}

// Returns 1 when this cycle's start-up did not finish and 0 after a full shut-down.
int DorvelApp::OnExit() {
    const ServiceHooks& hooks = serviceHooks();
    logInfo() << "----DorvelApp::OnExit() in----";
    // Done before the check below, because OnInit registers for power notifications ahead of the
    // point where it can fail.
    deregisterPowerNotifications();
    if (topWindow != nullptr && hooks.destroyTopWindow) hooks.destroyTopWindow();
    topWindow = nullptr;
    if (!startedThisCycle) {
        logInfo() << "DorvelVST exit nogo";
        closeLog();
        return 1;
    }
    flushConfig();
    // From here on a timer beat no longer reaches services being closed.
    if (HostGUITimer* timer = HostGUITimer::existingInstance()) timer->setPrimaryGuiListener(nullptr);

    // Either argument may be null. The line is logged even when the hook is missing, so it shows
    // the step was reached, not that something was closed.
    auto step = [](const char* line, void (*close)()) {
        if (line != nullptr) logInfo() << line;
        if (close != nullptr) close();
    };
    step("Streamer::instance().die()", hooks.stopStreamerThread);
    step("closing OSCClient...", hooks.closeOSCClient);
    step("closing OSCServer...", hooks.closeOSCServer);
    step(nullptr, hooks.closeOSCMonitor);
    DSPWorkerThreadPool::destroy();  // tells its threads to finish; does not wait for them
    step("closing QHIDManager...", hooks.closeHIDManager);
    // While the lock holds, OnInit has not started the manager, so there is nothing to close.
    if (!rewireLockedInPlugin) {
        step("closing RewireManager...", hooks.closeReWireManager);
    }
    step("closing MediaPool...", hooks.closeMediaPool);
    step("closing Skin...", hooks.closeSkin);
    logInfo() << "closing Factory...";
    Factory::destroy();
    logInfo() << "closing NameChangeBroadcaster...";
    // The four services retired in this function are the ones OnInit passes to reopenIfRetired; a
    // further retired service needs an entry there too.
    NameChangeBroadcaster::retire();
    logInfo() << "closing MainDispatchQueue...";
    // The queue may be registered with the timer's listener list, so it is retired while the timer
    // still exists.
    MainDispatchQueue::retire();
    logInfo() << "closing HostGUITimer...";
    HostGUITimer::destroy();
    logInfo() << "closing DeviceManager...";
    DeviceManager::retire();
    step("closing VSTDLLCache...", hooks.closeVSTDLLCache);
    step("closing CommandManager...", hooks.closeCommandManager);
    logInfo() << "closing ParameterPool...";
    ParameterPool::retire();
    // Second half of the streamer's shut-down: its thread was stopped at the first step, and its
    // slot is cleared only after the services in between are closed.
    step("closing Streamer...", hooks.clearStreamerSlot);
    step("AsOSC::clear()", hooks.freeToneGeneratorTables);
    logInfo() << "closing Sndfile...";
    QRAF::Factory::destroy();
    step(nullptr, hooks.clearFormulaLibraryFlag);
    logInfo() << "----DorvelApp::OnExit() out---";
    logInfo() << separator;
    logInfo() << "Dorvelplugin successful exit";
    closeLog();
    // The default pointer goes first; the other way round it would point at a freed object for a
    // moment.
    setDefaultHistoryConfiguration(nullptr);
    g_history.reset();
    return 0;
}

void DorvelApp::closeLog() {
    // The log object must still exist for this call, so reset() comes after it.
    closeLogFile(logFile.get());
    logFile.reset();
}

// Accepts 1 to maximumCableSteps and falls back to the default otherwise, which also keeps the
// division below away from zero. A setting of 4 gives a step size of 0.25.
void loadCableSteps() {
    int32_t steps = defaultCableSteps;
    readConfigInt(pref::glCableSteps.name, &steps);
    if (steps < 1 || steps > maximumCableSteps) {
        logError() << "GL.cableSteps " << steps << " is out of range; using " << defaultCableSteps;
        steps = defaultCableSteps;
    }
    cableSteps = steps;
    cableStepSize = static_cast<float>(1.0 / cableSteps);
}

}  // namespace quorel
