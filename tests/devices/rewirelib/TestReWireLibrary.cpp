// A ReWire library of the tests' own: the twenty entry points over scripted devices. It records
// every call and the last drive records per device, and returns the events and rendered
// channels a test queued. Variants (compile definitions): TRW_NO_IDLE leaves the idle call out,
// TRW_MISSING leaves a required entry point out, TRW_OLD reports version 1.7.
//
// Tests script it through the trw_ functions, reached with dlsym on the same loaded object.

#include <cstring>
#include <string>
#include <vector>

#include "platform/rewire/ReWireLibrary.h"

using namespace quorel;

namespace {

struct Bus {
    uint16_t number;
    std::string name;
    // trw_addBus fills in 16 empty strings, and RWM2GetEventChannelInfoImp answers 5 for a channel
    // whose name is still empty.
    std::vector<std::string> channels;  // 16 names, empty: not described
};

struct Device {
    std::string name;
    int32_t channels = 2;
    int32_t capacity = 16;
    std::vector<Bus> buses;
    bool panel = false;
    bool open = false;
    int32_t drives = 0;
    ReWireDriveIn lastIn{};
    std::vector<ReWireEvent> lastEvents;
    std::vector<ReWireEvent> queued;
    int32_t reportedCount = -1;  // >= 0: the count reported in place of the queued events'
};

// The result fields are returned as they stand by the matching entry points. 1 is success, so a
// fresh State describes a library where these calls work and no device exists yet.
struct State {
    std::vector<Device> devices;
    std::string calls;
    int32_t openResult = 1;
    int32_t deviceOpenResult = 1;
    int32_t driveResult = 1;
    int32_t idleResult = 1;
    int32_t countResult = 1;
    int32_t infoResult = 1;
    int32_t closeOKResult = 1;
    bool panelConnected = false;  // the mixer may not close while set
    int32_t closeOKAsked = 0;
    int32_t releaseAfterAsks = -1;  // the panel lets go after this many questions (-1 never)
    int32_t eventInfoResult = 1;
};

// Built on first use and kept while the library stays loaded, so it outlives a single manager.
// trw_reset assigns a new State to the same object.
State& state() {
    static State s;
    return s;
}

// The newline ends each entry, so a search for "close\n" does not hit "closeDevice 1\n", and two
// entries in a row can be searched as one string.
void log(const std::string& line) { state().calls += line + "\n"; }

// Handles are the device index plus one, so handle 1 is device 0. The pointer is good only until a
// device is added or the state is reset, since both can move the vector's elements.
Device* byHandle(int64_t handle) {
    // Zero has to be refused before the subtraction below, which would otherwise give an index of
    // -1.
    if (handle <= 0 || size_t(handle) > state().devices.size()) return nullptr;
    return &state().devices[size_t(handle - 1)];
}

// strncpy writes no terminator when the source fills the room, so the last byte is set by hand.
// With room for 32, a name of 40 characters comes out as its first 31.
void copyName(char* target, size_t room, const std::string& name) {
    std::strncpy(target, name.c_str(), room - 1);
    target[room - 1] = '\0';
}

}  // namespace

extern "C" {

#ifdef TRW_OLD
__attribute__((visibility("default"))) uint32_t ReWireBundleVersion = 0x01700000u;
#else
__attribute__((visibility("default"))) uint32_t ReWireBundleVersion = 0x01800000u;
#endif

// ---- Script ---------------------------------------------------------------------------------
void trw_reset() { state() = State{}; }
int32_t trw_addDevice(const char* name, int32_t channels, int32_t capacity) {
    Device device;
    device.name = name;
    device.channels = channels;
    device.capacity = capacity;
    state().devices.push_back(device);
    // The index of the new device, counted from 0. The other trw_ functions take this index, while
    // the library's own calls take the handle.
    return int32_t(state().devices.size() - 1);
}
void trw_addBus(int32_t device, uint16_t bus, const char* name) {
    state().devices.at(size_t(device)).buses.push_back({bus, name, std::vector<std::string>(16)});
}
// busIndex is the position in the order of the trw_addBus calls, not the bus number. For buses
// added as 3 and 9, the bus numbered 9 has index 1.
void trw_nameChannel(int32_t device, int32_t busIndex, int32_t channel, const char* name) {
    state().devices.at(size_t(device)).buses.at(size_t(busIndex)).channels.at(size_t(channel)) = name;
}
// Takes effect with the next call into the library, so a test can open the mixer normally and let
// a later call fail.
void trw_setResults(int32_t open, int32_t deviceOpen, int32_t drive, int32_t idle) {
    state().openResult = open;
    state().deviceOpenResult = deviceOpen;
    state().driveResult = drive;
    state().idleResult = idle;
}
void trw_setEnumerationResults(int32_t count, int32_t info) {
    state().countResult = count;
    state().infoResult = info;
}
void trw_setPanelConnected(int32_t connected, int32_t releaseAfterAsks) {
    state().panelConnected = connected != 0;
    // Compared with the number of questions since trw_reset, not since this call.
    state().releaseAfterAsks = releaseAfterAsks;
}
void trw_queueEvent(int32_t device, const ReWireEvent* event) { state().devices.at(size_t(device)).queued.push_back(*event); }
void trw_reportCount(int32_t device, int32_t count) { state().devices.at(size_t(device)).reportedCount = count; }
// The text belongs to the log and can change or move with the next logged call, so callers copy
// it.
const char* trw_calls() { return state().calls.c_str(); }
void trw_clearCalls() { state().calls.clear(); }
int32_t trw_drives(int32_t device) { return state().devices.at(size_t(device)).drives; }
const ReWireDriveIn* trw_lastDriveIn(int32_t device) { return &state().devices.at(size_t(device)).lastIn; }
int32_t trw_lastEventCount(int32_t device) { return int32_t(state().devices.at(size_t(device)).lastEvents.size()); }
const ReWireEvent* trw_lastEvents(int32_t device) { return state().devices.at(size_t(device)).lastEvents.data(); }
int32_t trw_panelRunning(int32_t device) { return state().devices.at(size_t(device)).panel ? 1 : 0; }
int32_t trw_closeOKAsked() { return state().closeOKAsked; }

// ---- The library ------------------------------------------------------------------------------
int32_t RWM2OpenImp(int32_t codeVersion, ReWireOpenInfo* info) {
    log("open " + std::to_string(codeVersion) + " " + std::to_string(info->size) + " " +
        std::to_string(info->audioInfoSize) + " " + std::to_string(info->sampleRate) + " " +
        std::to_string(info->bufferSize));
    return state().openResult;
}
int32_t RWM2IsCloseOKImp(uint8_t* ok) {
    State& s = state();
    ++s.closeOKAsked;
    // Runs after the count went up, so with 8 the eighth question itself is answered with yes. A
    // negative value leaves the panel connected.
    if (s.releaseAfterAsks >= 0 && s.closeOKAsked >= s.releaseAfterAsks) s.panelConnected = false;
    *ok = s.panelConnected ? 0 : 1;
    return s.closeOKResult;
}
int32_t RWM2CloseImp() {
    log("close");
    return 1;
}
int32_t RWM2GetDeviceCountImp(int32_t* count) {
    *count = int32_t(state().devices.size());
    // The count is written even when the scripted result is a failure, so a caller has to go by
    // the result.
    return state().countResult;
}
int32_t RWM2GetDeviceInfoImp(int32_t index, ReWireDeviceInfo* info) {
    // The caller must fill in size before the call. A record of another layout is refused with 5
    // and left untouched.
    if (info->size != int32_t(sizeof(ReWireDeviceInfo))) return 5;
    if (index < 0 || size_t(index) >= state().devices.size()) return 5;
    const Device& device = state().devices[size_t(index)];
    copyName(info->name, sizeof info->name, device.name);
    // Reports the scripted number unchanged, even 999, while the loop below stops at the names the
    // record has room for. Limiting the count is left to the caller.
    info->channelCount = device.channels;
    for (int32_t c = 0; c < device.channels && c < reWireMaxDeviceChannels; ++c)
        copyName(info->channelNames[c], 32, "Out " + std::to_string(c + 1));
    info->eventCapacity = device.capacity;
    // A scripted failure comes after the record was filled, so a caller that ignored the result
    // would find plausible data.
    return state().infoResult;
}
int32_t RWM2GetDeviceInfoByHandleImp() { return 1; }
int32_t RWM2OpenDeviceImp(int32_t index, int64_t* handle) {
    log("openDevice " + std::to_string(index));
    // Checked before anything is written, so a failed open leaves *handle as the caller had it.
    if (state().deviceOpenResult != 1) return state().deviceOpenResult;
    if (index < 0 || size_t(index) >= state().devices.size()) return 5;
    state().devices[size_t(index)].open = true;
    *handle = index + 1;
    return 1;
}
int32_t RWM2IsCloseDeviceOKImp(int64_t handle, uint8_t* ok) {
    *ok = byHandle(handle) != nullptr ? 1 : 0;
    return 1;
}
int32_t RWM2CloseDeviceImp(int64_t handle) {
    log("closeDevice " + std::to_string(handle));
    if (Device* device = byHandle(handle)) device->open = false;
    return 1;
}
// Does not ask for the device to be open, only for a known handle and both record sizes. It keeps
// what came in for the test, then renders, then returns the queued events.
int32_t RWM2DriveAudioImp(int64_t handle, ReWireDriveIn* in, ReWireDriveOut* out) {
    Device* device = byHandle(handle);
    if (device == nullptr || in->size != int32_t(sizeof(ReWireDriveIn)) || out->size != int32_t(sizeof(ReWireDriveOut)))
        return 5;
    ++device->drives;
    // A shallow copy: the buffer and event pointers in it still belong to the caller. The events
    // are copied separately below, so that a test can read them after the call.
    device->lastIn = *in;
    // Takes no more events than the capacity and treats a negative count as none: a count of 5
    // with a capacity of 2 copies two.
    device->lastEvents.assign(in->events, in->events + std::max(0, std::min(in->eventCount, in->eventCapacity)));
    std::memset(&out->rendered, 0, sizeof out->rendered);
    for (int32_t c = 0; c < device->channels && c < reWireMaxChannels; ++c) {
        // A channel is written only if it was requested and has a buffer. Otherwise its rendered
        // bit stays clear.
        if (!in->requested.has(c) || in->buffers[c] == nullptr) continue;
        // Each channel gets its own constant level, 0.25 for the first and 0.5 for the second, so
        // swapped channels can be told apart.
        for (int32_t s = 0; s < in->frames; ++s) in->buffers[c][s] = 0.25f * float(c + 1);
        out->rendered.set(c);
    }
    const size_t n = std::min(device->queued.size(), size_t(std::max(out->eventCapacity, 0)));
    for (size_t i = 0; i < n; ++i) out->events[i] = device->queued[i];
    // A count set with trw_reportCount may differ from the number of events written, which lets a
    // test see how the caller treats a count it cannot rely on.
    out->eventCount = device->reportedCount >= 0 ? device->reportedCount : int32_t(n);
    // Events that did not fit are dropped here and do not wait for the next drive. The reported
    // count also holds for one drive only.
    device->queued.clear();
    device->reportedCount = -1;
    return state().driveResult;
}
#ifndef TRW_NO_IDLE
int32_t RWM2IdleImp() {
    log("idle");
    return state().idleResult;
}
#endif
int32_t RWM2LaunchPanelAppImp(int64_t handle) {
    log("launchPanel " + std::to_string(handle));
    if (Device* device = byHandle(handle)) device->panel = true;
    return 1;
}
int32_t RWM2IsPanelAppLaunchedImp(int64_t handle, uint8_t* launched) {
    Device* device = byHandle(handle);
    *launched = device != nullptr && device->panel ? 1 : 0;
    return 1;
}
int32_t RWM2QuitPanelAppImp(int64_t handle) {
    log("quitPanel " + std::to_string(handle));
    if (Device* device = byHandle(handle)) device->panel = false;
    return 1;
}
int32_t RWM2GetEventInfoImp(int64_t handle, ReWireEventInfo* info) {
    Device* device = byHandle(handle);
    if (device == nullptr || info->size != int32_t(sizeof(ReWireEventInfo))) return 5;
    // Only adds bits, so buses already marked in the caller's record stay marked.
    for (const Bus& bus : device->buses) info->usedBuses.set(bus.number);
    return state().eventInfoResult;
}
int32_t RWM2GetEventBusInfoImp(int64_t handle, uint16_t number, ReWireBusInfo* info) {
    if (Device* device = byHandle(handle))
        for (const Bus& bus : device->buses)
            if (bus.number == number) {
                copyName(info->name, sizeof info->name, bus.name);
                return 1;
            }
    return 5;
}
int32_t RWM2GetEventChannelInfoImp(int64_t handle, const ReWireBusChannel* which, ReWireChannelInfo* info) {
    if (Device* device = byHandle(handle))
        for (const Bus& bus : device->buses)
            if (bus.number == which->bus && which->channel < 16 && !bus.channels[which->channel].empty()) {
                copyName(info->name, sizeof info->name, bus.channels[which->channel]);
                return 1;
            }
    return 5;
}
int32_t RWM2GetControllerInfoImp() { return 1; }
#ifndef TRW_MISSING
int32_t RWM2GetNoteInfoImp() { return 1; }
#endif
int32_t RWM2SetAudioInfoImp(ReWireAudioInfo* info) {
    log("setAudioInfo " + std::to_string(info->sampleRate) + " " + std::to_string(info->bufferSize));
    return 1;
}

}  // extern "C"
