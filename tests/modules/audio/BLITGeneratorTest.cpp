#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/DSPInfo.h"
#include "modules/audio/BLITGenerator.h"
#include "tests/modules/audio/GeneratorHarness.h"

namespace quorel {
namespace {

using namespace test::generators;
using Generator = BLITGenerator;

constexpr double sampleRate = 44100.0;

const double* row(int32_t r) { return &BLITGenerator::kernel()[static_cast<size_t>(r) * BLITGenerator::kernelTaps]; }

TEST(BLITGeneratorTest, KernelRowsSumToOneAndPeakWhereTheirPhaseSays) {
    for (int32_t r = 0; r < BLITGenerator::kernelPhases; ++r) {
        double sum = 0.0;
        for (int32_t k = 0; k < BLITGenerator::kernelTaps; ++k) sum += row(r)[k];
        EXPECT_NEAR(sum, 1.0, 1e-12) << "row " << r;
    }
    struct Peak {
        int32_t row, tap;
        double value;
    };
    const Peak peaks[] = {{0, 7, 0.5793}, {0, 8, 0.5944}, {64, 8, 0.8539}, {127, 8, 0.5740}, {127, 9, 0.5833}};
    for (const Peak& p : peaks) EXPECT_NEAR(row(p.row)[p.tap], p.value, 5e-5) << "row " << p.row << " tap " << p.tap;
    // The two named taps are the largest of their rows; row 64 peaks at tap 8.
    for (int32_t r : {0, 127}) {
        std::vector<double> taps(row(r), row(r) + BLITGenerator::kernelTaps);
        std::sort(taps.begin(), taps.end());
        const int32_t first = r == 0 ? 7 : 8;
        EXPECT_EQ(taps[15], std::max(row(r)[first], row(r)[first + 1]));
        EXPECT_EQ(taps[14], std::min(row(r)[first], row(r)[first + 1]));
    }
    EXPECT_EQ(std::max_element(row(64), row(64) + 16) - row(64), 8);
}

TEST(BLITGeneratorTest, AnImpulseTakesTheRowOfItsTruncatedPhase) {
    struct ImpulseCase {
        double position;
        size_t first;
        int32_t row;
    };
    const ImpulseCase cases[] = {{1.99, 1, 126}, {0.0, 0, 0}, {5.5, 5, 64}, {2.9999, 2, 127}};
    for (const ImpulseCase& c : cases) {
        SCOPED_TRACE(c.position);
        std::vector<double> buffer(32, 0.0);
        BLITGenerator::addImpulse(buffer.data(), c.position, 2.0);
        for (size_t i = 0; i < buffer.size(); ++i) {
            const bool inside = i >= c.first && i < c.first + 16;
            EXPECT_EQ(buffer[i], inside ? 2.0 * row(c.row)[i - c.first] : 0.0) << i;
        }
    }
}

TEST(BLITGeneratorTest, NoFrequencyIsSilenceAndFreezesTheClock) {
    Bench bench;
    auto module = bench.make<Generator>();
    runBlocks(*module, {441.0, 1.0}, 3);
    const double edge = module->getNextEdge();
    const int32_t state = module->getEdgeState();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double f : {0.0, -100.0, nan}) {
        SCOPED_TRACE(f);
        for (uint32_t port : {0u, 1u})
            EXPECT_EQ(runBlocks(*module, {f, 1.0}, 2, port), std::vector<double>(2 * blockLength, 0.0));
        EXPECT_EQ(module->getNextEdge(), edge);
        EXPECT_EQ(module->getEdgeState(), state);
    }
    // An unconnected amplitude (zeros) silences both outputs while the clock runs on.
    for (uint32_t port : {0u, 1u})
        EXPECT_EQ(runBlocks(*module, {441.0, 0.0}, 1, port), std::vector<double>(blockLength, 0.0));
    EXPECT_NE(module->getNextEdge(), edge);
}

// The running integral of the bipolar output: a pulse wave between the levels -1 and 0, low for
// w * T after each negative impulse (about 7.5 samples late, where the kernel is centred).
std::vector<double> integral(const std::vector<double>& x) {
    std::vector<double> sum(x.size());
    double s = 0.0;
    for (size_t i = 0; i < x.size(); ++i) sum[i] = s += x[i];
    return sum;
}

TEST(BLITGeneratorTest, BipolarOutputIntegratesToAPulseWaveOfTheWidth) {
    struct WidthCase {
        bool connected;
        double width;
        double lowPart;  // share of the period at level -1
    };
    const WidthCase cases[] = {{false, 0.9, 0.5}, {true, 0.25, 0.75}, {true, 0.75, 0.25}};
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << (c.connected ? "" : " unconnected"));
        Bench bench;
        auto module = bench.make<Generator>();
        module->plugInput(2, c.connected);
        const double period = 128.0;  // samples
        const auto out = runSignal(*module, {std::vector<double>(blockLength * 16, sampleRate / period),
                                             std::vector<double>(blockLength * 16, 1.0),
                                             std::vector<double>(blockLength * 16, c.width)},
                                   2);
        const std::vector<double> wave = integral(out[1]);
        // Sample the wave away from its edges: the first edge (into the low state) is at 0.
        const double lowLength = period * c.lowPart;
        for (double cycle = period; cycle < wave.size() - period; cycle += period) {
            EXPECT_NEAR(wave[static_cast<size_t>(cycle + 7.5 + lowLength / 2)], -1.0, 0.03) << cycle;
            EXPECT_NEAR(wave[static_cast<size_t>(cycle + 7.5 + lowLength + (period - lowLength) / 2)], 0.0, 0.03)
                << cycle;
        }
        // Every impulse weighs 1: the unipolar output sums to the number of edges.
        double total = 0.0;
        for (size_t i = 0; i < out[0].size() - 16; ++i) total += out[0][i];
        EXPECT_NEAR(total, 2.0 * (out[0].size() - 16) / period, 2.0);
    }
}

TEST(BLITGeneratorTest, WidthAtOrBeyondOneMakesBothEdgesCoincide) {
    Bench bench;
    auto module = bench.make<Generator>();
    module->plugInput(2);
    const auto out = runSignal(*module, {std::vector<double>(blockLength * 4, sampleRate / 100.0),
                                         std::vector<double>(blockLength * 4, 1.0),
                                         std::vector<double>(blockLength * 4, 1.5)},
                               2);
    for (double y : out[1]) EXPECT_NEAR(y, 0.0, 1e-12);  // the two bipolar impulses cancel
    // The unipolar impulses weigh 2: at 0, 100 and 200 in four blocks (the last one's tail
    // spills past the end).
    double total = 0.0;
    for (double y : out[0]) total += y;
    EXPECT_NEAR(total, 6.0, 1e-9);
}

// A band-limited impulse train: a flat line spectrum of the impulse rate's harmonics up to near
// the Nyquist frequency, and nothing between the lines.
TEST(BLITGeneratorTest, UnipolarSpectrumIsFlatHarmonicsOfTheImpulseRate) {
    Bench bench;
    auto module = bench.make<Generator>();
    const size_t length = blockLength * 64;  // 4096 samples
    const double period = 64.0;              // impulses every 32 samples: 128 per analysis
    std::vector<double> signal;
    for (int pass = 0; pass < 2; ++pass)  // the second pass is steady: every tail carried in
        signal = runSignal(*module, {std::vector<double>(length, sampleRate / period), std::vector<double>(length, 1.0)},
                           2)[0];
    EXPECT_NEAR(dftMagnitude(signal, 0), 128.0, 1e-6);
    // Within 1 dB up to 9.6 kHz, then the 16-tap kernel rolls off gently: within 4 dB at 16.5 kHz.
    for (size_t harmonic = 1; harmonic <= 12; ++harmonic) {
        const double line = dftMagnitude(signal, 128 * harmonic) / 128.0;
        EXPECT_LT(line, 1.1) << "harmonic " << harmonic;
        EXPECT_GT(line, harmonic <= 7 ? 0.9 : 0.65) << "harmonic " << harmonic;
    }
    for (size_t k : {1u, 50u, 300u, 1000u, 2000u}) EXPECT_LT(dftMagnitude(signal, k), 1e-6) << "bin " << k;
}

// Huge, infinite and not-a-number inputs end every block at once and write only inside it.
TEST(BLITGeneratorTest, NoInputMakesTheEdgeLoopRunWithoutBound) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Input {
        double frequency, width;
    };
    // A positive frequency so small that its period is not a finite number of samples.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const Input inputs[] = {{1e300, 0.5}, {inf, 0.5}, {sampleRate * 10.0, 0.0}, {1e300, 1e-300},
                            {441.0, nan}, {inf, nan}, {tiny, 0.5}, {tiny, 0.0}};
    for (const Input& in : inputs) {
        SCOPED_TRACE(testing::Message() << "f " << in.frequency << " w " << in.width);
        Bench bench;
        auto module = bench.make<Generator>();
        module->plugInput(2);
        for (int block = 0; block < 4; ++block) {
            module->feed(0, {in.frequency});
            module->feed(1, {1.0});
            module->feed(2, {in.width});
            module->process();
            EXPECT_GE(module->getNextEdge(), 0.0);
            EXPECT_TRUE(std::isfinite(module->getNextEdge()));
            for (uint32_t i = 0; i < blockLength; ++i) EXPECT_TRUE(std::isfinite(module->outBlock(0)[i]));
        }
        // Back to an ordinary frequency, the clock works again.
        const std::vector<double> out = runBlocks(*module, {441.0, 1.0, 0.5}, 4);
        EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.5);
    }
}

TEST(BLITGeneratorTest, PortsAndANewBlockSize) {
    Bench bench;
    auto module = bench.make<Generator>();
    ASSERT_EQ(module->inputs().size(), 3u);
    EXPECT_EQ(module->inputs()[0].name, "Frequency Input (Hz) [0, 22050]");
    EXPECT_EQ(module->inputs()[1].name, "Amplitude Input [0, 1]");
    EXPECT_EQ(module->inputs()[2].name, "Impulse Width ]0, 1[ (0.5 default)");
    EXPECT_EQ(module->outputs()[0].name, "Unipolar pulse output");
    EXPECT_EQ(module->outputs()[1].name, "Bipolar pulse output");
    EXPECT_EQ(module->getUIKind(), Dorvel::uiNone);
    EXPECT_FALSE(module->hasFlags(Dorvel::flagValueSignal));

    DSPInfo larger(48000, 256, 512, 2, 0, false);
    ASSERT_TRUE(module->setDSPInfo(&larger));
    EXPECT_EQ(module->inputs()[0].name, "Frequency Input (Hz) [0, 24000]");
    module->feed(0, {480.0});
    module->feed(1, {1.0});
    module->process();  // the work buffers follow the block size
    double total = 0.0;
    for (uint32_t i = 0; i < 256; ++i) total += module->outBlock(0)[i];
    EXPECT_GT(total, 1.0);
}

// Edges at 0 and 60 in the first block: the impulse at 60 spills 12 samples into the second.
// New DSP settings drop that tail; the next edge (56) lies beyond the samples it held.
TEST(BLITGeneratorTest, NewDSPSettingsDropTheCarriedTails) {
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "new settings" : "same settings");
        DSPInfo fresh(44100, static_cast<int32_t>(blockLength), 512, 2, 0, false);  // outlives the module
        Bench bench;
        auto module = bench.make<Generator>();
        runBlocks(*module, {sampleRate / 120.0, 1.0}, 1);
        if (changed) {
            ASSERT_TRUE(module->setDSPInfo(&fresh));
        }
        const std::vector<double> next = runBlocks(*module, {sampleRate / 120.0, 1.0}, 1);
        double head = 0.0;
        for (size_t i = 0; i < 12; ++i) head += std::fabs(next[i]);
        if (changed) {
            EXPECT_EQ(head, 0.0);
        } else {
            EXPECT_GT(head, 0.1);
        }
    }
}

}  // namespace
}  // namespace quorel
