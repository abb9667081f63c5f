/*
 * Picks the register set the lane kernels run in: a processor probe made once and kept, unless one
 * process-wide value, set and restored by ForcedLaneSet, overrides it.
 */
#include "platform/vdsp/LaneSet.h"

#include <algorithm>

namespace quorel::vdsp {

namespace {

LaneSet probe() {
#if !defined(__SANITIZE_THREAD__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return LaneSet::avx512;
    if (__builtin_cpu_supports("avx2")) return LaneSet::avx2;
#endif
    return LaneSet::baseline;
}

constinit std::optional<LaneSet> forced;

}  // namespace

// Probed on first use: kernels picked while other files load may ask before this file's own
// initialisation.
LaneSet widestLaneSet() {
    static const LaneSet widest = probe();
    return widest;
}

bool runsLaneSet(LaneSet set) { return set <= widestLaneSet(); }

const char* laneSetName(LaneSet set) {
    switch (set) {
        case LaneSet::avx512: return "AVX512";
        case LaneSet::avx2: return "AVX2";
        default: return "baseline";
    }
}

LaneSet laneSetUpTo(LaneSet most) { return forced ? *forced : std::min(most, widestLaneSet()); }

// Members initialise in declaration order, so `before` saves the old value ahead of the write
// below; nested guards must therefore end in reverse order.
ForcedLaneSet::ForcedLaneSet(LaneSet set) : taken(runsLaneSet(set)), before(forced) {
    if (taken) forced = set;
}

ForcedLaneSet::~ForcedLaneSet() { forced = before; }

}  // namespace quorel::vdsp
