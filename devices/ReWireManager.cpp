/*
 * Owns the connection to the ReWire library and the list of its devices. init loads and opens the
 * library and enumerates the devices; from then on each GUI tick gives the library idle time and
 * drives the devices that the audio thread does not. Modules borrow a slot through bindModule and
 * give it back with their handle through releaseModule. Closing goes the other way round: devices
 * first, then the mixer once the library agrees, then the library itself. mixerOpen guards the
 * steps that need an open mixer.
 */
#include "devices/ReWireManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "devices/GuiTick.h"
#include "devices/ReWireDevice.h"
#include "registry/FactoryHooks.h"

namespace quorel {

namespace {

// What the library may report, held to what the records and buffers here are sized for.
constexpr int32_t maxDevices = 256;
// The device module clamps its own output buffer to the same number, so the two have to change
// together.
constexpr int32_t maxEventCapacity = 16384;

// Together the default length of one waiting round in closeMixer: 30 passes of 100 ms, about 3
// seconds.
int32_t g_closePasses = 30;
int32_t g_closePauseMs = 100;

constexpr uint32_t packedMajorOne = 0x01000000u;
// Bit 23 is set when the four bits after the major byte hold 8 or more: 0x01800000 passes,
// 0x01700000 does not.
constexpr uint32_t minorEightOrLater = 1u << 23;

}  // namespace

// At least one pass is kept, so waiting always includes an idle call; a pause of zero is allowed.
void ReWireManager::setCloseWait(int32_t passes, int32_t pauseMilliseconds) {
    g_closePasses = std::max(passes, 1);
    g_closePauseMs = std::max(pauseMilliseconds, 0);
}

// Fields the library reports are held to what this side can hold before anything uses them.
static void sanitize(ReWireDeviceInfo& info) {
    // Names are ended inside their arrays before anything reads them as strings.
    info.name[sizeof info.name - 1] = '\0';
    info.channelCount = std::clamp(info.channelCount, 0, reWireMaxDeviceChannels);
    for (auto& name : info.channelNames) name[sizeof name - 1] = '\0';
    info.eventCapacity = std::clamp(info.eventCapacity, 0, maxEventCapacity);
}

void ReWireManager::init() {
    logInfo() << "ReWireManager::init() in";
    // Registers with the tick once, even if init runs again; close resets the flag.
    if (!onTimer) onTimer = listenToGuiTick(this, true);
    logInfo() << "ReWireManager Starting ReWire!";
    const int32_t code = loadAndOpen();
    if (code == reWireResultSuccess) {
        // enumerate marks the mixer open before it can fail, so closeMixer really closes here and
        // does not return early.
        if (!enumerate()) {
            logInfo() << "mixerStartup error! closing";
            closeMixer();
            logInfo() << "ReWireManager MixerStartup failed!";
        }
    } else if (code == reWireResultSilent) {
        // The library asks for silence with this code.
    } else if (code == reWireResultNoLibrary) {
        logError() << "ReWire not installed";
    } else if (code == reWireResultEntryPointMissing) {
        logError() << "ReWire shared component update required";
    } else {
        char text[96];
        std::snprintf(text, sizeof text, "Unable to open ReWire subsystem, error: %d", code);
        logError() << text;
        // These two codes are only logged, without a message box.
        if (code != reWireResultAlreadyBound && code != reWireResultNotLoadable) showMessage(text, MessageError);
    }
    logInfo() << "ReWireManager::init() out";
}

// Finds, loads, checks and binds the library, then opens it with the current audio settings.
// Whatever fails after loading releases the bundle again, so a later attempt starts afresh.
int32_t ReWireManager::loadAndOpen() {
    ReWireOpenInfo open;
    open.sampleRate = static_cast<int32_t>(sampleRate);
    open.bufferSize = static_cast<int32_t>(blockSize);
    // A filled entry table means that the library is already in use.
    if (entries.open != nullptr) return reWireResultAlreadyBound;
    if (bundle != nullptr) {
        ++bindings;
    } else {
        std::string path;
        // The names are tried in order, and the first one with a folder wins.
        for (const char* name : reWireLibraryNames)
            if (path.empty()) path = findReWireFolder(name);
        if (path.empty()) return reWireResultNoLibrary;
        bundle = openReWireBundle(path);
        if (bundle == nullptr) {
            logError() << "ReWire library " << path << " cannot be loaded";
            return reWireResultNotLoadable;
        }
        const uint32_t version = reWireBundleVersion(bundle);
        if ((version >> 24) != (packedMajorOne >> 24) || (version & minorEightOrLater) == 0) {
            releaseReWireBundle(bundle);
            bundle = nullptr;
            return reWireResultEntryPointMissing;  // too old: the same message as an incomplete one
        }
        bindings = 1;
    }
    // This code stands if binding fails, since open is then never called.
    int32_t code = reWireResultEntryPointMissing;
    if (bindReWireEntryPoints(bundle, entries)) code = entries.open(reWireCodeVersion, &open);
    if (code != reWireResultSuccess) unbindLibrary();
    return code;
}

void ReWireManager::unbindLibrary() {
    // Emptied before the bundle can go, so that no pointer into an unloaded library remains here.
    entries = ReWireEntryPoints{};
    if (bindings > 0 && --bindings == 0) {
        releaseReWireBundle(bundle);
        bundle = nullptr;
    }
}

// Reads all device records first and builds the entries only when every read succeeded. Entry i
// and deviceInfos[i] describe the same library device, and i is the slot number used everywhere.
bool ReWireManager::enumerate() {
    mixerOpen = true;
    int32_t count = 0;
    if (entries.getDeviceCount(&count) != reWireResultSuccess) return false;
    count = std::clamp(count, 0, maxDevices);
    deviceCount = static_cast<uint32_t>(count);
    logInfo() << "Enumeration ReWire Devices:";
    if (count == 0) return true;
    deviceInfos = std::make_unique<ReWireDeviceInfo[]>(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        ReWireDeviceInfo& info = deviceInfos[size_t(i)];
        std::memset(&info, 0, sizeof info);
        // The record tells the library its size, so it must be set after the clearing and before
        // the call.
        info.size = sizeof(ReWireDeviceInfo);
        if (entries.getDeviceInfo(i, &info) != reWireResultSuccess) {
            logInfo() << "Failed to get information about ReWire device!";
            return false;
        }
        sanitize(info);
    }
    int32_t largest = 0;
    for (int32_t i = 0; i < count; ++i) {
        const ReWireDeviceInfo& info = deviceInfos[size_t(i)];
        logInfo() << std::string(79, '-');
        auto entry = std::make_unique<DeviceEntry>();
        entry->name = info.name;
        // A device under the program's own name keeps its place, so slot numbers still match the
        // library's, but it is not offered for use.
        entry->listed = entry->name != ownDeviceName;
        logInfo() << "Name:" << entry->name;
        logInfo() << "Channels:" << info.channelCount;
        largest = std::max(largest, info.eventCapacity);
        devices.push_back(std::move(entry));
    }
    // One buffer serves the idle drives of all devices, as they run one after another; it is sized
    // for the largest.
    if (largest > 0) idleEvents = std::make_unique<ReWireEvent[]>(size_t(largest));
    idleEventCapacity = largest;
    return true;
}

// Runs on the GUI tick and from waitPasses. A failing idle call ends the pass before any device is
// driven.
void ReWireManager::onGuiIdle(double) {
    if (!mixerOpen) return;
    if (entries.idle != nullptr) {  // a library without an idle call has no idle work
        const int32_t result = entries.idle();
        if (result != reWireResultSuccess) {
            logError() << "RWMIdle:" << result;
            return;
        }
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        DeviceEntry& entry = *devices[i];
        // A bound module drives its own device or leaves that to the audio thread. A device whose
        // module is gone but whose handle remains is still open and is driven from here.
        if (entry.module != nullptr)
            entry.module->driveWhenIdle();
        else if (entry.handle != 0)
            keepAlive(entry, static_cast<int32_t>(i));
    }
}

// Drives an open device without a module: transport stopped, no channels requested and no events,
// all through the cleared record. What the device returns is not used.
void ReWireManager::keepAlive(DeviceEntry& entry, int32_t slot) {
    std::memset(&idleIn, 0, sizeof idleIn);
    std::memset(idleInputEvents, 0, sizeof idleInputEvents);
    idleIn.size = sizeof(ReWireDriveIn);
    idleIn.eventSize1 = idleIn.eventSize2 = sizeof(ReWireEvent);
    idleIn.eventCapacity = 2;
    idleIn.events = idleInputEvents;
    idleIn.frames = static_cast<int32_t>(blockSize);
    idleIn.tempo = 120000;
    idleIn.numerator = idleIn.denominator = 4;
    // The device may write no more events than the shared buffer holds.
    const int32_t capacity = std::min(deviceInfos[size_t(slot)].eventCapacity, idleEventCapacity);
    std::memset(&idleOut, 0, sizeof idleOut);
    idleOut.size = sizeof(ReWireDriveOut);
    idleOut.eventSize1 = idleOut.eventSize2 = sizeof(ReWireEvent);
    idleOut.eventCapacity = capacity;
    if (capacity > 0) std::memset(idleEvents.get(), 0, sizeof(ReWireEvent) * size_t(capacity));
    idleOut.events = idleEvents.get();
    const int32_t result = entries.driveAudio(entry.handle, &idleIn, &idleOut);
    if (result != reWireResultSuccess) logInfo() << entry.name << " managerIdle ReWire Error:" << result;
}

// Closes the devices left in the entries, then the mixer, then leaves the tick. A second call
// finds no devices and no open mixer, so the destructor can call it again.
void ReWireManager::close() {
    logInfo() << "ReWireManager::close() in";
    for (const auto& entry : devices) {
        // The entry gets its handle from releaseModule; zero means that there is nothing to close
        // here.
        if (entry->handle == 0 || entries.isCloseDeviceOK == nullptr) continue;
        uint8_t ok = 0;
        const int32_t asked = entries.isCloseDeviceOK(entry->handle, &ok);
        if (asked != reWireResultSuccess || ok == 0) {
            logInfo() << entry->name << " close error !closeOk";
        } else {
            const int32_t closed = entries.closeDevice(entry->handle);
            if (closed == reWireResultSuccess)
                entry->handle = 0;
            else
                logInfo() << entry->name << " close error:" << closed;
        }
        if (asked != reWireResultSuccess) {
            char text[128];
            std::snprintf(text, sizeof text, "%s Failed to stop, error:%d", entry->name.c_str(), asked);
            showMessage(text, MessageError);
        }
    }
    closeMixer();
    if (onTimer) listenToGuiTick(this, false);
    onTimer = false;
    logInfo() << "ReWireManager::close() out";
}

// result is handed out separately, so the caller can tell a refusal from a mixer that is not open.
bool ReWireManager::closeAllowed(int32_t& result) {
    uint8_t ok = 0;
    result = entries.isCloseOK(&ok);
    return result == reWireResultSuccess && ok != 0;
}

// Blocks the calling thread but keeps the idle work going, so that connected applications can
// finish and let go of the mixer.
void ReWireManager::waitPasses() {
    for (int32_t pass = 0; pass < g_closePasses; ++pass) {
        onGuiIdle(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(g_closePauseMs));
    }
}

// Asks the library for permission to close, waits up to two rounds if it refuses, and then asks
// the user to quit the connected applications before starting over. With the default times the
// user is asked after about 6 seconds.
void ReWireManager::closeMixer() {
    if (!mixerOpen) return;
    for (;;) {
        int32_t result = 0;
        if (closeAllowed(result)) {
            logInfo() << "ReWire MixerClosing done1";
            break;
        }
        if (result == reWireResultNotOpen) {
            logError() << "kReWireImplError_ReWireNotOpen)";
            break;
        }
        waitPasses();
        bool allowed = closeAllowed(result);
        if (!allowed) {
            waitPasses();
            allowed = closeAllowed(result);
        }
        if (allowed) logInfo() << "ReWire MixerClosing done2";
        // The idle passes may have led to the mixer being closed already.
        if (!mixerOpen) break;
        uint8_t ok = 0;
        result = entries.isCloseOK(&ok);
        if (result == reWireResultSuccess && ok != 0) break;
        // Nobody can be asked to quit the application without a way to show the question: a
        // host without a display must still be able to exit.
        if (!messagePresenter()) {
            logError() << "ReWire: a connected application did not let go of the mixer; closing it without waiting "
                          "any longer";
            break;
        }
        if (result == reWireResultSuccess) showMessage("Dorvel cannot shutdown. Please quit any connected applications.", MessageError);
    }
    // The library is unbound only after it has confirmed the close.
    const int32_t closed = entries.close();
    if (closed == reWireResultSuccess)
        unbindLibrary();
    else
        logInfo() << "Rewire close error:" << closed;
    idleEvents.reset();
    idleEventCapacity = 0;
    deviceInfos.reset();
    deviceCount = 0;
    mixerOpen = false;
    // From here on getEntry returns null for every slot, so modules that still exist can release
    // theirs without effect.
    devices.clear();
}

// Null for a negative slot, one past the end, or any slot while the mixer is closed; the other
// slot methods rest on this check.
ReWireManager::DeviceEntry* ReWireManager::getEntry(int32_t slot) {
    return slot >= 0 && size_t(slot) < devices.size() ? devices[size_t(slot)].get() : nullptr;
}

void ReWireManager::setAudioInfo(int32_t rate, int32_t frames) {
    if (!mixerOpen) return;
    // Held to at least 1. The values are also used by keepAlive and by the next loadAndOpen.
    sampleRate = static_cast<uint32_t>(std::max(rate, 1));
    blockSize = static_cast<uint32_t>(std::max(frames, 1));
    ReWireAudioInfo info;
    info.sampleRate = static_cast<int32_t>(sampleRate);
    info.bufferSize = static_cast<int32_t>(blockSize);
    entries.setAudioInfo(&info);
}

bool ReWireManager::isSlotAvailable(int32_t slot) {
    DeviceEntry* entry = getEntry(slot);
    return entry != nullptr && entry->free && entry->listed;
}

int32_t ReWireManager::getChannelCount(int32_t slot) {
    // The entry check also covers deviceInfos, since both have the same length once enumeration
    // has succeeded.
    return getEntry(slot) != nullptr ? deviceInfos[size_t(slot)].channelCount : 0;
}

// The pointer is valid until closeMixer frees the records, so whoever needs the data longer must
// copy it, as the module does.
ReWireDeviceInfo* ReWireManager::getDeviceInfo(int32_t slot) {
    return getEntry(slot) != nullptr ? &deviceInfos[size_t(slot)] : nullptr;
}

void ReWireManager::bindModule(int32_t slot, Dorvel* module) {
    if (DeviceEntry* entry = getEntry(slot)) {
        // The cast gives null for another kind of module. The slot still counts as taken, but the
        // tick will not call that module.
        entry->module = dynamic_cast<ReWireDevice*>(module);
        entry->free = false;
    }
}

void ReWireManager::releaseModule(int32_t slot, int64_t handle) {
    if (DeviceEntry* entry = getEntry(slot)) {
        entry->module = nullptr;
        entry->free = true;
        // Keeping the handle lets onGuiIdle go on driving the device and the next module of this
        // slot take it over.
        entry->handle = handle;
    }
}

ReWireManager::~ReWireManager() { close(); }

void startReWireManager() {
    if (ReWireManager* manager = ReWireManager::instance()) manager->init();
}

// Hands the manager to the rest of the program through hooks. Each one looks up the instance when
// it is called, not when it is installed.
void installReWireServices() {
    setReWireMixerProvider([]() -> ReWireMixerInterface* { return ReWireManager::instance(); });
    setReWireSlotsProvider([]() -> ReWireSlots* { return ReWireManager::instance(); });
    setReWireDeviceMaker([](int32_t slot, ReWireDeviceInfo* info) -> ReWireDeviceModule* {
        // The new module belongs to the caller.
        return new ReWireDevice(slot, info);
    });
    factoryHooks().listReWireDevices = [](std::vector<ReWireDeviceEntry>& list) {
        if (ReWireManager* manager = ReWireManager::instance())
            for (const auto& entry : manager->getEntries()) list.push_back({entry->name, entry->listed});
    };
    serviceHooks().closeReWireManager = [] { ReWireManager::destroy(); };
}

}  // namespace quorel

// Generates the singleton's code for this manager in this translation unit.
template class quorel::Singleton<quorel::ReWireManager>;
