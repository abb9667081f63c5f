/*
 * Checks how a host's VstTimeInfo is turned into a TransportInfo: groups of fields are taken over
 * when their flag is set, and the bar start is recomputed when the host's value is missing or does
 * not fit the position. The tests build their input with hostTime, run syncFromVstTimeInfo and
 * compare the result, in most cases with the captured log lines too. The warned flag belongs to
 * the caller and carries over from call to call; it decides whether a repair is logged, not
 * whether it is made.
 */
#include "engine/VstTimeInfoSync.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

VstTimeInfo hostTime(double ppq, double barStart, int32_t numerator, int32_t denominator, VstInt32 flags) {
    VstTimeInfo time{};
    time.samplePos = 1000.0;
    time.sampleRate = 48000.0;
    time.ppqPos = ppq;
    // Differs from the 120 a fresh TransportInfo holds, so a copied tempo can be told from an
    // untouched one.
    time.tempo = 90.0;
    time.barStartPos = barStart;
    time.timeSigNumerator = numerator;
    time.timeSigDenominator = denominator;
    time.flags = flags;
    return time;
}

constexpr VstInt32 kPpqSig = kVstPpqPosValid | kVstTimeSigValid;

TEST(VstTimeInfoSync, CopiesOnlyTheGroupsTheHostMarksValid) {
    VstTimeInfo time = hostTime(7.5, 6.0, 3, 4, kVstTransportPlaying | kVstTempoValid | kPpqSig | kVstBarsValid);
    // These fields get values although their flags are absent, so a copy that ignored the flags
    // would show up in info.
    time.nanoSeconds = 5.0;
    time.cycleStartPos = 2.0;
    time.cycleEndPos = 6.0;
    time.smpteOffset = 7;
    time.smpteFrameRate = 3;
    time.samplesToNextClock = 11;
    bool warned = false;
    TransportInfo info;
    syncFromVstTimeInfo(time, info, warned);
    EXPECT_EQ(info.playing, 1);
    EXPECT_EQ(info.samplePos, 1000.0);
    EXPECT_EQ(info.sampleRate, 48000.0);
    EXPECT_EQ(info.ppqPos, 7.5);
    EXPECT_EQ(info.tempo, 90.0);
    EXPECT_EQ(info.barStartPos, 6.0);
    EXPECT_EQ(info.timeSigNumerator, 3);
    EXPECT_EQ(info.nanoSeconds, 0.0);
    EXPECT_EQ(info.cycleEndPos, 0.0);
    EXPECT_EQ(info.smpteOffset, 0);
    EXPECT_EQ(info.samplesToNextClock, 0);
    EXPECT_FALSE(warned);

    time.flags = kVstNanosValid | kVstCyclePosValid | kVstSmpteValid | kVstClockValid | kVstTransportCycleActive |
                 kVstTransportChanged | kVstBarsValid;
    // A fresh target is needed, because values left from the first call could not be told from
    // copied ones.
    TransportInfo more;
    syncFromVstTimeInfo(time, more, warned);
    EXPECT_EQ(more.nanoSeconds, 5.0);
    EXPECT_EQ(more.cycleStartPos, 2.0);
    EXPECT_EQ(more.cycleEndPos, 6.0);
    EXPECT_EQ(more.smpteOffset, 7);
    EXPECT_EQ(more.smpteFrameRate, 3);
    EXPECT_EQ(more.samplesToNextClock, 11);
    EXPECT_EQ(more.cycleActive, 1);
    EXPECT_EQ(more.transportChanged, 1);
    EXPECT_EQ(more.playing, 0);  // a host that has just stopped: changed, and not playing
    EXPECT_EQ(more.playing, 0);
    EXPECT_EQ(more.ppqPos, 0.0);  // not marked valid: the default stays
    EXPECT_EQ(more.tempo, 120.0);
}

TEST(VstTimeInfoSync, BarStartRepairAndItsReport) {
    // A bar lasts L = numerator * 4 / denominator quarter notes, and a repaired start is the
    // number of whole bars in ppq times L: 13 in 4/4 gives 3 * 4 = 12, and 10 in 6/8 gives L = 3
    // and so 9. The host's start is kept while ppq lies from 0 to L after it, so 12 against 8
    // passes and 13 does not. For 1e300 the bar count stops at 2147483647.
    struct Case {
        double ppq, hostBarStart;
        int32_t numerator, denominator;
        VstInt32 flags;
        double barStart;
        // The error lines of a first report; empty means that the host's bar start is accepted.
        std::vector<std::string> lines;
    };
    const std::string tail = "Compensating, but NO time signatures changes can occur";
    const Case cases[] = {
        {0.0, 0.0, 4, 4, 0, 0.0, {"kVstBarsValid NOT SET ! " + tail}},
        {12.0, 8.0, 4, 4, kPpqSig | kVstBarsValid, 8.0, {}},  // both ends included
        {8.0, 8.0, 4, 4, kPpqSig | kVstBarsValid, 8.0, {}},
        {13.0, 8.0, 4, 4, kPpqSig | kVstBarsValid, 12.0,
         {"kVstBarsValid is set but its NOT RIGHT! " + tail, "in more details, sync->ppqPos:13 and sync->barStartPos:8"}},
        {7.5, 8.0, 4, 4, kPpqSig | kVstBarsValid, 4.0,
         {"2 -kVstBarsValid is set but its NOT RIGHT! " + tail,
          "2- in more details, sync->ppqPos:7.5 and sync->barStartPos:8"}},
        {-1.5, 0.0, 4, 4, kPpqSig, 0.0, {"kVstBarsValid NOT SET ! " + tail}},  // toward zero, not -4
        {-5.0, 0.0, 4, 4, kPpqSig, -4.0, {"kVstBarsValid NOT SET ! " + tail}},
        {10.0, 0.0, 6, 8, kPpqSig, 9.0, {"kVstBarsValid NOT SET ! " + tail}},
        {6.0, 4.0, 3, 4, kVstPpqPosValid | kVstBarsValid, 4.0, {}},  // no signature: L = 4
        {9.0, 0.0, 3, 0, kPpqSig, 8.0, {"kVstBarsValid NOT SET ! " + tail}},  // denominator 0: L = 4
        {1e300, 0.0, 4, 4, kPpqSig, 2147483647.0 * 4.0, {"kVstBarsValid NOT SET ! " + tail}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppq);
        // The second pass starts with the flag already set: the same bar start must come out, but
        // without any line.
        for (bool alreadyWarned : {false, true}) {
            test::LogCapture capture;
            bool warned = alreadyWarned;
            TransportInfo info;
            syncFromVstTimeInfo(hostTime(c.ppq, c.hostBarStart, c.numerator, c.denominator, c.flags), info, warned);
            EXPECT_EQ(info.barStartPos, c.barStart);
            EXPECT_EQ(capture.texts("E:"), alreadyWarned ? std::vector<std::string>{} : c.lines);
            EXPECT_EQ(warned, alreadyWarned || !c.lines.empty());
            EXPECT_EQ(info.playing, 0);
        }
    }
}

TEST(VstTimeInfoSync, EachCallerReportsOnce) {
    test::LogCapture capture;
    bool warned = false;
    TransportInfo info;
    syncFromVstTimeInfo(hostTime(13.0, 8.0, 4, 4, kPpqSig | kVstBarsValid), info, warned);
    syncFromVstTimeInfo(hostTime(7.5, 8.0, 4, 4, kPpqSig | kVstBarsValid), info, warned);
    syncFromVstTimeInfo(hostTime(7.5, 8.0, 4, 4, kPpqSig), info, warned);
    EXPECT_EQ(info.barStartPos, 4.0);
    // Both lines come from the first call, which sets warned; the other two calls still repair the
    // bar start, 7.5 giving 4, but stay silent.
    EXPECT_EQ(capture.texts("E:").size(), 2u);
}

}  // namespace
}  // namespace quorel
