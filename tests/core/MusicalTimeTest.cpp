/*
 * Checks conversion between a written bar.beat.tick position and a position in quarter notes, in
 * both directions. Each record gets its time signature first, because reading, setPPQ and the
 * expected numbers depend on it. Bars and beats count from 1, ticks from 0, and a quarter note
 * holds 120 ticks, so a beat has 480 / denominator ticks. The remaining tests cover refused input
 * and positions at the limits of the integer fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/MusicalTime.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

void expectSameRecord(const MusicalTime& a, const MusicalTime& b) {
    EXPECT_EQ(a.bars, b.bars);
    EXPECT_EQ(a.beats, b.beats);
    EXPECT_EQ(a.ticks, b.ticks);
    EXPECT_EQ(a.numerator, b.numerator);
    EXPECT_EQ(a.denominator, b.denominator);
    EXPECT_EQ(a.positionInQuarters, b.positionInQuarters);
    EXPECT_EQ(a.barStartInQuarters, b.barStartInQuarters);
    EXPECT_STREQ(a.text, b.text);
}

MusicalTime inSignature(int32_t numerator, int32_t denominator) {
    MusicalTime time;
    time.numerator = numerator;
    time.denominator = denominator;
    return time;
}

TEST(MusicalTime, ReadsBarsBeatsTicks) {
    // A beat has 120 ticks here: (60 + 120 * (1 + 4 * 2)) / 120 = 9.5 quarters, and bar 3 starts
    // at 2 * 4 = 8.
    MusicalTime time = inSignature(4, 4);
    ASSERT_TRUE(MusicalTime::fromString(time, "3.2.060"));
    EXPECT_EQ(time.bars, 3);
    EXPECT_EQ(time.beats, 2);
    EXPECT_EQ(time.ticks, 60);
    EXPECT_EQ(time.positionInQuarters, 9.5);
    EXPECT_EQ(time.barStartInQuarters, 8.0);
    EXPECT_STREQ(time.text, "3.02.060");
}

TEST(MusicalTime, OtherSignatures) {
    MusicalTime time = inSignature(6, 8);
    ASSERT_TRUE(MusicalTime::fromString(time, "2.4.30"));
    // (30 + 60 * (3 + 6 * 1)) / 120 quarters; the bar starts at 1 * 4 * 6 / 8.
    EXPECT_EQ(time.positionInQuarters, 570.0 / 120.0);
    EXPECT_EQ(time.barStartInQuarters, 3.0);
    EXPECT_STREQ(time.text, "2.04.030");

    // A beat in 3/3 has 480 / 3 = 160 ticks, so 159 is the last one accepted. A leading space, a
    // plus sign and trailing letters do not make reading fail.
    time = inSignature(3, 3);
    ASSERT_TRUE(MusicalTime::fromString(time, " +1.3.159xyz"));
    EXPECT_EQ(time.ticks, 159);
    EXPECT_EQ(time.positionInQuarters, (159.0 + 160.0 * 2.0) / 120.0);
}

TEST(MusicalTime, RangeChecks) {
    struct Case {
        int32_t numerator, denominator;
        const char* text;
        bool result;
    };
    // The beat may equal the numerator, but the tick must stay below 480 / denominator: 120 fails
    // in 4/4 and 60 fails in 6/8. Fewer than three fields are refused.
    for (const Case& c : {Case{4, 4, "1.5.0", false}, Case{4, 4, "1.1.120", false}, Case{4, 4, "1.4.119", true},
                          Case{6, 8, "1.1.59", true}, Case{6, 8, "1.1.60", false},
                          // Only the upper limits are checked.
                          Case{4, 4, "0.0.0", true}, Case{4, 4, "-2.-1.-5", true}, Case{4, 4, "a.b.c", true},
                          Case{4, 4, "2.1", false}, Case{4, 4, "2", false}, Case{4, 4, "", false}}) {
        MusicalTime time = inSignature(c.numerator, c.denominator);
        EXPECT_EQ(MusicalTime::fromString(time, c.text), c.result) << c.text;
    }
}

TEST(MusicalTime, FailureLeavesRecordUnchanged) {
    MusicalTime time = inSignature(4, 4);
    ASSERT_TRUE(MusicalTime::fromString(time, "5.3.010"));
    const MusicalTime before = time;
    // One text lacks a field, one has beat 9 of 4 and one has tick 500 of 120; comparing after
    // each would expose a partial write.
    for (const char* text : {"2.1", "9.9.0", "1.1.500"}) {
        EXPECT_FALSE(MusicalTime::fromString(time, text)) << text;
        expectSameRecord(time, before);
    }
    EXPECT_FALSE(MusicalTime::fromString(time, static_cast<const char*>(nullptr)));
    expectSameRecord(time, before);
}

TEST(MusicalTime, UnusableDenominatorIsRefusedWithAnError) {
    test::LogCapture capture;
    MusicalTime time = inSignature(4, 0);
    EXPECT_FALSE(MusicalTime::fromString(time, "1.1.0"));
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

TEST(MusicalTime, FarPositionsNeitherOverflowNorOverrunTheText) {
    MusicalTime time = inSignature(4, 4);
    ASSERT_TRUE(MusicalTime::fromString(time, "99999999999.1.0"));
    EXPECT_EQ(time.bars, 2147483647);
    // The bar is held at the int32_t maximum, and this product is a whole number that a double
    // holds exactly.
    EXPECT_EQ(time.positionInQuarters, 4.0 * 2147483646.0);
    EXPECT_STREQ(time.text, "2147483647.01.000");

    ASSERT_TRUE(MusicalTime::fromString(time, "-2147483648.-2147483648.-2147483648"));
    // Three fields of 11 characters and two dots would need 35 characters; the text is cut after
    // 30, inside the last field.
    EXPECT_LE(std::strlen(time.text), 30u);
    EXPECT_EQ(std::string(time.text), std::string("-2147483648.-2147483648.-2147483648").substr(0, 30));
}

TEST(MusicalTime, SetsFromQuarterNotes) {
    struct Case {
        int32_t numerator, denominator;
        double quarters;
        int32_t bars, beats, ticks;
        double barStart;
        const char* text;
    };
    // For 10.25 quarters in 6/8, three full bars take 9 and leave 1.25: two eighths, so beat 3,
    // and a quarter of a quarter note, so 30 ticks. Ticks are cut, not rounded: 2.999 in 3/4
    // leaves 119.88 and gives 119.
    const Case cases[] = {
        {4, 4, 0.0, 1, 1, 0, 0.0, "1.01.000"},
        {4, 4, 9.5, 3, 2, 60, 8.0, "3.02.060"},
        {4, 4, 16.0, 5, 1, 0, 16.0, "5.01.000"},
        {6, 8, 10.0, 4, 3, 0, 9.0, "4.03.000"},        // bar of 3 quarters, beats of an eighth
        {6, 8, 10.25, 4, 3, 30, 9.0, "4.03.030"},
        {3, 4, 2.999, 1, 3, 119, 0.0, "1.03.119"},
        {4, 4, -1.5, 1, 0, -60, 0.0, "1.00.-60"},      // toward zero
        {4, 4, 1e300, 2147483647, 1, 0, 2147483647.0 * 4.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quarters);
        MusicalTime time = inSignature(c.numerator, c.denominator);
        time.setPPQ(c.quarters);
        EXPECT_EQ(time.bars, c.bars);
        EXPECT_EQ(time.barStartInQuarters, c.barStart);
        EXPECT_EQ(time.positionInQuarters, c.quarters);
        // The 1e300 row has no text, so its beat and tick columns are not compared.
        if (c.text) {
            EXPECT_EQ(time.beats, c.beats);
            EXPECT_EQ(time.ticks, c.ticks);
            EXPECT_STREQ(time.text, c.text);
        }
        // What setPPQ writes reads back as the same position.
        if (c.text && c.quarters >= 0.0) {
            MusicalTime back = inSignature(c.numerator, c.denominator);
            ASSERT_TRUE(MusicalTime::fromString(back, time.text));
            // Cutting to whole ticks loses less than one tick, 1/120 quarter: 2.999 comes back as
            // 359 / 120 = 2.9917.
            EXPECT_NEAR(back.positionInQuarters, c.quarters, 1.0 / 120.0);
        }
    }
}

TEST(MusicalTime, TimeSignatureChangesRereadThePosition) {
    MusicalTime time = inSignature(4, 4);
    time.setPPQ(10.0);
    time.setTimeSignature(6, 8);
    EXPECT_STREQ(time.text, "4.03.000");
    // Each pair breaks one limit, in the numerator (0, 65) or the denominator (0, 3, 64), and must
    // leave 6/8 in place.
    for (auto [numerator, denominator] : {std::pair{0, 4}, {65, 4}, {4, 0}, {4, 3}, {4, 64}}) {
        time.setTimeSignature(numerator, denominator);
        EXPECT_EQ(time.numerator, 6);
        EXPECT_EQ(time.denominator, 8);
    }
    time.setTimeSignature(3, 32);
    EXPECT_EQ(time.denominator, 32);
    EXPECT_EQ(time.bars, 27);  // bar of 3/8 quarter: 10 / 0.375 = 26.67

    time.setPPQ(-2.0);
    const MusicalTime negative = time;
    time.setTimeSignature(4, 4);
    EXPECT_EQ(time.numerator, 4);
    EXPECT_STREQ(time.text, negative.text);  // a negative position is not re-read
}

}  // namespace
}  // namespace quorel
