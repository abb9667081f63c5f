#include "plugin/BlockPath.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "plugin/Adapter.h"
#include "tests/support/LogCapture.h"

namespace {

// The plug-in object's block-path members after a lazy start at engine block size E in direct
// mode (the host's maximum was E, a power of two from 32 to 2048).
struct PathMembers {
    explicit PathMembers(int32_t engineBlock, bool direct = true)
        : engineBlockSize(engineBlock), direct(direct), adapter(2, 2, engineBlock, 4096, false) {
        for (int32_t& size : lastSizes) size = engineBlock;
    }
    bool choose(int32_t n, bool aligned = true) {
        quorel::BlockPathState state{engineBlockSize, lastSizes, direct, forceAdapter, &adapter, this};
        return quorel::chooseBlockPath(state, n, aligned);
    }
    // A direct block of n samples that the host heard, as the plug-in object keeps it.
    void heard(int32_t n) {
        std::vector<float> samples(static_cast<size_t>(n));
        float* outs[2] = {samples.data(), samples.data()};
        adapter.keepDirectOutput(outs, n);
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

TEST(BlockPath, HostBlocksOfTheEngineBlockStayDirectOnTheHostBuffersWhenAligned) {
    PathMembers plugin(512);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(plugin.choose(512));
        EXPECT_TRUE(plugin.direct);
        EXPECT_EQ(plugin.engineBlockSize, 512);
    }
    EXPECT_FALSE(plugin.choose(512, false));  // misaligned: through the scratch copies
    EXPECT_TRUE(plugin.direct);
}

TEST(BlockPath, AnyOtherBlockLengthEndsDirectModeForGoodAtTheSameEngineBlock) {
    for (const int32_t n : {300, 256, 16, 2048, 4096, 1}) {
        SCOPED_TRACE(n);
        quorel::test::LogCapture capture;
        PathMembers plugin(512);
        plugin.choose(512);
        plugin.heard(512);
        if (n < 512) {
            // A shorter block after one of the engine's size (an export's or a loop's end) runs
            // directly, its engine block padded; a second one in a row ends direct mode.
            EXPECT_FALSE(plugin.choose(n));
            EXPECT_TRUE(plugin.direct);
        }
        plugin.choose(n);
        EXPECT_FALSE(plugin.direct);
        EXPECT_TRUE(plugin.forceAdapter);
        // New DSP settings would silence the patch until the main thread made them.
        EXPECT_EQ(plugin.engineBlockSize, 512);
        EXPECT_EQ(plugin.adapter.m_serverSize, 512);
        EXPECT_EQ(capture.texts("I:"),
                  (std::vector<std::string>{"directmatch and then " + std::to_string(n) + " != 512",
                                            plugin.address() + " bailing out and switching to adapter"}));
        // Blocks of the engine size no longer bring direct mode back.
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(plugin.choose(512, false));
        EXPECT_FALSE(plugin.direct);
    }
}

TEST(BlockPath, TheAdapterNeverSwitchesToDirectModeOnItsOwn) {
    // Leaving the adapter would move the output one engine block earlier and change the
    // engine block size under the running patch.
    PathMembers plugin(512, false);
    for (const int32_t n : {1024, 1024, 1024, 1024, 512, 512, 512, 512, 4096, 4096, 4096, 4096}) {
        EXPECT_TRUE(plugin.choose(n, false));
        EXPECT_FALSE(plugin.direct);
        EXPECT_EQ(plugin.engineBlockSize, 512);
    }
    EXPECT_FALSE(plugin.adapter.m_noLatency);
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
