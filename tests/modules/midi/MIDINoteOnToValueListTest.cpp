/*
 * Checks a module that steps through a semicolon-separated list of numbers on note-ons and
 * publishes the current entry as a parameter value. A trigger sample of exactly 1.0 sends it back
 * to the first entry. Most tests go through after(), which runs one block, then the idle
 * hand-over, and only then reads the parameter. List and position live on in the module, so each
 * expected value follows from the calls before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "modules/midi/MIDINoteOnToValueList.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class NoteOnToValueListTest : public ::testing::Test {
protected:
    std::unique_ptr<Opened<MIDINoteOnToValueList>> make(const std::string& text, bool passthrough = true) {
        auto m = bench.make<MIDINoteOnToValueList>(passthrough);
        changeAs(*m, MIDINoteOnToValueList::idValues, text);
        return m;
    }
    // The published value after a block of events and a trigger block.
    double after(Opened<MIDINoteOnToValueList>& m, const std::vector<MIDIEvent>& in, Signal trigger = {0.0}) {
        // Index 0 is the trigger here although it is entry 1 of inputs(), where the MIDI port
        // comes first.
        m.feed(0, trigger);
        runBlock(m, {in});
        m.handOver().onNonGuiIdle();
        return valueOf(m, MIDINoteOnToValueList::idModulation);
    }
    // Published values are held to the parameter's user range. A test with entries outside the
    // default range has to call this first, or it sees the limit instead of the entry.
    static void widen(Dorvel& m, double low, double high) {
        m.getParameter(MIDINoteOnToValueList::idModulation)->setUserMin(low);
        m.getParameter(MIDINoteOnToValueList::idModulation)->setUserMax(high);
    }
    Bench bench;
};

TEST_F(NoteOnToValueListTest, PortsAndParsing) {
    // The piece x is dropped, while the line break before 0.7 does no harm: blanks in front of a
    // number are accepted, but behind it only at the end of the whole text.
    auto m = make("0.5;x;\n0.7");
    ASSERT_EQ(m->inputs().size(), 2u);
    EXPECT_EQ(m->inputs()[0].kind, portMIDI);
    EXPECT_EQ(m->inputs()[1].name, "Input Trigger for reset");
    EXPECT_EQ(m->inputs()[1].channelId, 1u);
    EXPECT_EQ(m->values(), (std::vector<double>{0.5, 0.7}));
    changeAs(*m, MIDINoteOnToValueList::idValues, std::string("0.5 ;0.7"));
    EXPECT_EQ(m->values(), (std::vector<double>{0.7})) << "a blank before the semicolon spoils its piece";
    changeAs(*m, MIDINoteOnToValueList::idValues, std::string("  1;2;3  "));
    EXPECT_EQ(m->values(), (std::vector<double>{1, 2, 3}));
}

TEST_F(NoteOnToValueListTest, NoteOnsStepAndWrap) {
    auto m = make("1;2;3");
    // The position starts at 0 and moves before the value is published, so the first note-on gives
    // the second entry, 2, here limited to 1.0.
    EXPECT_EQ(after(*m, {ev(0x90, 60, 100)}), 1.0) << "held to the default user range";
    widen(*m, 0.0, 3.0);
    EXPECT_EQ(after(*m, {ev(0x95, 61, 1)}), 3.0);
    EXPECT_EQ(after(*m, {ev(0x90, 62, 100)}), 1.0) << "wraps";
    // Velocity 0, a note-off and a controller don't step the list, but all three still pass to the
    // MIDI output.
    const std::vector<MIDIEvent> ignored = {ev(0x90, 1, 0), ev(0x80, 1, 9), ev(0xB0, 1, 1)};
    EXPECT_EQ(after(*m, ignored), 1.0);
    EXPECT_EQ(msgs(m->midiOut(0)), msgs(ignored));
    EXPECT_EQ(after(*m, {ev(0x90, 1, 1), ev(0x90, 2, 1)}), 3.0) << "two steps in one block";
}

TEST_F(NoteOnToValueListTest, TriggerResets) {
    auto m = make("0.1;0.9");
    EXPECT_EQ(after(*m, {ev(0x90, 1, 1)}), 0.9);
    Signal almost(blockLength, 0.999);
    almost[5] = 2.0;
    EXPECT_EQ(after(*m, {}, almost), 0.9) << "only exactly 1.0 fires";
    Signal trigger(blockLength, 0.0);
    trigger[7] = 1.0;
    EXPECT_EQ(after(*m, {}, trigger), 0.1);
    EXPECT_EQ(after(*m, {ev(0x90, 1, 1)}), 0.9);
    // The note-on is at offset 0 and the trigger at sample 7, yet the reset is applied first:
    // position 1 goes to 0 and then on to 1, which is 0.9. In order of time the result would be
    // 0.1.
    EXPECT_EQ(after(*m, {ev(0x90, 1, 1)}, trigger), 0.9) << "the trigger first, then the note-on steps on";
}

TEST_F(NoteOnToValueListTest, EmptyAndShrinkingLists) {
    auto m = make("");
    widen(*m, -2.0, 5.0);
    EXPECT_EQ(after(*m, {ev(0x90, 1, 1)}), -2.0) << "an empty list publishes the user minimum";
    EXPECT_EQ(m->getPosition(), 0u);
    changeAs(*m, MIDINoteOnToValueList::idValues, std::string("1;2;3;4;5"));
    // Four steps from position 0 reach the last of five entries. The two-entry list set next has
    // no position 4, so it starts again at 0 instead of pointing past its end.
    for (int k = 0; k < 4; ++k) after(*m, {ev(0x90, 1, 1)});
    EXPECT_EQ(m->getPosition(), 4u);
    changeAs(*m, MIDINoteOnToValueList::idValues, std::string("1;2"));
    EXPECT_EQ(m->getPosition(), 0u);
    EXPECT_EQ(after(*m, {ev(0x90, 1, 1)}), 2.0);
    m->stop();
    EXPECT_EQ(m->getPosition(), 0u);
}

TEST_F(NoteOnToValueListTest, BusyListOnlyTriggers) {
    auto m = make("0.1;0.9");
    Signal trigger(blockLength, 0.0);
    trigger[0] = 1.0;
    after(*m, {ev(0x90, 1, 1)});
    bool locked = false;
    // Taken on another thread, so that the block run on this one finds the list in use.
    std::thread([&] { locked = m->listLock().tryLock(); }).join();
    ASSERT_TRUE(locked);
    m->feed(0, trigger);
    runBlock(*m, {{ev(0x90, 1, 1)}});
    // The position was 1 before the block. A reset followed by a step would end at 1 again, and so
    // would doing nothing.
    EXPECT_EQ(m->getPosition(), 0u) << "the trigger still resets; the note-on is dropped";
    std::thread([&] { m->listLock().unlock(); }).join();
}

TEST_F(NoteOnToValueListTest, ValueListSetCommand) {
    auto m = make("0.5");
    std::vector<std::string> names;
    m->getCommands(names);
    EXPECT_EQ(names.back(), "value_list_set");
    std::string help;
    EXPECT_TRUE(m->getCommandHelp("value_list_set", help));
    EXPECT_EQ(help, "Set the value list :\n[string]");
    m->executeCommand("/dorvel/m/value_list_set", {stringArgument("1;2")});
    EXPECT_EQ(m->values(), (std::vector<double>{1, 2}));
    // The command also writes the parameter, so the text and the parsed list stay in agreement.
    EXPECT_EQ(m->getParameter(MIDINoteOnToValueList::idValues)->getStringValue(), "1;2");
    // The last row has a string in second place, which must not be picked up after the wrong first
    // argument.
    for (const std::vector<OSCArgument>& bad :
         {std::vector<OSCArgument>{}, {floatArgument(1.0f)}, {intArgument(3), stringArgument("4")}}) {
        m->executeCommand("/dorvel/m/value_list_set", bad);
        EXPECT_EQ(m->values(), (std::vector<double>{1, 2})) << "a bad argument changes nothing";
    }
    RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.MIDINoteOnToValueList", [](Dorvel& module) {
        changeAs(module, MIDINoteOnToValueList::idValues, std::string("0.25;0.75"));
    });
    ASSERT_NE(loaded, nullptr);
    // Shows that the loaded module parsed the restored text and didn't merely store it.
    EXPECT_EQ(dynamic_cast<MIDINoteOnToValueList*>(loaded)->values(), (std::vector<double>{0.25, 0.75}));
}

}  // namespace
}  // namespace quorel
