#pragma once
// Interface of objects that want to hear when a block begins and when it ends.

#include <atomic>
#include <cstdint>

namespace quorel {

class ClockListener {
public:
    // Phase flag of a tick: 1 when the block begins, 0 when it ends.
    static constexpr int32_t postClockPhase = 0;
    static constexpr int32_t preClockPhase = 1;

    ClockListener() = default;
    ClockListener(const ClockListener&) = delete;
    ClockListener& operator=(const ClockListener&) = delete;
    virtual ~ClockListener() = default;

    // Runs on the audio thread with the clock's list lock held: it must not add or remove
    // listeners of the list that is ticking it.
    virtual void clockTick(int64_t cycleId, int32_t phase) = 0;

    // Set before the listener is destroyed: a listener leaves its list only in its own
    // destructor, when its derived part is gone already, so the clock passes a stopped one by.
    void stopTicks() { state.store(stopped, std::memory_order_seq_cst); }
    bool ticks() const { return state.load(std::memory_order_acquire) == ticking; }

    // A listener that joins its list while it is still being built is held until it is whole:
    // the clock passes it by until startTicks, whose release publishes what was built to the
    // tick's acquire. A stopped listener stays stopped.
    void holdTicks() {
        uint8_t expected = ticking;
        state.compare_exchange_strong(expected, held, std::memory_order_seq_cst);
    }
    void startTicks() {
        uint8_t expected = held;
        state.compare_exchange_strong(expected, ticking, std::memory_order_release, std::memory_order_relaxed);
    }

private:
    static constexpr uint8_t ticking = 0;
    static constexpr uint8_t held = 1;
    static constexpr uint8_t stopped = 2;
    std::atomic<uint8_t> state{ticking};
};

}  // namespace quorel
