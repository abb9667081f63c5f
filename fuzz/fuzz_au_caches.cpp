// Arbitrary bytes as the Audio Unit scan cache and blacklist (cut at the first NUL byte): reading
// must end, every record read must write back to a line that reads as the same record, and the
// factory must build its palette list from the files.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hosting/au/AUFactory.h"

namespace {

const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/dorvel-fuzz-au-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return path;
}

bool plainText(const std::string& text) { return text.find_first_of(";\r\n") == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t cut = text.find('\0');
    const std::string cache = text.substr(0, cut);
    const std::string blacklist = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    std::istringstream cacheStream(cache), blacklistStream(blacklist);
    AUInfoMap infos;
    readAUCache(cacheStream, infos);
    for (const auto& [key, info] : infos) {
        if (!plainText(info.category) || !plainText(info.company) || !plainText(info.name)) continue;
        std::string line = auCacheLine(info);
        line.pop_back();
        AUInfo back;
        if (!parseAUCacheLine(line, back) || back.key != info.key || back.version != info.version ||
            back.ins != info.ins || back.outs != info.outs || back.name != info.name || back.multi != info.multi)
            std::abort();
    }
    std::vector<AUComponentInfo> entries;
    readAUBlacklist(blacklistStream, entries);
    for (const AUComponentInfo& entry : entries) {
        if (!plainText(entry.company)) continue;
        std::string line = auBlacklistLine(entry);
        line.pop_back();
        AUComponentInfo back;
        if (!parseAUBlacklistLine(line, back) || !(back == entry)) std::abort();
    }
    std::ofstream(folder() + "/" + auCacheFileName, std::ios::binary | std::ios::trunc) << cache;
    std::ofstream(folder() + "/" + auBlacklistFileName, std::ios::binary | std::ios::trunc) << blacklist;
    AUFactory factory(folder());
    std::vector<ModuleInfo> list;
    factory.getModuleInfos(list);
    if (list.size() != factory.getInfos().size()) std::abort();
    return 0;
}
