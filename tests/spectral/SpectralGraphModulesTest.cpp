// The modules on the per-bin graph base: Magnitude EQ (gains and peak holds), the Spectral Graph
// Analyzer (peaks, freezing, bin names of every channel) and both Bin Delay variants.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/spectral/SpectralBinDelay.h"
#include "modules/spectral/SpectralGraphAnalyzer.h"
#include "modules/spectral/SpectralGraphEditor.h"
#include "modules/spectral/shared/GraphCurves.h"
#include "tests/support/LogCapture.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel {
namespace {

using test::spectral::Bench;
using test::spectral::Frame;

// Bin k holds step * k, so a value identifies its bin and its ramp: ramp(256, 3) holds 30 at bin
// 10. Bin 0 is 0 for every step and cannot tell two ramps apart.
Frame ramp(uint32_t bins, float step) {
    Frame f(bins);
    for (uint32_t k = 0; k < bins; ++k) f[k] = step * static_cast<float>(k);
    return f;
}

// ---- Magnitude EQ --------------------------------------------------------------------------

TEST(MagnitudeEQTest, GainsScaleBinsAndPeaksHoldUntilCleared) {
    // An FFT of 512 gives 256 bins, and a block of 512 at overlap 2 gives two frames per
    // process(). Bin indices run on through the graphs: 0 to 255 are the gains, 256 and up the
    // peaks.
    Bench bench(44100, 512, 512, 2);
    auto eq = bench.make<SpectralGraphEditor>();
    eq->setBinValue(1, 1.0f);
    eq->setBinValue(2, 0.5f);
    // The two frames differ, so the checks below show that the gains act on each frame and that
    // the peak covers the whole block: max(2, 4) = 4.
    eq->feedMagnitudeFrames(0, {Frame(256, 2.0f), Frame(256, 4.0f)});
    eq->process();
    for (uint32_t f = 0; f < 2; ++f) {
        const float x = f == 0 ? 2.0f : 4.0f;
        EXPECT_EQ(eq->magnitudesOut(0, f)[0], 0.0f) << "a new module's gain is 0";
        EXPECT_EQ(eq->magnitudesOut(0, f)[1], x);
        EXPECT_EQ(eq->magnitudesOut(0, f)[2], 0.5f * x);
    }
    // Bin 7 was given no gain, so its output is 0, yet its peak reads 4: peaks are taken from the
    // input, before the gain.
    EXPECT_EQ(eq->getBinValue(256 + 7), 4.0f) << "graph 1 holds the peak";
    EXPECT_FALSE(eq->hasChanged());
    eq->feedMagnitudes(0, Frame(256, 1.0f));
    eq->process();
    EXPECT_EQ(eq->getBinValue(256 + 7), 4.0f) << "a lower peak does not show";
    eq->clearGraphs();
    EXPECT_TRUE(eq->hasChanged());
    EXPECT_EQ(eq->getBinValue(256 + 7), 0.0f);
    EXPECT_EQ(eq->getBinValue(1), 1.0f) << "the gains stay";
    // Ids from the bin count up never reach a graph.
    test::harness::change(*eq, 256 + 7, 0.75);
    EXPECT_EQ(eq->getBinValue(256 + 7), 0.0f);
}

TEST(MagnitudeEQTest, TheGainCurveSurvivesADSPChange) {
    Bench bench(44100, 512, 512, 2);
    auto eq = bench.make<SpectralGraphEditor>();
    for (int32_t k = 0; k < 256; ++k) eq->setBinValue(k, 1.0f);
    // The block stays at 512 while the FFT doubles, which leaves one frame per block. Only frame 0
    // can be read from here on.
    bench.change({eq.get()}, 44100, 512, 1024, 2);
    ASSERT_EQ(eq->getNumBins(), 512);
    eq->feedMagnitudes(0, Frame(512, 3.0f));
    eq->process();
    EXPECT_EQ(eq->magnitudesOut(0, 0)[0], 3.0f);
    EXPECT_EQ(eq->magnitudesOut(0, 0)[511], 3.0f) << "the curve mapped onto twice the bins";
    // Bin 400 lies at 400 * 44100 / 1024 = 17226.5625 Hz, shown with six digits. At the old size
    // there was no bin 400.
    EXPECT_EQ(eq->getParameter(400)->getName(), "Mag for  17226.6 Hz");
}

// ---- Graph Analyzer ------------------------------------------------------------------------

TEST(GraphAnalyzerTest, ChannelsPassThroughAndRecordTheirPeaks) {
    Bench bench(44100, 512, 512, 2);
    auto analyzer = bench.make<SpectralGraphAnalyzer>(4);
    EXPECT_EQ(analyzer->getTypeId(), "com.quorel.SpectralGraphAnalyzer_4");
    for (uint32_t c = 0; c < 4; ++c) analyzer->feedMagnitudes(c, ramp(256, static_cast<float>(c + 1)));
    analyzer->process();
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(analyzer->magnitudesOut(c, 1), ramp(256, static_cast<float>(c + 1)));
        // Channel c owns the indices from c * 256. For channel 3, index 778 is its bin 10, and the
        // slope of 4 makes the peak 40.
        EXPECT_EQ(analyzer->getBinValue(static_cast<int32_t>(c) * 256 + 10), 10.0f * static_cast<float>(c + 1));
    }
    // Every channel's parameters carry the names of the bins whose values they hold.
    EXPECT_EQ(analyzer->getParameter(2 * 256 + 1)->getName(), "Mag for  86.1328 Hz");
    EXPECT_TRUE(analyzer->getParameter(3 * 256 + 255)->isListed());
    EXPECT_FALSE(analyzer->getParameter(4 * 256)->isListed());
    // A parameter change replaces the recorded peak instead of being compared with it: the ramp
    // left 5 * 4 = 20 in this bin, and 0.25 still gets through.
    test::harness::change(*analyzer, 3 * 256 + 5, 0.25);
    EXPECT_EQ(analyzer->getBinValue(3 * 256 + 5), 0.25f);
}

TEST(GraphAnalyzerTest, FrozenItOutputsTheHeldPeaks) {
    Bench bench(44100, 512, 512, 2);
    auto analyzer = bench.make<SpectralGraphAnalyzer>(1);
    analyzer->feedMagnitudes(0, Frame(256, 0.5f));
    analyzer->process();
    // Freezing has to come after the first process(), which records the 0.5 that the frozen output
    // repeats.
    analyzer->setFrozen(true);
    analyzer->clearGraphs();  // nothing while frozen
    // 0.9 is above the held 0.5, so it would show up in the output if a frozen module still passed
    // or recorded its input.
    analyzer->feedMagnitudes(0, Frame(256, 0.9f));
    for (int block = 0; block < 2; ++block) {
        analyzer->process();
        for (uint32_t f = 0; f < 2; ++f) EXPECT_EQ(analyzer->magnitudesOut(0, f), Frame(256, 0.5f));
    }
    analyzer->setFrozen(false);
    // The clear takes effect only once the module is unfrozen. Without it the old peak of 0.5
    // would hide the new 0.25.
    analyzer->clearGraphs();
    analyzer->feedMagnitudes(0, Frame(256, 0.25f));
    analyzer->process();
    EXPECT_EQ(analyzer->getBinValue(3), 0.25f) << "after a clear the peaks start from zero";
}

// ---- Bin Delay -----------------------------------------------------------------------------

TEST(BinDelayTest, RingLengthsAndFramesPerMillisecondOfBothVariants) {
    // Five seconds at this setting are 44100 / 512 * 2 * 5 = 861.3 frames. One variant rounds up
    // to 862, the other goes on to the next power of two, 1024.
    for (auto [powerOfTwo, frames, perMs, id, name] :
         {std::tuple{false, 862u, 862.0f * 0.0002f, "com.quorel.SpectralBinDelay", "Bin Delay (wrong)"},
          std::tuple{true, 1024u, 1024.0f * 0.0002f, "com.quorel.SpectralBinDelay2", "Bin Delay"}}) {
        Bench bench(44100, 512, 512, 2);
        auto delay = bench.make<SpectralBinDelay>(powerOfTwo);
        EXPECT_EQ(delay->getTypeId(), id);
        EXPECT_EQ(delay->getName(), name);
        EXPECT_EQ(delay->getRingFrames(), frames);
        // The factor 0.0002 is 1 / 5000, so the full 5000 ms span the whole ring, whatever length
        // it was rounded to.
        EXPECT_EQ(delay->getFramesPerMs(), perMs);
        EXPECT_EQ(delay->getParameter(1)->getName(), "Delay for  86.1328 Hz");
        EXPECT_EQ(delay->getParameter(0)->getHardMax(), 5000.0);
    }
}

// Frames numbered by block and frame: bin j of frame f of block b holds 1 + b * 2 + f.
struct DelayRun {
    explicit DelayRun(bool powerOfTwo) : delay(bench.make<SpectralBinDelay>(powerOfTwo)) {}
    // The value that came out of bin j in each of `blocks` blocks (frame 0 and 1 each).
    std::vector<float> outputs(uint32_t j, int blocks) {
        std::vector<float> seen;
        for (int b = 0; b < blocks; ++b) {
            const float base = 1.0f + static_cast<float>(b) * 2.0f;
            // Numbering starts at 1 so that a written frame is never mistaken for an empty slot,
            // which reads 0. Block 2 feeds 5 and 6.
            delay->feedMagnitudeFrames(0, {Frame(256, base), Frame(256, base + 1.0f)});
            delay->feedFrequencyFrames(0, {Frame(256, -base), Frame(256, -base - 1.0f)});
            delay->process();
            for (uint32_t f = 0; f < 2; ++f) {
                // One value is kept per frame, so frame f of block b is entry 2 * b + f. With a
                // delay of d frames, entry k holds k - d + 1 once k reaches d.
                seen.push_back(delay->magnitudesOut(0, f)[j]);
                // For a slot never written this compares 0 with -0, which are equal as floats.
                EXPECT_EQ(delay->frequenciesOut(0, f)[j], -seen.back()) << "frequencies travel with magnitudes";
            }
        }
        return seen;
    }
    Bench bench{44100, 512, 512, 2};  // before the module it makes
    // Being declared last, the module is destroyed first, while the context and settings it was
    // given still exist.
    std::unique_ptr<test::spectral::Open<SpectralBinDelay>> delay;
};

TEST(BinDelayTest, EachBinIsDelayedByItsOwnFrameCount) {
    DelayRun run(true);
    // 1024 frames in 5000 ms: 0.2048 frames per ms.
    run.delay->setBinValue(1, 3.0f / 0.2048f + 0.001f);  // 3 frames
    run.delay->setBinValue(2, -5.0f);                    // held at 0
    EXPECT_EQ(run.delay->getBinValue(2), 0.0f);
    // Three blocks are six frames. The 0.001 ms added to the delay above keeps rounding from
    // putting the product just under 3 frames, which could shorten the delay to 2.
    const auto delayed = run.outputs(1, 3);
    EXPECT_EQ(delayed, (std::vector<float>{0, 0, 0, 1, 2, 3})) << "never-written frames are zeros";
    run.delay->start();  // the ring keeps its contents
    EXPECT_EQ(DelayRun(true).outputs(0, 1), (std::vector<float>{1, 2})) << "no delay passes the frame through";
}

TEST(BinDelayTest, TheFullScaleDelayIsOneFrameShortOfTheRing) {
    // 5000 ms * 0.2048 is 1024 frames, a full turn of the ring that would land on the slot of the
    // current frame, so the delay stops at 1023. 4999.99 ms gives 1023.998 and also ends at 1023.
    for (auto [ms, frames] : {std::pair{5000.0f, 1023}, std::pair{4999.99f, 1023}}) {
        DelayRun fresh(true);
        fresh.delay->setBinValue(5, ms);
        // 513 blocks yield 1026 frames, enough to include entry 1023, where the first input is
        // due.
        const auto seen = fresh.outputs(5, 513);
        // The input of frame k comes out at frame k + frames.
        EXPECT_EQ(seen[static_cast<size_t>(frames)], 1.0f) << ms;
        // The entry before must still be empty, which rules out a delay that is too short.
        EXPECT_EQ(seen[static_cast<size_t>(frames) - 1], 0.0f) << ms;
    }
}

TEST(BinDelayTest, ADSPChangeKeepsTheMillisecondsAndFollowsTheNewRing) {
    DelayRun run(true);
    run.delay->setBinValue(3, 1000.0f);
    // Twice the bins at the same rate halves the bin spacing, so the value stored for bin 3
    // belongs to bin 6.
    run.bench.change({run.delay.get()}, 44100, 512, 1024, 2);
    EXPECT_EQ(run.delay->getBinValue(6), 1000.0f) << "mapped onto twice the bins";
    // 44100 / 512 * 5 * 1 frame per block: 431 frames, 512 in the ring.
    EXPECT_EQ(run.delay->getRingFrames(), 512u);
    EXPECT_EQ(run.delay->getFramesPerMs(), 512.0f * 0.0002f);
}

// ---- Curves between graphs ----------------------------------------------------------------

TEST(GraphCurvesTest, TheBinAxisIsLogarithmicAndStaysInsideTheBins) {
    // The low bins get most of the room: unit 128, a quarter of the way, is only at bin 4. Units
    // off either end are held at the first or last bin, as -5 and 2000 show.
    for (auto [u, bin] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{64, 2}, std::pair{128, 4}, std::pair{300, 37},
                          std::pair{511, 505}, std::pair{2000, 511}, std::pair{-5, 0}})
        EXPECT_EQ(binOfUnit(u, 512), bin) << u;
    // 64 bins or fewer: one bin per unit, never outside.
    for (int32_t bins : {1, 16, 32, 64})
        for (int32_t u = -3; u < 200; ++u) {
            const int32_t bin = binOfUnit(u, bins);
            ASSERT_GE(bin, 0);
            ASSERT_LT(bin, bins) << bins << " " << u;
        }
}

TEST(GraphCurvesTest, ADroppedCurveSetsItsBinsAndCountsJunkAsZero) {
    Bench bench(44100, 512, 512, 2);
    auto graph = bench.make<SpectralGraphEditor>();
    // Bins 2 and 3 start at 0.75 so that a bin set to 0 by junk can be told from a bin that was
    // left alone.
    graph->setBinValue(2, 0.75f);
    graph->setBinValue(3, 0.75f);
    test::LogCapture log;
    dropCurve(*graph, "0.5;0.25;x;0.125");
    EXPECT_EQ(graph->getBinValue(0), 0.5f);
    EXPECT_EQ(graph->getBinValue(1), 0.25f);
    EXPECT_EQ(graph->getBinValue(2), 0.0f);
    EXPECT_EQ(graph->getBinValue(3), 0.75f) << "a last token without \";\" changes nothing";
    EXPECT_EQ(log.texts("E:"), std::vector<std::string>{"GraphCanvas::OnDropText"});
    // A longer curve than the bins fills the bins only; what the drag writes reads back.
    std::vector<float> curve(1000, 0.5f);
    // The mark sits on the last live bin. Entry 256 of the curve is 0.5, so a write running on
    // into graph 1 would be seen there.
    curve[255] = 1.0f;
    dropCurve(*graph, curveText(curve));
    EXPECT_EQ(graph->getBinValue(255), 1.0f);
    EXPECT_EQ(graph->getBinValue(256), 0.0f) << "graph 1 untouched";
    bool damaged = false;
    EXPECT_EQ(readCurveText(curveText({0.0f, 1.0f, 0.5f}), damaged), (std::vector<float>{0.0f, 1.0f, 0.5f}));
    EXPECT_FALSE(damaged);
    // A number beyond the float range is junk as well (found by fuzzing): the bin gets 0.
    EXPECT_EQ(readCurveText("0.5;0.002e50;-3e39;", damaged), (std::vector<float>{0.5f, 0.0f, 0.0f}));
    // The flag was still false after the clean text above, so it was this text that raised it.
    // Both 2e47 and -3e39 lie outside the float range of about 3.4e38.
    EXPECT_TRUE(damaged);
}

}  // namespace
}  // namespace quorel
