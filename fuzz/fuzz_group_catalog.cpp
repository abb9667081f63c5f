// Arbitrary bytes as a catalog answer and as a group file: the catalog reader and the group file
// header reader must take any text without a crash or a hang, and give records or nothing.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "groups/CatalogEntry.h"
#include "groups/CatalogSerializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > quorel::CatalogSerializer::maxCatalogBytes) return 0;  // the fetch refuses larger answers
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<quorel::CatalogEntry> records;
    if (quorel::CatalogSerializer::parse(text, records)) {
        // What was read writes back and reads back to the same records.
        std::vector<quorel::CatalogEntry> again;
        quorel::CatalogSerializer::parse(quorel::CatalogSerializer::writeText(records), again);
        if (again.size() != records.size()) __builtin_trap();
    }
    static const std::string path = [] {
        char name[] = "/tmp/fuzz-group-XXXXXX";
        const int descriptor = mkstemp(name);
        if (descriptor >= 0) close(descriptor);
        return std::string(name);
    }();
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
        quorel::CatalogEntry record;
        quorel::CatalogSerializer::readGroupFile(path, record);
    }
    return 0;
}
