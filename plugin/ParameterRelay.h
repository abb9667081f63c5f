#pragma once
// Host parameter changes that arrive on the host's audio thread must not run the patch's
// parameter propagation there (links, OSC, module windows): they wait here, newest value per
// parameter, until the main thread's idle side applies them. Lock-free and allocation-free.

#include <atomic>
#include <cstdint>

namespace quorel {

class ParameterRelay {
public:
    static constexpr int32_t capacity = 512;

    // Any thread: remembers value as the newest for index; out-of-range indices are ignored.
    void post(int32_t index, float value);
    // The value waiting for index, if one is.
    bool pending(int32_t index, float& value) const;
    // A change made on the main thread supersedes the one waiting.
    void discard(int32_t index);
    bool hasPending() const { return anyPending.load(std::memory_order_acquire); }

    // Main thread: hands every waiting value to apply (in index order) and forgets it.
    // Returns how many were applied.
    using Apply = void (*)(void* context, int32_t index, float value);
    int32_t drain(Apply apply, void* context);

private:
    std::atomic<uint32_t> values[capacity] = {};  // float bits
    std::atomic<uint8_t> waiting[capacity] = {};
    std::atomic<bool> anyPending{false};
};

}  // namespace quorel
