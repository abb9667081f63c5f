/*
 * Checks WaveViewer, which passes audio through while copying it into a ring that a window can
 * draw. Processing writes the ring and marks the data as changed; the idle calls then apply a
 * requested size, tell listeners to redraw or clear the ring. The fixture sets 48 kHz, so a size
 * of 1 ms is 48 frames. The constructor arguments are the channel count and whether a capture gate
 * is present. Size changes and clears only take effect in onNonGuiIdle, so the tests call it after
 * asking for them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/DSPInfo.h"
#include "modules/audio/WaveViewer.h"
#include "tests/modules/audio/EnvelopeHarness.h"

namespace quorel {
namespace {

using namespace test::envelopes;

// Keeps the event kinds in the order they arrive. One redraw shows up as the pair 0, 1.
struct Recorder : AudioDataProviderListener {
    std::vector<int32_t> kinds;
    void onAudioDataEvent(const AudioDataEvent& n) override { kinds.push_back(static_cast<int32_t>(n.kind)); }
};

std::vector<double> ramp(size_t n, double from = 1.0) {
    std::vector<double> signal(n);
    for (size_t i = 0; i < n; ++i) signal[i] = from + static_cast<double>(i);
    return signal;
}

// Copies the ring in memory order, not in order of time: once it has wrapped, the oldest frame is
// at the write index. A channel without data gives an empty vector.
std::vector<double> ringOf(WaveViewer& m, uint32_t c = 0) {
    const double* data = m.channelData(c);
    return data ? std::vector<double>(data, data + m.getRingLength()) : std::vector<double>{};
}

class WaveViewerTest : public ::testing::Test {
protected:
    Bench bench;
    // A member of the fixture because the modules receive its address; it outlives the modules
    // that the tests hold as locals.
    DSPInfo at48k{48000, 64, 512, 2, 0, false};

    template <class... A>
    std::unique_ptr<test::envelopes::Opened<WaveViewer>> make(A... arguments) {
        auto m = bench.make<WaveViewer>(arguments...);
        m->setDSPInfo(&at48k);
        return m;
    }
    // What a window does: the new size is applied by the next idle call.
    static void resize(test::envelopes::Opened<WaveViewer>& m, double ms) {
        change(m, WaveViewer::idSize, ms);
        EXPECT_TRUE(m.isResizeRequested());
        m.onNonGuiIdle();
    }
};

TEST_F(WaveViewerTest, SizeInMillisecondsGivesTheRingLength) {
    auto m = make(2u, false);
    // The default size is 1000 ms, and 1000 * 48 = 48000 frames; 2.5 ms gives 120.
    EXPECT_EQ(m->getRingLength(), 48000u);
    resize(*m, 2.5);
    EXPECT_EQ(m->getRingLength(), 120u);
    EXPECT_EQ(m->getProvider()->getNumFrames(), 120u);
    EXPECT_EQ(m->getProvider()->getNumChannels(), 2u);
}

TEST_F(WaveViewerTest, ShrinkingKeepsTheMemoryAndGrowingBeyondReallocates) {
    auto m = make(1u, false);
    run(*m, {ramp(64)}, 64);
    resize(*m, 500.0);
    EXPECT_EQ(m->getRingLength(), 24000u);
    // 500 ms needs 24000 frames, but the memory for 48000 is kept. That is why 800 ms, with 38400
    // frames, still fits below without losing the contents, while 1500 ms needs 72000 and gets a
    // new ring.
    EXPECT_EQ(m->getCapacity(), 48000u);
    resize(*m, 800.0);
    EXPECT_EQ(m->getRingLength(), 38400u);
    EXPECT_EQ(m->getAllocatedSize(), 1000.0);
    // ramp counts from 1, so frame 63 holds 64.
    EXPECT_EQ(ringOf(*m)[63], 64.0) << "the contents stay";
    resize(*m, 1500.0);
    EXPECT_EQ(m->getRingLength(), 72000u);
    EXPECT_EQ(m->getAllocatedSize(), 1500.0);
    EXPECT_EQ(ringOf(*m)[63], 0.0) << "a new ring is empty";
}

TEST_F(WaveViewerTest, PlainRingKeepsTheLastFramesOfALongBlock) {
    auto m = bench.make<WaveViewer>(1u, false);
    // Blocks of 512 frames, over four times the ring, so that one block wraps several times.
    DSPInfo longBlocks(48000, 512, 512, 2, 0, false);
    m->setDSPInfo(&longBlocks);
    resize(*m, 2.5);
    ASSERT_EQ(m->getRingLength(), 120u);
    std::vector<double> expected(120, 0.0);
    uint32_t index = 0;
    for (int block = 0; block < 2; ++block) {
        const auto x = ramp(512, 1.0 + block * 512);
        m->feed(0, x);
        m->process();
        EXPECT_EQ(m->out(0, 512), x) << "the input passes through";
        for (double v : x) {
            // The index wraps before a write and not after it, so it would stand at 120 after an
            // exact fill. Here it ends at 32 after 512 frames and at 64 after 1024.
            if (index >= 120) index = 0;
            expected[index++] = v;
        }
        EXPECT_EQ(ringOf(*m), expected);
        EXPECT_EQ(m->getWriteIndex(), index);
    }
}

TEST_F(WaveViewerTest, GatedCaptureStartsAtTheRingStartOnEachNewGate) {
    struct Case { double gateValue; size_t start; size_t frames; size_t ring; };
    // The second case shows that 0.999 doesn't open the gate. In the first, recording starts at
    // frame 30 and runs across blocks of 64, with frame 30 landing at ring position 0.
    const Case cases[] = {{1.0, 30, 100, 120}, {0.999, 30, 100, 120}, {1.0, 10, 150, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gateValue << " " << c.frames);
        auto m = make(1u, true);
        resize(*m, 2.5);
        std::vector<double> gate(256, 0.0);
        for (size_t i = c.start; i < c.start + c.frames; ++i) gate[i] = c.gateValue;
        const auto x = ramp(256);
        run(*m, {x, gate}, 256);
        const auto ring = ringOf(*m);
        if (c.gateValue != 1.0) {
            EXPECT_EQ(ring, constant(120, 0.0));
            EXPECT_FALSE(m->isDataChanged());
            continue;
        }
        EXPECT_TRUE(m->isDataChanged());
        // A capture longer than the ring wraps: the last frames win.
        const size_t kept = c.frames < c.ring ? 0 : c.frames - c.ring;
        // With 150 frames and a ring of 120, the first 30 are overwritten: frame k = 30 is at
        // position 30 and frame k = 120 at position 0.
        for (size_t k = kept; k < c.frames; ++k) EXPECT_EQ(ring[k % c.ring], x[c.start + k]) << k;
    }
}

TEST_F(WaveViewerTest, ClearWaitsForPendingRedrawsAndKeepsTheWriteIndex) {
    auto m = make(1u, true);
    resize(*m, 2.5);
    Recorder views;
    m->getProvider()->addListener(&views);
    std::vector<double> gate = constant(64, 0.0);
    for (size_t i = 0; i < 10; ++i) gate[i] = 1.0;
    // The gate records frames 0 to 9, then the pulse at frame 20 asks for a clear. Both are
    // pending when the idle calls begin.
    run(*m, {ramp(64), gate, pulseAt(64, 20)}, 64);
    EXPECT_TRUE(m->isClearRequested());
    m->onNonGuiIdle();  // the redraw comes first
    EXPECT_EQ(views.kinds, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(m->isClearRequested());
    m->onNonGuiIdle();
    EXPECT_FALSE(m->isClearRequested());
    EXPECT_EQ(ringOf(*m), constant(120, 0.0));
    // Clearing empties the frames but leaves the index where the ten recorded ones put it.
    EXPECT_EQ(m->getWriteIndex(), 10u);
    gate = constant(64, 0.0);
    gate[5] = 1.0;
    // The recorder is destroyed before the module, so it must leave the provider's list first.
    m->getProvider()->removeListener(&views);
    run(*m, {ramp(64, 100.0), gate, {0.0}}, 64);
    EXPECT_EQ(ringOf(*m)[0], 105.0) << "a new gate starts at the ring's start";
}

TEST_F(WaveViewerTest, GuiIdleRedrawsAtMostEveryFiftyMilliseconds) {
    auto m = make(1u, false);
    Recorder views;
    m->getProvider()->addListener(&views);
    run(*m, {ramp(64)}, 64);
    m->onGuiIdle(30.0);
    EXPECT_TRUE(views.kinds.empty());
    // The times add up: 30 ms is too early, 60 ms is past the limit of 50.
    m->onGuiIdle(30.0);
    EXPECT_EQ(views.kinds, (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(m->isDataChanged());
    m->onGuiIdle(60.0);
    EXPECT_EQ(views.kinds.size(), 2u) << "nothing new to draw";
    m->getProvider()->removeListener(&views);
}

TEST_F(WaveViewerTest, BusyLockPassesTheBlockThroughUnrecorded) {
    auto m = make(2u, false);
    // Holds the lock on this same thread, so processing that waited for it would never return. It
    // has to try the lock and skip the recording when that fails.
    ASSERT_TRUE(m->ringLock().tryLock());
    const auto out = run(*m, {ramp(64), ramp(64, 10.0)}, 64);
    m->ringLock().unlock();
    EXPECT_EQ(out[0], ramp(64));
    EXPECT_EQ(out[1], ramp(64, 10.0));
    EXPECT_EQ(m->getWriteIndex(), 0u);
    EXPECT_FALSE(m->isDataChanged());
}

// 0.01 ms at 48 kHz is under half a frame: both families then pass through and record nothing.
TEST_F(WaveViewerTest, ARingOfNoFramesRecordsNothing) {
    for (bool gatedFamily : {false, true}) {
        SCOPED_TRACE(gatedFamily);
        auto m = make(1u, gatedFamily);
        resize(*m, 0.01);
        EXPECT_EQ(m->getRingLength(), 0u);
        std::vector<std::vector<double>> inputs = {ramp(64)};
        // The gate is held open, so nothing but the empty ring can be what stops the recording.
        if (gatedFamily) inputs.push_back({1.0});
        const auto out = run(*m, inputs, 64);
        EXPECT_EQ(out[0], ramp(64));
        EXPECT_EQ(m->getWriteIndex(), 0u);
        resize(*m, 2.5);
        EXPECT_EQ(m->getRingLength(), 120u) << "a later size allocates again";
    }
}

TEST_F(WaveViewerTest, OutOfRangeSizeReturnsToTheAllocatedOne) {
    auto m = make(1u, false);
    Parameter* size = m->getParameter(WaveViewer::idSize);
    size->setValue(-5.0);  // past the setters' range check, as a damaged layout could
    m->fireParameterUpdate(size, true);
    m->onNonGuiIdle();
    // Starts at 0, so a getValue that wrote nothing would fail the comparison with 1000.
    double value = 0.0;
    size->getValue(value);
    EXPECT_EQ(value, 1000.0);
    EXPECT_EQ(m->getRingLength(), 48000u);
}

TEST_F(WaveViewerTest, BothFamiliesComeFromTheRegistryAndSurviveALayout) {
    struct Case { const char* typeId; uint32_t inputs; uint32_t outputs; };
    // The basic type has two more inputs than outputs: four channels give 6 inputs and 4 outputs.
    for (const Case& c : {Case{"com.quorel.WaveViewer_2", 2, 2}, Case{"com.quorel.BasicWaveViewer_4", 6, 4},
                          Case{"com.quorel.WaveViewer_10", 10, 10}}) {
        SCOPED_TRACE(c.typeId);
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(c.typeId, [](Dorvel& module) {
            module.setParameterValue(module.getParameter(WaveViewer::idSize), 250.0);
        });
        ASSERT_NE(loaded, nullptr);
        // An unchecked cast, which relies on these type ids producing a WaveViewer.
        auto* viewer = static_cast<WaveViewer*>(loaded);
        // The loaded module runs at 44100 Hz and not at the fixture's rate: 250 * 44.1 = 11025.
        EXPECT_EQ(viewer->getRingLength(), 11025u);
        EXPECT_EQ(loaded->getPortCount(0, 0), c.inputs);
        EXPECT_EQ(loaded->getPortCount(1, 0), c.outputs);
        EXPECT_FALSE(loaded->hasFlags(Dorvel::flagRandomizeParameters));
        if (c.inputs > c.outputs) {
            // The gate comes right after the channel inputs, so its index equals the number of
            // outputs.
            EXPECT_EQ(loaded->getPorts(0)[c.outputs].name, "Capture Gate");
        }
    }
}

}  // namespace
}  // namespace quorel
