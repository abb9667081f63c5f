#include "plugin/BlockPath.h"

#include <cstdint>

#include "base/PluginLog.h"
#include "plugin/Adapter.h"

namespace quorel {

namespace {

bool isPowerOfTwo(int32_t n) { return n >= 2 && (n & (n - 1)) == 0; }

constexpr int32_t smallestDirectBlock = 32;
constexpr int32_t largestDirectBlock = 2048;
constexpr int32_t largeHostEngineBlock = 512;

}  // namespace

bool chooseBlockPath(BlockPathState state, int32_t n, bool buffersAligned) {
    int32_t (&sizes)[3] = state.lastSizes;
    bool candidate = !state.forceAdapter && sizes[0] == n && sizes[1] == n && sizes[2] == n && isPowerOfTwo(n);
    bool bail = false;
    if (state.direct && n != state.engineBlockSize) {
        logInfo() << "directmatch and then " << n << " != " << state.engineBlockSize;
        if (isPowerOfTwo(n))
            candidate = true;
        else
            bail = true;
    }
    sizes[0] = sizes[1];
    sizes[1] = sizes[2];
    sizes[2] = n;

    if (bail) {
        logInfo() << state.instance << " bailing out and switching to adapter";
        state.forceAdapter = true;
        if (state.adapter != nullptr) state.adapter->resetServerSize(state.engineBlockSize);
        state.direct = false;
        return true;
    }
    if (!candidate) return true;
    if (n >= smallestDirectBlock && n <= largestDirectBlock) {
        state.direct = true;
        state.engineBlockSize = n;
        return buffersAligned;
    }
    if (n > largestDirectBlock) {
        state.direct = false;
        state.engineBlockSize = largeHostEngineBlock;
        if (state.adapter != nullptr) {
            // The adapter must run at the engine's size; a restart clears the zero-latency
            // request, so it is set afterwards.
            state.adapter->resetServerSize(largeHostEngineBlock);
            state.adapter->m_noLatency = true;
        }
    }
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
