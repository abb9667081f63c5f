/*
 * Tests modules that pass audio, MIDI or discrete events through unchanged, and their terminal
 * variants, which have no outputs and instead pull their source on each clock tick. A fake context
 * collects the clock listeners that modules register, and the tests tick it by hand with rising
 * cycle numbers. Upstream test modules count their process calls, which shows whether a tick
 * reached them through a cable. Further cases cover names, flags, muting, a change of clock and
 * creation by type id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "modules/control/AudioDummy.h"
#include "modules/control/DiscreteDummy.h"
#include "modules/control/MIDIDummy.h"
#include "registry/Factory.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using test::harness::blockLength;
using test::harness::Opened;

// An instance whose post-clock listeners the test ticks by hand.
class ClockedContext : public test::FakeContext {
public:
    // Listeners are borrowed, not owned, so a module has to remove itself before it is destroyed.
    // The same listener added twice would be ticked twice.
    std::vector<ClockListener*> postListeners;
    void addPostClockListener(ClockListener* listener) override { postListeners.push_back(listener); }
    bool removePostClockListener(ClockListener* listener) override {
        auto found = std::find(postListeners.begin(), postListeners.end(), listener);
        if (found == postListeners.end()) return false;
        postListeners.erase(found);
        return true;
    }
    void tick(int64_t cycle) {
        // Walks the live list, so a listener must not register or remove itself from within
        // clockTick.
        for (ClockListener* listener : postListeners) listener->clockTick(cycle, ClockListener::postClockPhase);
    }
};

class DummyTest : public ::testing::Test {
protected:
    // Modules keep working against these two after init, and a test's local modules are destroyed
    // before the fixture's members.
    ClockedContext context;
    // The last argument is false, so no clock comes with these settings and terminals register
    // with the context; the clock test passes true to get one.
    DSPInfo settings{44100, static_cast<int32_t>(blockLength), 512, 2, 0, false};

    template <class M, class... A>
    std::unique_ptr<Opened<M>> make(A... arguments) {
        // The failure check is an EXPECT because an ASSERT cannot be used in a function that
        // returns a value; the module is handed back even if init fails.
        auto module = std::make_unique<Opened<M>>(arguments...);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }
    // A source that counts its blocks and sends one sample block, one note and one value.
    std::unique_ptr<test::TestModule> source(const test::PortCounts& counts) {
        auto module = std::make_unique<test::TestModule>(counts);
        EXPECT_TRUE(module->init(&context, &settings));
        // Each kind of output is filled only if the requested port counts include it, so one
        // helper serves audio, MIDI and discrete sources.
        module->onProcess = [](test::TestModule& m) {
            for (uint32_t i = 0; i < m.getPortCount(portOutput, portSample); ++i) m.fillOutput(i, 0.25);
            if (m.getPortCount(portOutput, portMIDI) > 0) m.midiOut(0).push_back(test::noteOn(3, 60, 100));
            if (m.getPortCount(portOutput, portDiscrete) > 0)
                m.discreteOut(0).push_back(DiscreteEvent::makeValue(5, 7.5));
        };
        return module;
    }
};

TEST_F(DummyTest, IdentityPortsAndFlags) {
    struct Case {
        unsigned channels;
        bool terminal;
        const char* typeId;
        uint32_t outputs;
    };
    // Two channels give the plain type id, while other widths add the count, as in "_8". A
    // terminal has as many inputs as channels but no outputs.
    const Case cases[] = {
        {2, false, "com.quorel.Dummy", 2},           {8, false, "com.quorel.Dummy_8", 8},
        {2, true, "com.quorel.DummyTerminal", 0},    {64, true, "com.quorel.DummyTerminal_64", 0},
        {128, true, "com.quorel.DummyTerminal_128", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        auto module = make<AudioDummy>(c.channels, c.terminal);
        EXPECT_EQ(module->getTypeId(), c.typeId);
        EXPECT_EQ(module->getName(), "Audio Dummy");
        EXPECT_EQ(module->getPortCount(portInput, portSample), c.channels);
        EXPECT_EQ(module->getPortCount(portOutput, portSample), c.outputs);
        EXPECT_EQ(module->getUIKind(), Dorvel::uiNone);
        // The audio variant clears the bits in 48 from the defaults and adds 128; the MIDI one
        // below clears the same bits but does not add 128.
        EXPECT_EQ(module->getFlags(), (Dorvel::defaultFlags & ~48u) | 128u);
        // Port names count from 1, so the last input carries the channel count itself.
        EXPECT_EQ(module->inputs().back().name, "Sample Input Channel " + std::to_string(c.channels));
    }
    auto midi = make<MIDIDummy>(true);
    EXPECT_EQ(midi->getTypeId(), "com.quorel.MIDIDummyTerminal");
    EXPECT_EQ(midi->getName(), "MIDI Dummy");
    EXPECT_EQ(midi->getFlags(), Dorvel::defaultFlags & ~48u);
    EXPECT_EQ(midi->getPortCount(portOutput, portMIDI), 0u);
    auto discrete = make<DiscreteDummy>(false);
    EXPECT_EQ(discrete->getTypeId(), "com.quorel.DiscreteDummy");
    EXPECT_EQ(discrete->getName(), "Discrete Dummy");
    EXPECT_EQ(discrete->outputs().at(0).name, "Discrete Output Port 1");
}

TEST_F(DummyTest, TwoChannelsCopyWithoutCablesWideOnesOnlyWhereCabled) {
    auto narrow = make<AudioDummy>(2u, false);
    // A short feed holds its last value for the rest of the block, which is why 1, 2, 3 comes out
    // as 1, 2, 3, 3.
    narrow->feed(0, {1, 2, 3});
    narrow->feed(1, {-4});
    narrow->process();
    EXPECT_EQ(narrow->out(0, 4), (std::vector<double>{1, 2, 3, 3}));
    EXPECT_EQ(narrow->out(1, 2), (std::vector<double>{-4, -4}));

    auto wide = make<AudioDummy>(8u, false);
    auto sink = make<AudioDummy>(8u, true);
    // This is the only cable, so of the eight channels only output 3 is copied. Input 3 holds 4.0,
    // and the other outputs stay at 0.0 although their inputs are fed.
    test::link(*wide, 3, *sink, 3);
    for (uint32_t i = 0; i < 8; ++i) wide->feed(i, {static_cast<double>(i + 1)});
    wide->process();
    // The last sample of the block is read, so a copy that stopped early would show.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(wide->outBlock(i)[blockLength - 1], i == 3 ? 4.0 : 0.0) << i;

    // Channel 5 has no cable, yet single-sample processing copies it; the cable rule applies to
    // whole blocks.
    wide->inValue(5) = 9.0;
    wide->processDiscrete();
    EXPECT_EQ(wide->outValue(5), 9.0);
}

TEST_F(DummyTest, PassThroughCopiesEventsInOrder) {
    Opened<MIDIDummy> midi(false);
    ASSERT_TRUE(midi.init(&context, &settings));
    midi.midiIn(0) = {test::noteOn(0, 60, 100), test::noteOn(9, 62, 1, 15)};
    midi.process();
    ASSERT_EQ(midi.midiOut(0).size(), 2u);
    // Comparing raw bytes covers each field of both events, not just the note, and needs the input
    // list to be intact after processing.
    EXPECT_EQ(std::memcmp(midi.midiOut(0).data(), midi.midiIn(0).data(), 2 * sizeof(MIDIEvent)), 0);

    auto discrete = make<DiscreteDummy>(false);
    // Two events share offset 1, so the check on the second value shows that events at the same
    // offset keep their order.
    discrete->eventsIn(0) = {test::harness::value(1, 2.0), test::harness::value(1, -3.0), test::harness::value(40, 0.5)};
    discrete->runEvents();
    ASSERT_EQ(discrete->eventsOut(0).size(), 3u);
    EXPECT_EQ(discrete->eventsOut(0)[1].value, -3.0);
    EXPECT_EQ(discrete->eventsOut(0)[2].sampleOffset, 40u);
}

TEST_F(DummyTest, TerminalAudioDummyRunsItsSourceEveryBlockUntilMuted) {
    auto upstream = source(test::PortCounts{0, 2});
    auto sink = make<AudioDummy>(2u, true);
    // The terminal registers during init, before it has a cable.
    ASSERT_EQ(context.postListeners.size(), 1u);
    context.tick(1);
    EXPECT_EQ(upstream->processCalls, 0);  // no cable yet: nothing upstream to run
    test::link(*upstream, 1, *sink, 0);
    context.tick(2);
    // One process call per tick: cycles 2 and 3 bring the count to 2, and it stays there once the
    // sink is muted.
    context.tick(3);
    EXPECT_EQ(upstream->processCalls, 2);
    sink->setMode(Dorvel::modeMute, false);
    context.tick(4);
    EXPECT_EQ(upstream->processCalls, 2);
    // Destroying the terminal must take it off the context's list, or a later tick would call a
    // dead listener.
    sink.reset();
    EXPECT_TRUE(context.postListeners.empty());
}

TEST_F(DummyTest, EventTerminalsTickOnlyWithAnInputCable) {
    // Port counts are given by position: the fourth is the MIDI outputs and the tenth the discrete
    // outputs.
    auto midiSource = source(test::PortCounts{0, 0, 0, 1});
    auto discreteSource = source(test::PortCounts{0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    auto midi = make<MIDIDummy>(true);
    auto discrete = make<DiscreteDummy>(true);
    ASSERT_EQ(context.postListeners.size(), 2u);
    // A tick with no cables must pass without running either source.
    context.tick(1);
    test::link(*midiSource, 0, *midi, 0);
    test::link(*discreteSource, 0, *discrete, 0);
    context.tick(2);
    context.tick(3);
    EXPECT_EQ(midiSource->processCalls, 2);
    EXPECT_EQ(discreteSource->processCalls, 2);
    // Only the MIDI cable is removed, so cycle 4 leaves that source at 2 calls while the discrete
    // one goes on to 3.
    test::unlink(*midiSource, 0, *midi, 0);
    context.tick(4);
    EXPECT_EQ(midiSource->processCalls, 2);
    EXPECT_EQ(discreteSource->processCalls, 3);
}

TEST_F(DummyTest, TerminalFollowsTheClockOfItsDSPSettings) {
    auto upstream = source(test::PortCounts{0, 1});
    auto sink = make<AudioDummy>(2u, true);
    test::link(*upstream, 0, *sink, 1);
    DSPInfo ownRate(48000, static_cast<int32_t>(blockLength), 512, 2, 0, true);
    ASSERT_NE(ownRate.clock, nullptr);

    // Switching settings takes two steps, resetStaticDSP and then setDSPInfo. The terminal must
    // leave the context's list and join the clock of the new settings, so that one clock at a time
    // drives it.
    sink->resetStaticDSP();
    ASSERT_TRUE(sink->setDSPInfo(&ownRate));
    EXPECT_TRUE(context.postListeners.empty());
    ownRate.clock->firePostClock(10);
    EXPECT_EQ(upstream->processCalls, 1);

    sink->resetStaticDSP();
    // Moving back re-registers with the context exactly once; cycle 11 then raises the count from
    // 1 to 2.
    ASSERT_TRUE(sink->setDSPInfo(&settings));
    ASSERT_EQ(context.postListeners.size(), 1u);
    context.tick(11);
    EXPECT_EQ(upstream->processCalls, 2);
    ownRate.clock->firePostClock(12);  // left behind: the old clock no longer ticks it
    EXPECT_EQ(upstream->processCalls, 2);
    sink.reset();
    EXPECT_TRUE(context.postListeners.empty());
}

TEST_F(DummyTest, CreatedByTypeIdAndSurvivesALayoutRoundTrip) {
    const char* ids[] = {"com.quorel.Dummy",          "com.quorel.Dummy_16",         "com.quorel.DummyTerminal_128",
                         "com.quorel.MIDIDummy",      "com.quorel.MIDIDummyTerminal", "com.quorel.DiscreteDummy",
                         "com.quorel.DiscreteDummyTerminal"};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        test::harness::RoundTrip trip;
        // Nothing is configured before saving, so this checks just that the type id alone is
        // enough to rebuild each variant.
        Dorvel* loaded = trip.run(id, [](Dorvel&) {});
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getTypeId(), id);
    }
    const auto widest = Factory::instance()->findModuleInfo("com.quorel.DummyTerminal_128");
    ASSERT_TRUE(widest.has_value());
    EXPECT_EQ(widest->displayName, "128 channels");
    // Tabs separate the menu levels, and the last level repeats the display name.
    EXPECT_EQ(widest->menuPath, "Misc\tAudio Dummy\tTerminal\t128 channels");
}

}  // namespace
}  // namespace quorel
