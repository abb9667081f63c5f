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

struct VST3FileStamps {
    std::string size;
    std::string modified;
    bool operator==(const VST3FileStamps& other) const = default;
};

// One class cache line (without its line end); false for a line to skip.
bool parseVST3ClassLine(std::string_view line, VST3ClassRecord& record);
std::string formatVST3ClassLine(const VST3ClassRecord& record);
// One file-list line; the stamps are taken from the right, so a path may hold ":".
bool parseVST3FileLine(std::string_view line, std::string& path, VST3FileStamps& stamps);
std::string formatVST3FileLine(const std::string& path, const VST3FileStamps& stamps);

// Whole texts, lines ending in LF, CR or CR LF. The first file-list line of a path wins. Both
// answer the number of lines they skipped.
size_t readVST3ClassCache(std::string_view text, std::vector<VST3ClassRecord>& records);
size_t readVST3FileList(std::string_view text, std::map<std::string, VST3FileStamps>& files);

}  // namespace quorel
