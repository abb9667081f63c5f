// Arbitrary bytes as a skin file: the line reader and the key application must take any text
// (overlong lines, binary bytes, odd numbers) without a crash or a hang.

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Skin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > quorel::Skin::maximumFileBytes) return 0;  // load refuses such files before reading
    static quorel::Skin* skin = [] {
        // The system's font matching is no part of the parser and would dominate each run.
        quorel::Skin::fontFinder = [](const std::vector<std::string>& candidates, const std::vector<std::string>&) {
            return candidates.empty() ? std::string() : candidates.front();
        };
        return new quorel::Skin(quorel::SkinRoots{});
    }();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::map<std::string, std::string> entries;
    quorel::Skin::readEntries(in, entries, "fuzz", (size & 1) != 0);
    skin->parseEntries(entries);
    for (uint32_t number = 0; number <= quorel::Skin::colourCount; ++number) skin->colourBytes(number);
    return 0;
}
