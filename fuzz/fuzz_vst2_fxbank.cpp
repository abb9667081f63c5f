// Arbitrary bytes as a VST2 program or bank image from memory: validation must never read past
// the bytes, an accepted image must be addressable program by program within its size, and its
// big-endian copy must read back as the same image.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hosting/vst2/VSTFxBank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorel::VSTFxBank image;
    if (!image.loadFromMemory(data, size)) return 0;
    const int32_t programs = image.readInt(quorel::VSTFxBank::offCount);
    for (int32_t k = 0; k < programs && k < 4096; ++k) {
        const int64_t offset = image.programOffset(k);
        if (offset < 0) break;
        if (offset + int64_t(quorel::VSTFxBank::programHeaderSize) > image.imageSize()) std::abort();
        (void)image.readName(static_cast<size_t>(offset) + quorel::VSTFxBank::offName);
    }
    size_t length = 0;
    const uint8_t* chunk = image.chunkData(length);
    if (chunk != nullptr && chunk + length > image.bytes().data() + image.bytes().size()) std::abort();
    const std::vector<uint8_t> stored = image.bigEndianCopy();
    quorel::VSTFxBank back;
    if (!back.loadFromMemory(stored.data(), stored.size()) || back.bytes() != image.bytes()) std::abort();
    return 0;
}
