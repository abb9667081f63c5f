// Arbitrary bytes as a Standard MIDI File: the reader and the merge and bar building must end,
// bounded in time and memory, and never read or write out of bounds.

#include <cstddef>
#include <cstdint>

#include "fuzz/MediaFuzzSupport.h"
#include "media/MIDIFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorel;
    MIDIFile file(fuzz::writeInput("input.mid", data, size));
    if (file.readFile()) {
        file.init();
        std::vector<MediaFileInfo> rows;
        file.getInfo(rows);
    }
    return 0;
}
