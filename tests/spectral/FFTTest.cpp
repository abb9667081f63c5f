/*
 * Drives the FFT module block by block on synthetic signals and compares its magnitude and
 * frequency frames with closed-form values or a direct DFT. A bench holds the settings, clock and
 * sample position; analyse() feeds a block, lets the bench run it and then calls back, so a test
 * can look at the state between blocks. The hop is the FFT size divided by the overlap, and a
 * frame completes at each hop. The later tests cover aligned starts, reset, cable removal, changed
 * settings, settings with no transform, and damaged input.
 */
#include "modules/spectral/FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/Parameter.h"
#include "tests/spectral/SpectralHarness.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using test::spectral::Bench;
using test::spectral::Frame;
using test::spectral::Open;

constexpr double pi = std::numbers::pi;

// Sample n of a sine of amplitude a at the centre of bin k.
double binSine(uint32_t k, uint32_t fftSize, int64_t n, double a = 1.0) {
    // The sine makes exactly k turns in fftSize samples, so under a rectangular window its energy
    // stays in bin k with no leakage; with k = 10 and 512 samples the period is 51.2 samples.
    return a * std::sin(2.0 * pi * k * static_cast<double>(n) / fftSize);
}

// Runs the module over blocks of a signal from position 0; calls after(block) after each.
template <class Signal, class After>
void analyse(Bench& bench, Open<FFT>& fft, int blocks, Signal signal, After after) {
    const uint32_t block = bench.settings->blockSize;
    for (int b = 0; b < blocks; ++b) {
        std::vector<double> samples(block);
        for (uint32_t i = 0; i < block; ++i) samples[i] = signal(bench.position + i);
        fft.feedSamples(samples);
        bench.run({&fft});
        after(b);
    }
}

void setWindow(Dorvel& module, int32_t kind) { test::harness::change(module, FFT::idWindowType, kind); }

TEST(FFTTest, SilenceGivesZeroMagnitudesAndTheWrappedExpectedAdvance) {
    Bench bench(44100, 256, 512, 2);
    auto fft = bench.make<FFT>();
    ASSERT_TRUE(fft->isReady());
    analyse(bench, *fft, 6, [](int64_t) { return 0.0; }, [](int) {});
    const Frame magnitudes = fft->magnitudesOut(0, 0);
    const Frame frequencies = fft->frequenciesOut(0, 0);
    for (uint32_t k = 0; k < 256; ++k) {
        EXPECT_EQ(magnitudes[k], 0.0f) << k;
        // With silence the phase never moves, yet a bin expects an advance of 2 pi k hop / N, here
        // pi k. Even bins wrap to a deviation of 0, odd ones to half a turn, which at overlap 2 is
        // worth one whole bin: k = 1 reads 2 * 44100 / 512 = 172.27 Hz.
        const double expected = (k % 2 == 0 ? k : k + 1) * 44100.0 / 512;
        EXPECT_FLOAT_EQ(frequencies[k], static_cast<float>(expected)) << k;
    }
}

TEST(FFTTest, ABinCentreSineGivesItsAmplitudeAndFrequency) {
    struct Case {
        int32_t window;
        uint32_t overlap;
        double magnitude, tolerance;
    };
    // The Hanning table divides by H + 1, so its mean is a little above one half.
    const Case cases[] = {{DSPInfo::windowRectangular, 2, 1.0, 1e-5}, {DSPInfo::windowRectangular, 4, 1.0, 1e-5},
                          {DSPInfo::windowHanning, 2, 0.5, 5e-3},     {DSPInfo::windowHamming, 8, 0.54, 1e-3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << ", overlap " << c.overlap);
        Bench bench(44100, 512, 512, static_cast<int32_t>(c.overlap));
        auto fft = bench.make<FFT>();
        setWindow(*fft, c.window);
        const uint32_t k = 10;
        // Four blocks are 2048 samples, so even at overlap 8 the first frame of the last block,
        // which ends at 1600, and the frame before it lie wholly inside the signal. The frequency
        // needs both, since it comes from the phase change between frames.
        analyse(bench, *fft, 4, [&](int64_t n) { return binSine(k, 512, n); }, [](int) {});
        for (uint32_t f = 0; f < bench.settings->framesPerBlock; ++f) {
            EXPECT_NEAR(fft->magnitudesOut(0, f)[k], c.magnitude, c.tolerance) << "frame " << f;
            EXPECT_NEAR(fft->frequenciesOut(0, f)[k], k * 44100.0 / 512, 1e-2) << "frame " << f;
        }
    }
}

// Frame j of a block holds (2/N)|DFT| of the window of the N samples that end at its hop.
TEST(FFTTest, FramesCompleteAtEveryHopOfTheBlock) {
    Bench bench(44100, 512, 512, 4);
    auto fft = bench.make<FFT>();
    setWindow(*fft, DSPInfo::windowBlackman);
    // The tones lie near bins 4 and 58 (0.05 * 512 / 2 pi = 4.07 and 0.71 * 512 / 2 pi = 57.86),
    // and the click every 37 samples makes the frames differ, so a frame taken at a wrong hop
    // would not match.
    auto signal = [](int64_t n) { return std::sin(0.05 * n) + 0.3 * std::cos(0.71 * n) + (n % 37 == 0 ? 0.5 : 0.0); };
    analyse(bench, *fft, 3, signal, [](int) {});
    EXPECT_EQ(fft->getFrameCount(), 4);
    const float* window = bench.settings->windowsFloat[DSPInfo::windowBlackman];
    const int64_t blockStart = 1024;
    for (uint32_t j = 0; j < 4; ++j) {
        const int64_t end = blockStart + 128 * (j + 1);  // exclusive
        test::harness::Signal windowed(512);
        for (int64_t n = 0; n < 512; ++n) windowed[n] = static_cast<double>(window[n]) * signal(end - 512 + n);
        const Frame magnitudes = fft->magnitudesOut(0, j);
        for (uint32_t k : {1u, 3u, 4u, 58u, 255u})
            EXPECT_NEAR(magnitudes[k], 2.0 / 512 * test::harness::dftMagnitude(windowed, k), 1e-5) << j << "/" << k;
    }
}

// Bin 0 pairs Re X[0] with Re X[N/2].
TEST(FFTTest, BinZeroTakesTheNyquistValueAsItsImaginaryPart) {
    Bench bench(44100, 512, 512, 1);
    auto fft = bench.make<FFT>();
    setWindow(*fft, DSPInfo::windowRectangular);
    // A constant and a sample-by-sample alternation excite just X[0] and X[N/2], so bin 0 has to
    // combine both into 1.118; reading the constant alone would give 0.5.
    analyse(bench, *fft, 2, [](int64_t n) { return 0.25 + 0.5 * (n % 2 == 0 ? 1.0 : -1.0); }, [](int) {});
    // Re X[0] = 0.25 N, Re X[N/2] = 0.5 N: m[0] = 2 sqrt(0.25^2 + 0.5^2).
    EXPECT_NEAR(fft->magnitudesOut(0, 0)[0], 2.0 * std::sqrt(0.0625 + 0.25), 1e-6);
}

TEST(FFTTest, WithOneFramePerTwoBlocksTheOtherBlocksRepeatTheLastFrame) {
    Bench bench(44100, 512, 2048, 2);
    ASSERT_EQ(bench.settings->framesPerBlock, 1u);
    auto fft = bench.make<FFT>();
    std::vector<Frame> seen;
    std::vector<int32_t> counts;
    // The pitch rises with n so that successive frames have different magnitudes; the inequality
    // checks below depend on it.
    analyse(bench, *fft, 8, [](int64_t n) { return std::sin(0.01 * n * (1.0 + n / 4096.0)); }, [&](int) {
        seen.push_back(fft->magnitudesOut(0, 0));
        counts.push_back(fft->getFrameCount());
    });
    // Frames complete at the end of blocks 1, 3, 5 and 7 (hop 1024, the first after one hop).
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 1, 1, 2, 0, 1, 1, 2}));
    // The count drops to 0 in block 4, which starts at sample 2048, a multiple of the FFT size,
    // yet the output there must still repeat the frame of block 3.
    for (int b = 2; b < 8; b += 2) EXPECT_EQ(seen[b], seen[b - 1]) << b;
    for (int b = 3; b < 8; b += 2) EXPECT_NE(seen[b], seen[b - 1]) << b;
}

TEST(FFTTest, StartsOnlyAtAnAlignedBlockAfterABlockItWasProcessedIn) {
    Bench bench(44100, 128, 512, 2);
    auto fft = bench.make<FFT>();
    bench.position = 256;  // not a multiple of the FFT size
    analyse(bench, *fft, 2, [](int64_t) { return 1.0; }, [&](int) { EXPECT_EQ(fft->getFrameCount(), 0); });
    // Position 512 is aligned: the first frame follows after one hop.
    analyse(bench, *fft, 2, [](int64_t) { return 1.0; }, [](int) {});
    EXPECT_EQ(fft->getFrameCount(), 1);

    // A block without processing stops the analysis; the next aligned tick restarts it.
    bench.settings->clock->firePreClock(bench.position);
    bench.settings->clock->firePostClock(bench.position);
    // The clock was fired by hand, without bench.run(), so the position has to be moved by hand
    // too: the idle block was 768 to 895, and the next one starts at 896.
    bench.position += 128;
    int32_t during = -1;
    analyse(bench, *fft, 1, [](int64_t) { return 1.0; }, [&](int) { during = fft->getFrameCount(); });
    EXPECT_EQ(during, 0);
    analyse(bench, *fft, 2, [](int64_t) { return 1.0; }, [](int) {});  // 1024 is aligned
    EXPECT_EQ(fft->getFrameCount(), 1);
}

TEST(FFTTest, ResetClearsTheHistoryAtTheNextTickAndReleasesTheButton) {
    Bench bench(44100, 512, 512, 2);
    auto fft = bench.make<FFT>();
    analyse(bench, *fft, 3, [](int64_t n) { return binSine(4, 512, n); }, [](int) {});
    ASSERT_GT(fft->magnitudesOut(0, 1)[4], 0.1f);
    test::harness::changeAs(*fft, FFT::idReset, true);
    // The tick clears, the block's frames are made again from zeros: the first frame of the block
    // sees only one hop of signal.
    analyse(bench, *fft, 1, [](int64_t) { return 0.0; }, [](int) {});
    // Without the clearing, this frame would still hold one hop of the old sine in its first half
    // and read well above 0.
    EXPECT_EQ(fft->magnitudesOut(0, 0)[4], 0.0f);
    bool on = true;
    fft->getParameter(FFT::idReset)->getValue(on);
    EXPECT_TRUE(on) << "the audio thread leaves the button to the idle side";
    bench.context.idle();
    fft->getParameter(FFT::idReset)->getValue(on);
    EXPECT_FALSE(on);
}

TEST(FFTTest, OnlyTheLastOutputCableLeavingClearsTheAnalysis) {
    Bench bench(44100, 512, 512, 2);
    auto fft = bench.make<FFT>();
    fft->plugOutput(0, true);
    fft->plugOutput(1, true);
    analyse(bench, *fft, 2, [](int64_t) { return 1.0; }, [](int) {});
    ASSERT_EQ(fft->getFrameCount(), 2);
    // The cable goes first and the notification second, because the module decides by the cables
    // still plugged in when it is told.
    fft->plugOutput(0, false);
    fft->channelConnectionChanged(portOutput, 0, 1);
    EXPECT_EQ(fft->getFrameCount(), 2) << "the magnitude output still has its cable";
    fft->plugOutput(1, false);
    fft->channelConnectionChanged(portOutput, 1, 1);
    EXPECT_EQ(fft->getFrameCount(), 0);
    fft->channelConnectionChanged(portInput, 0, 0);  // a connection changes nothing
}

TEST(FFTTest, ADSPChangeStartsAgainFromZerosWithTheNewSize) {
    Bench bench(44100, 512, 512, 2);
    auto fft = bench.make<FFT>();
    analyse(bench, *fft, 3, [](int64_t n) { return binSine(8, 512, n); }, [](int) {});
    bench.change({fft.get()}, 48000, 256, 1024, 4);
    ASSERT_TRUE(fft->isReady());
    EXPECT_EQ(fft->getFrameCount(), 0);
    // After three blocks of 512 the position would be 1536, which is no multiple of the new FFT
    // size of 1024; going back to 0 lets the analysis start with the first block.
    bench.position = 0;
    analyse(bench, *fft, 6, [](int64_t n) { return binSine(16, 1024, n); }, [](int) {});
    EXPECT_NEAR(fft->magnitudesOut(0, 0)[16], 0.5, 5e-3);
    EXPECT_NEAR(fft->frequenciesOut(0, 0)[16], 16 * 48000.0 / 1024, 1e-2);
}

TEST(FFTTest, WithoutATransformTheOutputIsZeroFramesLoggedOnce) {
    test::LogCapture log;
    test::FakeContext context;
    DSPInfo settings(44100, 512, 512, 2, 0, false);  // no transform of its own, no instance
    Open<FFT> fft;
    fft.setContext(&context);
    ASSERT_TRUE(fft.init(&context, &settings));
    EXPECT_FALSE(fft.isReady());
    fft.feedSamples(std::vector<double>(512, 1.0));
    fft.process();
    for (float m : fft.magnitudesOut(0, 0)) ASSERT_EQ(m, 0.0f);
    DSPInfo other(44100, 512, 1024, 2, 0, false);
    fft.setDSPInfo(&other);
    size_t errors = 0;
    for (const std::string& line : log.texts("E:")) errors += line.find("FFT: no transform") != std::string::npos;
    EXPECT_EQ(errors, 1u);
}

TEST(FFTTest, WindowTypesFromOutsideTheRangeAreHeldInside) {
    Bench bench(44100, 512, 512, 2);
    auto fft = bench.make<FFT>();
    // A value below the range gives the first window type and one above it the last: -3 becomes 0,
    // 9 becomes 4, and 2 passes unchanged.
    for (auto [value, expected] : {std::pair{-3.0, 0}, std::pair{9.0, 4}, std::pair{2.0, 2}}) {
        Parameter* window = fft->getParameter(FFT::idWindowType);
        window->setValue(value);  // what a damaged layout can carry
        fft->parameterChanged(FFT::idWindowType, window);
        EXPECT_EQ(fft->getWindowType(), expected) << value;
    }
    // Not-a-number and infinite input must not stop the module.
    analyse(bench, *fft, 3, [](int64_t n) { return n % 3 == 0 ? std::nan("") : HUGE_VAL; }, [](int) {});
    // 1536 clean samples push every bad one out of the 512-sample window, so a result that is not
    // finite here could come only from state kept between frames.
    analyse(bench, *fft, 3, [](int64_t n) { return binSine(2, 512, n); }, [](int) {});
    EXPECT_TRUE(std::isfinite(fft->magnitudesOut(0, 0)[2]));
}

}  // namespace
}  // namespace quorel
