#include "base/BlockClock.h"

#include <x86intrin.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "base/PluginLog.h"

namespace quorel {

bool kernelClockIsCounter() {
    // The kernel only keeps its clock on the counter when it found the counter steady and in step
    // on every core; that is the same guarantee the scaled readings need.
    static const bool answer = [] {
        std::ifstream source("/sys/devices/system/clocksource/clocksource0/current_clocksource");
        std::string name;
        return static_cast<bool>(source >> name) && name == "tsc";
    }();
    return answer;
}

BlockClock::BlockClock() : BlockClock(kernelClockIsCounter()) {}

BlockClock::BlockClock(bool useCounter) : counter(useCounter) {}

uint64_t BlockClock::now() {
    if (!counter) return hostTimeNanos();
    uint64_t ticks = __rdtsc();
    uint64_t nanos = 0;
    if (readsLeft > 0 && ticks >= anchorTicks) {
        --readsLeft;
        nanos = anchorNanos + static_cast<uint64_t>(static_cast<double>(ticks - anchorTicks) * nanosPerTick);
    } else {
        // The counter read between two readings of the clock, and taken for their midpoint: a
        // reading interrupted in between would tie the counter to the wrong moment, and is only
        // used as a reading.
        const uint64_t before = hostTimeNanos();
        ticks = __rdtsc();
        const uint64_t after = hostTimeNanos();
        nanos = before + (after - before) / 2;
        if (after - before <= steadyReadNanos) anchor(ticks, nanos);
    }
    // A true reading may fall a few nanoseconds behind the scaled one before it.
    last = std::max(last, nanos);
    return last;
}

void BlockClock::anchor(uint64_t ticks, uint64_t nanos) {
    if (originNanos == 0 || ticks <= anchorTicks || nanos <= anchorNanos) {
        originTicks = anchorTicks = ticks;
        originNanos = anchorNanos = nanos;
        readsLeft = 0;
        return;
    }
    // The scale comes from the longest span at hand, up to a few seconds back, so that neither
    // the jitter of two readings nor a change in the clock's rate long ago weighs much.
    if (nanos - originNanos >= leastScaleSpanNanos)
        nanosPerTick = static_cast<double>(nanos - originNanos) / static_cast<double>(ticks - originTicks);
    if (nanos - originNanos >= originLifetimeNanos) {
        originTicks = anchorTicks;
        originNanos = anchorNanos;
    }
    if (!scaled()) return;
    anchorTicks = ticks;
    anchorNanos = nanos;
    readsLeft = readsPerAnchor;
}

}  // namespace quorel
