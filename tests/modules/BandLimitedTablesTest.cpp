/*
 * Checks the shared band-limited square, sawtooth and triangle tables by their numbers: sizes,
 * exact samples, harmonic content measured with a plain DFT, and the overshoot of the richest
 * square. Tests on the fixture read the tables through a shared pointer the fixture acquires. The
 * sharing tests release the process's own hold, so they acquire their pointers themselves and
 * compare rebuilt tables with the earlier ones sample for sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "modules/control/shared/BandLimitedTables.h"

namespace quorel {
namespace {

constexpr double pi = 3.141592653589793;

// Sine and cosine coefficients of harmonic h of one table (a plain DFT bin).
struct Bin {
    double sine = 0.0;
    double cosine = 0.0;
};
// The 2 / size scale makes a bin read as an amplitude: a table of 0.5 * sin gives sine 0.5 at h =
// 1. That holds for h strictly between 0 and size / 2, and the tests stay at 402 or below against
// a half size of 2048.
Bin analyse(const double* table, int32_t size, int32_t h) {
    Bin bin;
    for (int32_t k = 0; k < size; ++k) {
        // The product runs from the left in double, so h * k is never formed as an int32_t.
        const double angle = 2.0 * pi * h * k / size;
        bin.sine += table[k] * std::sin(angle);
        bin.cosine += table[k] * std::cos(angle);
    }
    bin.sine *= 2.0 / size;
    bin.cosine *= 2.0 / size;
    return bin;
}

// Copies the whole set, table after table, so the result outlives it. The braces select the
// iterator-pair constructor, because a pointer does not convert to double.
std::vector<double> samplesOf(const WaveTableSet& set) {
    return {set.samples, set.samples + static_cast<size_t>(set.numTables) * set.tableSize};
}

class BandLimitedTablesTest : public ::testing::Test {
protected:
    const WaveTableSet* bandLimitedSet(int32_t index) const { return sets->set(index); }

    // gtest builds a new fixture for each test, so each one acquires here, and the raw pointers
    // from bandLimitedSet are used while this hold lasts.
    std::shared_ptr<const BandLimitedSets> sets = acquireBandLimitedSets();
};

TEST_F(BandLimitedTablesTest, SetsHaveTheirSizeAndUnknownIndicesHaveNone) {
    for (int32_t i = 0; i < bandLimitedSetCount; ++i) {
        const WaveTableSet* set = bandLimitedSet(i);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->numTables, 400);
        EXPECT_EQ(set->tableSize, 4096);
        EXPECT_NE(set->samples, nullptr);
    }
    EXPECT_EQ(bandLimitedSet(-1), nullptr);
    EXPECT_EQ(bandLimitedSet(3), nullptr);
}

TEST_F(BandLimitedTablesTest, FirstTableIsTheFundamental) {
    const double* square = bandLimitedSet(bandLimitedSquare)->table(0);
    const double* saw = bandLimitedSet(bandLimitedSawtooth)->table(0);
    const double* triangle = bandLimitedSet(bandLimitedTriangle)->table(0);
    EXPECT_EQ(square[0], 0.0);
    // A step of 37 shares no factor with 4096, so the 111 samples fall at varied phases and not
    // just on round fractions of the period.
    for (int32_t k = 0; k < 4096; k += 37) {
        const double angle = 2.0 * pi * k / 4096;
        EXPECT_NEAR(square[k], std::sin(angle), 1e-12) << k;
        EXPECT_NEAR(saw[k], 0.5 * std::sin(angle), 1e-12) << k;
        EXPECT_NEAR(triangle[k], std::cos(angle), 1e-12) << k;
    }
}

TEST_F(BandLimitedTablesTest, EvenHarmonicsAddNothingToSquareAndTriangle) {
    for (int32_t index : {bandLimitedSquare, bandLimitedTriangle}) {
        const WaveTableSet& set = *bandLimitedSet(index);
        // Table t ends at harmonic t + 1, so these odd indices are the steps that would add
        // harmonics 2, 4, 100 and 400.
        for (int32_t t : {1, 3, 99, 399}) {
            const double* table = set.table(t);
            const double* previous = set.table(t - 1);
            for (int32_t k = 0; k < 4096; ++k) ASSERT_EQ(table[k], previous[k]) << index << " " << t << " " << k;
        }
    }
}

// Each table holds exactly the harmonics up to its own, with the series' amplitudes and phases.
TEST_F(BandLimitedTablesTest, HarmonicContentFollowsTheSeries) {
    struct Expect {
        int32_t set;
        double (*amplitude)(int32_t h);
        // Says which of the two bins must hold the amplitude; the other must be near zero, which
        // catches a table with the right strength but the wrong phase.
        bool cosinePhase;
    };
    const Expect series[] = {
        {bandLimitedSquare, [](int32_t h) { return h % 2 ? 1.0 / h : 0.0; }, false},
        {bandLimitedSawtooth, [](int32_t h) { return 1.0 / (2.0 * h); }, false},
        {bandLimitedTriangle, [](int32_t h) { return h % 2 ? 1.0 / (double(h) * h) : 0.0; }, true},
    };
    for (const Expect& e : series) {
        const WaveTableSet& set = *bandLimitedSet(e.set);
        for (int32_t t : {0, 2, 9, 399}) {
            const double* table = set.table(t);
            for (int32_t h : {1, 2, 3, 4, 5, 10, 11, 200, 399, 400, 401, 402}) {
                SCOPED_TRACE(testing::Message() << "set " << e.set << " table " << t << " harmonic " << h);
                const Bin bin = analyse(table, 4096, h);
                // With t = 9 the last harmonic is 10: the sawtooth expects 1 / 20 at h = 10 and 0
                // at h = 11.
                const double expected = h <= t + 1 ? e.amplitude(h) : 0.0;
                EXPECT_NEAR(e.cosinePhase ? bin.cosine : bin.sine, expected, 1e-9);
                EXPECT_NEAR(e.cosinePhase ? bin.sine : bin.cosine, 0.0, 1e-9);
            }
        }
    }
}

TEST_F(BandLimitedTablesTest, RichestSquareApproachesQuarterPiWithOvershoot) {
    const double* table = bandLimitedSet(bandLimitedSquare)->table(399);
    // Samples 1024 and 3072 are the middles of the two half periods, farthest from the edges where
    // the overshoot sits.
    EXPECT_NEAR(table[1024], pi / 4, 2e-3);
    EXPECT_NEAR(table[3072], -pi / 4, 2e-3);
    double peak = 0.0;
    for (int32_t k = 0; k < 4096; ++k) peak = std::max(peak, table[k]);
    // The truncated series overshoots by about 18 % of the height next to the edges.
    EXPECT_GT(peak, pi / 4 * 1.15);
    EXPECT_LT(peak, pi / 4 * 1.2);
}

TEST(BandLimitedTablesSharingTest, ConcurrentFirstUseSharesOneBuild) {
    releaseBandLimitedSets();
    std::vector<std::shared_ptr<const BandLimitedSets>> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is not resized, so no lock is needed; the
    // joins come before the reads.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = acquireBandLimitedSets(); });
    for (std::thread& thread : threads) thread.join();
    for (const auto& held : seen) EXPECT_EQ(held, seen[0]);
    EXPECT_EQ(acquireBandLimitedSets(), seen[0]);
}

// The exit's release must neither pull the sets from under a reader that still holds them nor
// keep 37.5 MiB once nobody does; the next build is identical to the first.
TEST(BandLimitedTablesSharingTest, ReleaseKeepsHeldSetsAndFreesTheLastHold) {
    std::shared_ptr<const BandLimitedSets> first = acquireBandLimitedSets();
    const std::vector<double> copy = samplesOf(*first->set(bandLimitedSawtooth));
    releaseBandLimitedSets();
    EXPECT_EQ(samplesOf(*first->set(bandLimitedSawtooth)), copy);  // still readable

    std::shared_ptr<const BandLimitedSets> rebuilt = acquireBandLimitedSets();
    // The pointers can be told apart reliably because first is still held, so its address cannot
    // be reused for the rebuilt sets.
    EXPECT_NE(rebuilt, first);
    for (int32_t s = 0; s < bandLimitedSetCount; ++s) {
        const WaveSpectrum spectrum = makeWaveSpectrum(waveSpectrumSpec(s));
        EXPECT_EQ(spectrum.count, 401);
        EXPECT_EQ(samplesOf(*rebuilt->set(s)), samplesOf(*first->set(s))) << s;
        std::vector<double> made(bandLimitedSetSamples);
        fillWaveTableSet(spectrum, made.data());
        EXPECT_EQ(made, samplesOf(*first->set(s))) << s;
    }

    // A weak pointer adds no hold, so after both resets it shows whether the process's own hold
    // alone keeps the sets alive.
    const std::weak_ptr<const BandLimitedSets> watch = rebuilt;
    first.reset();
    rebuilt.reset();
    EXPECT_FALSE(watch.expired());  // the process's own hold
    releaseBandLimitedSets();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace quorel
