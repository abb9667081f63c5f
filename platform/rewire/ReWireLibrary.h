#pragma once
// The ReWire library, looked for at run time. No ReWire library exists for this platform: the
// search finds none and the mixer reports "no library" (code 100).

#include <cstdint>

namespace quorel {

inline constexpr int32_t reWireResultSuccess = 1;
inline constexpr int32_t reWireResultNoLibrary = 100;
inline constexpr int32_t reWireResultEntryPointMissing = 101;

// The open-information record handed to the library's open call.
struct ReWireOpenInfo {
    int32_t size = 16;
    int32_t reserved = 12;
    int32_t sampleRate = 44100;
    int32_t bufferSize = 256;
};

// Loads the library when needed and opens the mixer; the library's result code.
int32_t openReWireMixer(const ReWireOpenInfo& info);
// Forgets the entry points and releases the library.
void releaseReWireLibrary();

}  // namespace quorel
