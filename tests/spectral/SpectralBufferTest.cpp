/*
 * Checks a loop store that captures blocks of spectral frames into slots and plays them back. A
 * test builds a Bench from sample rate, block size, FFT size and overlap, makes a buffer on it,
 * sets the mode or size, then feeds, processes and reads the output, in that order for each block.
 * Fed values carry block or frame numbers, so an output value tells which slot it came from. Slot
 * arithmetic and mode changes are covered first, then DSP changes and out-of-range settings.
 */
#include "modules/spectral/SpectralBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/Parameter.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel {
namespace {

using test::harness::change;
using test::spectral::Bench;
using test::spectral::Frame;
using test::spectral::Open;

// The order matters: these are the raw values 0, 1 and 2 that the mode parameter receives.
enum : int32_t { BYPASS, CAPTURE, PLAYBACK };

// Block b (from 1) is marked b in bin 0 of every frame, and the frame's index in bin 1.
void feedBlock(Open<MagnitudeBuffer>& buffer, uint32_t frames, float b) {
    std::vector<Frame> blockFrames;
    for (uint32_t f = 0; f < frames; ++f) {
        Frame frame(256, 0.0f);
        frame[0] = b;
        frame[1] = static_cast<float>(f);
        blockFrames.push_back(frame);
    }
    buffer.feedMagnitudeFrames(0, blockFrames);
}

TEST(SpectralBufferTest, CapacityIsFiveSecondsOfFrames) {
    struct Case {
        int32_t rate, block, fft;
        int32_t capacity;
    };
    // The capacity is five seconds of samples over the hop (FFT size / overlap), rounded down: 5 *
    // 44100 / 256 = 861.3 gives 861, and 5 * 48000 / 256 = 937.5 gives 937.
    for (const Case& c : {Case{44100, 256, 512, 861}, Case{48000, 256, 512, 937}, Case{44100, 512, 1024, 430}}) {
        Bench bench(c.rate, c.block, c.fft, 2);
        auto buffer = bench.make<MagnitudeBuffer>();
        EXPECT_EQ(buffer->getCapacity(), c.capacity);
        EXPECT_EQ(buffer->getUsed(), c.capacity);
    }
}

TEST(SpectralBufferTest, CaptureThenPlaybackLoopsOverTheUsedSlots) {
    Bench bench(44100, 256, 512, 2);
    auto buffer = bench.make<MagnitudeBuffer>();
    change(*buffer, SpectralBuffer::idBufferMode, CAPTURE);
    for (int b = 1; b <= 100; ++b) {
        feedBlock(*buffer, 1, static_cast<float>(b));
        buffer->process();
        ASSERT_EQ(buffer->magnitudesOut(0, 0)[0], static_cast<float>(b)) << "capture passes the input through";
    }
    change(*buffer, SpectralBuffer::idBufferMode, PLAYBACK);
    // A marker no captured block has: if playback let its input through, -1 would show up in the
    // played values.
    feedBlock(*buffer, 1, -1.0f);
    std::vector<float> played;
    for (int b = 0; b < 861 + 3; ++b) {
        buffer->process();
        played.push_back(buffer->magnitudesOut(0, 0)[0]);
    }
    for (int b = 0; b < 100; ++b) EXPECT_EQ(played[b], static_cast<float>(b + 1)) << b;
    // Only 100 of the 861 slots were captured. The loop still runs through the other 761, which
    // hold zeros, so block 1 returns at index 861 and not at 100.
    for (int b = 100; b < 861; ++b) ASSERT_EQ(played[b], 0.0f) << b;
    EXPECT_EQ(played[861], 1.0f) << "the loop repeats";
}

TEST(SpectralBufferTest, ASmallerSizeLoopsOverFewerSlotsAndOverwritesTheOldest) {
    Bench bench(44100, 256, 512, 2);
    auto buffer = bench.make<MagnitudeBuffer>();
    change(*buffer, SpectralBuffer::idBufferSize, 2.5);
    EXPECT_EQ(buffer->getUsed(), 430);
    change(*buffer, SpectralBuffer::idBufferMode, CAPTURE);
    for (int b = 1; b <= 500; ++b) {
        feedBlock(*buffer, 1, static_cast<float>(b));
        buffer->process();
    }
    change(*buffer, SpectralBuffer::idBufferMode, PLAYBACK);
    for (int k = 0; k < 430; ++k) {
        buffer->process();
        // Blocks 1 to 430 fill slots 0 to 429, then blocks 431 to 500 wrap into slots 0 to 69.
        // Slot 69 therefore plays 500 and slot 70 still plays 71.
        ASSERT_EQ(buffer->magnitudesOut(0, 0)[0], static_cast<float>(k < 70 ? k + 431 : k + 1)) << k;
    }
}

TEST(SpectralBufferTest, BypassPassesThroughAndEveryModeChangeRestartsAtSlotZero) {
    Bench bench(44100, 1024, 1024, 4);  // four frames per slot
    auto buffer = bench.make<MagnitudeBuffer>();
    ASSERT_EQ(bench.settings->framesPerBlock, 4u);
    change(*buffer, SpectralBuffer::idBufferMode, CAPTURE);
    for (int b = 1; b <= 3; ++b) {
        feedBlock(*buffer, 4, static_cast<float>(b));
        buffer->process();
    }
    change(*buffer, SpectralBuffer::idBufferMode, BYPASS);
    feedBlock(*buffer, 4, 77.0f);
    buffer->process();
    EXPECT_EQ(buffer->magnitudesOut(0, 2)[0], 77.0f);
    EXPECT_EQ(buffer->getPosition(), 0);
    change(*buffer, SpectralBuffer::idBufferMode, PLAYBACK);
    // Nothing was fed since the 77 of the bypass block, so a 1 here can only come from slot 0 of
    // the store.
    buffer->process();
    for (uint32_t f = 0; f < 4; ++f) {
        const Frame out = buffer->magnitudesOut(0, f);
        EXPECT_EQ(out[0], 1.0f) << f;
        EXPECT_EQ(out[1], static_cast<float>(f)) << "frames come back in their captured order";
    }
}

TEST(SpectralBufferTest, ADSPChangeEmptiesTheStoreAndTheFrequencyTwinRestarts) {
    Bench bench(44100, 256, 512, 2);
    auto magnitudes = bench.make<MagnitudeBuffer>();
    auto frequencies = bench.make<FrequencyBuffer>();
    change(*magnitudes, SpectralBuffer::idBufferMode, CAPTURE);
    change(*frequencies, SpectralBuffer::idBufferMode, CAPTURE);
    magnitudes->feedMagnitudes(0, Frame(256, 3.0f));
    frequencies->feedFrequencies(0, Frame(256, 3.0f));
    for (int b = 0; b < 5; ++b) {
        magnitudes->process();
        frequencies->process();
    }
    bench.change({magnitudes.get(), frequencies.get()}, 44100, 512, 1024, 2);
    EXPECT_EQ(magnitudes->getCapacity(), 430);
    EXPECT_EQ(magnitudes->getPosition(), 5) << "kept";
    EXPECT_EQ(frequencies->getPosition(), 0);
    // The mode change goes back to slot 0, where 3.0 was captured before the DSP change. Reading
    // zeros there shows that the store was emptied although the position was kept.
    change(*magnitudes, SpectralBuffer::idBufferMode, PLAYBACK);
    magnitudes->process();
    EXPECT_EQ(magnitudes->magnitudesOut(0, 0), Frame(512, 0.0f));
}

// At 8000 Hz with 65536 bins there is no slot at all: every mode passes the input through.
TEST(SpectralBufferTest, WithoutASlotAndWithSizesFromOutsideTheRangeNothingGoesAstray) {
    // The hop is 131072 / 2 = 65536 samples, more than the 5 * 8000 = 40000 samples of five
    // seconds, so the capacity rounds down to 0.
    Bench bench(8000, 512, 131072, 2);
    auto buffer = bench.make<MagnitudeBuffer>();
    EXPECT_EQ(buffer->getCapacity(), 0);
    for (int32_t mode : {CAPTURE, PLAYBACK, BYPASS}) {
        change(*buffer, SpectralBuffer::idBufferMode, mode);
        buffer->feedMagnitudes(0, Frame(65536, 0.5f));
        buffer->process();
        EXPECT_EQ(buffer->magnitudesOut(0, 0)[65535], 0.5f) << mode;
    }

    Bench small(44100, 256, 512, 2);
    auto loop = small.make<MagnitudeBuffer>();
    Parameter* size = loop->getParameter(SpectralBuffer::idBufferSize);
    for (double v : {1e9, -3.0, 0.001}) {
        size->setValue(v);
        loop->parameterChanged(SpectralBuffer::idBufferSize, size);
        EXPECT_GE(loop->getUsed(), 0) << v;
        EXPECT_LE(loop->getUsed(), loop->getCapacity()) << v;
    }
    Parameter* mode = loop->getParameter(SpectralBuffer::idBufferMode);
    mode->setValue(9.0);
    loop->parameterChanged(SpectralBuffer::idBufferMode, mode);
    // The size is still 0.001 s from the loop above, about 44 samples and less than one hop of
    // 256. The position reads 1 after each block, not 0, because it is left one past the slot just
    // used and wraps only when the next block starts.
    for (int b = 0; b < 3; ++b) {
        loop->feedMagnitudes(0, Frame(256, static_cast<float>(b)));
        loop->process();
        EXPECT_EQ(loop->getPosition(), 1) << "a one-slot loop, at slot 0 every block";
    }
}

}  // namespace
}  // namespace quorel
