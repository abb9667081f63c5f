// The group-rate adapter: a group at twice (and half) the rate, a group run one sample at a
// time, multipliers the settings record cannot hold, the adapter lock, and the group's face.

#include "engine/DSPAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/GroupConnector.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "tests/core/GroupTestSupport.h"

namespace quorel::test {
namespace {

// Opens the adapter lock to the test, which holds it as the editor thread would.
class LockableAdapter : public DSPAdapter {
public:
    using DSPAdapter::DSPAdapter;
    // Makes the protected mutex reachable, so a test can hold it while it pulls a block.
    MutexOLD& lock() { return adapterMutex; }
};

// Records what the message box would show.
class MessageRecorder {
public:
    MessageRecorder() {
        setMessagePresenter([this](const std::string& text, int level) {
            shown.push_back({text, level});
            return 0;
        });
    }
    // Leaves no presenter behind, whatever was set before. The callback refers to this object and
    // must not outlive it.
    ~MessageRecorder() { setMessagePresenter(nullptr); }
    struct Shown {
        std::string text;
        int level;
    };
    std::vector<Shown> shown;
};

// Looks for a part of a line, so a test can check for one number such as 5512 without fixing the
// whole wording.
bool anyContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Builds groups, adapters and outside modules. Adapters and rigs are locals of the tests and go
// first, so the source modules in owned are still there when an adapter linked to them is
// destroyed.
class DSPAdapterTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    GroupContext context;
    std::vector<std::unique_ptr<Dorvel>> owned;  // modules outside the adapter
    // Modules are given pointers to these settings, so the records stay until the test ends, even
    // after a switch to another one.
    std::vector<std::unique_ptr<DSPInfo>> records;

    DSPInfo& outer(int32_t rate, int32_t block) {
        records.push_back(std::make_unique<DSPInfo>(rate, block, 512, 2, 0, false));
        // The reference stays good when the vector grows, because each record has its own
        // allocation.
        return *records.back();
    }

    // A group with pins, not yet owned by anybody.
    DorvelGroup* makeGroup(DSPInfo& settings, const Pins& pins) {
        auto* made = new DorvelGroup(nullptr);
        made->init(&context, &settings);
        made->setChannels(pins.sampleIn, pins.sampleOut, pins.midiIn, pins.midiOut, pins.discreteIn,
                          pins.discreteOut, pins.frequencyIn, pins.frequencyOut, pins.magnitudeIn,
                          pins.magnitudeOut);
        made->applyName("Inner");
        return made;
    }
    // The new module is handed to the group, and the test keeps only a reference to set callbacks
    // and read counters.
    TestModule& member(DorvelGroup& group, DSPInfo& settings, const PortCounts& counts) {
        auto* made = new TestModule(counts);
        EXPECT_TRUE(made->init(&context, &settings));
        group.addDorvel(made);
        return *made;
    }
    TestModule& outside(DSPInfo& settings, const PortCounts& counts) {
        auto* made = new TestModule(counts);
        EXPECT_TRUE(made->init(&context, &settings));
        owned.emplace_back(made);
        return *made;
    }
    // Ends are named by UID. The group's own UID as the source means its inputs, and as the target
    // its outputs. Channel numbers run on across signal types, so with one audio pin the first
    // MIDI pin is 1.
    static void linkInside(DorvelGroup& group, const std::string& from, uint32_t fromChannel, const std::string& to,
                           uint32_t toChannel) {
        ASSERT_TRUE(group.linkDorvels(LinkInfo{from, fromChannel, to, toChannel}, true));
    }

    // Inner settings as the adapt command and the layout reader build them.
    std::unique_ptr<LockableAdapter> adapt(DorvelGroup* group, DSPInfo& settings, double multiplier) {
        // A multiplier of exactly 1.0 selects the one-sample mode, and other values select
        // resampling.
        const bool resampling = multiplier != 1.0;
        std::unique_ptr<DSPInfo> inner;
        if (resampling) {
            // The casts truncate: 44100 at 2.0 gives 88200, and 44100 at 0.125 gives 5512 from
            // 5512.5. The adapter checks the multiplier itself, so such a record does not make it
            // runnable.
            inner = std::make_unique<DSPInfo>(static_cast<int32_t>(settings.sampleRateInt * multiplier),
                                              static_cast<int32_t>(settings.blockSize * multiplier),
                                              settings.fftSize, settings.fftOverlap, settings.higherPrecision, true);
        } else {
            // The outer rate is kept and only the block shrinks to one sample.
            inner = std::make_unique<DSPInfo>(settings.sampleRateInt, 1, settings.fftSize, settings.fftOverlap,
                                              settings.higherPrecision, false);
        }
        // The inner record lives only until this function returns, while tests read getInnerInfo()
        // long after that.
        auto adapter = std::make_unique<LockableAdapter>(&context, group, inner.get(), resampling ? 1 : 0, multiplier);
        // Initialised with the outer settings, since the adapter itself stands in the outer graph.
        EXPECT_TRUE(adapter->init(&context, &settings));
        return adapter;
    }

    // Asking for a new cycle makes the module run. Asking again for the same cycle returns the
    // block already made, which the tests use to read audio and MIDI of one block.
    static const double* pullSamples(Dorvel& module, uint32_t channelId, int64_t cycle) {
        const double* samples = nullptr;
        module.getSampleOutput(module.getPort(portOutput, channelId), cycle, samples);
        return samples;
    }
    static std::vector<MIDIEvent> pullMIDI(Dorvel& module, uint32_t channelId, int64_t cycle) {
        std::vector<MIDIEvent> events;
        module.getMIDIOutput(module.getPort(portOutput, channelId), cycle, events);
        return events;
    }

    // source (constant audio, one note) -> adapter -> out; inside: one pass-through member
    // for audio that also reports the MIDI it sees and sends a note of its own.
    struct RateRig {
        TestModule* source;
        TestModule* inner;
        std::unique_ptr<LockableAdapter> adapter;
        std::vector<int32_t> offsetsInside;
        uint32_t innerBlock = 0;
    };
    std::unique_ptr<RateRig> rateRig(DSPInfo& settings, double multiplier, int32_t noteIn, int32_t noteInside) {
        auto rig = std::make_unique<RateRig>();
        DorvelGroup* group = makeGroup(settings, {.sampleIn = 1, .sampleOut = 1, .midiIn = 1, .midiOut = 1});
        rig->inner = &member(*group, settings, {.sampleIn = 1, .sampleOut = 1, .midiIn = 1, .midiOut = 1});
        RateRig* r = rig.get();
        rig->inner->onProcess = [r, noteInside](TestModule& m) {
            std::copy(m.in(0), m.in(0) + m.blockSize(), m.out(0));
            for (const MIDIEvent& event : m.midiIn(0)) r->offsetsInside.push_back(event.sampleOffset);
            // Assigned and not appended, so each inner block sends exactly one note, at an offset
            // counted at the inner rate.
            m.midiOut(0) = {noteOn(noteInside, 64, 100)};
            r->innerBlock = m.blockSize();
        };
        const std::string g = group->getUID();
        const std::string in = rig->inner->getUID();
        linkInside(*group, g, 0, in, 0);
        linkInside(*group, g, 1, in, 1);
        linkInside(*group, in, 0, g, 0);
        linkInside(*group, in, 1, g, 1);

        rig->source = &outside(settings, {.sampleOut = 1, .midiOut = 1});
        rig->source->onProcess = [noteIn](TestModule& m) {
            m.fillOutput(0, 0.5);
            m.midiOut(0) = {noteOn(noteIn, 60, 90)};
        };
        // The group is wired inside before the adapter takes it. The outer links come afterwards,
        // because they need the adapter's ports.
        rig->adapter = adapt(group, settings, multiplier);
        link(*rig->source, 0, *rig->adapter, 0);
        link(*rig->source, 1, *rig->adapter, 1);
        return rig;
    }
};

// ---------------------------------------------------------------------------------------------
// Sample-rate mode

TEST_F(DSPAdapterTest, TwiceTheRateRunsTheGroupAtDoubleRateAndBlock) {
    DSPInfo& settings = outer(44100, 512);
    auto rig = rateRig(settings, 2.0, 7, 15);
    DSPAdapter& adapter = *rig->adapter;
    ASSERT_TRUE(adapter.isRunnable());
    EXPECT_EQ(adapter.getInnerInfo()->sampleRateInt, 88200u);
    EXPECT_EQ(adapter.getInnerInfo()->blockSize, 1024u);
    // The inner position counts samples at the inner rate and stands at 0 until the first block.
    EXPECT_EQ(adapter.getInnerPosition(), 0);

    const double* samples = nullptr;
    for (int64_t block = 1; block <= 4; ++block) {
        const int64_t cycle = block * 512;
        samples = pullSamples(adapter, 0, cycle);
        // Reads the same cycle as the audio above, so the group must not run a second time. The
        // processCalls check below would show it.
        const std::vector<MIDIEvent> events = pullMIDI(adapter, 1, cycle);
        EXPECT_EQ(adapter.getInnerPosition(), block * 1024);
        EXPECT_EQ(rig->inner->processCalls, block);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].sampleOffset, 7);  // 15 at the inner rate, truncated
    }
    EXPECT_EQ(rig->innerBlock, 1024u);
    ASSERT_EQ(rig->offsetsInside.size(), 4u);
    // The note went in at 7 and is seen inside at 7 * 2 = 14.
    EXPECT_EQ(rig->offsetsInside[0], 14);
    // Constant input comes back through both resamplers once the filters have filled.
    ASSERT_NE(samples, nullptr);
    // Looks at the start, middle and end of the fourth block, so a gap at a block edge would show
    // as well.
    for (uint32_t k : {0u, 255u, 511u}) EXPECT_NEAR(samples[k], 0.5, 0.01) << k;
}

TEST_F(DSPAdapterTest, MIDITimesScaleWithTheMultiplierAndTruncate) {
    struct Case {
        double multiplier;
        int32_t noteIn;
        int32_t expectedInside;
        int32_t noteInside;
        int32_t expectedOutside;
    };
    // Inward the offset is multiplied, outward divided, and both are cut to whole samples. At 0.5,
    // 3 becomes 1.5 and then 1, while 100 becomes 200. At 0.25, 511 becomes 127.75 and then 127.
    // At 4.0, 7 becomes 1.75 and then 1.
    const Case cases[] = {{2.0, 7, 14, 15, 7}, {0.5, 3, 1, 100, 200}, {0.25, 511, 127, 3, 12}, {4.0, 1, 4, 7, 1}};
    for (const Case& c : cases) {
        DSPInfo& settings = outer(44100, 512);
        auto rig = rateRig(settings, c.multiplier, c.noteIn, c.noteInside);
        ASSERT_TRUE(rig->adapter->isRunnable()) << c.multiplier;
        // The audio pull runs the block, and the MIDI pull after it reads the result of the same
        // cycle.
        pullSamples(*rig->adapter, 0, 512);
        const std::vector<MIDIEvent> events = pullMIDI(*rig->adapter, 1, 512);
        ASSERT_EQ(rig->offsetsInside.size(), 1u) << c.multiplier;
        EXPECT_EQ(rig->offsetsInside[0], c.expectedInside) << c.multiplier;
        ASSERT_EQ(events.size(), 1u) << c.multiplier;
        EXPECT_EQ(events[0].sampleOffset, c.expectedOutside) << c.multiplier;
        EXPECT_EQ(rig->innerBlock, static_cast<uint32_t>(512 * c.multiplier)) << c.multiplier;
    }
}

// ---------------------------------------------------------------------------------------------
// One-sample mode

TEST_F(DSPAdapterTest, OneSampleModeEvaluatesAFeedbackLoopSampleBySample) {
    DSPInfo& settings = outer(44100, 64);
    DorvelGroup* group = makeGroup(settings, {.sampleIn = 1, .sampleOut = 1, .midiIn = 1, .midiOut = 1});
    // out = in + own previous output: a running sum only when the loop closes every sample.
    TestModule& sum = member(*group, settings, {.sampleIn = 2, .sampleOut = 1});
    sum.onProcessDiscrete = [](TestModule& m) { m.outValue(0) = m.inValue(0) + m.inValue(1); };
    TestModule& notes = member(*group, settings, {.midiIn = 1, .midiOut = 1});
    // A module at the discrete rate knows no offsets: the adapter stamps each event with its sample.
    notes.onProcessDiscrete = [](TestModule& m) {
        // Without this, the note of one sample would be sent again with each following sample.
        m.midiOut(0).clear();
        for (MIDIEvent event : m.midiIn(0)) {
            // Sets the offset to 0, so the 5 and 40 expected below can only come from the
            // adapter's stamping.
            event.sampleOffset = 0;
            m.midiOut(0).push_back(event);
        }
        m.midiIn(0).clear();
    };
    const std::string g = group->getUID();
    linkInside(*group, g, 0, sum.getUID(), 0);
    // The module feeds itself: its output goes back to its second input and is read one sample
    // later.
    linkInside(*group, sum.getUID(), 0, sum.getUID(), 1);
    linkInside(*group, sum.getUID(), 0, g, 0);
    linkInside(*group, g, 1, notes.getUID(), 0);
    linkInside(*group, notes.getUID(), 0, g, 1);

    TestModule& source = outside(settings, {.sampleOut = 1, .midiOut = 1});
    source.onProcess = [](TestModule& m) {
        m.fillOutput(0, 1.0);
        m.midiOut(0) = {noteOn(5, 60, 90), noteOn(40, 62, 90)};
    };
    auto adapter = adapt(group, settings, 1.0);
    link(source, 0, *adapter, 0);
    link(source, 1, *adapter, 1);
    EXPECT_FALSE(adapter->isResampling());
    EXPECT_EQ(adapter->getInnerInfo()->blockSize, 1u);

    for (int64_t block = 0; block < 2; ++block) {
        const int64_t cycle = block * 64;
        const double* samples = pullSamples(*adapter, 0, cycle);
        ASSERT_NE(samples, nullptr);
        // With a constant input of 1.0 the sum grows by one per sample: 1 to 64 in the first block
        // and 65 to 128 in the second. The loop's value must therefore survive the block edge. A
        // loop closed only once per block would not count up like this.
        for (uint32_t k = 0; k < 64; ++k) ASSERT_EQ(samples[k], static_cast<double>(block * 64 + k + 1)) << k;
        const std::vector<MIDIEvent> events = pullMIDI(*adapter, 1, cycle);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].sampleOffset, 5);
        EXPECT_EQ(events[1].sampleOffset, 40);
    }
    // Two blocks of 64 samples make 128 single steps, and the block callback is never used.
    EXPECT_EQ(sum.processDiscreteCalls, 128);
    EXPECT_EQ(sum.processCalls, 0);
}

// ---------------------------------------------------------------------------------------------
// Multipliers the settings record cannot hold

TEST_F(DSPAdapterTest, AcceptsOnlyMultipliersWhoseRateAndBlockTheRecordHolds) {
    struct Case {
        int32_t rate;
        int32_t block;
        double multiplier;
        bool accepted;
    };
    // Rate and block must both come out as whole numbers in range. 48000 * 0.0625 = 3000 is
    // accepted, so 5512.5 is refused for its fraction and not for being low. 16 * 0.0625 gives a
    // block of 1, while 8 gives 0.5. At 65536 and 2.0 the rate would fit, but the block would not.
    const Case cases[] = {
        {44100, 512, 2.0, true},    {44100, 512, 0.5, true},      {44100, 512, 0.125, false},  // 5512 Hz
        {48000, 512, 0.125, true},  {48000, 16, 0.0625, true},    {48000, 8, 0.0625, false},   // half a sample
        {44100, 512, 0.0, false},   {44100, 512, -2.0, false},    {44100, 512, std::nan(""), false},
        {96000, 512, 16.0, false},  {44100, 65536, 2.0, false},   {44100, 512, 1e30, false},
    };
    for (const Case& c : cases) {
        DSPInfo& settings = outer(c.rate, c.block);
        std::string why;
        EXPECT_EQ(DSPAdapter::acceptsMultiplier(settings, c.multiplier, &why), c.accepted)
            << c.rate << " " << c.block << " " << c.multiplier;
        // The reason is filled in exactly when the multiplier is refused.
        EXPECT_EQ(why.empty(), c.accepted) << why;
    }
}

TEST_F(DSPAdapterTest, ARefusedMultiplierIsShownAndThePreviousRateStays) {
    LogCapture log;
    MessageRecorder messages;
    DSPInfo& settings = outer(44100, 512);
    auto rig = rateRig(settings, 2.0, 7, 15);
    DSPAdapter& adapter = *rig->adapter;
    pullSamples(adapter, 0, 512);
    // Kept to compare the address later: a refusal must leave the very same record in place, not
    // an equal new one.
    const DSPInfo* before = adapter.getInnerInfo();

    EXPECT_FALSE(adapter.setSampleRateMultiplier(0.125));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].level, MessageError);
    EXPECT_NE(messages.shown[0].text.find("5512"), std::string::npos) << messages.shown[0].text;
    EXPECT_TRUE(anyContains(log.texts("E:"), "5512"));
    // The refused value must not be stored either, or the reported multiplier would no longer
    // match the running group.
    EXPECT_EQ(adapter.getRateMultiplier(), 2.0);
    EXPECT_EQ(adapter.getInnerInfo(), before);
    EXPECT_EQ(adapter.getInnerInfo()->sampleRateInt, 88200u);

    // Still running at the rate it had.
    pullSamples(adapter, 0, 1024);
    // Two blocks of 1024. The position went on counting, so the refusal did not restart the group.
    EXPECT_EQ(adapter.getInnerPosition(), 2048);
    EXPECT_EQ(rig->innerBlock, 1024u);

    EXPECT_TRUE(adapter.setSampleRateMultiplier(0.5));
    // Still the one box from the refusal, since an accepted change shows nothing.
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(adapter.getInnerInfo()->sampleRateInt, 22050u);
    EXPECT_EQ(adapter.getInnerInfo()->blockSize, 256u);
    // A new rate starts the inner position again at 0, so the next block ends at 256.
    EXPECT_EQ(adapter.getInnerPosition(), 0);
    pullSamples(adapter, 0, 1536);
    EXPECT_EQ(adapter.getInnerPosition(), 256);
    EXPECT_EQ(rig->innerBlock, 256u);
}

// A layout saved at 48 kHz with 1/8 opened at 44.1 kHz: silent with an error, never a group
// running at 44100 Hz with blocks of 64; it runs again once the outer rate fits.
TEST_F(DSPAdapterTest, AnAdapterWhoseRateDoesNotFitStaysSilentUntilItFits) {
    LogCapture log;
    DSPInfo& settings = outer(44100, 512);
    auto rig = rateRig(settings, 0.125, 8, 1);
    DSPAdapter& adapter = *rig->adapter;
    EXPECT_FALSE(adapter.isRunnable());
    EXPECT_TRUE(anyContains(log.texts("E:"), "5512"));
    const double* samples = pullSamples(adapter, 0, 512);
    // The silent adapter still hands out a buffer of zeros, so modules after it need no special
    // case.
    ASSERT_NE(samples, nullptr);
    for (uint32_t k = 0; k < 512; ++k) ASSERT_EQ(samples[k], 0.0) << k;
    EXPECT_TRUE(pullMIDI(adapter, 1, 512).empty());
    EXPECT_EQ(rig->inner->processCalls, 0);
    EXPECT_EQ(adapter.getRateMultiplier(), 0.125);

    DSPInfo& faster = outer(48000, 512);
    // The source changes its settings too, so that its blocks match what the adapter expects.
    rig->source->setDSPInfo(&faster);
    ASSERT_TRUE(adapter.setDSPInfo(&faster));
    EXPECT_TRUE(adapter.isRunnable());
    // 48000 * 0.125 = 6000 and 512 * 0.125 = 64, both whole, so the kept multiplier works again.
    EXPECT_EQ(adapter.getInnerInfo()->sampleRateInt, 6000u);
    EXPECT_EQ(adapter.getInnerInfo()->blockSize, 64u);
    pullSamples(adapter, 0, 1024);
    EXPECT_EQ(rig->inner->processCalls, 1);
    EXPECT_EQ(rig->innerBlock, 64u);
    EXPECT_EQ(adapter.getInnerPosition(), 64);

    // Back to a rate that does not fit: silent again, the multiplier kept for saving.
    DSPInfo& slower = outer(44100, 512);
    rig->source->setDSPInfo(&slower);
    // Returns true although the rate does not fit: the new settings are taken over, and
    // isRunnable() tells whether the group can run with them.
    ASSERT_TRUE(adapter.setDSPInfo(&slower));
    EXPECT_FALSE(adapter.isRunnable());
    samples = pullSamples(adapter, 0, 1536);
    for (uint32_t k = 0; k < 512; ++k) ASSERT_EQ(samples[k], 0.0) << k;
    // Still the single call from the 48000 Hz block, so the group was not run for the silent one.
    EXPECT_EQ(rig->inner->processCalls, 1);
    EXPECT_EQ(adapter.getRateMultiplier(), 0.125);
}

// ---------------------------------------------------------------------------------------------
// The adapter lock

TEST_F(DSPAdapterTest, ABlockThatFindsTheLockHeldIsSilentAndSkipsTheGroup) {
    DSPInfo& settings = outer(44100, 512);
    auto rig = rateRig(settings, 2.0, 7, 15);
    LockableAdapter& adapter = *rig->adapter;
    for (int64_t block = 1; block <= 3; ++block) pullSamples(adapter, 0, block * 512);
    // Cycle 3 * 512 was already pulled in the loop, so this reads the finished block again and the
    // call count stays at 3.
    ASSERT_NEAR(pullSamples(adapter, 0, 3 * 512)[256], 0.5, 0.01);

    // The test thread stands in for the editor; the mutex is not recursive, so the block's
    // try-lock fails as it would on the audio thread.
    ASSERT_TRUE(adapter.lock().lock());
    // A new cycle, so the adapter has to try for the lock and cannot answer with the block from
    // before.
    const double* samples = pullSamples(adapter, 0, 4 * 512);
    for (uint32_t k = 0; k < 512; ++k) ASSERT_EQ(samples[k], 0.0) << k;
    EXPECT_TRUE(pullMIDI(adapter, 1, 4 * 512).empty());
    EXPECT_EQ(rig->inner->processCalls, 3);
    // The inner position stands still for the lost block.
    EXPECT_EQ(adapter.getInnerPosition(), 3 * 1024);

    // The discrete-rate step does nothing either: its output value keeps its last value.
    adapter.beginCycle();
    // With the lock held elsewhere, beginCycle() cannot take it, and the step between the two
    // calls must leave the group alone.
    adapter.processDiscrete();
    adapter.endCycle();
    EXPECT_EQ(rig->inner->processCalls, 3);
    adapter.lock().unlock();

    samples = pullSamples(adapter, 0, 5 * 512);
    // The fourth inner block, not the fifth: the lost block is not made up for. Its note is
    // missing as well, so only one event comes out below.
    EXPECT_EQ(rig->inner->processCalls, 4);
    EXPECT_EQ(adapter.getInnerPosition(), 4 * 1024);
    EXPECT_EQ(pullMIDI(adapter, 1, 5 * 512).size(), 1u);
}

// A sample-rate adapter inside a graph evaluated one sample at a time: one inner block per
// outer sample, under the lock its beginCycle took.
TEST_F(DSPAdapterTest, AtTheDiscreteRateEachSampleRunsOneInnerBlock) {
    DSPInfo& settings = outer(44100, 1);
    auto rig = rateRig(settings, 2.0, 0, 1);
    // In a graph run sample by sample the source is asked for single values, so it needs a
    // discrete callback beside the block one.
    rig->source->onProcessDiscrete = [](TestModule& m) { m.outValue(0) = 0.5; };
    DSPAdapter& adapter = *rig->adapter;
    ASSERT_TRUE(adapter.isRunnable());
    ASSERT_EQ(adapter.getInnerInfo()->blockSize, 2u);

    double value = 0.0;
    for (int64_t cycle = 0; cycle < 200; ++cycle) {
        // beginCycle and endCycle enclose both port reads, so audio and MIDI of a step come from
        // one inner block under one hold of the lock.
        adapter.beginCycle();
        // The pointer for audio is set and the other two are null. The MIDI read below does the
        // reverse for the same cycle and must not run the group again.
        adapter.processCycleFor(adapter.getPort(portOutput, 0), cycle, &value, nullptr, nullptr);
        std::vector<MIDIEvent> events;
        adapter.processCycleFor(adapter.getPort(portOutput, 1), cycle, nullptr, &events, nullptr);
        adapter.endCycle();
        // The inner note of this step only, never those of earlier steps again.
        ASSERT_EQ(events.size(), 1u) << cycle;
        // Inside, the note stands at 1 of a block of 2. Divided by 2 that is 0.5, which truncates
        // to 0.
        EXPECT_EQ(events[0].sampleOffset, 0);
    }
    EXPECT_EQ(rig->inner->processCalls, 200);
    // 200 steps with one inner block of two samples each.
    EXPECT_EQ(adapter.getInnerPosition(), 400);
    EXPECT_NEAR(value, 0.5, 0.01);
}

TEST_F(DSPAdapterTest, KeepsParameterLinksInsideTheGroupAndRefusesSpectralPorts) {
    LogCapture log;
    DSPInfo& settings = outer(44100, 512);
    DorvelGroup* group = makeGroup(settings, {.sampleIn = 1, .sampleOut = 1, .frequencyIn = 1, .magnitudeOut = 1});
    auto* first = new ParameterModule();
    auto* second = new ParameterModule();
    for (ParameterModule* made : {first, second}) {
        ASSERT_TRUE(made->init(&context, &settings));
        group->addDorvel(made);
    }
    auto* away = new ParameterModule();
    ASSERT_TRUE(away->init(&context, &settings));
    owned.emplace_back(away);
    Parameter* a = first->addDouble(0, "a", 0.1);
    Parameter* b = second->addDouble(0, "b", 0.2);
    Parameter* c = away->addDouble(0, "c", 0.3);
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_TRUE(pool->linkParameters(a, b, nullptr, true));
    // This link leaves the group, with a inside and c outside, so the adapter must remove it. The
    // link from a to b has both ends inside and stays.
    ASSERT_TRUE(pool->linkParameters(a, c, nullptr, true));

    auto adapter = adapt(group, settings, 2.0);
    const std::vector<ParameterLink>& links = pool->getLinkList();
    EXPECT_NE(std::find(links.begin(), links.end(), ParameterLink(a, b)), links.end());
    EXPECT_EQ(std::find(links.begin(), links.end(), ParameterLink(a, c)), links.end());

    EXPECT_EQ(adapter->getPortCount(portInput, portSample), 1u);
    EXPECT_EQ(adapter->getPortCount(portInput, portFrequency), 0u);
    EXPECT_EQ(adapter->getPortCount(portOutput, portMagnitude), 0u);
    size_t refusals = 0;
    for (const std::string& line : log.texts("E:"))
        if (line.find("DSP Adapter BAD! shouldn't get spectral channels") != std::string::npos) ++refusals;
    // One refusal for the frequency input and one for the magnitude output. The audio ports are
    // still created.
    EXPECT_EQ(refusals, 2u);
    // The pool is shared by the whole process, so the surviving link is taken out before its
    // modules go away.
    pool->unlinkParameters(a, b, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Preferences, and the group's face

TEST_F(DSPAdapterTest, ResampleQualityIsClampedAndLogged) {
    struct Case {
        int32_t stored;
        int32_t used;
        const char* line;
    };
    // The range is 0 to 10. A stored -1 has no special meaning and is raised to 0 like -3.
    const Case cases[] = {{12, 10, "auto correcting resample quality from 12 to 10."},
                          {-3, 0, "auto correcting resample quality from -3 to 0."},
                          {-1, 0, "auto correcting resample quality from -1 to 0."},
                          {7, 7, "DSPAdapter will use resample quality : 7"}};
    for (const Case& c : cases) {
        // A fresh capture per case, so a line logged by an earlier case cannot satisfy or spoil a
        // check.
        LogCapture log;
        // Written before the rig is built, because the new adapter takes the quality from the
        // preference.
        writeConfigInt("DSP.resamplerQuality", c.stored);
        DSPInfo& settings = outer(44100, 512);
        auto rig = rateRig(settings, 2.0, 0, 0);
        EXPECT_EQ(rig->adapter->getResampleQuality(), c.used);
        EXPECT_TRUE(anyContains(log.texts("I:"), c.line)) << c.line;
        // Only in range does the adapter say which quality it uses.
        EXPECT_EQ(anyContains(log.texts("I:"), "DSPAdapter will use resample quality"), c.stored == c.used) << c.line;
        pullSamples(*rig->adapter, 0, 512);
        EXPECT_EQ(rig->inner->processCalls, 1);
    }
}

TEST_F(DSPAdapterTest, LooksLikeItsGroupAndGivesItBack) {
    DSPInfo& settings = outer(44100, 512);
    DorvelGroup* group = makeGroup(settings, {.sampleIn = 1, .sampleOut = 2});
    // Named before the adapter exists, to show that the adapter takes over the port names it finds
    // on the group.
    ASSERT_TRUE(group->setPortName(portOutput, 1, "Right"));
    TestModule& inside = member(*group, settings, {.sampleIn = 1, .sampleOut = 1});
    auto adapter = adapt(group, settings, 2.0);

    EXPECT_EQ(adapter->getTypeId(), "com.quorel.DSPAdapter");
    EXPECT_EQ(adapter->getName(), "Inner");
    EXPECT_EQ(adapter->getPortCount(portOutput, portSample), 2u);
    EXPECT_EQ(adapter->getPort(portOutput, 1)->name, "Right");
    EXPECT_TRUE(group->isInsideAdapter());
    EXPECT_EQ(group->getAdapterUID(), adapter->getUID());
    // Members are switched to the inner settings as soon as the adapter holds their group, before
    // any block has run.
    EXPECT_EQ(inside.blockSize(), 1024u);

    EXPECT_FALSE(adapter->hasFlags(DSPAdapter::deniedFlag));
    // Except for deniedFlag, which the adapter answers with no, the flag checked here is the
    // group's own answer.
    EXPECT_EQ(adapter->hasFlags(Dorvel::flagValueSignal), group->hasFlags(Dorvel::flagValueSignal));
    // The same object, not a copy, so a change through the adapter is a change in the group.
    EXPECT_EQ(adapter->getParameter(Dorvel::idPresetNumber), group->getParameter(Dorvel::idPresetNumber));
    Parameter* ownMode = adapter->getParameter(Dorvel::idMode);
    ASSERT_NE(ownMode, nullptr);
    EXPECT_EQ(ownMode->getOwner(), static_cast<ParameterSource*>(adapter.get()));

    adapter->setMode(Dorvel::modeBypass, false);
    EXPECT_EQ(adapter->getMode(), Dorvel::modeBypass);
    // Each has its own mode parameter, so the adapter has to pass a mode change on to the group.
    EXPECT_EQ(group->getMode(), Dorvel::modeBypass);

    std::vector<Parameter*> listed;
    adapter->collectParameters(listed);
    // The list joins both owners without doubles: the mode comes only from the adapter and the
    // preset number only from the group.
    for (Parameter* parameter : listed) {
        const bool fromGroup = parameter->getOwner() == static_cast<ParameterSource*>(group);
        EXPECT_FALSE(fromGroup && parameter->getId() == Dorvel::idMode);
        EXPECT_FALSE(!fromGroup && parameter->getId() == Dorvel::idPresetNumber);
    }

    adapter->setUID("UID_adapter_test");
    // The group stores the adapter's UID, so renaming the adapter must reach the group too.
    EXPECT_EQ(group->getAdapterUID(), "UID_adapter_test");

    // Releasing hands the group to the caller, so the unique_ptr must take it over. Afterwards the
    // adapter has no group, and the group forgets the adapter.
    std::unique_ptr<DorvelGroup> back(adapter->releaseGroup());
    ASSERT_EQ(back.get(), group);
    EXPECT_EQ(adapter->getGroup(), nullptr);
    EXPECT_FALSE(group->isInsideAdapter());
    EXPECT_TRUE(group->getAdapterUID().empty());
    // The members are back on the outer settings, with a block of 512 in place of 1024.
    EXPECT_EQ(inside.blockSize(), 512u);
}

}  // namespace
}  // namespace quorel::test
