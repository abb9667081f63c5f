#pragma once
// The monotonic host time (hostTimeNanos) for a reader that asks for it twice a block, as the
// audio callback does for a block's start and its load measure: where the kernel keeps its own
// clock on the processor's time-stamp counter (so the counter runs at one rate on every core),
// most readings scale the counter to the clock from the last true reading, and only every
// readsPerAnchor-th reading (and those until the scale is known) reads the clock itself. A
// reading of the counter costs well under half a reading of the clock. Meant for measures of a
// block and its start, not for time stamps that must match other clock readings to the
// microsecond.
//
// One reader at a time: each audio callback owns its own. Readings never go back.

#include <cstdint>

namespace quorel {

class BlockClock {
public:
    // How many readings go by between true readings of the clock: short enough that a change in
    // the clock's rate (the kernel slews it to keep time) moves a reading by microseconds only.
    static constexpr uint32_t readsPerAnchor = 64;
    // The least span between two true readings that sets the scale (a shorter one is too coarse).
    static constexpr uint64_t leastScaleSpanNanos = 1000000;
    // The age at which the scale's starting point moves up to the last anchor.
    static constexpr uint64_t originLifetimeNanos = 2000000000;
    // The most two readings of the clock around one of the counter may lie apart for the three
    // to be taken as one moment (they are some tens of nanoseconds apart unless interrupted).
    static constexpr uint64_t steadyReadNanos = 1000;

    BlockClock();
    // For a test: a clock that uses the counter only when the kernel's clock runs on it as well.
    explicit BlockClock(bool useCounter);

    uint64_t now();
    bool usesCounter() const { return counter; }
    // Whether the counter's scale to the clock is known yet.
    bool scaled() const { return nanosPerTick > 0.0; }

private:
    void anchor(uint64_t ticks, uint64_t nanos);

    bool counter = false;
    uint32_t readsLeft = 0;
    uint64_t anchorTicks = 0;  // the last true reading the scaled ones count from
    uint64_t anchorNanos = 0;
    uint64_t originTicks = 0;  // where the scale's span starts
    uint64_t originNanos = 0;
    double nanosPerTick = 0.0;
    uint64_t last = 0;
};

// Whether the kernel's own clock source is the time-stamp counter (read once per process).
bool kernelClockIsCounter();

}  // namespace quorel
