#pragma once
// Whether a host block runs directly on the host's buffers or through the block adapter. Host
// audio thread; no allocation, no lock.
//
// The engine block size never changes here: a new size would need new DSP settings, which only
// the main thread can build, and the patch would be silent until then. The path is chosen at
// the lazy start; direct mode lasts as long as every host block is exactly one engine block, or
// shorter than one right after one the host heard (the end of an export or a loop: that block's engine block
// runs padded with silence and the host hears its start). Any other block ends it for good, and
// the adapter then carries on from the last engine block of samples the host heard, so the
// output continues one engine block later instead of skipping.

#include <cstdint>

class Adapter;

namespace quorel {

struct BlockPathState {
    int32_t& engineBlockSize;  // the engine instance's block size E
    int32_t (&lastSizes)[3];   // the last three host block sizes, oldest first
    bool& direct;
    bool& forceAdapter;        // once on, direct mode waits for the next lazy start
    Adapter* adapter;          // may be null
    const void* instance;      // only for the log lines
};

// Decides for a host block of sampleCount samples and updates the state. buffersAligned is the
// result of the caller's alignment test; the answer is whether a direct block may run on the
// host's own buffers (a shorter direct block never may; adapter blocks always answer true).
bool chooseBlockPath(BlockPathState state, int32_t sampleCount, bool buffersAligned);

// Every pointer, of both lists, on a 16-byte boundary (null counts as misaligned).
bool pointersAligned(void* const* inputs, int32_t numIns, void* const* outputs, int32_t numOuts);

}  // namespace quorel
