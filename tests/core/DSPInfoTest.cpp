/*
 * Builds DSPInfo objects from a requested sample rate, block size, FFT size and overlap, and
 * compares their public fields with values worked out by hand. The constructor does all the work:
 * it replaces requests it does not accept, then derives times, bin counts, windows and tables from
 * the corrected values, and logs what it chose. A LogCapture therefore has to exist before the
 * DSPInfo it listens to. The last constructor argument decides whether the object gets a clock and
 * a transform of its own.
 */
#include "core/DSPInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "base/ProcessorFeatures.h"
#include "core/Clock.h"
#include "platform/fft/FFTReal.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Most comparisons below are exact, so the expected expressions depend on their order of
// operations; regrouping one can change its last bit and fail the test.
constexpr double pi = std::numbers::pi;

TEST(DSPInfoTest, SampleRateOutsideTheAcceptedListBecomes44100) {
    struct Case {
        int32_t requested;
        double expected;
    };
    // Acceptance is by list, not by range: 44101 lies between 400 and 768000 and still becomes
    // 44100, while 45937 is kept.
    const Case cases[] = {{44101, 44100}, {42336, 42336}, {400, 400}, {768000, 768000}, {45937, 45937},
                          {0, 44100},     {-48000, 44100}, {96001, 44100}};
    for (const Case& c : cases) {
        DSPInfo info(c.requested, 512, 512, 2, 0, false);
        EXPECT_EQ(info.sampleRate, c.expected) << c.requested;
        EXPECT_EQ(info.sampleRateInt, static_cast<uint32_t>(c.expected)) << c.requested;
    }
}

TEST(DSPInfoTest, BlockSizeValidationAndItsLogLine) {
    struct Case {
        int32_t requested;
        uint32_t expected;
        bool logged;
    };
    // Accepted sizes pass unchanged, including 1, 8 and 65536. Others go up to the next power of
    // two, held between 32 and 4096: 33 becomes 64, 4095 becomes 4096, 3 becomes 32 and 5000
    // becomes 4096. 131072 is a power of two but not accepted, so it drops to 4096.
    const Case cases[] = {{100, 128, true},     {5000, 4096, true}, {0, 32, true},      {3, 32, true},
                          {-64, 32, true},      {33, 64, true},     {4095, 4096, true}, {65536, 65536, false},
                          {1, 1, false},        {8, 8, false},      {16, 16, false},    {8192, 8192, false},
                          {131072, 4096, true}};
    for (const Case& c : cases) {
        test::LogCapture capture;
        DSPInfo info(44100, c.requested, 512, 2, 0, false);
        EXPECT_EQ(info.blockSize, c.expected) << c.requested;
        auto texts = capture.texts("I:");
        std::string line = "DSPInfo buffersize:" + std::to_string(c.requested) + " NOT a native size";
        // Searched for rather than compared with the whole log, because the constructor also logs
        // the settings it uses.
        bool found = std::find(texts.begin(), texts.end(), line) != texts.end();
        EXPECT_EQ(found, c.logged) << c.requested;
    }
}

TEST(DSPInfoTest, ShortBlocksTurnOffTheProcessorFeatures) {
    {
        test::LogCapture capture;
        DSPInfo info(44100, 2, 512, 2, 0, false);
        EXPECT_FALSE(info.hasMMX || info.hasSSE || info.hasSSE2 || info.hasSSE3 || info.hasAVX || info.useVectorOps);
        auto texts = capture.texts("I:");
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "DSPInfo buffersize is less than 4, turning off vector availability"),
                  texts.end());
    }
    // A block of 4 is the smallest that keeps the features. The expected flags come from the
    // running machine, so the test also holds where some are absent.
    const ProcessorFeatures& features = processorFeatures();
    DSPInfo info(44100, 4, 512, 2, 0, false);
    EXPECT_EQ(info.hasMMX, features.hasMMX);
    EXPECT_EQ(info.hasSSE, features.hasSSE);
    EXPECT_EQ(info.hasSSE2, features.hasSSE2);
    EXPECT_EQ(info.hasSSE3, features.hasSSE3);
    EXPECT_EQ(info.hasAVX, features.hasAVX);
    // Vector operations follow AVX alone; SSE support does not turn them on.
    EXPECT_EQ(info.useVectorOps, features.hasAVX);
}

TEST(DSPInfoTest, FFTSizeOverlapAndFramesPerBlock) {
    struct Case {
        int32_t block, fft, overlap;
        uint32_t fftSize, numBins, fftOverlap, framesPerBlock;
    };
    // An unaccepted FFT size becomes 512 (16, 500, 262144), and one below the block size is raised
    // to it (256 with block 1024). Unaccepted overlaps (0, 3, 256) become 2. Frames per block are
    // block * overlap / FFT size, at least 1: 256 * 8 / 1024 = 2, while 512 * 2 / 2048 would be 0
    // and gives 1.
    const Case cases[] = {
        {512, 500, 2, 512, 256, 2, 2},      {1024, 256, 2, 1024, 512, 2, 2},  {512, 1024, 3, 1024, 512, 2, 1},
        {512, 2048, 2, 2048, 1024, 2, 1},   {256, 1024, 8, 1024, 512, 8, 2},  {4096, 1024, 4, 4096, 2048, 4, 4},
        {64, 131072, 128, 131072, 65536, 128, 1}, {64, 262144, 0, 512, 256, 2, 1}, {64, 16, 256, 512, 256, 2, 1}};
    for (const Case& c : cases) {
        DSPInfo info(44100, c.block, c.fft, c.overlap, 0, false);
        SCOPED_TRACE(testing::Message() << c.block << "/" << c.fft << "/" << c.overlap);
        EXPECT_EQ(info.fftSize, c.fftSize);
        EXPECT_EQ(info.numBins, c.numBins);
        // One float of four bytes for each bin.
        EXPECT_EQ(info.binFrameBytes, c.numBins * 4);
        EXPECT_EQ(info.fftOverlap, c.fftOverlap);
        EXPECT_EQ(info.framesPerBlock, c.framesPerBlock);
    }
}

TEST(DSPInfoTest, DerivedValuesAndSettingsLines) {
    test::LogCapture capture;
    DSPInfo info(48000, 256, 1024, 4, 7, false);
    EXPECT_EQ(info.samplePeriod, 1.0 / 48000.0);
    EXPECT_EQ(info.samplesPerMs, 48000.0 * 0.001);
    // Eight bytes for each sample, the size of a double.
    EXPECT_EQ(info.blockBytes, 256u * 8);
    // Written as a product with the sample period, since 256 / 48000 may round differently and the
    // comparison is exact.
    EXPECT_EQ(info.blockTime, 256 * (1.0 / 48000.0));
    EXPECT_EQ(info.inverseBlockSize, 1.0 / 256);
    EXPECT_EQ(info.nyquist, 24000.0);
    EXPECT_EQ(info.nyquistFloat, 24000.0f);
    // Six milliseconds in whole samples: 48000 * 0.006 = 288. At 44100 it is 264.6, cut to the 264
    // that the fade test expects.
    EXPECT_EQ(info.fadeLength, 288);
    EXPECT_EQ(info.higherPrecision, 7);
    EXPECT_EQ(info.offline.load(), 0);
    EXPECT_EQ(info.tableStep512, 512.0 / 48000.0);
    // Divided in double and narrowed once at the end.
    EXPECT_EQ(info.tableStep512Float, static_cast<float>(512.0 / 48000.0));
    EXPECT_EQ(info.tableStep65536Float, static_cast<float>(65536.0 / 48000.0));
    EXPECT_EQ(info.fft, nullptr);
    EXPECT_EQ(info.clock, nullptr);

    // Comparing the whole list fixes the order of the lines and shows that accepted values cause
    // no further messages.
    EXPECT_EQ(capture.texts("I:"), (std::vector<std::string>{"Using SampleRate: 48000", "Using BufferSize: 256",
                                                             "Using FFTSize: 1024", "Using FFTOverlap: 4"}));
    EXPECT_TRUE(capture.texts("E:").empty());
}

TEST(DSPInfoTest, FadeCurveIsARisingQuarterSine) {
    DSPInfo info(44100, 512, 512, 2, 0, false);
    ASSERT_EQ(info.fadeLength, 264);
    ASSERT_NE(info.fadeCurve, nullptr);
    EXPECT_EQ(info.fadeCurve[0], 0.0);
    for (int i = 0; i < info.fadeLength; ++i) {
        EXPECT_EQ(info.fadeCurve[i], std::sin(pi / 2.0 * i / 264)) << i;
        if (i > 0) {
            EXPECT_GT(info.fadeCurve[i], info.fadeCurve[i - 1]);
        }
    }
    // The curve stops one step short of its peak: index 264 would give 1.0, but the last index is
    // 263.
    EXPECT_LT(info.fadeCurve[263], 1.0);
}

TEST(DSPInfoTest, WindowsAtTheirKnownPoints) {
    DSPInfo info(44100, 512, 1024, 2, 0, false);
    // The points below assume this size: the centre is 1024 / 2 = 512, and each window is a
    // function of i - 512.
    ASSERT_EQ(info.fftSize, 1024u);
    const double* rect = info.windowsDouble[DSPInfo::windowRectangular];
    const double* bartlett = info.windowsDouble[DSPInfo::windowBartlett];
    const double* hamming = info.windowsDouble[DSPInfo::windowHamming];
    const double* hanning = info.windowsDouble[DSPInfo::windowHanning];
    const double* blackman = info.windowsDouble[DSPInfo::windowBlackman];
    EXPECT_EQ(rect[0], 1.0);
    EXPECT_EQ(rect[1023], 1.0);
    EXPECT_EQ(bartlett[0], 0.0);
    EXPECT_EQ(bartlett[512], 1.0);
    // Halfway up the slope: 1 - |256 - 512| / 512 = 0.5.
    EXPECT_EQ(bartlett[256], 0.5);
    // At the edge the cosine is -1, leaving 0.54 - 0.46 = 0.08, which is compared with a tolerance
    // because the subtraction rounds.
    EXPECT_DOUBLE_EQ(hamming[0], 0.08);
    EXPECT_EQ(hamming[512], 1.0);
    EXPECT_EQ(hanning[512], 1.0);
    // The Hanning divisor is H + 1: the first value stays slightly above zero.
    EXPECT_EQ(hanning[0], 0.5 + 0.5 * std::cos(pi * -512 / 513));
    EXPECT_GT(hanning[0], 0.0);
    // 0.42 - 0.5 + 0.08 is zero on paper but can leave a tiny remainder in binary.
    EXPECT_NEAR(blackman[0], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(blackman[512], 1.0);
    EXPECT_EQ(hamming[100], 0.54 + 0.46 * std::cos(pi * (100 - 512) / 512));
    EXPECT_EQ(blackman[700], 0.42 + 0.5 * std::cos(pi * 188 / 512) + 0.08 * std::cos(2.0 * pi * 188 / 512));
}

TEST(DSPInfoTest, FloatWindowsAreTheDoubleWindowsInSinglePrecision) {
    DSPInfo info(44100, 64, 256, 2, 0, false);
    for (int kind = 0; kind < DSPInfo::windowKindCount; ++kind)
        for (uint32_t i = 0; i < info.fftSize; ++i)
            ASSERT_EQ(info.windowsFloat[kind][i], static_cast<float>(info.windowsDouble[kind][i]))
                << "kind " << kind << " index " << i;
    // The float Bartlett window is computed in single precision of its own.
    for (uint32_t i = 0; i < info.fftSize; ++i) {
        // The index is made signed before the subtraction; as uint32_t, i - 128 would wrap to a
        // huge number for i below 128. Dividing by 128, a power of two, is exact in float, so at
        // this size the separate computation also equals the narrowed double window.
        float k = std::fabs(static_cast<float>(static_cast<int>(i) - 128));
        ASSERT_EQ(info.windowsFloat[DSPInfo::windowBartlett][i], 1.0f - k / 128.0f) << i;
    }
}

TEST(DSPInfoTest, BinTables) {
    DSPInfo info(44100, 512, 1024, 4, 0, false);
    ASSERT_EQ(info.numBins, 512u);
    EXPECT_EQ(info.binFrequencies[0], 0.0f);
    EXPECT_EQ(info.binFrequencies[1], static_cast<float>(44100.0 / 1024));
    // With 512 bins the last index is 511, one bin below half the sample rate.
    EXPECT_EQ(info.binFrequencies[511], static_cast<float>(511 * 44100.0 / 1024));
    EXPECT_EQ(info.binPhaseAdvances[0], 0.0f);
    // The hop is 1024 / 4 = 256 samples, a quarter of the FFT size, so bin 1 turns by a quarter
    // circle from frame to frame.
    EXPECT_EQ(info.binPhaseAdvances[1], static_cast<float>(pi / 2));
    // Bin 3 advances 3 * pi / 2, about 4.71: the table holds the full advance and does not wrap it
    // into -pi to pi.
    EXPECT_EQ(info.binPhaseAdvances[3], static_cast<float>(3.0 * 256 * (2.0 * pi) / 1024));

    // The hop is an integer division of the FFT size by the overlap.
    DSPInfo large(44100, 65536, 131072, 128, 0, false);
    ASSERT_EQ(large.numBins, 65536u);
    EXPECT_EQ(large.binPhaseAdvances[65535], static_cast<float>(65535.0 * 1024 * (2.0 * pi) / 131072));
}

TEST(DSPInfoTest, SilentBuffersAreZero) {
    DSPInfo info(44100, 128, 512, 2, 0, false);
    // The silent block has one double for each sample of a block, the silent frame one float for
    // each bin.
    for (uint32_t i = 0; i < info.blockSize; ++i) ASSERT_EQ(info.silentBlock[i], 0.0);
    for (uint32_t i = 0; i < info.numBins; ++i) ASSERT_EQ(info.silentFrame[i], 0.0f);
}

class CountingListener : public ClockListener {
public:
    // Ignores both arguments; the test only needs to know that the tick arrived.
    void clockTick(int64_t, int32_t) override { ++ticks; }
    int ticks = 0;
};

TEST(DSPInfoTest, OwnClockOnlyWhenAsked) {
    DSPInfo inner(44100, 64, 512, 2, 0, true);
    ASSERT_NE(inner.clock, nullptr);
    CountingListener listener;
    inner.clock->addPostClockListener(&listener);
    inner.clock->firePostClock(0);
    EXPECT_EQ(listener.ticks, 1);
    // The clock holds a pointer to a local object that is destroyed before inner, so it is taken
    // out first. The true result also confirms that it was registered.
    EXPECT_TRUE(inner.clock->removePostClockListener(&listener));

    inner.offline = 1;
    EXPECT_EQ(inner.offline.load(), 1);
}

TEST(DSPInfoTest, OwnTransformOfTheFFTSizeOnlyWhenAsked) {
    DSPInfo inner(44100, 64, 2048, 2, 0, true);
    ASSERT_NE(inner.fft, nullptr);
    EXPECT_TRUE(inner.fft->isReady());
    EXPECT_EQ(inner.fft->getLength(), 2048u);
    // The request of 512 is raised to the block size of 4096, and the transform has to be built
    // for the corrected size, not the requested one.
    DSPInfo raised(44100, 4096, 512, 2, 0, true);
    ASSERT_NE(raised.fft, nullptr);
    EXPECT_EQ(raised.fft->getLength(), 4096u);
    DSPInfo plain(44100, 64, 2048, 2, 0, false);
    EXPECT_EQ(plain.fft, nullptr);
}

// A hop below one sample could never complete a frame.
TEST(DSPInfoTest, AnOverlapAboveTheFFTSizeIsLoweredToIt) {
    struct Case {
        int32_t block, fft, overlap;
        uint32_t fftOverlap, framesPerBlock;
    };
    // Here the overlap is an accepted value but can exceed the FFT size. With FFT 64 and overlap
    // 128 it becomes 64, a hop of one sample, and a block of 16 gives 16 * 64 / 64 = 16 frames.
    const Case cases[] = {{32, 32, 64, 32, 32}, {32, 32, 128, 32, 32}, {16, 64, 128, 64, 16},
                          {32, 64, 64, 64, 32}, {32, 32, 32, 32, 32},  {1, 32, 128, 32, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.block << "/" << c.fft << "/" << c.overlap);
        test::LogCapture capture;
        DSPInfo info(44100, c.block, c.fft, c.overlap, 0, false);
        EXPECT_EQ(info.fftOverlap, c.fftOverlap);
        EXPECT_EQ(info.framesPerBlock, c.framesPerBlock);
        EXPECT_GE(info.fftSize / info.fftOverlap, 1u);
        const auto lines = capture.texts("I:");
        const bool lowered = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("above the FFT size") != std::string::npos;
        });
        // The message is expected exactly when the overlap was reduced; the row 32/32/32 sits on
        // the border and must stay quiet.
        EXPECT_EQ(lowered, static_cast<uint32_t>(c.overlap) > c.fftOverlap);
    }
}

}  // namespace
}  // namespace quorel
