/*
 * Drives a clock module by hand and reads back its two texts, elapsed time and musical position.
 * Ticks move the time on by one block each and onNonGuiIdle refreshes the texts, so the tests
 * tick, idle and then read, in that order. The position formatter is also tried on its own, and a
 * layout round trip ends the set.
 */
#include <gtest/gtest.h>

#include <string>

#include "modules/midi/DorvelClock.h"
#include "tests/modules/SyncHarness.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::sync;

std::string text(Dorvel& m, int32_t id) { return m.getParameter(id)->getStringValue(); }

// Positions count quarter notes whatever the denominator, and the last field counts 120 to a
// quarter. 5.75 in 6/8 is 11.5 eighths: one full bar of 6, then 5.5, so bar 2, beat 6, and the
// half eighth left over is 030. A huge position stops at bar 2000000000.
TEST(DorvelClockTest, MusicalTexts) {
    struct Case {
        double position;
        int32_t numerator, denominator;
        const char* expected;
    } cases[] = {
        {0.0, 4, 4, "1.01.000"},   {5.5, 4, 4, "2.02.060"}, {5.75, 6, 8, "2.06.030"},
        {12.0, 3, 4, "5.01.000"},  {1.0, 1, 32, "9.01.000"}, {1e30, 4, 4, "2000000000.01.000"},
    };
    for (const Case& c : cases) {
        char out[32];
        DorvelClock::musicalText(c.position, c.numerator, c.denominator, out);
        EXPECT_STREQ(out, c.expected) << c.position << " in " << c.numerator << "/" << c.denominator;
    }
}

TEST(DorvelClockTest, ElapsedTimeAndReset) {
    Bench bench;
    auto m = bench.make<DorvelClock>();
    ASSERT_EQ(m->getDSPInfo()->blockSize, 64u);
    EXPECT_EQ(m->getTypeId(), "com.quorel.Clock");
    EXPECT_TRUE(m->hasFlags(Dorvel::flagFollowsSync));
    EXPECT_FALSE(m->hasFlags(Dorvel::flagPresets));
    EXPECT_EQ(text(*m, DorvelClock::idTime), "00:00:00");
    // Ten seconds are 441000 samples, so these ticks stop 40 short and the next one crosses.
    for (int k = 0; k < 6890; ++k) m->clockTick(k, 0);  // 440960 samples
    m->onNonGuiIdle();
    EXPECT_EQ(text(*m, DorvelClock::idTime), "00:00:09") << "the text changes only with the whole second";
    m->clockTick(0, 0);
    m->onNonGuiIdle();
    EXPECT_EQ(text(*m, DorvelClock::idTime), "00:00:10");
    // 2480625 * 64 = 158760000 samples, or 3600 seconds at 44100 Hz. The first argument stays 0
    // here, so the time follows the number of calls and not that value.
    for (int k = 0; k < 2480625; ++k) m->clockTick(0, 0);  // an hour
    m->onNonGuiIdle();
    EXPECT_EQ(text(*m, DorvelClock::idTime), "01:00:10");
    EXPECT_EQ(text(*m, DorvelClock::idMusicalTime), "00.00.00") << "no sync source: the position stays 0";

    change(*m, DorvelClock::idReset, 1.0);
    m->clockTick(0, 0);
    m->onNonGuiIdle();
    EXPECT_EQ(text(*m, DorvelClock::idTime), "00:00:00");
}

TEST(DorvelClockTest, FollowsTheSyncPosition) {
    Bench bench;
    auto m = bench.make<DorvelClock>();
    FixedSource source;
    source.follow(*m);
    TransportInfo& r = source.record();
    auto show = [&](double ppq, int32_t n, int32_t d) {
        r.ppqPos = ppq;
        r.timeSigNumerator = n;
        r.timeSigDenominator = d;
        source.broadcastSyncInfo();
        m->clockTick(0, 0);
        m->onNonGuiIdle();
        return text(*m, DorvelClock::idMusicalTime);
    };
    EXPECT_EQ(show(0.0, 4, 4), "00.00.00") << "the display changes once the position moves";
    EXPECT_EQ(show(5.5, 4, 4), "2.02.060");
    EXPECT_EQ(show(5.75, 6, 8), "2.06.030");
    // Read in the kept 6/8, 5.5 quarters are 11 eighths: one bar and five beats, hence beat 6.
    EXPECT_EQ(show(5.5, 4, 3), "2.06.000") << "an invalid signature keeps 6/8";
    EXPECT_EQ(show(-1.0, 4, 4), "2.06.000") << "a negative position changes nothing";
    EXPECT_EQ(show(8.0, 4, 4), "3.01.000");
}

TEST(DorvelClockTest, RoundTrip) {
    RoundTrip trip;
    Dorvel* loaded = roundTrip(trip, "com.quorel.Clock", {});
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(text(*loaded, DorvelClock::idTime), "00:00:00");
}

}  // namespace
}  // namespace quorel
