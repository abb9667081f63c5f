/*
 * Drives Adapter::resetServerSize through a plain reset, a repeated size, a growth of the rings
 * and a refusal. The ring lengths expected here are three times the larger of server size and host
 * maximum, and rings already long enough are kept. Counters or samples are dirtied beforehand, so
 * that a call that cleared them can be told from one that left them alone. The captured log shows
 * whether a growth or a refusal took place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/Adapter.h"
#include "tests/support/LogCapture.h"

namespace {

const std::string grownLine = "Adapter::resetServerSize BAD BAD BAD CASE!";

// Channel i must begin exactly i * frames after channel 0, as channel 2 of 12288 frames does at
// 24576, and hold only zeros. A missing set fails the check instead of being dereferenced.
template <typename T>
bool channelsAreZeroedBlock(T** rings, int32_t channels, int32_t frames) {
    if (rings == nullptr) return false;
    for (int32_t i = 0; i < channels; ++i) {
        if (rings[i] != rings[0] + static_cast<size_t>(i) * frames) return false;
        if (std::any_of(rings[i], rings[i] + frames, [](T v) { return v != T(0); })) return false;
    }
    return true;
}

void dirtyCounters(Adapter& adapter) {
    adapter.m_first = false;
    adapter.m_inFill = 100;
    adapter.m_outFill = 156;
    adapter.m_outDelay = 256;
    adapter.m_noLatency = true;
}

TEST(AdapterServerSize, RoomEnoughResetsOnlyCountersAndFlags) {
    quorel::test::LogCapture capture;
    Adapter adapter(2, 2, 1024, 512, false);  // rings of 3072 frames
    ASSERT_EQ(adapter.m_ringSize, 3072);
    float** in = adapter.m_inRings;
    float** out = adapter.m_outRings;
    // A mark in the samples that must survive, since a reset without growth leaves the ring
    // contents alone.
    in[1][7] = 0.5f;
    dirtyCounters(adapter);

    adapter.resetServerSize(256);  // needs 1536
    EXPECT_EQ(adapter.m_serverSize, 256);
    EXPECT_TRUE(adapter.m_first);
    EXPECT_EQ(adapter.m_inFill, 0);
    EXPECT_EQ(adapter.m_outFill, 0);
    EXPECT_EQ(adapter.m_outDelay, 0);
    EXPECT_FALSE(adapter.m_noLatency);
    EXPECT_EQ(adapter.m_ringSize, 3072);
    EXPECT_EQ(adapter.m_inRings, in);
    EXPECT_EQ(adapter.m_outRings, out);
    EXPECT_EQ(in[1][7], 0.5f);
    EXPECT_TRUE(capture.texts().empty());

    // Dirtied again because the first reset cleared them; without this, an early return would look
    // like a second reset.
    dirtyCounters(adapter);
    adapter.resetServerSize(256);  // the same size again: nothing at all
    EXPECT_FALSE(adapter.m_first);
    EXPECT_EQ(adapter.m_inFill, 100);
    EXPECT_TRUE(adapter.m_noLatency);
}

struct GrowCase {
    bool doublePrecision;
    int32_t inputs;
};

class AdapterGrowth : public ::testing::TestWithParam<GrowCase> {};

TEST_P(AdapterGrowth, GrowsOnlyThePrecisionInUseZeroFilled) {
    const GrowCase c = GetParam();
    quorel::test::LogCapture capture;
    Adapter adapter(c.inputs, 3, 64, 512, c.doublePrecision);
    ASSERT_EQ(adapter.m_ringSize, 1536);
    // A set of the other precision (as a later precision switch would leave it) stays as it is.
    float** otherFloat = Adapter::allocateRings<float>(3, 8);
    double** otherDouble = Adapter::allocateRings<double>(3, 8);
    // Only the set of the unused precision goes to the adapter; the spare one is freed here. The
    // mark in the last frame of the last channel must be gone after the growth: old samples are
    // not carried over.
    if (c.doublePrecision) {
        adapter.m_outRings = otherFloat;
        adapter.m_outRingsDouble[2][1535] = 1.0;
        Adapter::freeRings(otherDouble);
    } else {
        adapter.m_outRingsDouble = otherDouble;
        adapter.m_outRings[2][1535] = 1.0f;
        Adapter::freeRings(otherFloat);
    }

    adapter.resetServerSize(4096);
    EXPECT_EQ(adapter.m_ringSize, 12288);
    EXPECT_EQ(capture.texts("I:"), std::vector<std::string>{grownLine});
    if (c.doublePrecision) {
        EXPECT_TRUE(channelsAreZeroedBlock(adapter.m_outRingsDouble, 3, 12288));
        EXPECT_EQ(adapter.m_inRingsDouble != nullptr, c.inputs > 0);
        if (c.inputs > 0) {
            EXPECT_TRUE(channelsAreZeroedBlock(adapter.m_inRingsDouble, c.inputs, 12288));
        }
        EXPECT_EQ(adapter.m_outRings, otherFloat);
        EXPECT_EQ(adapter.m_inRings, nullptr);
    } else {
        EXPECT_TRUE(channelsAreZeroedBlock(adapter.m_outRings, 3, 12288));
        EXPECT_EQ(adapter.m_inRings != nullptr, c.inputs > 0);
        if (c.inputs > 0) {
            EXPECT_TRUE(channelsAreZeroedBlock(adapter.m_inRings, c.inputs, 12288));
        }
        EXPECT_EQ(adapter.m_outRingsDouble, otherDouble);
        EXPECT_EQ(adapter.m_inRingsDouble, nullptr);
    }

    // Needs 3 * 2048 = 6144 frames of the 12288 there, so the log still holds only the line of the
    // first growth.
    adapter.resetServerSize(2048);  // fits the grown rings: no second growth
    EXPECT_EQ(capture.texts("I:").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Precisions, AdapterGrowth,
                         ::testing::Values(GrowCase{false, 2}, GrowCase{true, 2}, GrowCase{false, 0},
                                           GrowCase{true, 0}));

TEST(AdapterServerSize, NonPositiveSizeIsRefused) {
    quorel::test::LogCapture capture;
    Adapter adapter(1, 1, 512, 512, false);
    // Counters a reset would clear: m_inFill still at 100 shows that the refused sizes left it
    // alone.
    dirtyCounters(adapter);
    for (int32_t size : {0, -512}) adapter.resetServerSize(size);
    EXPECT_EQ(adapter.m_serverSize, 512);
    EXPECT_EQ(adapter.m_inFill, 100);
    EXPECT_EQ(capture.texts("E:").size(), 2u);
}

}  // namespace
