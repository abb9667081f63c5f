/*
 * Checks the texts that the MIDI and the discrete value display post as renames. Processing only
 * takes the events in; a rename comes out when the idle listeners are notified, so a check first
 * runs a block or a clock tick and then calls idle(). Counting renames before and after tells a
 * rename to the same text from no rename at all.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/midi/ValueDisplays.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class ValueDisplaysTest : public ::testing::Test {
protected:
    // The renames the idle side posts after a block.
    template <class M>
    std::string after(M& m, const std::vector<MIDIEvent>& in) {
        runBlock(m, {in});
        return idle();
    }
    std::string idle() {
        // Without the count, lastRename() would hand back the text of an earlier block when
        // nothing new was posted.
        const size_t before = bench.renames();
        bench.context.notifyNonGuiIdleListeners();
        return bench.renames() == before ? "(none)" : bench.lastRename();
    }
    std::string afterValues(Opened<DiscreteValueDisplay>& m, std::vector<DiscreteEvent> in) {
        m.eventsIn(0) = std::move(in);
        m.runEvents();
        return idle();
    }
    Bench bench;
};

TEST_F(ValueDisplaysTest, Forms) {
    // Form 0 passes its input on through an output; form 1, the terminal, has no output.
    auto passthrough = bench.make<MIDIValueDisplay>(0);
    auto terminal = bench.make<MIDIValueDisplay>(1);
    EXPECT_EQ(passthrough->getTypeId(), "com.quorel.MIDI.ValueDisplay");
    EXPECT_EQ(terminal->getTypeId(), "com.quorel.MIDI.ValueDisplay.Terminal");
    EXPECT_EQ(terminal->getName(), "MIDI Value Display");
    EXPECT_EQ(terminal->getPortCount(portOutput, portMIDI), 0u);
    Parameter* friendly = passthrough->getParameter(MIDIValueDisplay::idUserFriendly);
    ASSERT_NE(friendly, nullptr);
    EXPECT_FALSE(friendly->isListed());
    EXPECT_TRUE(friendly->isHostListed());
    EXPECT_TRUE(friendly->isSaveable());
    std::vector<std::string> commands;
    passthrough->getCommands(commands);
    EXPECT_TRUE(commands.empty());

    auto discrete = bench.make<DiscreteValueDisplay>(1);
    EXPECT_EQ(discrete->getTypeId(), "com.quorel.discrete.ValueDisplay.Terminal");
    EXPECT_EQ(discrete->getUIKind(), Dorvel::uiNone);
    EXPECT_FALSE(discrete->hasFlags(Dorvel::flagModeParameters));
    EXPECT_EQ(discrete->getPortCount(portOutput, portDiscrete), 0u);
    EXPECT_EQ(bench.make<DiscreteValueDisplay>(0)->getPortCount(portOutput, portDiscrete), 1u);
}

TEST_F(ValueDisplaysTest, MIDIMessages) {
    auto m = bench.make<MIDIValueDisplay>(0);
    m->parameterChanged(-1, nullptr);
    EXPECT_EQ(after(*m, {ev(0x00, 0, 0)}), "(none)") << "the bytes remembered at first";
    const std::vector<MIDIEvent> in = {ev(0xB0, 1, 2), ev(0x90, 60, 100, 5)};
    // Status and data bytes are shown in hex: 60 is 3c and 100 is 64. Both messages differ from
    // the remembered one, but a block posts just its last.
    EXPECT_EQ(after(*m, in), "90 - 3c - 64") << "the block's last differing message";
    EXPECT_EQ(msgs(m->midiOut(0)), msgs(in));
    EXPECT_EQ(after(*m, {ev(0x90, 60, 100)}), "(none)") << "a repeat posts nothing";

    edit(*m, MIDIValueDisplay::idUserFriendly, 1.0);
    EXPECT_EQ(after(*m, {ev(0xE0, 0, 0)}), "Chn:  1 Pitch Bend: -8191");
    EXPECT_EQ(after(*m, {ev(0xF8, 0, 0)}), "Clock");
    // 0xF9 differs from the message before, so a rename is posted, but with the old text. Had
    // nothing been posted, idle() would give "(none)".
    EXPECT_EQ(after(*m, {ev(0xF9, 0, 0)}), "Clock") << "no entry: the text before";
}

TEST_F(ValueDisplaysTest, DiscreteValues) {
    auto m = bench.make<DiscreteValueDisplay>(0);
    EXPECT_EQ(afterValues(*m, {value(0, 0.0)}), "(none)");
    // Each value differs from the one before it, so each posts a rename. Whole numbers get one
    // decimal even at 2e12; 0.25 gets six, and the large value with a fraction takes the exponent
    // form. 1e-20 is near enough to 0 to be shown as a whole number.
    const struct {
        double v;
        const char* shown;
    } cases[] = {{3.0, "3.0"},
                 {0.25, "0.250000"},
                 {2e12, "2000000000000.0"},
                 {2000000000000.5, "2.0000000000005000e+12"},
                 {1e-20, "0.0"}};
    for (const auto& c : cases) EXPECT_EQ(afterValues(*m, {value(0, c.v)}), c.shown) << c.v;
    DiscreteEvent other = value(1, 9.0);
    other.kind = 3;
    // NaN compares unequal to everything, itself included, so a plain test for a changed value
    // would take it as a change.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(afterValues(*m, {other, value(2, nan)}), "(none)") << "other kinds and NaN change nothing";
    EXPECT_EQ(m->eventsOut(0).size(), 2u) << "but pass through";
    EXPECT_EQ(afterValues(*m, {value(0, 1.0), value(1, 2.0)}), "2.0") << "the last value stays";
}

TEST_F(ValueDisplaysTest, TerminalFormNeedsACableAndProcessing) {
    auto source = std::make_unique<test::TestModule>(test::PortCounts{0, 0, 0, 1});
    ASSERT_TRUE(source->init(&bench.context, &bench.settings));
    // The source writes the same note each time it runs, so the state of the display alone decides
    // whether a text appears.
    source->onProcess = [](test::TestModule& s) { s.midiOut(0) = {ev(0x90, 1, 1)}; };
    // The test never calls process() itself: the clock tick is what makes the terminal form fetch
    // its input. The display is declared after the source and so is destroyed first, while the
    // other end of the cable still exists.
    auto m = bench.make<MIDIValueDisplay>(1);
    m->clockTick(64, ClockListener::postClockPhase);
    EXPECT_EQ(idle(), "(none)") << "no cable";
    test::link(*source, 0, *m, 0);
    m->setMode(Dorvel::modeBypass, false);
    m->clockTick(128, ClockListener::postClockPhase);
    EXPECT_EQ(idle(), "(none)") << "bypassed";
    m->setMode(Dorvel::modeProcessing, false);
    m->clockTick(192, ClockListener::postClockPhase);
    EXPECT_EQ(idle(), "90 - 1 - 1");
}

TEST_F(ValueDisplaysTest, RoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MIDI.ValueDisplay", {{0, 1.0}});
    RoundTrip second;
    roundTrip(second, "com.quorel.discrete.ValueDisplay.Terminal", {});
}

}  // namespace
}  // namespace quorel
