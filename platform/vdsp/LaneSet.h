#pragma once
// The instruction sets the lane kernels are built for, the one each of them runs in, and their
// registers. A lane kernel runs several like blocks side by side, one per lane of a register;
// each is built for AVX-512, AVX2 and the baseline processor, and every set gives the same
// results to the bit. A ThreadSanitizer binary crashes at start-up on functions picked per
// processor: there only the baseline is built and run.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorel::vdsp {

enum class LaneSet : uint8_t { baseline, avx2, avx512 };

// Doubles to a register of the set.
constexpr std::size_t laneWidth(LaneSet set) {
    return set == LaneSet::avx512 ? 8 : set == LaneSet::avx2 ? 4 : 2;
}

// The widest set this processor runs; whether it runs a given one.
LaneSet widestLaneSet();
bool runsLaneSet(LaneSet set);
// "AVX512", "AVX2" or "baseline".
const char* laneSetName(LaneSet set);

// The set a lane kernel runs in: the one forced below, else the widest this processor runs up to
// `most` (a kernel may run slower on wider registers, the clock dropping with them). Audio thread.
LaneSet laneSetUpTo(LaneSet most);

// For tests and benchmarks, never while an audio thread runs a lane kernel: every lane kernel
// runs in `set` while this lives, then as before. Not taken, and nothing changes, where the
// processor lacks the set.
class ForcedLaneSet {
public:
    explicit ForcedLaneSet(LaneSet set);
    ~ForcedLaneSet();
    ForcedLaneSet(const ForcedLaneSet&) = delete;
    ForcedLaneSet& operator=(const ForcedLaneSet&) = delete;

    const bool taken;

private:
    const std::optional<LaneSet> before;
};

// The registers of a set of width lanes: samples, 32-bit table entries, and masks (a compare's
// result, all bits set where it holds).
template <std::size_t width>
struct Lanes {
    typedef double Samples __attribute__((vector_size(width * sizeof(double))));
    typedef int32_t Entries __attribute__((vector_size(width * sizeof(int32_t))));
    typedef int64_t Mask __attribute__((vector_size(width * sizeof(int64_t))));
};

}  // namespace quorel::vdsp
