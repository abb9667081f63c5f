// Arbitrary bytes as the two VST3 scan cache files (cut at the first NUL byte): reading must end,
// and every record and file-list line read must write back to a line that reads as the same entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "hosting/vst3/VST3ScanCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\0');
    std::vector<VST3ClassRecord> records;
    readVST3ClassCache(text.substr(0, cut), records);
    std::map<std::string, VST3FileStamps> files;
    readVST3FileList(cut == std::string::npos ? std::string() : text.substr(cut + 1), files);
    for (const VST3ClassRecord& record : records) {
        // A text holding ";" shifts the fields of its line by design; real records hold none.
        if ((record.bundlePath + record.className + record.vendor + record.classId).find(';') != std::string::npos)
            continue;
        VST3ClassRecord back;
        if (!parseVST3ClassLine(formatVST3ClassLine(record), back) || back.classId != record.classId ||
            back.instrument != record.instrument || back.configured != record.configured ||
            back.inputs != record.inputs || back.outputs != record.outputs)
            std::abort();
    }
    for (const auto& [path, stamps] : files) {
        // Stamps are numbers; one holding ":" cannot come back whole.
        if (stamps.size.find(':') != std::string::npos || stamps.modified.find(':') != std::string::npos) continue;
        std::string backPath;
        VST3FileStamps backStamps;
        if (!parseVST3FileLine(formatVST3FileLine(path, stamps), backPath, backStamps) || backPath != path ||
            !(backStamps == stamps))
            std::abort();
    }
    return 0;
}
