// Arbitrary bytes as the three VST2 scan cache files (cut at the first two NUL bytes): reading must
// end, and every record and file-list line that was read must write back to a line that reads
// as the same entry.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hosting/vst2/VSTScanCache.h"

namespace {

const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/dorvel-fuzz-vst2-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.find('\0');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('\0', first + 1);
    VSTScanCaches caches(folder());
    std::ofstream(caches.cachePath(), std::ios::binary | std::ios::trunc) << text.substr(0, first);
    std::ofstream(caches.fileListPath(), std::ios::binary | std::ios::trunc)
        << (first == std::string::npos ? std::string() : text.substr(first + 1, second - first - 1));
    std::ofstream(caches.fileList2Path(), std::ios::binary | std::ios::trunc)
        << (second == std::string::npos ? std::string() : text.substr(second + 1));
    if (first == std::string::npos) unlink(caches.fileListPath().c_str());
    VSTScanIndexes indexes;
    caches.read(indexes);
    for (const auto& [path, record] : indexes.records) {
        std::string line = formatRecordLine(record);
        line.pop_back();
        VSTPluginRecord back;
        if (!parseRecordLine(line, back) || back.typeId != record.typeId || back.numInputs != record.numInputs ||
            back.numOutputs != record.numOutputs || back.hasIOConfig != record.hasIOConfig)
            std::abort();
    }
    for (const auto& [path, stamp] : indexes.fileList) {
        for (char separator : {':', ','}) {
            std::string line = formatFileListLine(path, stamp, separator);
            line.pop_back();
            std::string backPath;
            VSTFileStamp backStamp;
            // A stamp holding the separator cannot come back whole; real stamps are numbers.
            if (stamp.size.find(separator) != std::string::npos || stamp.modified.find(separator) != std::string::npos)
                continue;
            if (!parseFileListLine(line, separator, backPath, backStamp) || backPath != path) std::abort();
        }
    }
    return 0;
}
