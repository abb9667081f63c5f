#include "platform/vdsp/LaneSet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorel::vdsp {
namespace {

constexpr LaneSet sets[] = {LaneSet::baseline, LaneSet::avx2, LaneSet::avx512};

// Each kernel's own set is the widest the processor runs up to the kernel's limit; a forced set
// overrides every limit while it lives, a nested one overrides it in turn, and each leaves the
// choice as it found it. A set the processor lacks is not taken and changes nothing.
TEST(LaneSetTest, ForcedSetHoldsForEveryKernelWhileItLivesAndNests) {
    const LaneSet widest = widestLaneSet();
    EXPECT_TRUE(runsLaneSet(LaneSet::baseline));
    for (const LaneSet most : sets) {
        EXPECT_EQ(runsLaneSet(most), most <= widest) << laneSetName(most);
        EXPECT_EQ(laneSetUpTo(most), std::min(most, widest)) << laneSetName(most);
    }
    {
        const ForcedLaneSet outer(LaneSet::baseline);
        ASSERT_TRUE(outer.taken);
        for (const LaneSet most : sets) EXPECT_EQ(laneSetUpTo(most), LaneSet::baseline);
        {
            const ForcedLaneSet inner(widest);
            ASSERT_TRUE(inner.taken);
            for (const LaneSet most : sets) EXPECT_EQ(laneSetUpTo(most), widest) << laneSetName(most);
        }
        for (const LaneSet most : sets) EXPECT_EQ(laneSetUpTo(most), LaneSet::baseline);
        for (const LaneSet lacking : sets) {
            if (runsLaneSet(lacking)) continue;
            const ForcedLaneSet refused(lacking);
            EXPECT_FALSE(refused.taken) << laneSetName(lacking);
            EXPECT_EQ(laneSetUpTo(LaneSet::avx512), LaneSet::baseline);
        }
    }
    for (const LaneSet most : sets) EXPECT_EQ(laneSetUpTo(most), std::min(most, widest));
    EXPECT_STREQ(laneSetName(LaneSet::avx512), "AVX512");
    EXPECT_STREQ(laneSetName(LaneSet::avx2), "AVX2");
    EXPECT_STREQ(laneSetName(LaneSet::baseline), "baseline");
}

}  // namespace
}  // namespace quorel::vdsp
