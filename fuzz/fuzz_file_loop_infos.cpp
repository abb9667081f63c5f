// The Looper's "FileLoopInfos" reader on arbitrary text: it must finish, keep every record
// usable (no zero beats, tempo or denominator) and read back what it writes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "modules/files/AudioFileLooper2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::map<std::string, FileLoopInfo> records;
    readFileLoopInfos(text, records);
    for (const auto& [name, r] : records)
        if (!(r.beats > 0.0) || !(r.bpm > 0.0) || r.timeSigDenominator < 1 || r.timeSigNumerator < 1) std::abort();
    const std::string written = writeFileLoopInfos(records);
    std::map<std::string, FileLoopInfo> again;
    readFileLoopInfos(written, again);
    if (writeFileLoopInfos(again) != written) std::abort();
    return 0;
}
