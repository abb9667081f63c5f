#pragma once
// The ReWire library, a shared object of its vendor's, found at run time in the ReWire folder
// under the local (and network) application-support folders: its records, its entry points,
// and the calls that find, load, bind and release it. No such library exists for Linux, so on
// an ordinary machine nothing is found; tests point the search at a library of their own.
//
// Records: every one starts with its own size, written by the caller after zeroing it. They
// are packed to 4 bytes, as the library lays them out.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorel {

inline constexpr int32_t reWireResultSuccess = 1;
inline constexpr int32_t reWireResultAlreadyBound = 6;
inline constexpr int32_t reWireResultSilent = 7;
inline constexpr int32_t reWireResultNotLoadable = 9;
inline constexpr int32_t reWireResultNoLibrary = 100;
inline constexpr int32_t reWireResultEntryPointMissing = 101;
inline constexpr int32_t reWireResultNotOpen = 200;

// The code version handed to the open call.
inline constexpr int32_t reWireCodeVersion = 3000000;

// Positions count in this many parts of a quarter note; tempos in thousandths of a beat per minute.
inline constexpr int32_t reWirePPQ = 15360;

// Event types of the drive records.
inline constexpr uint16_t reWireEventMIDI = 10;
inline constexpr uint16_t reWireEventReposition = 11;
inline constexpr uint16_t reWireEventSignature = 12;
inline constexpr uint16_t reWireEventTempo = 13;
inline constexpr uint16_t reWireEventLoop = 14;
inline constexpr uint16_t reWireEventPlay = 15;
inline constexpr uint16_t reWireEventStop = 16;
inline constexpr uint16_t reWireEventInfoChanged = 101;

inline constexpr int32_t reWireMaxChannels = 256;
inline constexpr int32_t reWireMaxBuses = 255;
inline constexpr int32_t reWireMaxDeviceChannels = 256;  // names the device-info record holds

#pragma pack(push, 4)

struct ReWireOpenInfo {
    int32_t size = 16;
    int32_t audioInfoSize = 12;
    int32_t sampleRate = 44100;
    int32_t bufferSize = 256;
};

struct ReWireAudioInfo {
    int32_t size = 12;
    int32_t sampleRate = 44100;
    int32_t bufferSize = 256;
};

struct ReWireDeviceInfo {
    int32_t size;
    char name[32];
    int32_t channelCount;
    char channelNames[reWireMaxDeviceChannels][32];
    int32_t reserved1[12];
    int32_t eventCapacity;
    int32_t reserved2;
};

struct ReWireEvent {
    uint16_t type;
    uint16_t zero0;
    int32_t value1;  // MIDI: frame offset; reposition, tempo, loop start; signature bytes 4 and 5
    int32_t value2;  // loop end
    uint16_t bus;    // MIDI: event bus; loop: byte 12 is the loop-on flag
    uint16_t channel;
    uint16_t status;
    uint16_t data1;
    uint16_t data2;
    uint16_t zero1;
};

struct ReWireChannelSet {
    uint32_t words[reWireMaxChannels / 32];
    bool has(int32_t i) const { return (words[i / 32] >> (i % 32)) & 1u; }
    void set(int32_t i) { words[i / 32] |= 1u << (i % 32); }
};

struct ReWireDriveIn {
    int32_t size;
    int32_t eventSize1;
    int32_t eventSize2;
    int32_t eventCount;
    int32_t eventCapacity;
    ReWireEvent* events;
    ReWireChannelSet requested;
    float* buffers[reWireMaxChannels];
    int32_t playPosition;
    int32_t frames;
    int32_t transport;  // 0 stopped, 1 playing, 2 playing after a position change
    int32_t tempo;
    int32_t numerator;
    int32_t denominator;
    int32_t loopStart;
    int32_t loopEnd;
    int32_t loopOn;
};

struct ReWireDriveOut {
    int32_t size;
    int32_t eventSize1;
    int32_t eventSize2;
    int32_t eventCount;
    int32_t eventCapacity;
    ReWireEvent* events;
    ReWireChannelSet rendered;
};

struct ReWireEventInfo {
    int32_t size;
    ReWireChannelSet usedBuses;
};

struct ReWireBusInfo {
    int32_t size;
    int32_t reserved;
    char name[32];
};

struct ReWireChannelInfo {
    int32_t size;
    int32_t reserved[8];
    char name[32];
};

struct ReWireBusChannel {
    uint16_t bus;
    uint16_t channel;
};

#pragma pack(pop)

static_assert(sizeof(ReWireOpenInfo) == 16 && sizeof(ReWireAudioInfo) == 12);
static_assert(sizeof(ReWireDeviceInfo) == 8288 && offsetof(ReWireDeviceInfo, name) == 4 &&
              offsetof(ReWireDeviceInfo, channelCount) == 36 && offsetof(ReWireDeviceInfo, channelNames) == 40 &&
              offsetof(ReWireDeviceInfo, eventCapacity) == 8280);
static_assert(sizeof(ReWireEvent) == 24 && offsetof(ReWireEvent, value1) == 4 && offsetof(ReWireEvent, value2) == 8 &&
              offsetof(ReWireEvent, bus) == 12 && offsetof(ReWireEvent, channel) == 14 &&
              offsetof(ReWireEvent, status) == 16 && offsetof(ReWireEvent, data1) == 18 &&
              offsetof(ReWireEvent, data2) == 20);
static_assert(sizeof(ReWireDriveIn) == 2144 && offsetof(ReWireDriveIn, eventCount) == 12 &&
              offsetof(ReWireDriveIn, events) == 20 && offsetof(ReWireDriveIn, requested) == 28 &&
              offsetof(ReWireDriveIn, buffers) == 60 && offsetof(ReWireDriveIn, playPosition) == 2108 &&
              offsetof(ReWireDriveIn, frames) == 2112 && offsetof(ReWireDriveIn, transport) == 2116 &&
              offsetof(ReWireDriveIn, tempo) == 2120 && offsetof(ReWireDriveIn, numerator) == 2124 &&
              offsetof(ReWireDriveIn, denominator) == 2128 && offsetof(ReWireDriveIn, loopStart) == 2132 &&
              offsetof(ReWireDriveIn, loopEnd) == 2136 && offsetof(ReWireDriveIn, loopOn) == 2140);
static_assert(sizeof(ReWireDriveOut) == 60 && offsetof(ReWireDriveOut, events) == 20 &&
              offsetof(ReWireDriveOut, rendered) == 28);
static_assert(sizeof(ReWireEventInfo) == 36 && sizeof(ReWireBusInfo) == 40 && offsetof(ReWireBusInfo, name) == 8 &&
              sizeof(ReWireChannelInfo) == 68 && offsetof(ReWireChannelInfo, name) == 36 &&
              sizeof(ReWireBusChannel) == 4);

// The library's entry points, bound by these names.
struct ReWireEntryPoints {
    int32_t (*open)(int32_t codeVersion, ReWireOpenInfo* info) = nullptr;
    int32_t (*isCloseOK)(uint8_t* ok) = nullptr;
    int32_t (*close)() = nullptr;
    int32_t (*getDeviceCount)(int32_t* count) = nullptr;
    int32_t (*getDeviceInfo)(int32_t index, ReWireDeviceInfo* info) = nullptr;
    void* getDeviceInfoByHandle = nullptr;  // required, never called
    int32_t (*openDevice)(int32_t index, int64_t* handle) = nullptr;
    int32_t (*isCloseDeviceOK)(int64_t handle, uint8_t* ok) = nullptr;
    int32_t (*closeDevice)(int64_t handle) = nullptr;
    int32_t (*driveAudio)(int64_t handle, ReWireDriveIn* in, ReWireDriveOut* out) = nullptr;
    int32_t (*idle)() = nullptr;  // may be absent
    int32_t (*launchPanelApp)(int64_t handle) = nullptr;
    int32_t (*isPanelAppLaunched)(int64_t handle, uint8_t* launched) = nullptr;
    int32_t (*quitPanelApp)(int64_t handle) = nullptr;
    int32_t (*getEventInfo)(int64_t handle, ReWireEventInfo* info) = nullptr;
    int32_t (*getEventBusInfo)(int64_t handle, uint16_t bus, ReWireBusInfo* info) = nullptr;
    int32_t (*getEventChannelInfo)(int64_t handle, const ReWireBusChannel* which, ReWireChannelInfo* info) = nullptr;
    void* getControllerInfo = nullptr;  // required, never called
    void* getNoteInfo = nullptr;        // required, never called
    int32_t (*setAudioInfo)(ReWireAudioInfo* info) = nullptr;
};

// The three library names, in the order they are looked for.
inline constexpr const char* reWireLibraryNames[] = {"ReWire Debugging.bundle", "ReWire Testing.bundle",
                                                     "ReWire.bundle"};

// The path of the named library in the first ReWire folder that holds it; empty when none does.
std::string findReWireFolder(const std::string& libraryName);
// Tests: the one folder searched in place of the application-support ones; "" restores them.
void setReWireFolderForTests(const std::string& folder);

// Loads the library (null when it cannot be loaded) and releases it.
void* openReWireBundle(const std::string& path);
void releaseReWireBundle(void* bundle);
// The packed version the library exports as "ReWireBundleVersion" (0 when it exports none):
// major version in the top byte, bit 23 set from minor version 8 on.
uint32_t reWireBundleVersion(void* bundle);
// Binds every entry point; false when one other than the idle call is missing.
bool bindReWireEntryPoints(void* bundle, ReWireEntryPoints& entries);

}  // namespace quorel
