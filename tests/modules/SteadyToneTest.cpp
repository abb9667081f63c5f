#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/SystemProbe.h"
#include "modules/control/shared/SteadyTone.h"
#include "platform/vdsp/LaneSet.h"

namespace quorel {
namespace {

// The basic table's block, sample after sample: advance, wrap into [0, 512), offset 0, read.
double referenceBlock(const WaveTableReadings& table, double phase, double increment, const double* a, double* out,
                      uint32_t n) {
    auto wrap = [](double x) {
        while (x < 0.0) x += 512.0;
        return x >= 512.0 ? std::fmod(x, 512.0) : x;
    };
    for (uint32_t i = 0; i < n; ++i) {
        phase = wrap(phase + increment);
        const double m = wrap(phase + 0.0 * 512.0);
        const auto k = static_cast<int32_t>(m);
        const double t = m - k;
        out[i] = (table.value[k] + t * table.difference[k]) * a[i];
    }
    return phase;
}

bool sameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

std::string hex(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

// Increments halfway between two points of the grid of the binade [2^e, 2^(e+1)), where the
// rounding of each sum follows the phase's last bit, and the grid points beside them.
std::vector<double> tieIncrements() {
    std::vector<double> increments;
    for (int e : {-8, -1, 0, 3, 6, 7, 8}) {
        const double grid = std::ldexp(1.0, e - 52);
        for (double near : {0.0, 0.0058, 0.011609977324263039, 1.1653, 5.12, 31.0}) {
            const double onGrid = std::round(near / grid) * grid;
            for (double inc : {onGrid + grid / 2, onGrid + 3 * grid / 2, onGrid + grid, onGrid})
                if (inc >= 0.0 && inc < 512.0) increments.push_back(inc);
        }
    }
    return increments;
}

std::vector<double> increments() {
    std::vector<double> list = {0.0,
                                5e-324,
                                1e-300,
                                1e-17,
                                0x1p-45,
                                0x1p-44,
                                1e-13,
                                0.5 * 512.0 / 44100.0,  // a slow modulator
                                1.0 * 512.0 / 44100.0,
                                100.37 * 512.0 / 44100.0,
                                441.0 * 512.0 / 44100.0,
                                1000.0 * 512.0 / 44100.0,
                                2756.0 * 512.0 / 44100.0,
                                std::nextafter(32.0, 0.0),  // the largest for which a tile fits
                                32.0,
                                100.0,
                                std::nextafter(256.0, 0.0),
                                256.0,
                                std::nextafter(256.0, 512.0),
                                300.25,
                                511.5,
                                std::nextafter(512.0, 0.0)};
    std::mt19937_64 random(20261228);
    std::uniform_real_distribution<double> small(0.0, 32.0), any(0.0, 512.0), slow(0.0, 0.05);
    for (int i = 0; i < 12; ++i) list.insert(list.end(), {small(random), any(random), slow(random)});
    const std::vector<double> ties = tieIncrements();
    list.insert(list.end(), ties.begin(), ties.end());
    return list;
}

const std::vector<double> startPhases = {0.0,
                                         5e-324,
                                         1e-310,
                                         std::nextafter(0x1p-960, 0.0),
                                         0x1p-960,
                                         std::nextafter(1.0, 0.0),
                                         1.0,
                                         std::nextafter(2.0, 0.0),
                                         128.0,
                                         std::nextafter(256.0, 0.0),
                                         256.0,
                                         300.123456789,
                                         511.5,
                                         std::nextafter(512.0, 0.0)};

// Every increment from every start phase, in runs of consecutive blocks of each size, against
// the sum taken sample by sample: the same output bits and the same phase after each block.
TEST(SteadyToneTest, BlocksMatchTheSampleBySampleSumsBitForBit) {
    buildSharedTables();
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    std::vector<double> amplitude(512);
    for (double& v : amplitude) v = level(random);
    const std::vector<double> list = increments();
    for (int32_t wave : {waveSine, waveRamp})
        for (uint32_t n : {1u, 7u, 8u, 15u, 64u, 512u})
            for (double increment : list)
                for (double start : startPhases) {
                    const WaveTableReadings& table = waveReadings512[wave];
                    std::vector<double> got(n), expected(n);
                    double phase = start, reference = start;
                    for (int block = 0; block < (n == 512 ? 6 : 24); ++block) {
                        phase = steadyToneBlock(table, phase, increment, amplitude.data(), got.data(), n);
                        reference = referenceBlock(table, reference, increment, amplitude.data(), expected.data(), n);
                        ASSERT_TRUE(sameBits(phase, reference) &&
                                    std::memcmp(got.data(), expected.data(), n * sizeof(double)) == 0)
                            << "wave " << wave << ", block size " << n << ", increment " << hex(increment)
                            << ", start " << hex(start) << ", block " << block << ": phase " << hex(phase)
                            << ", expected " << hex(reference);
                    }
                }
}

// The output may be the amplitude's own block: each sample is read before it is written.
TEST(SteadyToneTest, OutputInPlaceOfTheAmplitude) {
    buildSharedTables();
    const WaveTableReadings& table = waveReadings512[waveSine];
    for (double increment : {0.0058, 1.1653, 5.12, 100.0}) {
        std::vector<double> block(64), expected(64);
        for (uint32_t i = 0; i < 64; ++i) block[i] = 0.25 + i / 100.0;
        const double reference = referenceBlock(table, 250.0, increment, block.data(), expected.data(), 64);
        const double phase = steadyToneBlock(table, 250.0, increment, block.data(), block.data(), 64);
        EXPECT_TRUE(sameBits(phase, reference)) << increment;
        EXPECT_EQ(0, std::memcmp(block.data(), expected.data(), sizeof(double) * 64)) << increment;
    }
}

// Many voices side by side, on each set of lanes the processor runs: every increment in one call,
// each voice from its own start phase with its own amplitude block (some writing over it), must
// give each voice what its block alone gives, block after block.
class SteadyToneLanesTest : public ::testing::TestWithParam<vdsp::LaneSet> {};

TEST_P(SteadyToneLanesTest, EachVoiceAsItsBlockAlone) {
    const vdsp::ForcedLaneSet forced(GetParam());
    if (!forced.taken) GTEST_SKIP() << "this processor lacks the lanes' instruction set";
    buildSharedTables();
    std::vector<double> list = increments();
    // Steps whose tile of 2, 4 or 8 samples wraps and ends in the entry it began in.
    for (int tile : {2, 4, 8})
        for (int wraps = 1; wraps < tile; ++wraps)
            for (double past : {0.001, 0.3, 0.99})
                if (const double step = (512.0 * wraps + past) / (tile - 1); step < 512.0) list.push_back(step);
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> level(-1.0, 1.0);
    for (uint32_t n : {1u, 7u, 8u, 15u, 64u, 512u}) {
        const size_t count = list.size();
        std::vector<std::vector<double>> amplitude(count, std::vector<double>(n)), expectedAmplitude;
        std::vector<std::vector<double>> got(count, std::vector<double>(n)), expected = got;
        std::vector<SteadyVoice> voices(count);
        std::vector<double> reference(count);
        // Amplitudes of 1 that several voices share (the lanes may skip the product), and one
        // that is 1 but for a single sample, which they must not.
        const std::vector<double> ones(n, 1.0);
        std::vector<double> nearlyOnes(n, 1.0);
        nearlyOnes[n / 2] = 0.5;
        for (size_t v = 0; v < count; ++v) {
            for (double& a : amplitude[v]) a = level(random);
            const double start = startPhases[v % startPhases.size()];
            reference[v] = start;
            const WaveTableReadings* table = &waveReadings512[v % 2 == 0 ? waveSine : waveRamp];
            const bool inPlace = v % 5 == 4;
            voices[v] = {start, list[v], table, amplitude[v].data(), inPlace ? amplitude[v].data() : got[v].data()};
            if (!inPlace && v % 3 == 0) voices[v].amplitude = ones.data();
            if (!inPlace && v % 7 == 1) voices[v].amplitude = nearlyOnes.data();
        }
        expectedAmplitude = amplitude;
        for (int block = 0; block < (n == 512 ? 4 : 12); ++block) {
            for (size_t v = 0; v < count; ++v) {
                const bool inPlace = voices[v].out == voices[v].amplitude;
                const bool shared = voices[v].amplitude == ones.data() || voices[v].amplitude == nearlyOnes.data();
                reference[v] =
                    steadyToneBlock(*voices[v].table, reference[v], list[v],
                                    shared ? voices[v].amplitude : expectedAmplitude[v].data(),
                                    inPlace ? expectedAmplitude[v].data() : expected[v].data(), n);
            }
            steadyToneLanes(voices.data(), count, n);
            for (size_t v = 0; v < count; ++v) {
                const bool inPlace = voices[v].out == voices[v].amplitude;
                const double* want = inPlace ? expectedAmplitude[v].data() : expected[v].data();
                ASSERT_TRUE(sameBits(voices[v].phase, reference[v]) &&
                            std::memcmp(voices[v].out, want, n * sizeof(double)) == 0)
                    << "block size " << n << ", voice " << v << ", increment " << hex(list[v]) << ", block "
                    << block << ": phase " << hex(voices[v].phase) << ", expected " << hex(reference[v]);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, SteadyToneLanesTest,
                         ::testing::Values(vdsp::LaneSet::baseline, vdsp::LaneSet::avx2, vdsp::LaneSet::avx512),
                         [](const auto& info) { return std::string(vdsp::laneSetName(info.param)); });

}  // namespace
}  // namespace quorel
