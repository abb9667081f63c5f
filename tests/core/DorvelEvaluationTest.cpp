// Block evaluation: cable pulls, the once-per-cycle guard, feedback, merged events, modes with
// their fades, meters, sinks, the block-rate pull and the discrete-rate path.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/core/DorvelTestModules.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Drives small graphs of test modules one evaluation cycle at a time and checks what arrives at
// inputs and outputs. A test makes modules through the fixture, links their ports, installs hooks
// that stand for the module's work, then pulls an output or runs a sink with a cycle number; the
// pull travels up the cables to the sources and the blocks come back down. Call counters show
// whether a source was evaluated again, and pointer comparisons show whether a block was copied.
// Cycle numbers must change between blocks, because a module asked again for the same cycle hands
// out what it already has. The second fixture adds a module with one block already processed,
// ready for mode changes.
class DorvelEvaluationTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    // Declared before modules, like context, so both are destroyed after the modules that were
    // given their addresses in init.
    DSPInfo settings{44100, 128, 512, 2, 0, false};
    FakeContext context;
    // Held through unique_ptr so that the references returned by make stay valid when a later make
    // grows the vector.
    std::vector<std::unique_ptr<TestModule>> modules;

    // Without info the module gets the fixture's shared settings. A failed init is recorded but
    // does not stop the test, since this method must still return a reference.
    TestModule& make(const PortCounts& counts, DSPInfo* info = nullptr) {
        modules.push_back(std::make_unique<TestModule>(counts));
        EXPECT_TRUE(modules.back()->init(&context, info ? info : &settings));
        return *modules.back();
    }
    // A source whose only sample output holds a constant.
    TestModule& constant(double value) {
        // No hook is installed, so nothing rewrites the block and the value filled once is there
        // again in later cycles.
        TestModule& source = make({.sampleOut = 1});
        source.fillOutput(0, value);
        return source;
    }
    // The channelId runs on across port kinds instead of restarting: with one sample, one MIDI and
    // one discrete output, they are 0, 1 and 2.
    static const ChannelInfo* output(Dorvel& module, uint32_t channelId) {
        return module.getPort(portOutput, channelId);
    }
    // The value is stored first and parameterChanged is called by hand afterwards, so that the
    // module looks at a parameter that already holds false.
    static void disableFades(TestModule& module) {
        Parameter* fades = module.getParameter(Dorvel::idUseFades);
        module.setParameterValue(fades, false);
        module.parameterChanged(Dorvel::idUseFades, fades);
    }
};

// A cable whose destination port is gone after the ports were made again (fewer inputs) carries
// nothing, even though it carried a block before: its source is not evaluated through it and no
// input it once named is written.
TEST_F(DorvelEvaluationTest, ACableIntoAPortThatIsGoneCarriesNothing) {
    TestModule& source = make({.sampleOut = 1});
    TestModule& destination = make({.sampleIn = 1, .sampleOut = 1});
    link(source, 0, destination, 0);
    const double* samples = nullptr;
    destination.getSampleOutput(output(destination, 0), 1, samples);
    EXPECT_EQ(1, source.processCalls);

    destination.setCounts({.sampleOut = 1});
    // The new counts take effect when the settings are applied again, which makes the ports anew
    // without a sample input.
    ASSERT_TRUE(destination.setDSPInfo(&settings));
    // The cable is still listed, so what follows shows that it is skipped during evaluation, not
    // that it was removed.
    ASSERT_EQ(1u, destination.getCableEntries().size());
    // Cycle 2 forces the destination to compute again; with cycle 1 the source's count would stay
    // at 1 whether or not the cable was followed.
    destination.getSampleOutput(output(destination, 0), 2, samples);
    EXPECT_EQ(2, destination.processCalls);
    EXPECT_EQ(1, source.processCalls);
}

TEST_F(DorvelEvaluationTest, CablesIntoASampleInputArePassedOrSummed) {
    TestModule& a = constant(0.25);
    TestModule& b = constant(0.5);
    TestModule& c = constant(1.0);
    TestModule& sink = make({.sampleIn = 1});
    int64_t cycle = 0;

    sink.processAsSink(++cycle, true);
    // This compares pointers: an input without cables refers to the shared silent block instead of
    // a zeroed buffer of its own.
    EXPECT_EQ(sink.in(0), settings.silentBlock);

    link(a, 0, sink, 0);
    sink.processAsSink(++cycle, true);
    EXPECT_EQ(sink.in(0), a.out(0));  // one cable: no copy

    link(b, 0, sink, 0);
    sink.processAsSink(++cycle, true);
    // With two cables the sum goes into the sink's own buffer, so the sources' blocks, which other
    // modules may read too, are not overwritten.
    EXPECT_EQ(sink.in(0), sink.ownIn(0));
    // 0.25 + 0.5 = 0.75. The constants are exact in binary, so strict equality holds, and looking
    // at sample 127 as well covers the end of the block.
    EXPECT_EQ(sink.in(0)[0], 0.75);
    EXPECT_EQ(sink.in(0)[127], 0.75);

    link(c, 0, sink, 0);
    sink.processAsSink(++cycle, true);
    EXPECT_EQ(sink.in(0)[64], 1.75);

    unlink(a, 0, sink, 0);
    sink.processAsSink(++cycle, true);
    EXPECT_EQ(sink.in(0)[127], 1.5);
    unlink(b, 0, sink, 0);
    unlink(c, 0, sink, 0);
    sink.processAsSink(++cycle, true);
    // With the last cable gone the input must refer to the silent block again and not to the sum
    // left in its own buffer.
    EXPECT_EQ(sink.in(0), settings.silentBlock);
    EXPECT_EQ(sink.processCalls, 0);  // a sink's caller does the work
}

TEST_F(DorvelEvaluationTest, ASourceIsEvaluatedOncePerCycleWhoeverPullsIt) {
    TestModule& source = make({.sampleOut = 1});
    // The count is raised before the hook runs, so the first evaluation fills the block with 1 and
    // the second with 2; the sample value tells which evaluation it came from.
    source.onProcess = [](TestModule& m) { m.fillOutput(0, m.processCalls); };
    TestModule& first = make({.sampleIn = 1, .sampleOut = 1});
    TestModule& second = make({.sampleIn = 1, .sampleOut = 1});
    first.onProcess = second.onProcess = [](TestModule& m) { m.passThrough(); };
    link(source, 0, first, 0);
    link(source, 0, second, 0);

    const double* samples = nullptr;
    first.getSampleOutput(output(first, 0), 100, samples);
    second.getSampleOutput(output(second, 0), 100, samples);
    // A third pull in cycle 100, back on the first module: neither it nor the shared source may
    // run again.
    first.getSampleOutput(output(first, 0), 100, samples);
    EXPECT_EQ(source.processCalls, 1);
    EXPECT_EQ(first.processCalls, 1);
    // Both inputs hold the same pointer, since a single cable passes the source's block without a
    // copy.
    EXPECT_EQ(first.in(0), second.in(0));
    EXPECT_EQ(samples, first.out(0));
    EXPECT_EQ(first.getCurrentCycle(), 100);
    EXPECT_EQ(first.getLastCycle(), 100);

    // 228 is 100 plus the block size of 128; the new cycle number makes the source run a second
    // time.
    second.getSampleOutput(output(second, 0), 228, samples);
    EXPECT_EQ(source.processCalls, 2);
    EXPECT_EQ(samples[0], 2.0);
}

TEST_F(DorvelEvaluationTest, AFeedbackLoopCarriesThePreviousBlock) {
    TestModule& a = make({.sampleIn = 1, .sampleOut = 1});
    TestModule& b = make({.sampleIn = 1, .sampleOut = 1});
    // Adding one at every pass makes the number of hops readable from the sample value.
    auto addOne = [](TestModule& m) {
        for (uint32_t k = 0; k < m.blockSize(); ++k) m.out(0)[k] = m.in(0)[k] + 1.0;
    };
    a.onProcess = b.onProcess = addOne;
    link(a, 0, b, 0);
    link(b, 0, a, 0);

    const double* samples = nullptr;
    // Pulling a makes it pull b, which asks a again while a is still being evaluated. That inner
    // request gets a's old block of zeros instead of recursing, so b becomes 0 + 1 = 1 and a
    // becomes 1 + 1 = 2.
    a.getSampleOutput(output(a, 0), 1, samples);
    EXPECT_EQ(b.out(0)[0], 1.0);  // b read a's output before a computed this block
    EXPECT_EQ(samples[0], 2.0);
    // Now b reads the 2 that a left from cycle 1 and gives 3, from which a gives 4.
    a.getSampleOutput(output(a, 0), 2, samples);
    EXPECT_EQ(b.out(0)[0], 3.0);
    EXPECT_EQ(samples[0], 4.0);
    EXPECT_EQ(a.processCalls, 2);
    EXPECT_EQ(b.processCalls, 2);
    EXPECT_FALSE(a.isInProgress());
    EXPECT_FALSE(b.isInProgress());
}

TEST_F(DorvelEvaluationTest, EventsOfSeveralCablesAreSortedStably) {
    TestModule& first = make({.midiOut = 1, .discreteOut = 1});
    TestModule& second = make({.midiOut = 1});
    // Both lists are out of order on purpose, and a negative offset is included, which must sort
    // before 0.
    first.onProcess = [](TestModule& m) {
        m.midiOut(0) = {noteOn(5, 1, 1), noteOn(-3, 2, 1)};
        m.discreteOut(0) = {DiscreteEvent::makeValue(9, 1.0), DiscreteEvent::makeValue(2, 2.0)};
    };
    second.onProcess = [](TestModule& m) { m.midiOut(0) = {noteOn(5, 3, 1), noteOn(0, 4, 1)}; };
    TestModule& sink = make({.midiIn = 1, .discreteIn = 1});
    link(first, 0, sink, 0);
    link(second, 0, sink, 0);
    link(first, 1, sink, 1);

    sink.processAsSink(1, true);
    std::vector<uint8_t> notes;
    for (const MIDIEvent& event : sink.midiIn(0)) notes.push_back(event.data1);
    // The offsets in order are -3, 0, 5 and 5. The tie at 5 keeps cable order, so note 1 of the
    // first source comes before note 3 of the second.
    EXPECT_EQ(notes, (std::vector<uint8_t>{2, 4, 1, 3}));
    ASSERT_EQ(sink.discreteIn(0).size(), 2u);
    // A single cable does not spare the list from sorting: the source gave offsets 9 and then 2.
    EXPECT_EQ(sink.discreteIn(0)[0].sampleOffset, 2u);

    // Long lists take the merging path; ties still keep cable order, then list order.
    first.onProcess = [](TestModule& m) {
        m.midiOut(0).clear();
        // 37 and 50 share no factor, so the 300 events visit the offsets 0 to 49 six times in
        // scrambled order: 0, 37, 24, 11 and so on. Events with equal offsets are 50 steps apart
        // and get different channels, so a swapped tie shows in the status byte.
        for (int i = 0; i < 300; ++i) m.midiOut(0).push_back(noteOn((i * 37) % 50, 0, 1, i % 16));
    };
    second.onProcess = [](TestModule& m) {
        m.midiOut(0).clear();
        // Offsets fall from 49 to 0 four times over. The note number is 1 here and 0 in the first
        // source, which tells the two cables apart in a tie.
        for (int i = 0; i < 200; ++i) m.midiOut(0).push_back(noteOn(49 - i % 50, 1, 1, i % 16));
    };
    sink.processAsSink(2, true);
    // The reference result is built independently: the lists joined in cable order, then a stable
    // sort by offset alone.
    std::vector<MIDIEvent> expected = first.midiOut(0);
    expected.insert(expected.end(), second.midiOut(0).begin(), second.midiOut(0).end());
    std::stable_sort(expected.begin(), expected.end(),
                     [](const MIDIEvent& x, const MIDIEvent& y) { return x.sampleOffset < y.sampleOffset; });
    ASSERT_EQ(sink.midiIn(0).size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(sink.midiIn(0)[i].sampleOffset, expected[i].sampleOffset) << i;
        ASSERT_EQ(sink.midiIn(0)[i].status, expected[i].status) << i;
        ASSERT_EQ(sink.midiIn(0)[i].data1, expected[i].data1) << i;
    }
}

// The mode fades at 44100 Hz: a fade of 264 samples over blocks of 128.
class DorvelModeTest : public DorvelEvaluationTest {
protected:
    TestModule* input = nullptr;
    TestModule* module = nullptr;
    int64_t cycle = 0;

    void SetUp() override {
        // The tests below count on this length: 264 is two blocks of 128 plus 8, so a fade ends
        // early in its third block.
        ASSERT_EQ(settings.fadeLength, 264);
        input = &constant(0.25);
        // The module gives 1.0 while its input carries 0.25, so processed, bypassed and muted
        // output can be told apart by value.
        module = &make({.sampleIn = 1, .sampleOut = 1, .midiOut = 1});
        module->onProcess = [](TestModule& m) {
            m.fillOutput(0, 1.0);
            m.midiOut(0).push_back(noteOn(0, 60, 100));
        };
        link(*input, 0, *module, 0);
        // One block is processed before the test body starts, so a mode set there is a change from
        // running Processing and not the module's first state.
        block();
    }
    // Raises the cycle before pulling, so that every call evaluates a new block and moves a
    // running fade on by 128 samples.
    const double* block() {
        const double* samples = nullptr;
        module->getSampleOutput(output(*module, 0), ++cycle, samples);
        return samples;
    }
    // The gain of the incoming mode at fade position k, counted from the start of the fade and not
    // of the block. The outgoing mode has 1 - g(k).
    double g(uint32_t k) const { return settings.fadeCurve[k]; }
};

TEST_F(DorvelModeTest, ProcessingToBypassCrossfadesOverTwoAndABitBlocks) {
    module->setMode(Dorvel::modeBypass, false);
    // t is the fade position at which the block starts. Processing contributes 1.0 and Bypass
    // 0.25, weighted by the two gains.
    for (uint32_t t : {0u, 128u}) {
        const double* out = block();
        for (uint32_t k = 0; k < 128; ++k) ASSERT_DOUBLE_EQ(out[k], (1.0 - g(t + k)) + g(t + k) * 0.25) << t + k;
    }
    const double* out = block();
    // The third block starts at position 256, so k = 6 is position 262, the last that is compared
    // with the mix; from k = 7, position 263, the output must be exactly the input.
    for (uint32_t k = 0; k < 7; ++k) EXPECT_DOUBLE_EQ(out[k], (1.0 - g(256 + k)) + g(256 + k) * 0.25);
    for (uint32_t k = 7; k < 128; ++k) ASSERT_EQ(out[k], 0.25) << k;
    // The end of the fade makes the new mode the previous one as well and sets the counter back,
    // which leaves the module ready for another fade.
    EXPECT_EQ(module->getPreviousMode(), Dorvel::modeBypass);
    EXPECT_EQ(module->getFadeCounter(), 0u);

    const int processed = module->processCalls;
    out = block();
    // Once the fade is over, Bypass copies the input without running the module's own processing.
    EXPECT_EQ(module->processCalls, processed);
    EXPECT_EQ(out[0], 0.25);
    EXPECT_EQ(out[127], 0.25);
    EXPECT_TRUE(module->midiOut(0).empty());  // nothing arrives at the MIDI input
}

TEST_F(DorvelModeTest, ProcessingToMuteFadesOutThenStaysSilent) {
    module->setMode(Dorvel::modeMute, false);
    const double* out = block();
    EXPECT_DOUBLE_EQ(out[10], 1.0 - g(10));
    ASSERT_EQ(module->midiOut(0).size(), 1u);
    // Velocities take the gain at the start of the block, so the note keeps its 100 although the
    // samples are already falling.
    EXPECT_EQ(module->midiOut(0)[0].data2, 100);  // 1 - g(0) = 1
    block();
    out = block();
    // Sample 7 of the third block is fade position 263, where silence is reached.
    EXPECT_EQ(out[7], 0.0);
    EXPECT_EQ(out[127], 0.0);
    const int processed = module->processCalls;
    for (int i = 0; i < 2; ++i) {
        out = block();
        EXPECT_EQ(out[0], 0.0);
        EXPECT_TRUE(module->midiOut(0).empty());
    }
    // A fully muted module is not processed at all, which is also why the hook's note no longer
    // appears.
    EXPECT_EQ(module->processCalls, processed);
    EXPECT_EQ(module->getEffectiveMode(), static_cast<int32_t>(Dorvel::modeMute));
}

// Processing and then Mute again asked between two blocks of a fade to Mute: the fade goes on as if
// nothing had been asked, and is silent where it would have been.
TEST_F(DorvelModeTest, AModeAskedAndTakenBackBetweenBlocksLeavesTheFadeAsItWas) {
    module->setMode(Dorvel::modeMute, false);
    block();
    // No block is evaluated between these two calls, so the request for Processing must neither
    // restart the fade nor turn it round.
    module->setMode(Dorvel::modeProcessing, false);
    module->setMode(Dorvel::modeMute, false);
    // The second block continues at position 128. Had the fade restarted, the gains would be those
    // of positions 0 to 127.
    const double* out = block();
    for (uint32_t k : {0u, 10u, 127u}) EXPECT_DOUBLE_EQ(out[k], 1.0 - g(128 + k)) << k;
    out = block();
    EXPECT_DOUBLE_EQ(out[6], 1.0 - g(262));
    EXPECT_EQ(out[7], 0.0);
    EXPECT_EQ(module->getPreviousMode(), Dorvel::modeMute);
}

TEST_F(DorvelModeTest, WithoutFadesAModeTakesEffectAtOnce) {
    disableFades(*module);
    module->setMode(Dorvel::modeMute, false);
    EXPECT_EQ(block()[0], 0.0);
    EXPECT_EQ(module->getPreviousMode(), Dorvel::modeMute);
    module->setMode(Dorvel::modeBypass, false);
    EXPECT_EQ(block()[5], 0.25);
    module->setMode(Dorvel::modeProcessing, false);
    EXPECT_EQ(block()[5], 1.0);
    // Without a fade the previous mode catches up within the same block instead of 264 samples
    // later.
    EXPECT_EQ(module->getPreviousMode(), Dorvel::modeProcessing);

    // An unknown mode computes nothing and leaves the outputs alone.
    module->setMode(7, false);
    const int processed = module->processCalls;
    // The 1.0 is left over from the last block in Processing; a cleared or bypassed output would
    // give 0.0 or 0.25.
    EXPECT_EQ(block()[5], 1.0);
    EXPECT_EQ(module->processCalls, processed);
}

TEST_F(DorvelModeTest, NoteOnVelocitiesFollowTheBlockGain) {
    // Mute to Processing fades in from g(0) = 0.
    module->setMode(Dorvel::modeMute, false);
    // Fades are off for this one block, so that Mute is fully reached in it. They are switched on
    // again below, before the change back to Processing.
    disableFades(*module);
    block();
    Parameter* fades = module->getParameter(Dorvel::idUseFades);
    module->setParameterValue(fades, true);
    module->parameterChanged(Dorvel::idUseFades, fades);
    module->setMode(Dorvel::modeProcessing, false);
    block();
    ASSERT_EQ(module->midiOut(0).size(), 1u);
    // 100 times g(0) = 0 gives 0. The event stays in the list with velocity 0; it is not dropped.
    EXPECT_EQ(module->midiOut(0)[0].data2, 0);

    // A curve starting at one half: fading out scales velocity 100 to 50.
    DSPInfo half{44100, 128, 512, 2, 0, false};
    half.fadeCurve[0] = 0.5;
    TestModule& other = make({.midiOut = 1}, &half);
    other.onProcess = [](TestModule& m) { m.midiOut(0).push_back(noteOn(0, 60, 100)); };
    // One block in Processing first, so that the change to Mute has something to fade from.
    other.processCycle(1);
    other.setMode(Dorvel::modeMute, false);
    other.processCycle(2);
    ASSERT_EQ(other.midiOut(0).size(), 1u);
    // Fading out uses 1 - 0.5 at the block's start, so 100 becomes 50.
    EXPECT_EQ(other.midiOut(0)[0].data2, 50);
}

TEST_F(DorvelModeTest, AFadeLeftFromLongerSettingsEndsWithoutReadingPastTheCurve) {
    module->setMode(Dorvel::modeBypass, false);
    block();
    block();
    // Two blocks of 128 have passed and 8 samples of the fade remain.
    EXPECT_EQ(module->getFadeCounter(), 256u);
    DSPInfo shorter{8000, 128, 512, 2, 0, false};
    // This is what makes the case worth testing: the counter stands at 256, already beyond the end
    // of the new, shorter curve.
    ASSERT_LT(shorter.fadeLength, 256);
    ASSERT_TRUE(module->setDSPInfo(&shorter));
    ASSERT_TRUE(input->setDSPInfo(&shorter));
    // Filled again after the new settings, so that the expected 0.25 does not depend on the old
    // block surviving setDSPInfo.
    input->fillOutput(0, 0.25);
    const double* out = block();
    // The leftover fade is closed within the next block, and the output is the plain bypassed
    // input.
    EXPECT_EQ(module->getPreviousMode(), Dorvel::modeBypass);
    EXPECT_EQ(out[127], 0.25);
}

TEST_F(DorvelEvaluationTest, MetersFollowTheBlockPeaksWhileMetering) {
    TestModule& source = make({.sampleOut = 1, .midiOut = 1});
    TestModule& sink = make({.sampleIn = 1, .midiIn = 1});
    link(source, 0, sink, 0);
    link(source, 1, sink, 1);
    int64_t cycle = 0;

    source.out(0)[3] = 0.5;
    source.out(0)[9] = -0.9;
    sink.processAsSink(++cycle, true);
    EXPECT_EQ(sink.getSampleInputMeters()[0].updated, 0);  // not metering

    sink.setMetering(true);
    // The hook sets the MIDI list alone; the samples written by hand above stay in the block.
    source.onProcess = [](TestModule& m) { m.midiOut(0) = {noteOn(0, 60, 1, 3)}; };
    sink.processAsSink(++cycle, true);
    // A reference, so the check after the next block reads the updated record.
    MeterRecord& meter = sink.getSampleInputMeters()[0];
    // The peak is chosen by magnitude but keeps its sign: -0.9 wins over 0.5.
    EXPECT_EQ(meter.signedPeak, -0.9f);
    EXPECT_EQ(meter.clipped, 0);
    EXPECT_EQ(meter.updated, 1);
    bool channels[16];
    ASSERT_TRUE(sink.getMIDIInputActivity()[0].fetchAndClear(channels));
    EXPECT_TRUE(channels[3]);
    EXPECT_FALSE(channels[0]);

    source.out(0)[20] = 1.2;
    sink.processAsSink(++cycle, true);
    EXPECT_EQ(meter.clipped, 1);

    // A steady 0.5: the decaying peak alternates, the hold is released after one second.
    TestModule& steadySource = constant(0.5);
    TestModule& steady = make({.sampleIn = 1});
    link(steadySource, 0, steady, 0);
    steady.setMetering(true);
    const MeterRecord& held = steady.getSampleInputMeters()[0];
    // The peak halves every tenth of a second. A block lasts 128 / 44100 s, about 2.9 ms, so one
    // step takes 0.5 down to about 0.49.
    const float decayed = static_cast<float>(0.5f * std::pow(0.5, 10.0 * 128 / 44100.0));
    for (int j = 1; j <= 346; ++j) {
        steady.processAsSink(++cycle, true);
        // A block peak equal to the stored one does not renew it, so even blocks decay to about
        // 0.49; the next 0.5 is above that and lifts it again.
        ASSERT_FLOAT_EQ(held.decayingPeak, j % 2 == 1 ? 0.5f : decayed) << j;
        // 345 blocks are 44160 samples, the first count to pass 44100. The hold drops to 0 in that
        // block and takes 0.5 again in block 346.
        ASSERT_EQ(held.holdPeak, j == 345 ? 0.0f : 0.5f) << j;
    }
    EXPECT_EQ(held.maxPeak, 0.5f);
}

TEST_F(DorvelEvaluationTest, AnInactiveModuleHandsOutItsFirstOutputOrNothing) {
    TestModule& source = make({.sampleOut = 2, .midiOut = 1, .magOut = 1});
    source.fillOutput(0, 0.3);
    source.onProcess = [](TestModule& m) { m.midiOut(0) = {noteOn(0, 1, 1)}; };
    source.setActive(false);
    EXPECT_FALSE(source.isActive());

    const double* samples = nullptr;
    source.getSampleOutput(output(source, 1), 1, samples);
    // The second output was asked for, but the buffer handed out is the first one's.
    EXPECT_EQ(samples, source.out(0));
    std::vector<MIDIEvent> events;
    source.getMIDIOutput(output(source, 2), 1, events);
    // The hook would have added a note, but an inactive module does not run it.
    EXPECT_TRUE(events.empty());
    const float* frames[8] = {};
    source.pullOutput(output(source, 1), 1, &samples, &events, frames, nullptr);
    // The port named is a sample output, yet the frame array is filled from the first magnitude
    // output.
    EXPECT_EQ(frames[0], source.magOut(0)[0]);
    // Starts at 9.0 so that the 0.0 must have been written by the call.
    double value = 9.0;
    source.processCycleFor(output(source, 0), 1, &value, nullptr, nullptr);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(source.processCalls, 0);

    TestModule& sink = make({.sampleIn = 1});
    link(source, 1, sink, 0);
    sink.processAsSink(2, true);
    // The same rule holds through a cable: it leaves the second output, but 0.3 is the content of
    // the first.
    EXPECT_EQ(sink.in(0)[0], 0.3);
}

TEST_F(DorvelEvaluationTest, SpectralInputsTakeOneSourceByPointerAndSumSeveral) {
    TestModule& first = make({.magOut = 1, .freqOut = 1});
    TestModule& second = make({.magOut = 1});
    for (uint32_t f = 0; f < first.frames(); ++f) {
        std::fill(first.magOut(0)[f], first.magOut(0)[f] + first.bins(), 1.0f);
        std::fill(second.magOut(0)[f], second.magOut(0)[f] + second.bins(), 2.0f);
    }
    // Frequency ports are created before magnitude ports: magnitude is channelId 1 here.
    TestModule& sink = make({.magIn = 1, .freqIn = 1});
    link(first, 1, sink, 1);
    sink.processAsSink(1, true);
    EXPECT_EQ(sink.freqIn(0)[0], sink.getDSPInfo()->silentFrame);
    EXPECT_EQ(sink.magIn(0)[0], first.magOut(0)[0]);

    // This source has no frequency output, so its magnitude port has channelId 0, not 1 as in the
    // first source.
    link(second, 0, sink, 1);
    sink.processAsSink(2, true);
    EXPECT_EQ(sink.magIn(0)[0][0], 3.0f);
    // The last bin of the last frame shows that the sum, 1 + 2 = 3, covers the whole extent.
    EXPECT_EQ(sink.magIn(0)[sink.frames() - 1][sink.bins() - 1], 3.0f);
}

TEST_F(DorvelEvaluationTest, ModulesOfDifferentBlockSizesDoNotReadPastABuffer) {
    DSPInfo small{44100, 64, 512, 2, 0, false};
    TestModule& source = make({.sampleOut = 1}, &small);
    source.fillOutput(0, 1.0);
    TestModule& sink = make({.sampleIn = 1});
    link(source, 0, sink, 0);
    sink.processAsSink(1, true);
    // The source's block has 64 samples and the sink reads 128, so passing the pointer would let
    // it read beyond the end. The cable counts as silence instead.
    EXPECT_EQ(sink.in(0), settings.silentBlock);
}

TEST_F(DorvelEvaluationTest, TheBlockRatePullSkipsDiscreteCablesAndClearsMuteOnce) {
    TestModule& source = make({.sampleOut = 1, .midiOut = 1, .discreteOut = 1});
    source.onProcess = [](TestModule& m) {
        m.fillOutput(0, 0.5);
        m.midiOut(0) = {noteOn(1, 64, 90)};
        m.discreteOut(0) = {DiscreteEvent::makeValue(0, 1.0)};
    };
    TestModule& module = make({.sampleIn = 1, .sampleOut = 1, .midiIn = 1, .midiOut = 1, .discreteIn = 1});
    module.onProcess = [](TestModule& m) { m.passThrough(); };
    link(source, 0, module, 0);
    link(source, 1, module, 1);
    link(source, 2, module, 2);

    const double* samples = nullptr;
    std::vector<MIDIEvent> events;
    module.pullOutput(output(module, 0), 1, &samples, &events, nullptr, nullptr);
    EXPECT_EQ(samples, module.out(0));
    EXPECT_EQ(samples[0], 0.5);
    // A second port pulled in the same cycle is served from the block already computed, as the
    // counters below confirm.
    module.pullOutput(output(module, 1), 1, &samples, &events, nullptr, nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data1, 64);
    // The cable for discrete events is linked and its source did produce an event, but the
    // block-rate pull leaves this input empty.
    EXPECT_TRUE(module.discreteIn(0).empty());
    EXPECT_EQ(source.processCalls, 1);
    EXPECT_EQ(module.processCalls, 1);

    disableFades(module);
    module.setMode(Dorvel::modeMute, false);
    module.pullOutput(output(module, 0), 2, &samples, nullptr, nullptr, nullptr);
    EXPECT_EQ(samples[0], 0.0);
    // A mark written into the muted output by hand: if the next pull cleared the block again, the
    // 5.0 would be gone.
    module.out(0)[0] = 5.0;
    module.pullOutput(output(module, 0), 3, &samples, nullptr, nullptr, nullptr);
    EXPECT_EQ(samples[0], 5.0);  // left alone once cleared
    module.getSampleOutput(output(module, 0), 4, samples);
    EXPECT_EQ(samples[0], 0.0);  // the getters clear every block
}

TEST_F(DorvelEvaluationTest, DiscreteRateEvaluationCarriesOneValuePerCycle) {
    TestModule& first = make({.sampleOut = 1, .discreteOut = 1});
    TestModule& second = make({.sampleOut = 1});
    first.onProcessDiscrete = [](TestModule& m) {
        m.outValue(0) = 0.75;
        m.discreteOut(0) = {DiscreteEvent::makeValue(0, 3.0)};
    };
    second.onProcessDiscrete = [](TestModule& m) { m.outValue(0) = 0.25; };
    TestModule& doubler = make({.sampleIn = 1, .sampleOut = 1, .discreteIn = 1, .discreteOut = 1});
    doubler.onProcessDiscrete = [](TestModule& m) {
        m.outValue(0) = 2.0 * m.inValue(0);
        m.discreteOut(0) = m.discreteIn(0);
    };
    link(first, 0, doubler, 0);
    link(first, 1, doubler, 1);

    double value = 0.0;
    std::vector<DiscreteEvent> events;
    doubler.processCycleFor(output(doubler, 0), 1, &value, nullptr, nullptr);
    EXPECT_EQ(value, 1.5);
    // Still cycle 1, so the events come from the evaluation that already gave the value, and the
    // first source's count stays at 1.
    doubler.processCycleFor(output(doubler, 1), 1, nullptr, nullptr, &events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].value, 3.0);
    EXPECT_EQ(first.processDiscreteCalls, 1);

    link(second, 0, doubler, 0);
    doubler.resetDiscreteInputs();
    doubler.processCycleFor(output(doubler, 0), 2, &value, nullptr, nullptr);
    // The two cables add up to 0.75 + 0.25 = 1.0, which is doubled. Anything left in the input
    // from cycle 1 would make the result larger.
    EXPECT_EQ(value, 2.0);

    doubler.setMode(Dorvel::modeBypass, false);
    doubler.resetDiscreteInputs();
    doubler.processCycleFor(output(doubler, 0), 3, &value, nullptr, nullptr);
    // Bypass hands on the input sum undoubled. Fades are still enabled here, but a single value
    // per cycle changes over at once.
    EXPECT_EQ(value, 1.0);
    doubler.setMode(Dorvel::modeMute, false);
    doubler.resetDiscreteInputs();
    doubler.processCycleFor(output(doubler, 0), 4, &value, nullptr, nullptr);
    EXPECT_EQ(value, 0.0);
    // The doubler's hook ran in cycles 1 and 2; Bypass and Mute skip it.
    EXPECT_EQ(doubler.processDiscreteCalls, 2);
    EXPECT_EQ(doubler.processCalls, 0);

    // The group connector's pull: one step of every source.
    TestModule& puller = make({.sampleIn = 1});
    link(first, 0, puller, 0);
    puller.pullDiscreteInputs(5);
    EXPECT_EQ(puller.inValue(0), 0.75);
    // The argument 5 is a cycle number and not a count of steps. The source ran once in each of
    // cycles 1 to 5, so it was evaluated even while the doubler was muted.
    EXPECT_EQ(first.processDiscreteCalls, 5);
}

TEST_F(DorvelEvaluationTest, MergedDiscreteInputsAreCutIntoTimeSlices) {
    TestModule& module = make({.discreteIn = 3});
    // The events are put straight into the inputs, so the merge is tested without cables or a
    // cycle.
    module.discreteIn(0) = {DiscreteEvent::makeValue(0, 1), DiscreteEvent::makeValue(5, 2),
                            DiscreteEvent::makeValue(5, 3)};
    module.discreteIn(1) = {DiscreteEvent::makeValue(5, 4)};
    module.discreteIn(2) = {DiscreteEvent::makeValue(2, 5)};
    module.mergeDiscreteInputs();

    // For each input the expected index into its event list, or -1 where it has no event in that
    // slice.
    struct Expected {
        uint32_t offset;
        int32_t p0, p1, p2;
    };
    // Input 0 has two events at offset 5, which need two slices since a slice holds one event per
    // input. Its last event, index 2, shares a slice with the one from input 1; the earlier one
    // stands alone before it.
    const Expected expected[] = {{0, 0, -1, -1}, {2, -1, -1, 0}, {5, 1, -1, -1}, {5, 2, 0, -1}};
    ASSERT_EQ(module.slices().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const DiscreteTimeSlice& slice = module.slices()[i];
        EXPECT_EQ(slice.sampleOffset, expected[i].offset);
        EXPECT_EQ(slice.positions[0], expected[i].p0);
        EXPECT_EQ(slice.positions[1], expected[i].p1);
        EXPECT_EQ(slice.positions[2], expected[i].p2);
        // Positions beyond the module's three inputs must read as empty too.
        EXPECT_EQ(slice.positions[14], -1);
    }
}

}  // namespace
}  // namespace quorel::test
