#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/BlockClock.h"
#include "base/PluginLog.h"

namespace {

using quorel::BlockClock;

// Every reading lies between true readings of the clock taken just before and just after it
// (within `slack`), and no reading is earlier than the one before it.
void expectTracksTheClock(BlockClock& clock, uint64_t slackNanos) {
    uint64_t previous = 0;
    auto check = [&](int round, int i) {
        const uint64_t before = quorel::hostTimeNanos();
        const uint64_t reading = clock.now();
        const uint64_t after = quorel::hostTimeNanos();
        ASSERT_GE(reading + slackNanos, before) << "round " << round << " reading " << i;
        ASSERT_LE(reading, after + slackNanos) << "round " << round << " reading " << i;
        ASSERT_GE(reading, previous);
        previous = reading;
    };
    // Bursts of back-to-back readings with pauses between them, as blocks run in a benchmark...
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 700; ++i) ASSERT_NO_FATAL_FAILURE(check(round, i));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // ...then readings far apart, as blocks come from a host: a scale off by a thousandth would
    // be over ten microseconds wrong by the end of an anchor's span.
    for (int i = 0; i < 600; ++i) {
        ASSERT_NO_FATAL_FAILURE(check(20, i));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

TEST(BlockClock, ScaledReadingsOfTheCounterStayWithTheClockAndNeverGoBack) {
    if (!quorel::kernelClockIsCounter()) GTEST_SKIP() << "the kernel's clock does not run on the time-stamp counter here";
    BlockClock clock;
    ASSERT_TRUE(clock.usesCounter());
    expectTracksTheClock(clock, 5000);
    EXPECT_TRUE(clock.scaled());
}

TEST(BlockClock, WithoutTheCounterEveryReadingIsTheClock) {
    BlockClock clock(false);
    expectTracksTheClock(clock, 0);
    EXPECT_FALSE(clock.scaled());
}

}  // namespace
