#pragma once
// The two VST3 scan caches: the class cache "vst3_x64.cache" (one line per audio class: bundle
// path; class name; vendor; class id text; instrument flag; simple-mode flag; configuration
// flag; inputs; outputs;) and the file list "vst3filelist_x64.cache" (bundle path, ":", size,
// ":", modification time). Readers skip malformed lines; they never throw.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "hosting/ScanCache.h"

namespace quorel {

struct VST3ClassRecord {
    std::string bundlePath;
    std::string className;
    std::string vendor;
    std::string classId;
    int32_t instrument = 0;
    uint32_t configured = 0;
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t simpleMode = 0;
};

using VST3FileStamps = FileStamp;

// One class cache line (without its line end); false for a line to skip.
bool parseVST3ClassLine(std::string_view line, VST3ClassRecord& record);
std::string formatVST3ClassLine(const VST3ClassRecord& record);

struct VST3ClassCoder {
    using Record = VST3ClassRecord;
    static std::string line(const Record& record) { return formatVST3ClassLine(record) + "\n"; }
    static bool parse(std::string_view line, Record& record) { return parseVST3ClassLine(line, record); }
};

// One file-list line; the stamps are taken from the right, so a path may hold ":".
inline bool parseVST3FileLine(std::string_view line, std::string& path, VST3FileStamps& stamps) {
    return parseFileListLine(line, ':', path, stamps);
}
inline std::string formatVST3FileLine(const std::string& path, const VST3FileStamps& stamps) {
    return fileListEntry(path, stamps, ':');
}

// Whole texts. The first file-list line of a path wins. Both answer the number of lines they skipped.
inline size_t readVST3ClassCache(std::string_view text, std::vector<VST3ClassRecord>& records) {
    return RecordFile<VST3ClassCoder>::readText(text, [&](VST3ClassRecord&& r) { records.push_back(std::move(r)); });
}
inline size_t readVST3FileList(std::string_view text, FileList& files) { return FileListFile::readText(text, ':', files); }

}  // namespace quorel
