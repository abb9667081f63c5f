/*
 * Exercises a key switch that lets chosen notes select the output channel: such a note is kept
 * from the output, and the channel messages after it leave on the selected channel. Parameters 0
 * to 15 hold one note per channel, 128 meaning none, and three more switches decide what is sent
 * on the old channel when the selection moves. The selected channel and the held notes outlive a
 * block, so later blocks in a test build on earlier ones.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/MIDIKeySwitch.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;
using K = MIDIKeySwitch;

class KeySwitchTest : public ::testing::Test {
protected:
    // Returns what this one block put out; the module keeps its channel and held notes for the
    // next call.
    std::vector<Msg> through(Opened<K>& m, const std::vector<MIDIEvent>& events) {
        runBlock(m, {events});
        return msgs(m.midiOut(0));
    }
    Bench bench;
};

TEST_F(KeySwitchTest, ParametersAndChoices) {
    auto m = bench.make<K>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIKeySwitch");
    EXPECT_EQ(m->getParameter(0)->getName(), "KS Channel  1");
    EXPECT_EQ(m->getParameter(15)->getName(), "KS Channel 16");
    std::string shown;
    m->getParameter(3)->getValue(shown);
    EXPECT_EQ(shown, "Not Used");
    change(*m, 3, 60);
    m->getParameter(3)->getValue(shown);
    EXPECT_EQ(shown, "C5 Note: 60");
    EXPECT_EQ(valueOf(*m, K::idAllNotesOff), 1.0);

    change(*m, 1, 24);
    // Giving note 24 to channel index 2 takes it from index 1, whose parameter falls back to 128,
    // so that a note never selects two channels.
    change(*m, 2, 24);
    EXPECT_EQ(valueOf(*m, 1), 128.0) << "a note selects one channel";
    EXPECT_EQ(m->channelOf(24), 2);
    // Note 0 must not be confused with an unset channel, which is stored as 128 and looked up as
    // -1.
    change(*m, 5, 0);
    EXPECT_EQ(m->channelOf(0), 5) << "note 0 is a key-switch note too";
    change(*m, 5, 128);
    EXPECT_EQ(m->channelOf(0), -1);
}

TEST_F(KeySwitchTest, Switching) {
    struct Case {
        const char* what;
        bool closeNotes, closeSustain, allNotesOff;
        std::vector<MIDIEvent> in;
        std::vector<Msg> out;
    };
    // At a switch the closing events go to the old channel at the key's own offset, in the order
    // note-offs, pedal, controller 123. In the second case the pedal arrives as 0xB4 but had left
    // as 0xB0, so the release is 0xB0 as well.
    const Case cases[] = {
        {"re-channelled until the key switch, which never passes", false, false, false,
         {ev(0x93, 60, 100, 0), ev(0x90, 24, 100, 5), ev(0x80, 24, 0, 6), ev(0x95, 62, 90, 7), ev(0x83, 60, 0, 8)},
         {{0x90, 60, 100, 0}, {0x91, 62, 90, 7}, {0x81, 60, 0, 8}}},
        {"all three switches with the pedal down", true, true, true,
         {ev(0x90, 60, 100, 0), ev(0xB4, 64, 127, 1), ev(0x90, 24, 100, 5)},
         {{0x90, 60, 100, 0}, {0xB0, 64, 127, 1}, {0x90, 60, 0, 5}, {0xB0, 64, 0, 5}, {0xB0, 123, 0, 5}}},
        {"the pedal up again is not released", false, true, false,
         {ev(0xB0, 64, 127, 1), ev(0xB0, 64, 0, 2), ev(0x90, 24, 100, 5)}, {{0xB0, 64, 127, 1}, {0xB0, 64, 0, 2}}},
        {"the selected channel's key switch is swallowed", true, true, true, {ev(0x90, 24, 100, 1), ev(0x90, 24, 100, 2)},
         {{0xB0, 123, 0, 1}}},
        {"other channel messages re-channelled, system messages removed", false, false, false,
         {ev(0xE5, 1, 64, 0), ev(0xA5, 60, 9, 0), ev(0xC5, 3, 0, 0), ev(0xF0, 1, 2, 0), ev(0xF8, 0, 0, 1)},
         {{0xE0, 1, 64, 0}, {0xA0, 60, 9, 0}, {0xC0, 3, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new module for each case, since the selected channel and held notes would carry over.
        auto m = bench.make<K>();
        // Note 24 selects channel index 1, so after it 0x95 leaves as 0x91.
        change(*m, 1, 24);
        change(*m, K::idCloseNotes, c.closeNotes);
        change(*m, K::idCloseSustain, c.closeSustain);
        change(*m, K::idAllNotesOff, c.allNotesOff);
        EXPECT_EQ(through(*m, c.in), c.out);
    }

    auto held = bench.make<K>();
    change(*held, 1, 24);
    change(*held, K::idAllNotesOff, 0.0);
    // The note starts on channel index 0 and the selection moves to 1 within the same block; its
    // note-off only comes in the next one.
    through(*held, {ev(0x90, 60, 100, 0), ev(0x90, 24, 100, 5)});
    EXPECT_EQ(through(*held, {ev(0x80, 60, 0, 3)}), (std::vector<Msg>{{0x81, 60, 0, 3}}))
        << "with the switches off a note held over a switch ends on the new channel";
}

TEST_F(KeySwitchTest, AfterAStopTheClosingEventsComeFirstThenTheInput) {
    auto m = bench.make<K>();
    change(*m, 1, 24);
    change(*m, K::idCloseNotes, 1.0);
    through(*m, {ev(0x90, 24, 100, 0), ev(0x90, 60, 100, 1)});
    EXPECT_EQ(m->currentChannel(), 1);
    m->stop();
    // Stopping sends nothing by itself. The next block opens with controller 123 and the note-off
    // at offset 0, ahead of the input at 4, and the selected channel is kept.
    EXPECT_EQ(through(*m, {ev(0x90, 62, 100, 4)}),
              (std::vector<Msg>{{0xB1, 123, 0, 0}, {0x91, 60, 0, 0}, {0x91, 62, 100, 4}}));
    EXPECT_EQ(through(*m, {ev(0x90, 64, 100, 4)}), (std::vector<Msg>{{0x91, 64, 100, 4}})) << "once";
}

}  // namespace
}  // namespace quorel
