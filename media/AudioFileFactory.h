#pragma once
// The one way audio files are opened: libsndfile first, then QRAF for reading what libsndfile
// refuses. Both libraries are bound at start-up; afterwards the factory holds no changing state,
// so it takes no lock and serves every thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Singleton.h"

namespace quorel {

// What a file is. Its head is libsndfile's SF_INFO and QRAF's Open fills it directly, so the
// layout is fixed.
struct AudioFormatInfo {
    struct Loop {
        int64_t start;
        int64_t end;
        int64_t count;
        uint8_t mode;  // 0 none, 1 forward, 2 backward, 3 alternating
        uint8_t padding[7];
    };

    int64_t frames;
    int32_t sampleRate;
    int32_t channels;
    int32_t format;  // libsndfile code: container in the high bits, sample format in the low 16
    int32_t sections;
    int32_t seekable;
    uint8_t reserved0[36];
    uint8_t constructed;
    int8_t baseNote;
    int8_t detune;
    int8_t lowKey;
    int8_t highKey;
    int8_t lowVelocity;
    int8_t highVelocity;
    uint8_t loopCount;
    int32_t gain;
    uint8_t reserved1[244];
    // Loops 8 to 15 share their bytes with QRAF's format description (from byte 576).
    Loop loops[16];

    AudioFormatInfo() { clear(); }
    void clear();
    uint8_t* formatDescription() { return reinterpret_cast<uint8_t*>(this) + 576; }
};

static_assert(sizeof(AudioFormatInfo) == 832);
static_assert(offsetof(AudioFormatInfo, sampleRate) == 8);
static_assert(offsetof(AudioFormatInfo, format) == 16);
static_assert(offsetof(AudioFormatInfo, seekable) == 24);
static_assert(offsetof(AudioFormatInfo, constructed) == 64);
static_assert(offsetof(AudioFormatInfo, loopCount) == 71);
static_assert(offsetof(AudioFormatInfo, gain) == 72);
static_assert(offsetof(AudioFormatInfo, loops) == 320);
static_assert(sizeof(AudioFormatInfo::Loop) == 32);

inline constexpr int32_t libraryNone = 0;
inline constexpr int32_t librarySndfile = 1000;
inline constexpr int32_t libraryQRAF = 2000;

// An open file and the library that opened it; owned by the caller until Factory::close.
struct AudioFileHandle {
    int32_t library = libraryNone;
    void* libraryHandle = nullptr;
    std::unique_ptr<uint8_t[]> buffers[2];
};

namespace QRAF {

// The QRAF entry points, bound by name in this order.
inline constexpr std::array<const char*, 9> entryPointNames = {
    "Open", "Close", "Seek", "Reads", "Readi", "Readf", "Readd", "GetFormatInfo", "SetLogCallback"};

using OpenEntry = void* (*)(const char* path, AudioFormatInfo* info, int32_t mode);
using CloseEntry = int32_t (*)(void* handle);
using SeekEntry = int64_t (*)(void* handle, int64_t frame, int32_t whence);
using ReadsEntry = int64_t (*)(void* handle, int16_t* buffer, int64_t frames);
using ReadfEntry = int64_t (*)(void* handle, float* buffer, int64_t frames);
using GetFormatInfoEntry = void (*)(void* handle, uint8_t* description);
using LogCallback = void (*)(const char* text, int32_t level);
using SetLogCallbackEntry = void (*)(LogCallback callback);

// Process-wide table of the bound entry points (null where not bound), by entryPointNames order.
std::array<void*, 9>& entryPoints();
template <typename F>
F entry(size_t index) {
    return reinterpret_cast<F>(entryPoints()[index]);
}
inline constexpr size_t entryOpen = 0, entryClose = 1, entrySeek = 2, entryReads = 3, entryReadf = 5,
                        entryGetFormatInfo = 7, entrySetLogCallback = 8;

// QRAF's log messages: level 0 an "I:" line, level 3 an "E:" line, each "QRAF:" + text.
void logCallback(const char* text, int32_t level);

inline constexpr int32_t modeRead = 1;
inline constexpr int32_t modeWrite = 2;
inline constexpr int32_t modeAppend = 3;
inline constexpr int32_t modeStreamRead = 0x10001;

class Factory : public Singleton<Factory> {
public:
    Factory() = default;
    // Destroys the libsndfile binding, releases the bundle and forgets the QRAF entry points.
    ~Factory() override;

    // Opens `path` (native form) by mode and fills `info`; null, with a log line, when neither
    // library opens it. Writing and appending go through libsndfile only.
    AudioFileHandle* openRead(const std::string& path, AudioFormatInfo& info, int32_t mode);
    // Closes the library handle and deletes the record; null is allowed. False when the library
    // reported an error on closing (a write that did not reach the disk).
    bool close(AudioFileHandle* handle);

    void* bundle = nullptr;  // the QRAF bundle while loaded
    bool qrafLoaded = false;
    bool sndfileAvailable = false;
};

}  // namespace QRAF

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<QRAF::Factory>;

class Sndfile : public Singleton<Sndfile> {
public:
    Sndfile() = default;
    ~Sndfile() override;

    // Binds libsndfile; answers whether it is usable. After a success later calls answer at once,
    // after a failure they try again.
    bool attach();
    bool isUsable() const { return usable; }

private:
    bool attachPending = true;
    bool usable = false;
};

extern template class Singleton<Sndfile>;

// The libsndfile name of a format code (container or sample format), "Unknown" when libsndfile
// is not attached or has none.
std::string sndfileFormatName(int32_t format);

}  // namespace quorel
