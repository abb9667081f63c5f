#include "plugin/BlockPath.h"

#include <cstdint>

#include "base/PluginLog.h"
#include "plugin/Adapter.h"

namespace quorel {

bool chooseBlockPath(BlockPathState state, int32_t n, bool buffersAligned) {
    int32_t (&sizes)[3] = state.lastSizes;
    sizes[0] = sizes[1];
    sizes[1] = sizes[2];
    sizes[2] = n;
    if (!state.direct) return true;
    if (n == state.engineBlockSize) return buffersAligned;
    // A block shorter than the engine's after one of the engine's size, as hosts end an export
    // or a loop with: it runs directly, its engine block padded with silence.
    if (n > 0 && n < state.engineBlockSize && sizes[1] == state.engineBlockSize && state.adapter != nullptr &&
        state.adapter->m_keptFrames == state.engineBlockSize)
        return false;

    logInfo() << "directmatch and then " << n << " != " << state.engineBlockSize;
    logInfo() << state.instance << " bailing out and switching to adapter";
    state.forceAdapter = true;
    state.direct = false;
    if (state.adapter != nullptr) state.adapter->continueFromDirect(state.engineBlockSize);
    return true;
}

bool pointersAligned(void* const* inputs, int32_t numIns, void* const* outputs, int32_t numOuts) {
    auto aligned = [](void* const* list, int32_t count) {
        if (count > 0 && list == nullptr) return false;
        for (int32_t i = 0; i < count; ++i)
            if (list[i] == nullptr || reinterpret_cast<uintptr_t>(list[i]) % 16 != 0) return false;
        return true;
    };
    return aligned(inputs, numIns) && aligned(outputs, numOuts);
}

}  // namespace quorel
