#include "plugin/BlockPath.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "plugin/Adapter.h"
#include "tests/support/LogCapture.h"

namespace {

// The plug-in object's block-path members after a lazy start at engine block size E: the size
// history starts at E.
struct PathMembers {
    explicit PathMembers(int32_t engineBlock, bool direct = false)
        : engineBlockSize(engineBlock), direct(direct), adapter(2, 2, engineBlock, 4096, false) {
        for (int32_t& size : lastSizes) size = engineBlock;
    }
    bool choose(int32_t n, bool aligned = true) {
        quorel::BlockPathState state{engineBlockSize, lastSizes, direct, forceAdapter, &adapter, this};
        return quorel::chooseBlockPath(state, n, aligned);
    }
    std::string address() const {
        std::ostringstream text;
        text << static_cast<const void*>(this);
        return text.str();
    }

    int32_t engineBlockSize;
    int32_t lastSizes[3];
    bool direct;
    bool forceAdapter = false;
    Adapter adapter;
};

TEST(BlockPath, HostBlocksEqualToTheEngineBlockRunDirectFromTheFirstBlock) {
    PathMembers plugin(512);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(plugin.choose(512));
        EXPECT_TRUE(plugin.direct);
        EXPECT_EQ(plugin.engineBlockSize, 512);
    }
}

TEST(BlockPath, AnOddBlockInDirectModeBailsOutToTheAdapterForGood) {
    quorel::test::LogCapture capture;
    PathMembers plugin(512);
    plugin.choose(512);
    plugin.adapter.m_first = false;
    plugin.adapter.m_inFill = 12;
    ASSERT_TRUE(plugin.direct);

    plugin.choose(300);
    EXPECT_FALSE(plugin.direct);
    EXPECT_TRUE(plugin.forceAdapter);
    EXPECT_EQ(plugin.engineBlockSize, 512);
    EXPECT_EQ(capture.texts("I:"), (std::vector<std::string>{"directmatch and then 300 != 512",
                                                             plugin.address() + " bailing out and switching to adapter"}));
    // Blocks of the engine size no longer bring direct mode back.
    for (int i = 0; i < 6; ++i) plugin.choose(512);
    EXPECT_FALSE(plugin.direct);
}

TEST(BlockPath, ASteadyOtherPowerOfTwoSwitchesToDirectOnItsFourthBlock) {
    PathMembers plugin(512);
    for (int i = 0; i < 3; ++i) {
        plugin.choose(1024);
        EXPECT_FALSE(plugin.direct) << i;
    }
    plugin.choose(1024);
    EXPECT_TRUE(plugin.direct);
    EXPECT_EQ(plugin.engineBlockSize, 1024);
}

struct DirectChange {
    int32_t n;
    bool direct;
    int32_t engineBlockSize;
};

class BlockPathInDirectMode : public ::testing::TestWithParam<DirectChange> {};

TEST_P(BlockPathInDirectMode, ABlockOfAnotherSizeDecidesAtOnce) {
    const DirectChange c = GetParam();
    PathMembers plugin(512);
    plugin.choose(512);
    ASSERT_TRUE(plugin.direct);
    plugin.choose(c.n);
    EXPECT_EQ(plugin.direct, c.direct);
    EXPECT_EQ(plugin.engineBlockSize, c.engineBlockSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockPathInDirectMode,
                         ::testing::Values(DirectChange{256, true, 256}, DirectChange{2048, true, 2048},
                                           DirectChange{16, true, 512}, DirectChange{4096, false, 512},
                                           DirectChange{500, false, 512}));

TEST(BlockPath, HostBlocksAbove2048RunThroughTheAdapterWithoutLatency) {
    PathMembers plugin(1024);
    for (int i = 0; i < 4; ++i) plugin.choose(4096);
    EXPECT_FALSE(plugin.direct);
    EXPECT_EQ(plugin.engineBlockSize, 512);
    EXPECT_EQ(plugin.adapter.m_serverSize, 512);  // the adapter runs at the engine's size
    EXPECT_TRUE(plugin.adapter.m_noLatency);
}

TEST(BlockPath, OnlyTheSwitchIntoDirectModeLooksAtTheAlignment) {
    PathMembers plugin(512);
    EXPECT_FALSE(plugin.choose(512, false));
    plugin.forceAdapter = true;
    plugin.direct = false;
    EXPECT_TRUE(plugin.choose(512, false));  // no candidate: counts as aligned
}

TEST(BlockPath, PointersOnSixteenByteBoundaries) {
    alignas(16) float buffer[12] = {};
    void* aligned[2] = {buffer, buffer + 4};
    void* misaligned[2] = {buffer, buffer + 1};
    EXPECT_TRUE(quorel::pointersAligned(aligned, 2, aligned, 1));
    EXPECT_FALSE(quorel::pointersAligned(aligned, 2, misaligned, 2));
    void* missing[1] = {nullptr};
    EXPECT_FALSE(quorel::pointersAligned(missing, 1, aligned, 1));
    EXPECT_TRUE(quorel::pointersAligned(nullptr, 0, nullptr, 0));
}

}  // namespace
