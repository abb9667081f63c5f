// Arbitrary bytes as a phase-vocoder file: any header field (sizes, frame size, bytes per frame)
// must be refused or read within the file's bytes.

#include <cstddef>
#include <cstdint>

#include "fuzz/MediaFuzzSupport.h"
#include "media/PVOCFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    PVOCFile file(fuzz::writeInput("input.pv", data, size));
    if (file.read()) {
        volatile float sum = 0;
        for (int32_t i = 0; i < file.m_numFrames; ++i)
            for (int32_t j = 0; j < file.binCount(); ++j) sum = sum + file.m_magnitudes[i][j] + file.m_frequencies[i][j];
    }
    return 0;
}
