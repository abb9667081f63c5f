#pragma once
// Interface of objects that want to hear when a block begins and when it ends.

#include <cstdint>

namespace quorel {

class ClockListener {
public:
    // Phase flag of a tick: 1 when the block begins, 0 when it ends.
    static constexpr int32_t postClockPhase = 0;
    static constexpr int32_t preClockPhase = 1;

    virtual ~ClockListener() = default;

    // Runs on the audio thread with the clock's list lock held: it must not add or remove
    // listeners of the list that is ticking it.
    virtual void clockTick(int64_t cycleId, int32_t phase) = 0;
};

}  // namespace quorel
