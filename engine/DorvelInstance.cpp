/*
 * Builds, drives and tears down what one plug-in instance owns. init() runs in dependency order:
 * settings, FFT synchroniser and locks come first, then the registrations, then the history,
 * listener lists and clock, and last the document, which can reach all of them. The destructor
 * stops playback and calls from outside before it frees anything. In between, the host timer
 * enters through onGuiIdle and onNonGuiIdle and the heartbeat through onBeat; these run
 * handed-over work, queued events and listener lists. The lists exist from init to teardown, so
 * the add and remove methods check for null, and code run on a beat is wrapped in NotAnEdit so its
 * modified marks don't count as user edits.
 */
#include "engine/DorvelInstance.h"

#include <algorithm>
#include <cstdio>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"
#include "core/IdleListenerList.h"
#include "core/ModuleRetirement.h"
#include "core/NonGuiIdleBroadcaster.h"
#include "core/Preferences.h"
#include "core/SyncSource.h"
#include "engine/DeviceManager.h"
#include "engine/DocumentInterface.h"
#include "engine/EditorInterfaces.h"
#include "engine/FFTSync.h"
#include "engine/HostGUITimerInterface.h"
#include "engine/PluginDeviceModule.h"
#include "engine/UndoProcessor.h"

namespace quorel {

namespace {

// "<prefix><address>", formatted into 64 bytes and cut at 62 characters.
std::string lockName(const char* prefix, const void* instance) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%p", prefix, instance);
    name[62] = '\0';
    return name;
}

}  // namespace

DorvelInstance::DorvelInstance() {
    // Both calls write straight into members that their initialisers already set to 800 and 600.
    readConfigInt(pref::mainWindowPluginModeWidth.name, &editorWidth);
    readConfigInt(pref::mainWindowPluginModeHeight.name, &editorHeight);
}

void DorvelInstance::init() {
    logInfo() << "DorvelInstance::init() " << static_cast<const void*>(this) << " in";
    // The flag is set further down, before the document is made, so a call that comes back in
    // while the default layout opens is refused as well.
    if (initialised) {
        logError() << "DorvelInstance::init() " << static_cast<const void*>(this) << " called twice, ignored";
        return;
    }
    ownerThread = pthread_self();
    // The release store publishes the plain ownerThread written just above. Readers load the flag
    // with acquire first, so a thread that sees true also sees the whole id.
    ownerThreadKnown.store(true, std::memory_order_release);
    // The default layout, as a state the host gives later.
    const NotAnEdit opening;

    const int32_t fftSize = readPluginPreference(pref::pluginDSPFFTSize, pref::dspFFTSize);
    const int32_t fftOverlap = readPluginPreference(pref::pluginDSPFFTOverlap, pref::dspFFTOverlap);
    const int32_t higherPrecision = readPluginPreference(pref::pluginDSPFFTHigherPrecision, pref::dspFFTHigherPrecision);
    auto* settings = new DSPInfo(sampleRate, blockSize, fftSize, fftOverlap, higherPrecision, false);
    // setOffline may have run before there were settings; it then left its value in the member
    // alone, and this copies it into the new record.
    settings->offline.store(isOffline() ? 1 : 0);
    // From here getDSPInfo hands the record to other threads. The release store comes after the
    // record is filled in, so they can't see it half built.
    dspInfo.store(settings, std::memory_order_release);

    // The sizes are read back from the settings record, not from the preferences above, so the
    // synchroniser and the FFT follow the values the record really holds.
    fftSync = std::make_unique<FFTSync>(static_cast<int32_t>(settings->fftSize),
                                        static_cast<int32_t>(settings->fftOverlap),
                                        static_cast<int32_t>(settings->blockSize));
    replaceFFT(settings->fftSize);
    giveReWireAudioInfo(*settings);

    graphLock = std::make_unique<MutexOLD>(lockName("Graph", this), false);
    eventQueueLock = std::make_unique<MutexOLD>(lockName("EventQAdd", this), false);
    documentOpening = 0;

    // Without a manager init goes on: the patch can still be opened, but isPlaying then reports
    // false because the flag stays unset. The same flag tells the destructor whether there is a
    // registration to undo.
    if (DeviceManager* manager = DeviceManager::instance()) {
        manager->addInstance(this);
        registeredWithDeviceManager = true;
    } else {
        logError() << "DorvelInstance::init: no device manager; the instance cannot play";
    }

    if (HostGUITimerInterface* timer = ensureHostGUITimer()) {
        // The cast picks the listener base of this object. The destructor searches with the same
        // cast, so both sides compare the same pointer value.
        if (IdleListenerList* list = timer->getGuiIdleListeners())
            list->listeners.push_back(static_cast<GuiIdleListener*>(this));
        if (NonGuiIdleBroadcaster* broadcaster = timer->getNonGuiIdleBroadcaster())
            broadcaster->addListener(static_cast<NonGuiIdleListener*>(this));
        registeredWithHostTimer = true;
    }

    // From here to the clock, everything the document may use is created before the document maker
    // gets the instance. A module that registers a listener while the layout loads would otherwise
    // be refused as too early.
    undoProcessor = new UndoProcessor();
    undoProcessor->setRedoAccelerator("\tCtrl+Shift+Z");
    syncSourceManager = std::make_unique<SyncSourceManager>();
    guiIdleListeners = std::make_unique<IdleListenerList>(60.0);
    nonGuiIdleListeners = std::make_unique<NonGuiIdleBroadcaster>();
    beatListeners = std::make_unique<NonGuiIdleBroadcaster>();
    clock = std::make_unique<Clock>();
    // The clock now holds a plain pointer to the synchroniser, so the destructor takes it off the
    // clock before it frees either one.
    clock->addPostClockListener(fftSync.get());
    initialised = true;

    if (DocumentMaker makeDocument = documentMaker()) document = makeDocument(*this);
    if (document != nullptr)
        document->openDefaultDocument();
    else
        logError() << "DorvelInstance::init: no patch document (no document maker installed)";

    // Processing starts last, once the layout is open, so start() finds the modules in the root
    // group.
    int32_t autoProcess = readPreference(pref::pluginAutoProcess);
    if (autoProcess != 0) {
        logInfo() << "OnInit Processing at startup is on, so starting audio";
        if (DeviceManager* manager = DeviceManager::instance()) manager->setPlaying(this, true);
    } else {
        logInfo() << "Config says no processing at startup for plugin mode";
    }
    logInfo() << "DorvelInstance::init() " << static_cast<const void*>(this) << " out";
}

DorvelInstance::~DorvelInstance() {
    logInfo() << "DorvelInstance::dtor() " << static_cast<const void*>(this) << " in";
    // Playback ends before anything is freed, since the audio side uses the modules, settings and
    // clock deleted below.
    if (registeredWithDeviceManager)
        if (DeviceManager* manager = DeviceManager::instance())
            if (manager->isPlaying(this, true)) manager->setPlaying(this, false);

    // The window works on the document and the history, so it is closed while both still exist.
    // The two pointers are cleared so that later steps take the paths for no open editor.
    if (MainWindowInterface* window = mainWindow) {
        logError() << "oh oh! closing plugin before closing UI!";
        window->close();
        mainWindow = nullptr;
        patchbay = nullptr;
    }

    // After this no idle tick can reach the half-destroyed instance. Each list is checked by
    // itself, since the timer may offer one without the other.
    if (registeredWithHostTimer)
        if (HostGUITimerInterface* timer = ensureHostGUITimer()) {
            if (IdleListenerList* list = timer->getGuiIdleListeners()) {
                auto& listeners = list->listeners;
                auto found = std::find(listeners.begin(), listeners.end(), static_cast<GuiIdleListener*>(this));
                if (found != listeners.end()) listeners.erase(found);
            }
            if (NonGuiIdleBroadcaster* broadcaster = timer->getNonGuiIdleBroadcaster())
                broadcaster->removeListener(static_cast<NonGuiIdleListener*>(this));
        }

    // Modules kept for undo are no longer in the patch, so deleting the document would not reach
    // them. They go first, while the document, settings and clock they may refer to still exist.
    destroyModules(detachedModules);
    detachedModules.clear();
    delete document;
    document = nullptr;
    // The document used the history; it goes after the document.
    delete undoProcessor;
    undoProcessor = nullptr;

    // Both are null when init never ran.
    if (clock && fftSync) clock->removePostClockListener(fftSync.get());
    fftSync.reset();
    replaceFFT(0);
    // The exchange leaves null behind, so getDSPInfo returns null from here on. Current and
    // retired settings are freed after the modules, which may hold pointers to them.
    delete dspInfo.exchange(nullptr, std::memory_order_acq_rel);
    for (DSPInfo* settings : retiredSettings) delete settings;
    retiredSettings.clear();
    syncSourceManager.reset();
    guiIdleListeners.reset();
    nonGuiIdleListeners.reset();
    beatListeners.reset();
    clock.reset();

    if (registeredWithDeviceManager)
        if (DeviceManager* manager = DeviceManager::instance()) manager->removeInstance(this);

    // The locks go near the end because modules and the document can ask for them during their own
    // teardown.
    graphLock.reset();
    eventQueueLock.reset();
    pendingChunk.reset();
    logInfo() << "DorvelInstance::dtor() " << static_cast<const void*>(this) << " out";
}

// ---------------------------------------------------------------------------------------------
// Start, stop, offline

DorvelGroup* DorvelInstance::getRootGroup() const { return document ? document->getRootGroup() : nullptr; }

void DorvelInstance::start() {
    logInfo() << "DorvelInstance::start() " << static_cast<const void*>(this) << " in";
    // Without a document there is no root group, and the call does nothing but log.
    if (DorvelGroup* root = getRootGroup())
        for (const auto& entry : root->getMembers()) entry.second->start();
    logInfo() << "DorvelInstance::start() " << static_cast<const void*>(this) << " out";
}

void DorvelInstance::stop() {
    logInfo() << "DorvelInstance::stop() " << static_cast<const void*>(this) << " in";
    if (DorvelGroup* root = getRootGroup()) {
        root->clearChannels(true, portAllKinds);
        for (const auto& entry : root->getMembers()) entry.second->stop();
    }
    logInfo() << "DorvelInstance::stop() " << static_cast<const void*>(this) << " out";
}

void DorvelInstance::setOffline(bool on) {
    logInfo() << "DorvelInstance::setOffline() " << static_cast<const void*>(this) << (on ? " on" : " off");
    // The member is written before the settings are looked up, so a call before init is not lost:
    // init reads it into the record it creates.
    offline.store(on, std::memory_order_relaxed);
    if (DSPInfo* settings = getDSPInfo()) settings->offline.store(on ? 1 : 0);
    DorvelGroup* root = getRootGroup();
    if (root == nullptr) return;
    for (const auto& entry : root->getMembers()) entry.second->setOffline();
    if (GroupConnector* connector = root->getInputConnector()) connector->setOffline();
    if (GroupConnector* connector = root->getOutputConnector()) connector->setOffline();
}

bool DorvelInstance::isOwnerThread() const {
    if (!ownerThreadKnown.load(std::memory_order_acquire)) return false;
    return pthread_equal(ownerThread, pthread_self()) != 0 || MainThreadStandIn::active();
}

bool DorvelInstance::isInitThread() const {
    return ownerThreadKnown.load(std::memory_order_acquire) && pthread_equal(ownerThread, pthread_self()) != 0;
}

void DorvelInstance::carryHostValue(bool on) {
    // The thread id is stored before the flag, and pushEvent reads them in the opposite order, so
    // a reader that sees the flag set also sees the id. Switching off leaves the old id in place,
    // as it is read only while the flag is set.
    if (on) hostValueCarrier.store(pthread_self(), std::memory_order_relaxed);
    carryingHostValue.store(on, std::memory_order_release);
}

void DorvelInstance::noteEdit() {
    // Marks from any other thread (the host's audio thread, MIDI, OSC) are playback or remote
    // control, not edits; the thread comes first so that those never read a thread-local.
    if (isInitThread() && !NotAnEdit::active()) ++edits;
}

// ---------------------------------------------------------------------------------------------
// Listener lists

void DorvelInstance::addGuiIdleListener(GuiIdleListener* listener) {
    if (listener == nullptr) return;
    if (!guiIdleListeners) {
        logError() << "DorvelInstance::addGuiIdleListener before init, ignored";
        return;
    }
    // Duplicates are not filtered out. A listener added twice stands in the list twice and needs
    // two removals.
    guiIdleListeners->listeners.push_back(listener);
}

bool DorvelInstance::removeGuiIdleListener(GuiIdleListener* listener) {
    if (listener == nullptr || !guiIdleListeners) return false;
    auto& listeners = guiIdleListeners->listeners;
    // Takes out the first match only. The result tells whether the listener was there; null, or a
    // call before init, gives false.
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end()) return false;
    listeners.erase(found);
    return true;
}

void DorvelInstance::addNonGuiIdleListener(NonGuiIdleListener* listener) {
    if (nonGuiIdleListeners)
        nonGuiIdleListeners->addListener(listener);
    else if (listener != nullptr)
        logError() << "DorvelInstance::addNonGuiIdleListener before init, ignored";
}

bool DorvelInstance::removeNonGuiIdleListener(NonGuiIdleListener* listener) {
    return nonGuiIdleListeners ? nonGuiIdleListeners->removeListener(listener) : false;
}

void DorvelInstance::addBeatListener(NonGuiIdleListener* listener) {
    // Unlike the other add methods, this one drops a listener silently when it comes before init.
    if (beatListeners) beatListeners->addListener(listener);
}

bool DorvelInstance::removeBeatListener(NonGuiIdleListener* listener) {
    return beatListeners ? beatListeners->removeListener(listener) : false;
}

void DorvelInstance::onBeat() {
    const NotAnEdit beat;
    // Handed-over work and queued events come before the listeners, so these are told about the
    // patch as it stands after both.
    runHandedOver();
    // What other threads queued (a file for a module to open, a play request) waits for no idle
    // call: most hosts send none while no editor is open.
    applyQueuedEvents();
    if (beatListeners) beatListeners->notifyAll();
}

bool DorvelInstance::handOver(std::function<void()> work) {
    // An empty function is refused here because calling it later would throw. True means the work
    // is queued, not that it has run.
    if (!work) return false;
    const std::lock_guard<std::mutex> hold(handOverLock);
    handedOver.push_back(std::move(work));
    return true;
}

void DorvelInstance::runHandedOver() {
    std::vector<std::function<void()>> taken;
    {
        const std::lock_guard<std::mutex> hold(handOverLock);
        if (handedOver.empty()) return;
        // The swap empties the shared list in one step and the lock is released before any work
        // runs. Work that calls handOver would otherwise lock a non-recursive mutex its own thread
        // holds.
        taken.swap(handedOver);
    }
    // What a piece of work hands over in turn waits for the next turn.
    for (std::function<void()>& work : taken) work();
}

void DorvelInstance::addFFTSyncListener(FFTSyncListener* listener) {
    if (fftSync)
        fftSync->addListener(listener);
    else if (listener != nullptr)
        logError() << "DorvelInstance::addFFTSyncListener before init, ignored";
}

bool DorvelInstance::removeFFTSyncListener(FFTSyncListener* listener) {
    if (listener == nullptr || !fftSync) return false;
    return fftSync->removeListener(listener);
}

void DorvelInstance::addPreClockListener(ClockListener* listener) {
    if (clock)
        clock->addPreClockListener(listener);
    else if (listener != nullptr)
        logError() << "DorvelInstance::addPreClockListener before init, ignored";
}

void DorvelInstance::addPostClockListener(ClockListener* listener) {
    if (clock)
        clock->addPostClockListener(listener);
    else if (listener != nullptr)
        logError() << "DorvelInstance::addPostClockListener before init, ignored";
}

bool DorvelInstance::removePreClockListener(ClockListener* listener) {
    return clock ? clock->removePreClockListener(listener) : false;
}

bool DorvelInstance::removePostClockListener(ClockListener* listener) {
    return clock ? clock->removePostClockListener(listener) : false;
}

void DorvelInstance::notifyNonGuiIdleListeners() {
    const NotAnEdit beat;
    if (nonGuiIdleListeners) nonGuiIdleListeners->notifyAll();
}

void DorvelInstance::onGuiIdle(double elapsedMilliseconds) {
    (void)elapsedMilliseconds;
    // The host timer's GUI tick is what regularly drives the event queue; the elapsed time plays
    // no part.
    OnIdle();
}

void DorvelInstance::onNonGuiIdle() {
    {
        // Where no heartbeat beats the instance, the idle side takes the handed-over work.
        const NotAnEdit idle;
        // The inner scope ends before the listeners are told, because notifyNonGuiIdleListeners
        // opens a NotAnEdit of its own.
        runHandedOver();
    }
    notifyNonGuiIdleListeners();
    // An instance that never registered has no device to refresh, and a registered one may still
    // get null from the lookup.
    if (!registeredWithDeviceManager) return;
    if (DeviceManager* manager = DeviceManager::existingInstance())
        if (PluginDeviceModule* device = manager->getPluginDevice(this)) device->refreshSchedule();
}

void DorvelInstance::tickGuiIdleListeners() {
    const NotAnEdit beat;
    if (guiIdleListeners) guiIdleListeners->tick();
}

}  // namespace quorel
