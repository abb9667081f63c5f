/*
 * Checks how validate completes the transport record for one block, given its length in samples, a
 * name for the log and the sample rate. It derives the bar length, the block length in quarter
 * notes, the samples to the next bar start and the flags for a bar or loop point inside the block.
 * Only a playing record is also checked: a failed check logs one line and resets everything but
 * the serial. A loop that merely makes no sense is switched off without a reset.
 */
#include "core/TransportInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// A playing 4/4 transport at 120 beats per minute.
TransportInfo playingAt(double ppq, double barStart) {
    TransportInfo record;
    // Playing has to be set because a stopped record skips the checks. Tempo and time signature
    // stay at their defaults.
    record.playing = 1;
    record.ppqPos = ppq;
    record.barStartPos = barStart;
    return record;
}

// Spelled out as numbers, so a changed default is noticed. The serial is left out because it
// survives a reset.
void expectDefaults(const TransportInfo& record) {
    const TransportInfo fresh;
    EXPECT_EQ(record.samplePos, 0.0);
    EXPECT_EQ(record.sampleRate, 0.0);
    EXPECT_EQ(record.ppqPos, 0.0);
    EXPECT_EQ(record.tempo, 120.0);
    EXPECT_EQ(record.barStartPos, 0.0);
    EXPECT_EQ(record.cycleStartPos, 0.0);
    EXPECT_EQ(record.cycleEndPos, 0.0);
    EXPECT_EQ(record.timeSigNumerator, 4);
    EXPECT_EQ(record.timeSigDenominator, 4);
    EXPECT_EQ(record.playing, 0);
    EXPECT_EQ(record.cycleActive, 0);
    EXPECT_EQ(record.transportChanged, 0);
    EXPECT_EQ(record.barInBlock, 0);
    EXPECT_EQ(record.loopInBlock, 0);
    EXPECT_EQ(record.blockLength, 0);
    EXPECT_EQ(record.barStartOffset, 9999999);
    EXPECT_EQ(record.quarterNotesPerBar, 4.0);
    EXPECT_EQ(record.blockLengthPpq, 0.0);
    EXPECT_EQ(record.previousPpq, -1.0);
    EXPECT_EQ(fresh.barStartOffset, 9999999);
}

TEST(TransportInfo, FreshRecordHoldsTheDefaults) { expectDefaults(TransportInfo()); }

TEST(TransportInfo, PlayingInsideABar) {
    test::LogCapture log;
    // At 120 beats per minute two quarter notes pass each second. The next bar starts 0.1 quarter
    // notes ahead, which is 0.1 * 44100 / 2 = 2205 samples. The block covers 512 samples, so the
    // bar start lies outside it.
    TransportInfo record = playingAt(3.9, 0.0);
    record.validate(512, "Test", 44100.0);
    EXPECT_EQ(record.quarterNotesPerBar, 4.0);
    EXPECT_EQ(record.blockLength, 512);
    EXPECT_EQ(record.sampleRate, 44100.0);
    EXPECT_NEAR(record.blockLengthPpq, 0.0232199546, 1e-9);
    // An exact comparison: working out the product in another order could round differently in the
    // last bit.
    EXPECT_EQ(record.blockLengthPpq, 2.0 / 44100.0 * 512);
    EXPECT_EQ(record.barStartOffset, 2205);
    EXPECT_EQ(record.barInBlock, 0);
    EXPECT_EQ(record.loopInBlock, 0);
    EXPECT_EQ(record.playing, 1);
    EXPECT_TRUE(log.texts("E:").empty());
}

TEST(TransportInfo, BarStartsWithinTheBlock) {
    // A position exactly on a bar start counts as that bar, with offset 0, and not as one whole
    // bar before the next.
    TransportInfo atBar = playingAt(4.0, 4.0);
    atBar.validate(512, "Test", 44100.0);
    EXPECT_EQ(atBar.barStartOffset, 0);
    EXPECT_EQ(atBar.barInBlock, 1);

    TransportInfo beforeBar = playingAt(3.99, 0.0);
    beforeBar.validate(512, "Test", 44100.0);
    EXPECT_EQ(beforeBar.barInBlock, 1);  // 3.99 + 0.0232 passes 4.0
    // 0.01 quarter notes are about 220.5 samples, cut to 220, which is inside the 512.
    EXPECT_EQ(beforeBar.barStartOffset, static_cast<int32_t>((0.0 - 3.99 + 4.0) * 44100.0 / 2.0));
}

TEST(TransportInfo, TimeSignatureGivesTheBarLength) {
    struct Case {
        int32_t numerator, denominator;
        double quarterNotesPerBar;
    };
    // The bar length is numerator * 4 / denominator, so 7/16 gives 1.75. A denominator of 0 or
    // less gives 4.0. The records are stopped, so such a signature is not reported as an error.
    const Case cases[] = {{4, 4, 4.0}, {3, 4, 3.0}, {6, 8, 3.0}, {7, 16, 1.75}, {5, 2, 10.0}, {4, 0, 4.0}, {4, -2, 4.0}};
    for (const Case& c : cases) {
        TransportInfo record;
        record.timeSigNumerator = c.numerator;
        record.timeSigDenominator = c.denominator;
        record.validate(64, "Test", 48000.0);
        EXPECT_EQ(record.quarterNotesPerBar, c.quarterNotesPerBar) << c.numerator << "/" << c.denominator;
    }
}

TEST(TransportInfo, StoppedGarbageIsCompletedWithoutChecksOrHangs) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double tempo, ppq, barStart, rate;
        int32_t numerator, denominator;
    };
    // Stepping from bar to bar would never arrive from -1e300, where adding 4 changes nothing. The
    // tiny tempo puts the next bar about 8e15 samples away, too many for the 32-bit offset. In
    // every case the offset must still come out as 0 or more.
    const Case cases[] = {
        {"tempo 0, denominator 0", 0.0, 2.5, 0.0, 44100.0, 4, 0},
        {"negative signature", 120.0, 2.5, 0.0, 44100.0, -3, 4},
        {"bar start far away", 120.0, 0.0, -1e300, 44100.0, 4, 4},
        {"infinite bar start", 120.0, 0.0, inf, 44100.0, 4, 4},
        {"nan position", 120.0, nan, 0.0, 44100.0, 4, 4},
        {"rate 0", 120.0, 1.0, 0.0, 0.0, 4, 4},
        {"huge distance in samples", 1e-9, 1.0, 0.0, 44100.0, 4, 4},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        TransportInfo record;
        record.tempo = c.tempo;
        record.ppqPos = c.ppq;
        record.barStartPos = c.barStart;
        record.timeSigNumerator = c.numerator;
        record.timeSigDenominator = c.denominator;
        record.validate(512, "Test", c.rate);
        EXPECT_GE(record.barStartOffset, 0) << c.name;
        EXPECT_TRUE(log.texts("E:").empty()) << c.name;
        EXPECT_EQ(record.tempo, c.tempo) << c.name;  // not reset: nothing was checked
    }

    TransportInfo tempoZero;
    tempoZero.tempo = 0.0;
    tempoZero.timeSigDenominator = 0;
    tempoZero.ppqPos = 2.5;
    tempoZero.validate(512, "Test", 44100.0);
    EXPECT_EQ(tempoZero.quarterNotesPerBar, 4.0);
    // At tempo 0 a distance in quarter notes has no length in samples, and the offset is then 0.
    EXPECT_EQ(tempoZero.barStartOffset, 0);
}

TEST(TransportInfo, FailedChecksAreLoggedAndResetTheRecord) {
    struct Case {
        int check;
        // The rate is passed separately because it is an argument of validate and not read from
        // the record.
        void (*prepare)(TransportInfo&, double& rate);
    };
    // Each row breaks one rule and names the check number expected in the log. For check 8 the bar
    // starts at 4.0 and lasts 4 quarter notes, so 8.5 lies beyond its end. The NaN rate matters
    // because a test for "rate <= 0" would let it through.
    const Case cases[] = {
        {1, [](TransportInfo&, double& rate) { rate = 0.0; }},
        {1, [](TransportInfo&, double& rate) { rate = std::numeric_limits<double>::quiet_NaN(); }},
        {3, [](TransportInfo& r, double&) { r.tempo = 0.0; }},
        {3, [](TransportInfo& r, double&) { r.tempo = -10.0; }},
        {5, [](TransportInfo& r, double&) { r.timeSigNumerator = 0; }},
        {6, [](TransportInfo& r, double&) { r.timeSigDenominator = 0; }},
        {7, [](TransportInfo& r, double&) { r.barStartPos = 4.0, r.ppqPos = 3.5; }},
        {8, [](TransportInfo& r, double&) { r.barStartPos = 4.0, r.ppqPos = 8.5; }},
        {9, [](TransportInfo& r, double&) { r.cycleActive = 1, r.cycleEndPos = -1.0; }},
        {10, [](TransportInfo& r, double&) { r.cycleActive = 1, r.cycleStartPos = -1.0, r.cycleEndPos = 4.0; }},
    };
    for (const Case& c : cases) {
        test::LogCapture log;
        // Valid as it stands, so the one change made by the row is what fails.
        TransportInfo record = playingAt(1.0, 0.0);
        record.serial = 17;
        // Values other than the defaults, so that the reset can be seen to clear them.
        record.samplePos = 1000.0;
        record.transportChanged = 1;
        double rate = 44100.0;
        c.prepare(record, rate);
        record.validate(512, "Adapter", rate);
        auto errors = log.texts("E:");
        ASSERT_EQ(errors.size(), 1u) << c.check;
        char expected[32];
        // The number is padded to two places, so check 3 is logged with an extra blank and check
        // 10 without.
        std::snprintf(expected, sizeof expected, "Adapter: %2d ppq:", c.check);
        EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
        expectDefaults(record);
        EXPECT_EQ(record.serial, 17) << "the owner's number survives a reset";
    }
}

TEST(TransportInfo, FailureLineLayout) {
    test::LogCapture log;
    TransportInfo record = playingAt(1.5, 0.0);
    record.tempo = 0.0;
    record.samplePos = 66150.0;
    record.cycleEndPos = 8.0;
    record.validate(512, "Adapter", 44100.0);
    auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    // The line shows the values that failed, such as bpm 0 and sample position 66150, so it has to
    // be written before the reset overwrites them.
    EXPECT_EQ(errors[0],
              "Adapter:  3 ppq:       1.5 L:         0 D:         2.5 bar:     0 (4/4) bpm:     0 play:1 loop:0 "
              "diff:0 sr:44100 sl:  512 sp:66150 ls:0 le:8");
}

TEST(TransportInfo, LoopHandling) {
    // The loop end falls inside the block.
    TransportInfo looping = playingAt(15.99, 12.0);
    looping.cycleActive = 1;
    looping.cycleEndPos = 16.0;
    // The block runs from 15.99 to about 16.013 and so passes the loop end at 16.
    looping.validate(512, "Test", 44100.0);
    EXPECT_EQ(looping.cycleActive, 1);
    EXPECT_EQ(looping.loopInBlock, 1);

    // At the loop start.
    TransportInfo atStart = playingAt(8.0, 8.0);
    atStart.cycleActive = 1;
    atStart.cycleStartPos = 8.0;
    atStart.cycleEndPos = 16.0;
    atStart.validate(512, "Test", 44100.0);
    EXPECT_EQ(atStart.loopInBlock, 1);

    struct Case {
        const char* name;
        // previousBlockPpq goes into blockLengthPpq before the call, as the block before would
        // have left it.
        double ppq, barStart, cycleStart, cycleEnd, previousBlockPpq;
    };
    // These loops are contradictory or out of reach but don't invalidate the transport: the loop
    // is switched off, playback goes on and nothing is logged. Negative loop positions, by
    // contrast, fail checks 9 and 10 and reset the record.
    const Case offCases[] = {
        {"end before start", 5.0, 4.0, 8.0, 4.0, 0.0},
        {"position beyond the end", 13.0, 12.0, 0.0, 12.0, 0.0},
        {"block ends before the start", 1.0, 0.0, 8.0, 16.0, 0.5},
    };
    for (const Case& c : offCases) {
        test::LogCapture log;
        TransportInfo record = playingAt(c.ppq, c.barStart);
        record.cycleActive = 1;
        record.cycleStartPos = c.cycleStart;
        record.cycleEndPos = c.cycleEnd;
        record.blockLengthPpq = c.previousBlockPpq;
        record.validate(512, "Test", 44100.0);
        EXPECT_EQ(record.cycleActive, 0) << c.name;
        EXPECT_EQ(record.loopInBlock, 0) << c.name;
        EXPECT_EQ(record.playing, 1) << c.name;
        EXPECT_TRUE(log.texts("E:").empty()) << c.name;
    }

    // Stopped: the host's loop is not questioned.
    TransportInfo stopped;
    stopped.cycleActive = 1;
    stopped.cycleStartPos = 8.0;
    stopped.cycleEndPos = 4.0;
    stopped.validate(512, "Test", 44100.0);
    EXPECT_EQ(stopped.cycleActive, 1);
}

TEST(TransportInfo, LongBlocksAreTruncatedInTheStoredLengthOnly) {
    TransportInfo record = playingAt(0.5, 0.0);
    record.validate(40000, "Test", 44100.0);
    // The stored length has 16 bits, so 40000 wraps to 40000 - 65536 = -25536. The length in
    // quarter notes is worked out from the full 40000.
    EXPECT_EQ(record.blockLength, static_cast<int16_t>(40000));
    EXPECT_EQ(record.blockLengthPpq, 2.0 / 44100.0 * 40000);
}

}  // namespace
}  // namespace quorel
