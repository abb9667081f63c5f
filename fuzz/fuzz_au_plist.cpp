// Arbitrary bytes as an XML property list (an ".aupreset" file): reading must end with a tree or
// a reason, and a tree must write back to a text that reads as the same tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/audiounit/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    PlistObject* tree = readXMLPropertyList(text, &error);
    if (tree == nullptr) {
        if (error.empty()) std::abort();
        return 0;
    }
    const std::string written = writeXMLPropertyList(*tree);
    PlistObject* back = readXMLPropertyList(written, &error);
    // Text the reader took in that XML cannot hold (control characters, lone CR) may not come back.
    if (back != nullptr && writeXMLPropertyList(*back) != written) std::abort();
    plistRelease(back);
    tree->release();
    return 0;
}
