// Arbitrary bytes as a ".vstpreset" file: reading must end without reading past the file, and
// every chunk that was read must lie inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/vst3/VST3PresetFile.h"
#include "platform/vst3/VST3Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel::vst3;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    MemoryStream stream(bytes.data(), bytes.size());
    PresetChunks chunks;
    std::string reason;
    if (!readPresetChunks(&stream, chunks, reason)) return 0;
    // The two chunks may share bytes of the file, so each one alone must fit in it.
    if (chunks.component.size() > size || chunks.controller.size() > size) std::abort();
    return 0;
}
