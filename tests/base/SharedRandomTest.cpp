#include "base/SharedRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorel {
namespace {

std::vector<int32_t> drawsAfterSeed(uint64_t seed, size_t count) {
    seedSharedRandom(seed);
    std::vector<int32_t> draws(count);
    for (int32_t& draw : draws) draw = sharedRandom();
    return draws;
}

// Passing over draws at once must leave the sequence where drawing them one by one leaves it, and
// give the passed-over draws back by their index.
TEST(SharedRandom, SkippedDrawsComeBackByIndexAndTheSequenceGoesOnAfterThem) {
    for (const uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{0xFFFFFFFFFFFFFFF0ull}, uint64_t{123456789}}) {
        const std::vector<int32_t> expected = drawsAfterSeed(seed, 1003);
        seedSharedRandom(seed);
        EXPECT_EQ(sharedRandom(), expected[0]);
        EXPECT_EQ(sharedRandom(), expected[1]);
        const uint64_t start = skipSharedRandom(1000);
        for (uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(sharedRandomAfter(start, i), expected[2 + i]) << seed << " " << i;
        EXPECT_EQ(sharedRandom(), expected[1002]) << seed;
        for (int32_t draw : expected) {
            EXPECT_GE(draw, 0);
            EXPECT_LE(draw, sharedRandomMax);
        }
    }
}

}  // namespace
}  // namespace quorel
