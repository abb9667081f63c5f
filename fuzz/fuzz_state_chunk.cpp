// Arbitrary bytes as a plug-in state chunk, restored the way a host hands it over: the header
// checks, the unpacking, the check that the text is a main layout and the layout reader behind
// it must refuse anything malformed without a crash, a hang or an allocation the bytes cannot
// justify.
//
// Mutated bytes rarely survive zlib, so the mutator mostly works on the layout text inside a
// chunk: it unpacks, mutates the text, packs it again with a header that fits, and now and then
// leaves the header or the stream broken so that those checks are reached as well.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "persistence/StateChunk.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorel::DorvelInstance& instance = quorel::fuzz::sharedInstance();
    static_cast<quorel::DorvelDocument*>(instance.document)->openDocumentChunk(data, size);
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    using namespace quorel;
    std::minstd_rand random(seed);
    std::vector<uint8_t> layout;
    // One mutation in eight works on the raw bytes, as do all of a chunk that does not unpack.
    if (random() % 8 == 0 || unpackStateChunk(data, size, layout, nullptr) != ChunkProblem::none)
        return LLVMFuzzerMutate(data, size, maxSize);

    const size_t length = layout.size();
    layout.resize(std::max<size_t>(2 * length, 4096));
    layout.resize(LLVMFuzzerMutate(layout.data(), length, layout.size()));
    std::unique_ptr<uint8_t[]> chunk;
    uint64_t chunkSize = 0;
    if (!packStateChunk(layout.data(), layout.size(), chunk, chunkSize, nullptr) || chunkSize > maxSize)
        return LLVMFuzzerMutate(data, size, maxSize);
    switch (random() % 16) {
        case 0:  // a damaged magic or size word
            chunk[random() % stateChunkHeaderSize] ^= static_cast<uint8_t>(1u << (random() % 8));
            break;
        case 1:  // a stream cut short
            chunkSize = stateChunkHeaderSize + random() % (chunkSize - stateChunkHeaderSize);
            break;
        case 2:  // a damaged stream
            chunk[stateChunkHeaderSize + random() % (chunkSize - stateChunkHeaderSize)] ^= 0x5a;
            break;
        default:
            break;
    }
    std::memcpy(data, chunk.get(), chunkSize);
    return chunkSize;
}
