#include "modules/spectral/iFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "modules/spectral/FFT.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel {
namespace {

using test::spectral::Bench;
using test::spectral::Frame;
using test::spectral::Open;

constexpr double pi = std::numbers::pi;

void setWindow(Dorvel& module, int32_t kind) { test::harness::change(module, iFFT::idWindowType, kind); }

// Synthesises blocks from one constant pair of frames; returns every output sample.
std::vector<double> synthesise(Bench& bench, Open<iFFT>& ifft, const Frame& frequencies, const Frame& magnitudes,
                               int blocks) {
    std::vector<double> out;
    ifft.feedFrequencies(0, frequencies);
    ifft.feedMagnitudes(0, magnitudes);
    for (int b = 0; b < blocks; ++b) {
        bench.run({&ifft});
        const std::vector<double> block = ifft.samplesOut();
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Not a number when any sample is none.
double peakOf(const std::vector<double>& x, size_t from) {
    double peak = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        if (std::isnan(x[i])) return x[i];
        peak = std::max(peak, std::fabs(x[i]));
    }
    return peak;
}

// One bin of magnitude m at its centre frequency, every other bin silent.
struct OneBin {
    Frame frequencies, magnitudes;
    OneBin(const DSPInfo& settings, uint32_t k, float m) : frequencies(settings.numBins), magnitudes(settings.numBins) {
        for (uint32_t b = 0; b < settings.numBins; ++b) frequencies[b] = settings.binFrequencies[b];
        magnitudes[k] = m;
    }
};

TEST(iFFTTest, ASingleBinGivesASteadySineOfTheStatedGain) {
    struct Case {
        int32_t window;
        int32_t overlap;
        double gain, tolerance;
    };
    const Case cases[] = {{DSPInfo::windowRectangular, 1, 4.0, 1e-9},
                          {DSPInfo::windowRectangular, 2, 4.0, 1e-9},
                          {DSPInfo::windowRectangular, 8, 4.0, 1e-9},
                          {DSPInfo::windowHanning, 4, 2.1, 0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window << ", overlap " << c.overlap);
        Bench bench(44100, 512, 512, c.overlap);
        auto ifft = bench.make<iFFT>();
        setWindow(*ifft, c.window);
        const uint32_t k = 12;
        const float m = 0.25f;
        OneBin bin(*bench.settings, k, m);
        const std::vector<double> out = synthesise(bench, *ifft, bin.frequencies, bin.magnitudes, 8);
        EXPECT_NEAR(peakOf(out, 2048), c.gain * m, c.tolerance);
        // The sine is at the bin's centre frequency: one period every 512 / 12 samples.
        double crossingsExpected = 2.0 * k * (out.size() - 2048) / 512.0;
        int crossings = 0;
        for (size_t i = 2049; i < out.size(); ++i) crossings += (out[i - 1] < 0.0) != (out[i] < 0.0);
        EXPECT_NEAR(crossings, crossingsExpected, 2.0);
    }
}

TEST(iFFTTest, BinsAtZeroHertzAreSilentExceptBinZero) {
    Bench bench(44100, 512, 512, 2);
    auto ifft = bench.make<iFFT>();
    setWindow(*ifft, DSPInfo::windowRectangular);
    Frame frequencies(256, 0.0f);
    Frame magnitudes(256, 0.0f);
    magnitudes[5] = 1.0f;
    frequencies[7] = std::nanf("");
    magnitudes[7] = 1.0f;
    frequencies[9] = INFINITY;
    magnitudes[9] = 1.0f;
    EXPECT_EQ(peakOf(synthesise(bench, *ifft, frequencies, magnitudes, 4), 0), 0.0);
    magnitudes[0] = 0.125f;  // bin 0 pairs with the Nyquist term: a constant and an alternation
    const std::vector<double> out = synthesise(bench, *ifft, frequencies, magnitudes, 4);
    EXPECT_NEAR(peakOf(out, 1024), 4.0 * 0.125 / 2.0, 1e-9);
}

TEST(iFFTTest, WithoutMagnitudesTheOutputIsSilentAndWithoutFrequenciesOnlyBinZeroSounds) {
    Bench bench(44100, 256, 512, 2);
    auto ifft = bench.make<iFFT>();
    ifft->takeMagnitudesFrom(0, std::vector<const float*>(1, bench.settings->silentFrame).data());
    Frame frequencies(256, 1000.0f);
    ifft->feedFrequencies(0, frequencies);
    for (int b = 0; b < 6; ++b) bench.run({ifft.get()});
    EXPECT_EQ(peakOf(ifft->samplesOut(), 0), 0.0);

    // Frequencies unconnected: every bin but bin 0 falls silent, as if only bin 0 had come.
    auto unconnected = bench.make<iFFT>();
    auto binZeroOnly = bench.make<iFFT>();
    unconnected->takeFrequenciesFrom(0, std::vector<const float*>(1, bench.settings->silentFrame).data());
    unconnected->feedMagnitudes(0, Frame(256, 0.5f));
    Frame onlyZero(256, 0.0f);
    onlyZero[0] = 0.5f;
    binZeroOnly->feedFrequencies(0, Frame(256, 0.0f));
    binZeroOnly->feedMagnitudes(0, onlyZero);
    bench.position = 0;
    for (int b = 0; b < 6; ++b) {
        bench.run({unconnected.get(), binZeroOnly.get()});
        EXPECT_EQ(unconnected->samplesOut(), binZeroOnly->samplesOut()) << b;
    }
    EXPECT_GT(peakOf(unconnected->samplesOut(), 0), 0.1);
}

TEST(iFFTTest, ResetAndALostOutputCableSilenceTheOutputAtOnce) {
    Bench bench(44100, 512, 512, 2);
    auto ifft = bench.make<iFFT>();
    OneBin bin(*bench.settings, 20, 0.5f);
    ASSERT_GT(peakOf(synthesise(bench, *ifft, bin.frequencies, bin.magnitudes, 4), 1024), 0.1);
    test::harness::changeAs(*ifft, iFFT::idReset, true);
    // At position 2048 the tick clears and, aligned, synthesis starts again from silence: the
    // first block holds the first frames of the new start only.
    bench.position = 2048 + 256;  // not aligned: the cleared module waits
    const std::vector<double> waiting = synthesise(bench, *ifft, bin.frequencies, bin.magnitudes, 1);
    EXPECT_EQ(peakOf(waiting, 0), 0.0);

    synthesise(bench, *ifft, bin.frequencies, bin.magnitudes, 4);
    ifft->plugOutput(0, false);
    ifft->channelConnectionChanged(portOutput, 0, 1);
    bench.position += 512 * 3;  // resumes only at an aligned block after one it was processed in
    EXPECT_EQ(peakOf(synthesise(bench, *ifft, bin.frequencies, bin.magnitudes, 1), 0), 0.0);
}

TEST(iFFTTest, LosingOneInputCableKeepsTheSynthesisGoingLosingBothClearsIt) {
    Bench bench(44100, 512, 512, 2);
    auto ifft = bench.make<iFFT>();
    ifft->plugInput(0, true);
    ifft->plugInput(1, true);
    OneBin bin(*bench.settings, 30, 0.5f);
    synthesise(bench, *ifft, bin.frequencies, bin.magnitudes, 3);
    // The magnitude cable goes; its port now reads the zero frame.
    ifft->plugInput(1, false);
    ifft->channelConnectionChanged(portInput, 1, 1);
    ifft->takeMagnitudesFrom(0, std::vector<const float*>(2, bench.settings->silentFrame).data());
    ifft->feedFrequencies(0, bin.frequencies);
    bench.run({ifft.get()});
    EXPECT_GT(peakOf(ifft->samplesOut(), 0), 0.1) << "the tail of the earlier frames still sounds";
    ifft->plugInput(0, false);
    ifft->channelConnectionChanged(portInput, 0, 1);
    bench.run({ifft.get()});
    EXPECT_EQ(peakOf(ifft->samplesOut(), 0), 0.0);
}

// An FFT module cabled to an inverse FFT module, both rectangular: a bin-centre sine comes out
// four times louder, N - hop samples later (N when the hop is longer than a block).
TEST(iFFTTest, AnFFTFollowedByAnInverseFFTHasTheStatedGainAndLatency) {
    struct Case {
        int32_t block, fft, overlap;
        uint32_t k;
        int64_t latency;
    };
    const Case cases[] = {{32, 32, 4, 3, 24},     {64, 512, 2, 20, 512}, {512, 512, 4, 7, 384},
                          {256, 1024, 8, 33, 896}, {512, 2048, 2, 40, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << "/" << c.fft << "/" << c.overlap);
        Bench bench(44100, c.block, c.fft, c.overlap);
        auto fft = bench.make<Open<FFT>>();
        auto ifft = bench.make<iFFT>();
        setWindow(*fft, DSPInfo::windowRectangular);
        setWindow(*ifft, DSPInfo::windowRectangular);
        ifft->takeFrequenciesFrom(0, fft->frequencyOutputs(0));
        ifft->takeMagnitudesFrom(0, fft->magnitudeOutputs(0));
        const int64_t total = 8 * static_cast<int64_t>(c.fft) + 8 * c.block;
        auto input = [&](int64_t n) { return 0.2 * std::sin(2.0 * pi * c.k * static_cast<double>(n) / c.fft); };
        std::vector<double> out;
        while (bench.position < total) {
            std::vector<double> samples(static_cast<size_t>(c.block));
            for (int32_t i = 0; i < c.block; ++i) samples[i] = input(bench.position + i);
            fft->feedSamples(samples);
            bench.run({fft.get(), ifft.get()});
            const std::vector<double> block = ifft->samplesOut();
            out.insert(out.end(), block.begin(), block.end());
        }
        double worst = 0.0;
        for (int64_t n = 4 * c.fft; n < total; ++n) worst = std::max(worst, std::fabs(out[n] - 4.0 * input(n - c.latency)));
        EXPECT_LT(worst, 1e-6);
    }
}

}  // namespace
}  // namespace quorel
