/*
 * Feeds hand-made host time records to syncFromVstTimeInfo and checks which values reach the
 * TransportInfo, which defaults stay when the host marks nothing valid, and how the bar start is
 * worked out when the host's is missing or wrong.
 */
#include "plugin/VstTimeInfoSync.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Leaves kVstBarsValid to the caller, so that a bar start can be given without being marked valid.
VstTimeInfo playingAt(double ppq, double barStart, VstInt32 flags) {
    VstTimeInfo time{};
    time.samplePos = 1000.0;
    time.sampleRate = 48000.0;
    time.ppqPos = ppq;
    time.tempo = 90.0;
    time.barStartPos = barStart;
    time.timeSigNumerator = 3;
    time.timeSigDenominator = 4;
    time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid | flags;
    return time;
}

TEST(VstTimeInfoSync, CopiesTheGroupsTheHostMarksValid) {
    bool warned = false;
    TransportInfo info;
    syncFromVstTimeInfo(playingAt(7.5, 6.0, kVstBarsValid), info, warned);
    EXPECT_EQ(info.playing, 1);
    EXPECT_EQ(info.samplePos, 1000.0);
    EXPECT_EQ(info.sampleRate, 48000.0);
    EXPECT_EQ(info.ppqPos, 7.5);
    EXPECT_EQ(info.tempo, 90.0);
    EXPECT_EQ(info.barStartPos, 6.0);
    EXPECT_EQ(info.timeSigNumerator, 3);
    EXPECT_FALSE(warned);

    VstTimeInfo bare{};
    bare.sampleRate = 44100.0;
    TransportInfo defaults;
    syncFromVstTimeInfo(bare, defaults, warned);
    EXPECT_EQ(defaults.playing, 0);
    EXPECT_EQ(defaults.tempo, 120.0);
    EXPECT_EQ(defaults.timeSigNumerator, 4);
}

TEST(VstTimeInfoSync, AMissingOrWrongBarStartIsWorkedOutAndLoggedOnce) {
    test::LogCapture capture;
    bool warned = false;
    // At 7.5 quarter notes in 3/4 two whole bars have passed, so the bar began at 2 * 3 = 6.0. A
    // start of 9.0 lies after the position and is not taken, although it is marked valid. Both
    // passes share warned, which keeps the log to one line.
    for (VstTimeInfo time : {playingAt(7.5, 0.0, 0), playingAt(7.5, 9.0, kVstBarsValid)}) {
        TransportInfo info;
        syncFromVstTimeInfo(time, info, warned);
        EXPECT_EQ(info.barStartPos, 6.0);  // bars of three quarter notes
    }
    EXPECT_TRUE(warned);
    EXPECT_EQ(capture.texts("I:").size(), 1u);
}

}  // namespace
}  // namespace quorel
