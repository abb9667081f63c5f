/*
 * Checks modules that spread one MIDI stream over many outputs. The note and controller splitters
 * pick the output from data1; MIDISplitter picks it by channel, by the last program change or by
 * giving each held note an output of its own. In the last two modes the choice depends on earlier
 * blocks, so the blocks in a test build on each other. Tests compare the short tuples from sent,
 * or full messages where velocity and time matter.
 */
#include <gtest/gtest.h>

#include "modules/midi/MIDISplitters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDISplittersTest : public ::testing::Test {
protected:
    Bench bench;

    // (output, status, data1) of every event sent, output by output.
    template <class M>
    std::vector<std::tuple<int, int, int>> sent(M& m) {
        std::vector<std::tuple<int, int, int>> out;
        // Sorted by output number first, so a later event on output 5 is listed before an earlier
        // one on output 60.
        for (uint32_t k = 0; k < m.getPortCount(portOutput, portMIDI); ++k)
            for (const MIDIEvent& e : m.midiOut(k)) out.emplace_back(k, e.status, e.data1);
        return out;
    }
};

TEST_F(MIDISplittersTest, IdentityAndNames) {
    auto splitter = bench.make<MIDISplitter>();
    EXPECT_EQ(splitter->getTypeId(), "com.quorel.MidiSplitter");
    EXPECT_EQ(splitter->getName(), "MIDI Splitter");
    EXPECT_EQ(splitter->getPortCount(portOutput, portMIDI), 16u);
    EXPECT_EQ(splitter->getParameter(0)->getChoices(), (std::vector<std::string>{"Channel", "Program Change", "Note"}));
    EXPECT_EQ(splitter->getParameter(1)->getName(), "Close Notes on Program Changes");
    EXPECT_EQ(valueOf(*splitter, 1), 1.0);
    EXPECT_EQ(splitter->getParameter(2)->getName(), "Close Sustain Pedal on Program Changes");
    auto notes = bench.make<MIDINoteSplitter>();
    EXPECT_EQ(notes->getTypeId(), "com.quorel.MIDINoteSplitter");
    EXPECT_EQ(notes->outputs()[0].name, "C0 Note:  0");
    EXPECT_EQ(notes->outputs()[127].name, "G10 Note:127");
    auto ccs = bench.make<MIDICCSplitter>();
    EXPECT_EQ(ccs->getTypeId(), "com.quorel.MIDICCSplitter");
    EXPECT_EQ(ccs->outputs()[7].name, " CC#  7");
}

TEST_F(MIDISplittersTest, NoteAndControllerSplitters) {
    auto notes = bench.make<MIDINoteSplitter>();
    // The output comes from the low seven bits of data1, here 0x85 = 133 and 133 - 128 = 5, while
    // the message keeps 0x85. The controller message is dropped.
    runBlock(*notes, {{ev(0x90, 60, 0), ev(0x83, 60, 64), ev(0xB0, 60, 1), ev(0x90, 0x85, 1)}});
    EXPECT_EQ(sent(*notes), (std::vector<std::tuple<int, int, int>>{{5, 0x90, 0x85}, {60, 0x90, 60}, {60, 0x83, 60}}));
    auto ccs = bench.make<MIDICCSplitter>();
    runBlock(*ccs, {{ev(0xB1, 7, 1), ev(0x90, 7, 1), ev(0xB0, 135, 1)}});
    EXPECT_EQ(sent(*ccs), (std::vector<std::tuple<int, int, int>>{{7, 0xB1, 7}, {7, 0xB0, 135}}));
}

TEST_F(MIDISplittersTest, ByChannel) {
    auto m = bench.make<MIDISplitter>();
    runBlock(*m, {{ev(0xF8, 0), ev(0x93, 60, 1), ev(0xBF, 1, 1)}});
    EXPECT_EQ(sent(*m), (std::vector<std::tuple<int, int, int>>{{3, 0x93, 60}, {8, 0xF8, 0}, {15, 0xBF, 1}}));
}

TEST_F(MIDISplittersTest, ByProgramChangeClosesTheOutputLeft) {
    auto m = bench.make<MIDISplitter>();
    changeAs(*m, 0, 1.0);
    changeAs(*m, 2, true);
    runBlock(*m, {{ev(0x90, 60, 100, 1), ev(0x90, 64, 100, 2), ev(0xB3, 64, 127, 3)}});
    // Closing sends controllers 123 (all notes off) and 120 (all sound off) on the program
    // change's channel 1, then ends each held note and the pedal on the channel they came in on.
    // The program change that switches is not forwarded.
    runBlock(*m, {{ev(0xC1, 3, 0, 10), ev(0x90, 67, 100, 11)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB1, 123, 0, 10},
                                                      {0xB1, 120, 0, 10},
                                                      {0x90, 60, 0, 10},
                                                      {0x90, 64, 0, 10},
                                                      {0xB3, 64, 0, 10}}));
    EXPECT_EQ(msgs(m->midiOut(3)), (std::vector<Msg>{{0x90, 67, 100, 11}}));
    EXPECT_EQ(m->getCurrentOutput(), 3);

    // Program 20 lies beyond the 16 outputs, so it passes to the current output 3 like an ordinary
    // message.
    runBlock(*m, {{ev(0xC0, 20, 0, 1), ev(0xC0, 3, 0, 2)}});  // 20 does not switch; 3 closes all the same
    EXPECT_EQ(msgs(m->midiOut(3)),
              (std::vector<Msg>{{0xC0, 20, 0, 1}, {0xB0, 123, 0, 2}, {0xB0, 120, 0, 2}, {0x90, 67, 0, 2}}));
    changeAs(*m, 1, false);
    runBlock(*m, {{ev(0x90, 1, 1, 0), ev(0xC0, 4, 0, 2)}});
    EXPECT_EQ(m->midiOut(3).size(), 1u) << "no closing with the switch off";
    EXPECT_EQ(m->getCurrentOutput(), 4);
}

TEST_F(MIDISplittersTest, ByNoteGivesEachNoteAnOutput) {
    auto m = bench.make<MIDISplitter>();
    changeAs(*m, 0, 2.0);
    runBlock(*m, {{ev(0x95, 60, 1), ev(0x90, 64, 1), ev(0x9A, 67, 1)}});
    EXPECT_EQ(sent(*m), (std::vector<std::tuple<int, int, int>>{{0, 0x90, 60}, {1, 0x91, 64}, {2, 0x92, 67}}));
    // The note-off for 64 frees output 1, which 70 then takes; a second note-on for 60 returns to
    // output 0 though its channel differs.
    runBlock(*m, {{ev(0x80, 64, 0), ev(0x93, 70, 1), ev(0x97, 60, 1)}});
    EXPECT_EQ(sent(*m), (std::vector<std::tuple<int, int, int>>{{0, 0x90, 60}, {1, 0x81, 64}, {1, 0x91, 70}}));
    // The bend goes to each of the 16 outputs on that output's channel; the clock goes to none.
    runBlock(*m, {{ev(0xE4, 0, 64), ev(0xF8, 0)}});
    auto bends = sent(*m);
    ASSERT_EQ(bends.size(), 16u);
    EXPECT_EQ(bends[15], (std::tuple<int, int, int>{15, 0xEF, 0}));

    // 60, 70 and 67 still hold outputs 0, 1 and 2, so 13 more notes fill the 16.
    for (uint8_t n = 0; n < 13; ++n) runBlock(*m, {{ev(0x90, static_cast<uint8_t>(80 + n), 1)}});
    runBlock(*m, {{ev(0x90, 100, 1), ev(0x80, 100, 0)}});
    EXPECT_TRUE(sent(*m).empty()) << "a seventeenth note and its note-off are dropped";
}

TEST_F(MIDISplittersTest, StartEndsPlacedNotesThenProcessesTheBlock) {
    auto m = bench.make<MIDISplitter>();
    changeAs(*m, 0, 2.0);
    runBlock(*m, {{ev(0x90, 60, 1), ev(0x90, 64, 1)}});
    // The note-offs leave in the next block, at offset 0 and ahead of its events. The outputs are
    // free again by then, which is why 72 lands on output 0.
    m->start();
    runBlock(*m, {{ev(0x90, 72, 1, 5)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x80, 60, 0, 0}, {0x90, 72, 1, 5}}));
    EXPECT_EQ(msgs(m->midiOut(1)), (std::vector<Msg>{{0x81, 64, 0, 0}}));
    runBlock(*m, {{ev(0x80, 60, 0, 1)}});
    EXPECT_TRUE(sent(*m).empty()) << "the forgotten note's own note-off finds no output";
}

}  // namespace
}  // namespace quorel
