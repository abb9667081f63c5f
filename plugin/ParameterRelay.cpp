#include "plugin/ParameterRelay.h"

#include <bit>

namespace quorel {

void ParameterRelay::post(int32_t index, float value) {
    if (index < 0 || index >= capacity) return;
    values[index].store(std::bit_cast<uint32_t>(value), std::memory_order_relaxed);
    waiting[index].store(1, std::memory_order_release);
    anyPending.store(true, std::memory_order_release);
}

bool ParameterRelay::pending(int32_t index, float& value) const {
    if (index < 0 || index >= capacity) return false;
    if (waiting[index].load(std::memory_order_acquire) == 0) return false;
    value = std::bit_cast<float>(values[index].load(std::memory_order_relaxed));
    return true;
}

void ParameterRelay::discard(int32_t index) {
    if (index < 0 || index >= capacity) return;
    waiting[index].store(0, std::memory_order_release);
}

int32_t ParameterRelay::drain(Apply apply, void* context) {
    // Cleared before the walk: a post during the walk raises it again for the next drain.
    if (!anyPending.exchange(false, std::memory_order_acq_rel)) return 0;
    int32_t applied = 0;
    for (int32_t index = 0; index < capacity; ++index) {
        if (waiting[index].exchange(0, std::memory_order_acq_rel) == 0) continue;
        const float value = std::bit_cast<float>(values[index].load(std::memory_order_relaxed));
        if (apply) apply(context, index, value);
        ++applied;
    }
    return applied;
}

}  // namespace quorel
