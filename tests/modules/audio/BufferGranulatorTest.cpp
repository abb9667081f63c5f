/*
 * Exercises a granulator with two read heads that take turns and crossfade over a ring of recorded
 * blocks. The audio tests open a module on a Bench with a chosen rate and block length, set
 * parameters through change, push blocks with runBlocks and then read getters or output. Several
 * feed a constant signal: wherever a grain starts and however fast it plays, it then reads the
 * same value, so the output level shows just the gains and the ring's contents. A parameter change
 * is judged on the blocks run after it, because the module picks it up there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "modules/audio/BufferGranulator.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/audio/DelayHarness.h"

namespace quorel {
namespace {

using G = BufferGranulator;
using namespace test::delays;

constexpr double pi = 3.141592653589793;

// Peak of the absolute values, so a negative swing counts as much as a positive one. An empty
// signal gives 0.
double largest(const Signal& s) {
    double m = 0.0;
    for (double v : s) m = std::max(m, std::fabs(v));
    return m;
}

TEST(BufferGranulatorTest, Parameters) {
    Bench rate(44100, 512);
    auto m = rate.make<G>();
    struct Case { int32_t id; const char* name; double value; double max; };
    const Case cases[] = {{G::idMinStatic, "Min Static Length", 0, 10}, {G::idMaxStatic, "Max Static Length", 5, 10},
                          {G::idZeroPercent, "Zero Percent", 0.5, 1},   {G::idMinPitch, "Min Pitch", -2, 2},
                          {G::idMaxPitch, "Max Pitch", 0, 2},           {G::idChangePitch, "Change Pitch", 0.005, 0.01},
                          {G::idStretch1, "Stretch 1", 1, 2},           {G::idStretch2, "Stretch 2", 0.005, 0.01},
                          {G::idFade, "Fade", 100, 100},                {G::idFreeze, "Freeze", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameter* p = m->getParameter(c.id);
        // The assertion ends the test here because the next line dereferences p.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(), c.name);
        EXPECT_EQ(valueOf(*m, c.id), c.value);
        EXPECT_EQ(p->getHardMax(), c.max);
    }
    EXPECT_EQ(m->getParameter(G::idFade)->getUnit(), "buffers");
    EXPECT_FALSE(m->hasFlags(Dorvel::flagValueSignal));
}

TEST(BufferGranulatorTest, PhasesFollowStaticAndFadeLengths) {
    // Statics of 2 buffers and a fade of 1 buffer at 512: solo phases of 1025 samples and
    // crossfades of 512. Sample 0 hands over at once (count 0), the fade ends at 512, head 2
    // plays alone from 513 to 1537, the fade back runs from 1538 and ends at 2049.
    Bench rate(44100, 512);
    auto m = rate.make<G>();
    change(*m, G::idMinStatic, 2.0);
    change(*m, G::idMaxStatic, 2.0);
    change(*m, G::idFade, 1.0);
    // Expected state after each block of 512 samples; a fadeIndex of -1 means the block ends in a
    // solo phase and the index is not compared.
    struct Step { uint32_t phase; int32_t fadeIndex; };
    // The index counts fade samples already played. Block 1 ends at sample 511 with 1 to 511
    // faded, giving 511. Block 4 ends at sample 2047, and a fade that began at 1538 has then
    // played 2047 - 1538 + 1 = 510.
    const Step steps[] = {{G::fadeToHeadTwo, 511}, {G::headTwoAlone, -1}, {G::headTwoAlone, -1},
                          {G::fadeToHeadOne, 510}, {G::headOneAlone, -1}};
    for (const Step& s : steps) {
        runBlocks(*m, {Signal(512, 1.0), Signal(512, 1.0)}, 512, 2);
        EXPECT_EQ(m->getPhase(), s.phase);
        if (s.fadeIndex >= 0) {
            EXPECT_EQ(m->getFadeIndex(), s.fadeIndex);
        }
    }
    EXPECT_EQ(m->getFadeLength(), 512);
}

TEST(BufferGranulatorTest, WindowIsARisingRaisedCosine) {
    Bench rate(44100, 4);
    auto m = rate.make<G>();
    change(*m, G::idFade, 1.0);  // N = 4
    runBlocks(*m, {Signal(4, 0.0), Signal(4, 0.0)}, 4, 2);
    ASSERT_EQ(m->getFadeLength(), 4);
    // For N = 4 the values are 0, about 0.146, 0.5 and about 0.854. The window starts at exactly 0
    // and stops one step short of 1, since i never reaches N. The comparison is exact, so the
    // module must evaluate the formula in this same order.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m->getWindowValue(i), 1 - (std::cos(i * (pi / 4)) + 1) * 0.5) << i;
    EXPECT_EQ(m->getWindowValue(0), 0.0);
    EXPECT_LT(m->getWindowValue(3), 1.0);
    // A fade computed as 0 samples becomes a one-sample crossfade.
    change(*m, G::idFade, 0.0);
    // The new length shows up after a block has run, so each change is followed by one before the
    // getter is read.
    runBlocks(*m, {Signal(4, 0.0), Signal(4, 0.0)}, 4, 2);
    EXPECT_EQ(m->getFadeLength(), 1);
    // A damaged layout may carry a "Fade" far past its range, or none that is a number: the
    // window is held to the ring (100 blocks) or to one sample.
    for (double bad : {2147483647.0, 1e300, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN(), -1e300}) {
        change(*m, G::idFade, bad);
        runBlocks(*m, {Signal(4, 0.0), Signal(4, 0.0)}, 4, 2);
        // With blocks of 4 samples the ring limit is 100 * 4 = 400, which the huge values and
        // infinity hit. NaN fails the comparison bad > 0.0 and so shares the expected length of 1
        // with the negative value.
        EXPECT_EQ(m->getFadeLength(), bad > 0.0 ? 400 : 1) << bad;
    }
}

TEST(BufferGranulatorTest, ZeroPercentDecidesSilence) {
    for (double zero : {0.0, 1.0}) {
        SCOPED_TRACE(zero);
        Bench rate(44100, 64);
        auto m = rate.make<G>();
        change(*m, G::idZeroPercent, zero);
        change(*m, G::idFade, 1.0);
        // One-block fades and solo phases of at most one block pack many grains into the run, so
        // the random draw is tried often.
        change(*m, G::idMaxStatic, 1.0);
        // The first half of the 400 blocks is dropped below: 200 blocks fill the 100-block ring
        // twice, so the tail reads recorded signal and no initial silence.
        const auto out = runBlocks(*m, {Signal(64 * 400, 1.0), Signal(64 * 400, -1.0)}, 64 * 400, 2);
        // Zero Percent 0: a grain sounds only when the random draw is 0; 1: every grain sounds.
        const Signal tail(out[0].begin() + 64 * 200, out[0].end());
        if (zero == 0.0) {
            EXPECT_EQ(largest(tail), 0.0);
        } else {
            // The minimum and the peak together pin the whole tail to 1. This also covers the
            // crossfades, where the two heads' gains must add up to 1 on constant input.
            EXPECT_NEAR(*std::min_element(tail.begin(), tail.end()), 1.0, 1e-12);
            EXPECT_NEAR(largest(tail), 1.0, 1e-12);
        }
    }
}

TEST(BufferGranulatorTest, FreezeKeepsTheRingContents) {
    Bench rate(44100, 64);
    auto m = rate.make<G>();
    // Every grain sounds, so the level heard later reflects the ring and not a random silent
    // grain.
    change(*m, G::idZeroPercent, 1.0);
    change(*m, G::idFade, 1.0);
    // 6400 samples are 100 blocks of 64, exactly one pass over the ring, so it holds 1.0
    // throughout before the freeze.
    runBlocks(*m, {Signal(6400, 1.0), Signal(6400, 1.0)}, 6400, 2);
    change(*m, G::idFreeze, 1.0);
    const uint32_t block = m->getWriteBlock();
    const auto frozen = runBlocks(*m, {Signal(6400, 5.0), Signal(6400, 5.0)}, 6400, 2);
    // Freezing stops the write position as well as the writing, so recording resumes at the block
    // where it stopped.
    EXPECT_EQ(m->getWriteBlock(), block);
    EXPECT_LE(largest(frozen[0]), 1.0 + 1e-12) << "the 5.0 input never reached the ring";
    // The lower bound shows that frozen grains still play; silence would also satisfy the upper
    // bound.
    EXPECT_GT(largest(frozen[0]), 0.99);
    change(*m, G::idFreeze, 0.0);
    // 200 blocks overwrite the ring twice, so by the last sample no head can still be reading the
    // old 1.0.
    const auto live = runBlocks(*m, {Signal(12800, 5.0), Signal(12800, 5.0)}, 12800, 2);
    EXPECT_NEAR(live[0].back(), 5.0, 1e-12);
}

TEST(BufferGranulatorTest, PitchRangeAndWalk) {
    // low and high bound the pitch of both heads after every block; equal bounds demand one exact
    // value.
    struct Case { double minPitch, maxPitch, change; double low, high; };
    const Case cases[] = {
        {1.0, 1.0, 0.005, 1.0, 1.0},    // every grain forwards at the recorded speed
        {-2.0, 0.0, 0.0, -1.0, -1.0},   // no walk: both heads stay at the middle
        {0.5, -0.5, 0.01, -0.5, 0.5},   // swapped bounds act as sorted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minPitch << " " << c.maxPitch);
        Bench rate(44100, 64);
        auto m = rate.make<G>();
        change(*m, G::idMinPitch, c.minPitch);
        change(*m, G::idMaxPitch, c.maxPitch);
        change(*m, G::idChangePitch, c.change);
        // The pitch moves at random within its range, so the bounds are checked after each of 50
        // blocks and not once at the end.
        for (int b = 0; b < 50; ++b) {
            runBlocks(*m, {Signal(64, 0.0), Signal(64, 0.0)}, 64, 2);
            for (int head : {1, 2}) {
                EXPECT_GE(m->getPitch(head), c.low);
                EXPECT_LE(m->getPitch(head), c.high);
            }
        }
    }
}

TEST(BufferGranulatorTest, NoStretchStartsEveryGrainWhereThePreviousStarted) {
    Bench rate(44100, 64);
    auto m = rate.make<G>();
    change(*m, G::idStretch1, 0.0);
    change(*m, G::idStretch2, 0.0);
    // Half-block fades and solo phases of at most half a block make new grains start often, giving
    // 100 blocks many chances to move the start.
    change(*m, G::idFade, 0.5);
    change(*m, G::idMaxStatic, 0.5);
    for (int b = 0; b < 100; ++b) {
        runBlocks(*m, {Signal(64, 0.0), Signal(64, 0.0)}, 64, 2);
        ASSERT_EQ(m->getLastStart(), 0.0);
    }
}

TEST(BufferGranulatorTest, FadeChangesArriveWholeAtBlockStarts) {
    Bench rate(44100, 64);
    auto m = rate.make<G>();
    change(*m, G::idZeroPercent, 1.0);
    // The parameter side changes "Fade" over and over while the audio thread runs: every block
    // must see a complete window of the length it reports.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The last pass has i = 399, which is odd, so the writer leaves Fade at 3.0 and the final
        // block must report 3 * 64 = 192.
        for (int i = 0; i < 400; ++i) change(*m, G::idFade, i % 2 == 0 ? 1.0 : 3.0);
        done.store(true);
    });
    const Signal input(64, 1.0);
    int blocks = 0;
    // At least 20 blocks run even if the writer finishes before the first one is processed.
    while (!done.load() || blocks < 20) {
        runBlocks(*m, {input, input}, 64, 2);
        const int32_t n = m->getFadeLength();
        // 6400 is the default fade of 100 blocks of 64, seen until the first change arrives; 64
        // and 192 are the writer's two values.
        ASSERT_TRUE(n == 64 || n == 192 || n == 6400) << n;
        // Every seventh entry is compared with the formula for the reported n, so entries left
        // over from another length would show.
        for (int32_t i = 0; i < n; i += 7) ASSERT_EQ(m->getWindowValue(i), 1 - (std::cos(i * (pi / n)) + 1) * 0.5);
        ++blocks;
    }
    writer.join();
    // Runs after the join, so this block starts with the writer's last value in place.
    runBlocks(*m, {input, input}, 64, 2);
    EXPECT_EQ(m->getFadeLength(), 192);
}

TEST(BufferGranulatorTest, FactoryAndLayoutRoundTrip) {
    test::harness::RoundTrip trip;
    // The three values differ from the defaults of 100, 0 and -2, so a layout that failed to store
    // them could not pass.
    roundTrip(trip, "com.quorel.BufferGranulator", {{G::idFade, 12.5}, {G::idFreeze, 1.0}, {G::idMinPitch, 0.75}});
}

}  // namespace
}  // namespace quorel
