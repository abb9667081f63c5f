/*
 * Covers two MIDI modules: a shuffler that replaces the key of a note-on with a random one from a
 * range, and a selector that sends an event to one of several outputs. The shuffler has to
 * remember which key it gave out, so that the later note-off ends the right note. The selector
 * reads its control signal at the event's own sample offset.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "modules/midi/MIDINoteShuffler.h"
#include "modules/midi/MIDIOutputSelector.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDINoteShufflerTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDINoteShufflerTest, NotesComeFromTheRangeAndNoteOffsFollow) {
    auto m = bench.make<MIDINoteShuffler>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MidiNoteShuffler");
    EXPECT_EQ(m->getName(), "Note Shuffler");
    EXPECT_EQ(m->getParameter(0)->getName(), "Lowest Note");
    EXPECT_EQ(m->getParameter(1)->getName(), "Highest Note");
    // The lowest note is set above the highest. The limits are put in order, and the range runs
    // from 48 up to but not including 72, which is 24 notes.
    changeAs(*m, 0, 72.0);
    changeAs(*m, 1, 48.0);
    std::set<int> seen;
    // With even draws, 400 rounds over 24 notes make more than 20 different ones practically
    // certain.
    for (int round = 0; round < 400; ++round) {
        runBlock(*m, {{ev(0x93, 60, 100, 1), ev(0xA3, 60, 5, 2), ev(0x83, 60, 40, 3)}});
        ASSERT_EQ(m->midiOut(0).size(), 3u);
        const MIDIEvent& on = m->midiOut(0)[0];
        const MIDIEvent& off = m->midiOut(0)[2];
        EXPECT_GE(on.data1, 48);
        EXPECT_LT(on.data1, 72);
        EXPECT_EQ(off.data1, on.data1) << "the note-off follows its note-on";
        EXPECT_EQ(off.data2, 40);
        EXPECT_EQ(off.status, 0x83);
        EXPECT_EQ(m->midiOut(0)[1].data1, 60) << "aftertouch keeps its note";
        seen.insert(on.data1);
    }
    EXPECT_GT(seen.size(), 20u) << "the range is covered";
}

TEST_F(MIDINoteShufflerTest, OneNoteRangeAndRepeatedNoteOns) {
    auto m = bench.make<MIDINoteShuffler>();
    runBlock(*m, {{ev(0x80, 61, 0, 0)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x80, 61, 0, 0}})) << "no note given yet: passes as it came";
    // Equal limits must still give that one note, although the upper limit is excluded from a
    // wider range.
    changeAs(*m, 0, 60.0);
    changeAs(*m, 1, 60.0);
    // Both note-ons of key 10 become 60, and the velocity-0 message counts as a note-off and
    // follows them.
    runBlock(*m, {{ev(0x90, 10, 1, 0), ev(0x95, 10, 1, 1), ev(0x90, 10, 0, 2)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 60, 1, 0}, {0x95, 60, 1, 1}, {0x90, 60, 0, 2}}));
}

TEST_F(MIDINoteShufflerTest, OutputSelectorRoutesBySelectorAtTheEvent) {
    auto m = bench.make<MIDIOutputSelector>(8u);
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIOutputSelector_8");
    EXPECT_EQ(m->getName(), "MIDIOutput Selector");
    EXPECT_EQ(m->inputs()[0].name, "Output to use [1, 8]");
    EXPECT_EQ(m->getPortCount(portOutput, portMIDI), 8u);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The value is cut to a whole number and counted from 1: 8.99 goes to index 7 and 2.5 to index
    // 1. 0.99 becomes 0 and, like 9.0, names no output, so the event is dropped.
    const double selections[] = {1.0, 8.0, 8.99, 9.0, 0.99, 0.0, -1.0, nan, 1e300, -1e300, 2.5};
    const int expected[] = {0, 7, 7, -1, -1, -1, -1, -1, -1, -1, 1};
    Signal selector(blockLength, 0.0);
    std::vector<MIDIEvent> events;
    for (size_t k = 0; k < std::size(selections); ++k) {
        // Selections sit on even samples with 0.0 between them, so reading a neighbouring sample
        // would lose the event. The key number carries k, by which the event is found again below.
        selector[k * 2] = selections[k];
        events.push_back(ev(0x90, static_cast<uint8_t>(k), 1, static_cast<int32_t>(k * 2)));
    }
    events.push_back(ev(0x90, 99, 1, 200));  // outside the block
    m->feed(0, selector);
    runBlock(*m, {events});
    for (size_t k = 0; k < std::size(selections); ++k) {
        SCOPED_TRACE(selections[k]);
        int where = -1;
        for (uint32_t o = 0; o < 8; ++o)
            for (const MIDIEvent& e : m->midiOut(o))
                if (e.data1 == k) where = static_cast<int>(o);
        EXPECT_EQ(where, expected[k]);
    }
    size_t total = 0;
    for (uint32_t o = 0; o < 8; ++o) total += m->midiOut(o).size();
    // 1.0, 8.0, 8.99 and 2.5 find an output; the event at offset 200 finds none.
    EXPECT_EQ(total, 4u);
    auto wide = bench.make<MIDIOutputSelector>(128u);
    EXPECT_EQ(wide->getTypeId(), "com.quorel.MIDIOutputSelector_128");
    wide->feed(0, constant(128.0));
    // A system message has no channel, yet it is routed like a note.
    runBlock(*wide, {{ev(0xF8, 0, 0, 3)}});
    EXPECT_EQ(wide->midiOut(127).size(), 1u);
}

}  // namespace
}  // namespace quorel
