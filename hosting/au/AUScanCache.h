#pragma once
// The records of Audio Unit scans and their two text files in the user's data folder: the scan
// cache "au_x64.cache" (one line per unit and channel configuration) and the blacklist
// "au_x64_blacklist.cache" (one line per unit whose probe began and gave nothing usable).
// Fields are separated by ";" without quoting; four-character codes are written as unsigned
// decimal numbers; writers end lines with LF, readers accept LF, CR and CR LF.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "hosting/ScanCache.h"

namespace quorel {

// One configuration of one unit.
struct AUInfo {
    uint32_t key = 0;  // the subtype
    uint64_t version = 0;
    uint32_t type = 0, subtype = 0, manufacturer = 0;
    int32_t ins = 0, outs = 0;
    std::string category, company, name;
    bool multi = false;
};

// One installed component.
struct AUComponentInfo {
    uint32_t manufacturer = 0, type = 0, subtype = 0;
    uint64_t version = 0;
    std::string company;
    bool operator==(const AUComponentInfo& other) const = default;
};

// Keyed by subtype; a record whose key is present goes behind the others of that key.
using AUInfoMap = std::multimap<uint32_t, AUInfo>;

std::string auCacheLine(const AUInfo& info);
std::string auBlacklistLine(const AUComponentInfo& component);
// A line of eleven or more fields (five for the blacklist); false for a shorter one.
bool parseAUCacheLine(const std::string& line, AUInfo& info);
bool parseAUBlacklistLine(const std::string& line, AUComponentInfo& component);
struct AUInfoCoder {
    using Record = AUInfo;
    static std::string line(const Record& info) { return auCacheLine(info); }
    static bool parse(std::string_view line, Record& info) { return parseAUCacheLine(std::string(line), info); }
};
struct AUBlacklistCoder {
    using Record = AUComponentInfo;
    static std::string line(const Record& component) { return auBlacklistLine(component); }
    static bool parse(std::string_view line, Record& component) { return parseAUBlacklistLine(std::string(line), component); }
};

// Every readable line of a stream; unreadable lines are skipped.
void readAUCache(std::istream& stream, AUInfoMap& infos);
void readAUBlacklist(std::istream& stream, std::vector<AUComponentInfo>& blacklist);

constexpr const char* auCacheFileName = "au_x64.cache";
constexpr const char* auBlacklistFileName = "au_x64_blacklist.cache";

}  // namespace quorel
