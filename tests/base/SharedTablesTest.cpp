/*
 * Compares the shared lookup tables with values worked out by hand: note names, frequencies and
 * colours, the all-notes-off events and the wave shapes in both sizes. The fixture builds the
 * tables before its first test, and the tests after that only read these globals, so they do not
 * depend on one another's order. The last test stands apart from the fixture and checks that the
 * system probe does its logging once.
 */
#include "core/SystemProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

class SharedTablesTest : public testing::Test {
protected:
    // Runs once for the whole suite, not before each test; the large wave tables need a call of
    // their own.
    static void SetUpTestSuite() {
        buildSharedTables();
        buildLargeWaveTables();
    }
};

TEST_F(SharedTablesTest, NoteNamesAndFrequencies) {
    EXPECT_STREQ(noteNames[0], "C0");
    // The octave is the note number divided by 12: 60 / 12 gives C5, and 127 is 10 octaves and 7
    // semitones, so G10.
    EXPECT_STREQ(noteNames[60], "C5");
    EXPECT_STREQ(noteNames[61], "C#5");
    EXPECT_STREQ(noteNames[127], "G10");
    EXPECT_NEAR(noteFrequencies[0], 8.1758, 1e-4);
    EXPECT_EQ(noteFrequencies[69], 440.0f);
}

TEST_F(SharedTablesTest, OnePitchClassHasOneColour) {
    // Notes 9, 69 and 117 lie whole octaves apart (60 and 48 semitones), so they share a colour.
    EXPECT_EQ(noteColours[9], noteColours[69]);
    EXPECT_EQ(noteColours[117], noteColours[69]);
    EXPECT_EQ(noteColours[0], noteColours[72]);
    EXPECT_NE(noteColours[69], noteColours[70]);
}

TEST_F(SharedTablesTest, AllNotesOffIsTwoControllersPerChannel) {
    ASSERT_EQ(allNotesOffEvents.size(), 32u);
    // Pairs of events share a channel: events 0 and 1 have status 0xB0, events 30 and 31 have
    // 0xBF. Controller 123 is all notes off and 120 is all sound off.
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(allNotesOffEvents[i].status, 0xB0 + i / 2);
        EXPECT_EQ(allNotesOffEvents[i].data1, i % 2 == 0 ? 123 : 120);
        EXPECT_EQ(allNotesOffEvents[i].data2, 0);
        EXPECT_EQ(allNotesOffEvents[i].sampleOffset, 0);
    }
}

TEST_F(SharedTablesTest, SmallTablesHoldValuesAndDifferencesToTheNextEntry) {
    const auto& tri = waveTables512[waveTriangle];
    EXPECT_EQ(tri[128].value, 1.0f);
    EXPECT_EQ(tri[256].value, 0.0f);
    // The zero at the half must be a negative zero. The comparison above cannot tell it from a
    // positive one, so the sign bit is checked too.
    EXPECT_TRUE(std::signbit(tri[256].value));
    EXPECT_EQ(tri[384].value, -1.0f);
    // The last entry's difference leads back to entry 0, so interpolation can run across the end
    // of the table without a special case.
    EXPECT_EQ(tri[511].value + tri[511].difference, tri[0].value);

    const auto& saw = waveTables512[waveSaw];
    EXPECT_EQ(saw[0].value, 1.0f);
    EXPECT_EQ(saw[511].value, 1.0f - 511.0f / 256.0f);
    // The saw falls to 1 - 511/256 = -0.99609375, so its last difference is the jump back up to 1,
    // which is 1.99609375.
    EXPECT_EQ(saw[511].difference, 1.0f - (1.0f - 511.0f / 256.0f));

    for (const auto& entry : waveTables512[waveNoise]) {
        // Noise entries have no slope, so interpolating between them holds each value.
        EXPECT_EQ(entry.difference, 0.0f);
        EXPECT_GE(entry.value, -1.0f);
        EXPECT_LE(entry.value, 1.0f);
    }
    EXPECT_EQ(waveTables512[waveSquare][255].value, 1.0f);
    EXPECT_EQ(waveTables512[waveSquare][256].value, -1.0f);
    EXPECT_EQ(waveTables512[waveRamp][511].value, 511.0f / 512.0f);
    EXPECT_NEAR(waveTables512[waveSine][128].value, 1.0f, 1e-7);
}

TEST_F(SharedTablesTest, LargeTablesFollowTheSameShapes) {
    EXPECT_EQ(waveTables65536[waveTriangle][16384], 1.0f);
    EXPECT_EQ(waveTables65536[waveTriangle][49152], -1.0f);
    // One step of the falling saw is 2 / 65536, which is 1 / 32768.
    EXPECT_EQ(waveTables65536[waveSaw][1], 1.0f - 1.0f / 32768.0f);
    EXPECT_EQ(waveTables65536[waveSquare][32768], -1.0f);
    EXPECT_EQ(waveTables65536[waveRamp][65535], 65535.0f / 65536.0f);
    EXPECT_EQ(waveTables65536[waveSine][0], 0.0f);

    // Filled from the draws the start-up passed over: uniform in -1 .. 1, not left at zero.
    const float* noise = waveTables65536[waveNoise];
    double sum = 0.0;
    int32_t zeros = 0, negatives = 0;
    for (int32_t i = 0; i < 65536; ++i) {
        ASSERT_GE(noise[i], -1.0f);
        ASSERT_LE(noise[i], 1.0f);
        sum += noise[i];
        zeros += noise[i] == 0.0f ? 1 : 0;
        negatives += noise[i] < 0.0f ? 1 : 0;
    }
    EXPECT_LT(zeros, 4);
    EXPECT_NEAR(sum / 65536.0, 0.0, 0.02);
    // About half of the 65536 values should be negative; the margin of 1000 leaves room for
    // chance.
    EXPECT_NEAR(negatives, 32768, 1000);
}

TEST(SystemProbe, LogsOnceAndFixesTheClockUnit) {
    runSystemProbe();
    ASSERT_TRUE(systemProbeDone());
    EXPECT_EQ(secondsPerTick, 1e-9);
    EXPECT_EQ(cpuFeatureFlags.hasSSE2, processorFeatures().hasSSE2);
    EXPECT_EQ(cpuFeatureFlags.hasAVX, processorFeatures().hasAVX);
    // The capture starts after the first run, so only lines of the repeated call could show up in
    // it.
    test::LogCapture capture;
    runSystemProbe();
    EXPECT_TRUE(capture.texts().empty());
}

}  // namespace
}  // namespace quorel
