#pragma once
// Whether a host block runs directly on the host's buffers or through the block adapter, and
// at which engine block size. Host audio thread; no allocation, no lock.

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
// result of the caller's alignment test; the answer is whether the block counts as aligned
// (only a switch into or within direct mode looks at the test).
bool chooseBlockPath(BlockPathState state, int32_t sampleCount, bool buffersAligned);

// Every pointer, of both lists, on a 16-byte boundary (null counts as misaligned).
bool pointersAligned(void* const* inputs, int32_t numIns, void* const* outputs, int32_t numOuts);

}  // namespace quorel
