#pragma once
// Whether the bridge's child runs, from its beat (a counter a thread of its own moves every
// 10 ms) as one watcher sees it. Each place that waits for the child keeps a watch of its own:
// the main thread's round trip, the audio thread's offline wait, the stand-in's watcher thread.

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "platform/bridge/ProcessLink.h"

namespace quorel::bridge {

inline constexpr int64_t millisecond = 1000000;
// Without the child's beat for this long, the child is taken for hung (see docs/plugin.md).
inline constexpr int64_t hangLimit = 5000 * millisecond;
// A beat older than this: the child does not run now, and a host call is answered without it.
// (A loaded machine delays a 10 ms beat by tens of milliseconds, seldom by a second.)
inline constexpr int64_t staleBeat = 1000 * millisecond;

enum class Beat { fresh, stale, hung };

// Any thread; no allocation, no lock (the audio thread's offline wait uses one).
class BeatWatch {
public:
    // Counts the beat from now: a new child's, not the stale beat of the one before.
    void restart(uint64_t pulse, int64_t now) {
        lastPulse.store(pulse, std::memory_order_relaxed);
        lastSeen.store(now, std::memory_order_release);
    }

    // Takes in the beat as it is now. A child stopped by a debugger waits for its developer: its
    // beat counts as seen, and it is never taken for hung.
    Beat look(uint64_t pulse, int64_t now, pid_t pid) {
        if (pulse != lastPulse.load(std::memory_order_relaxed)) {
            restart(pulse, now);
            return Beat::fresh;
        }
        const Beat beat = age(now);
        if (beat == Beat::hung && stoppedByADebugger(pid)) {
            restart(pulse, now);
            return Beat::fresh;
        }
        return beat;
    }

    // The beat as last taken in, without taking it in (another thread keeps the watch).
    Beat seen(uint64_t pulse, int64_t now) const {
        return pulse != lastPulse.load(std::memory_order_relaxed) ? Beat::fresh : age(now);
    }

private:
    Beat age(int64_t now) const {
        const int64_t since = now - lastSeen.load(std::memory_order_acquire);
        return since > hangLimit ? Beat::hung : since >= staleBeat ? Beat::stale : Beat::fresh;
    }

    std::atomic<uint64_t> lastPulse{0};
    std::atomic<int64_t> lastSeen{0};
};

}  // namespace quorel::bridge
