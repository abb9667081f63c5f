// Reading and writing the Audio Unit scan cache and blacklist lines.

#include "hosting/au/AUScanCache.h"

#include <cstdlib>
#include <istream>
#include <sstream>

#include "core/StringRoutines.h"

namespace quorel {

namespace {

// Leading decimal digits (with a sign for the signed fields); a field without them reads as 0.
uint64_t unsignedField(const std::string& text) {
    // Reading stops at the first other character: "12ab" gives 12 and "ab" gives 0. A number
    // beyond 64 bits wraps around without notice.
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// The value is taken modulo 2^32 and reinterpreted as signed, so "-1" and "4294967295" both give
// -1. Only one sign is skipped: "--3" leaves "-3" for unsignedField, which reads it as 0.
int32_t signedField(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const uint64_t magnitude = unsignedField(negative || (!text.empty() && text[0] == '+') ? text.substr(1) : text);
    const int64_t value = negative ? -static_cast<int64_t>(magnitude & 0xFFFFFFFFull) : static_cast<int64_t>(magnitude & 0xFFFFFFFFull);
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::string wholeText(std::istream& stream) {
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace

// The order of the fields is the file format: parseAUCacheLine reads them by position, so both
// must change together, and a new field can only go at the end if existing files are to stay
// readable.
std::string auCacheLine(const AUInfo& info) {
    return std::to_string(info.key) + ";" + std::to_string(info.version) + ";" + std::to_string(info.manufacturer) + ";" +
           std::to_string(info.type) + ";" + std::to_string(info.subtype) + ";" + std::to_string(info.ins) + ";" +
           std::to_string(info.outs) + ";" + info.category + ";" + info.company + ";" + info.name + ";" +
           (info.multi ? "1" : "0") + "\n";
}

// parseAUBlacklistLine relies on this order, which starts with the manufacturer, unlike the cache
// line.
std::string auBlacklistLine(const AUComponentInfo& component) {
    return std::to_string(component.manufacturer) + ";" + std::to_string(component.type) + ";" +
           std::to_string(component.subtype) + ";" + std::to_string(component.version) + ";" + component.company + "\n";
}

bool parseAUCacheLine(const std::string& line, AUInfo& info) {
    std::vector<std::string> fields;
    splitFields(line, ";", fields);
    // Further fields are ignored, so a line with additions at its end still loads.
    if (fields.size() < 11) return false;
    info.key = static_cast<uint32_t>(unsignedField(fields[0]));
    info.version = unsignedField(fields[1]);
    info.manufacturer = static_cast<uint32_t>(unsignedField(fields[2]));
    info.type = static_cast<uint32_t>(unsignedField(fields[3]));
    info.subtype = static_cast<uint32_t>(unsignedField(fields[4]));
    info.ins = signedField(fields[5]);
    info.outs = signedField(fields[6]);
    info.category = fields[7];
    info.company = fields[8];
    info.name = fields[9];
    // Only the number 1 means true; an empty or odd field reads as false.
    info.multi = signedField(fields[10]) == 1;
    return true;
}

bool parseAUBlacklistLine(const std::string& line, AUComponentInfo& component) {
    std::vector<std::string> fields;
    splitFields(line, ";", fields);
    if (fields.size() < 5) return false;
    component.manufacturer = static_cast<uint32_t>(unsignedField(fields[0]));
    component.type = static_cast<uint32_t>(unsignedField(fields[1]));
    component.subtype = static_cast<uint32_t>(unsignedField(fields[2]));
    component.version = unsignedField(fields[3]);
    component.company = fields[4];
    return true;
}

void readAUCache(std::istream& stream, AUInfoMap& infos) {
    // A multimap keeps equal keys in the order of insertion, so the configurations of one subtype
    // stay in file order. Records are added to what the map already holds.
    RecordFile<AUInfoCoder>::readText(wholeText(stream), [&](AUInfo&& info) { infos.emplace(info.key, std::move(info)); });
}

void readAUBlacklist(std::istream& stream, std::vector<AUComponentInfo>& blacklist) {
    // Entries go behind those already in the list, and duplicates are kept.
    RecordFile<AUBlacklistCoder>::readText(wholeText(stream),
                                           [&](AUComponentInfo&& entry) { blacklist.push_back(std::move(entry)); });
}

}  // namespace quorel
