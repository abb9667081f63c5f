// Arbitrary bytes as a plug-in state chunk: the header checks, the unpacking and the check that
// the unpacked text is a main layout must refuse anything malformed without a crash, a hang
// or an allocation the bytes cannot justify.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "persistence/StateChunk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> layout;
    if (quorel::unpackStateChunk(data, size, layout, nullptr) == quorel::ChunkProblem::none) {
        TiXmlDocument document;
        quorel::parseMainLayout(layout.data(), layout.size(), document);
    }
    return 0;
}
