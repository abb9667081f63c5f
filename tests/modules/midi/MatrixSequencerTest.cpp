/*
 * Drives a grid of cells with row and column positions and checks what a move to another cell
 * gives: notes in the MIDI form, a value, a trigger and a gate in the other. The module keeps its
 * current cell between blocks, so the expected output depends on where the block before ended.
 * Cells are numbered row by row from 0, and their parameters start at id 20 with ten ids to a
 * cell.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midi/MatrixSequencer.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MatrixSequencerTest : public ::testing::Test {
protected:
    // Rows go to input 0 and columns to input 1. The MIDI output is emptied by hand, so that a
    // check sees the events of this block alone.
    template <class M>
    void positions(M& m, Signal rowsIn, Signal columnsIn) {
        m.feed(0, rowsIn);
        m.feed(1, columnsIn);
        if (m.isMIDI()) m.midiOut(0).clear();
        m.process();
    }
    static std::string shown(Dorvel& m, int32_t id) {
        std::string text;
        m.formatValue(m.getParameter(id), text);
        return text;
    }
    Bench bench;
};

TEST_F(MatrixSequencerTest, VariantsAndParameters) {
    auto value = bench.make<MatrixSequencer>(8, 8, 0);
    EXPECT_EQ(value->getTypeId(), "com.quorel.MatrixSequencer_8");
    EXPECT_TRUE(value->hasFlags(Dorvel::flagValueSignal));
    EXPECT_EQ(value->outputs()[2].name, "Event Gate");
    // Cell 63 is the last of the 8 by 8 grid, 7 * 8 + 7. Within a cell's ten ids, offset 1 is the
    // value and offset 2 the active mark.
    EXPECT_EQ(value->getParameter(20 + 63 * 10 + 2)->getName(), "R8 C8 Active Pos");
    auto notes = bench.make<MatrixSequencer>(4, 4, 1);
    EXPECT_EQ(notes->getTypeId(), "com.quorel.MIDIMatrixSequencer_4");
    EXPECT_EQ(notes->getParameter(MatrixSequencer::idMin)->getName(), "Min Note");
    EXPECT_EQ(notes->getParameter(21)->getName(), "R1 C1 Value");
    notes->parameterChanged(-1, nullptr);
    EXPECT_EQ(shown(*notes, 21), "D#5") << "0.5 of 0..127 is note 63";
    edit(*notes, 21, 0.0);
    EXPECT_EQ(shown(*notes, 21), "C0");
    edit(*value, MatrixSequencer::idMax, 3.0);
    EXPECT_EQ(shown(*value, 21), "1.500000");
}

TEST_F(MatrixSequencerTest, NotesAtTheMoves) {
    auto m = bench.make<MatrixSequencer>(4, 4, 1);
    m->parameterChanged(-1, nullptr);
    edit(*m, MatrixSequencer::idMin, 36.0);
    edit(*m, MatrixSequencer::idMax, 84.0);
    // In the range 36..84 the value 0.5 gives note 36 + 24 = 60 and 1.0 gives 84.
    edit(*m, MatrixSequencer::valueId(1), 0.5);
    edit(*m, MatrixSequencer::valueId(2), 1.0);
    edit(*m, MatrixSequencer::enableId(3), 0.0);
    positions(*m, {0.0}, {0.0});
    EXPECT_TRUE(m->midiOut(0).empty()) << "the grid starts on row 0, column 0";
    Signal columns(blockLength, 1.0);
    // Columns 1, 2 and 3 are reached at samples 10, 20 and 30. 2.9 still counts as column 2, so
    // positions are truncated, not rounded.
    for (uint32_t k = 0; k < 10; ++k) columns[k] = 0.0;
    for (uint32_t k = 20; k < 30; ++k) columns[k] = 2.9;
    for (uint32_t k = 30; k < blockLength; ++k) columns[k] = 3.0;
    positions(*m, {0.0}, columns);
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 60, 127, 10},
                                                     {0x90, 60, 0, 20},
                                                     {0x90, 84, 127, 20},
                                                     {0x90, 84, 0, 30}}))
        << "a switched-off cell ends the note and starts none";
    // The active marks are compared after this idle call, which brings the current cell over from
    // processing.
    m->handOver().onNonGuiIdle();
    EXPECT_EQ(valueOf(*m, MatrixSequencer::activeId(3)), 1.0);
    EXPECT_EQ(valueOf(*m, MatrixSequencer::activeId(1)), 0.0);
    positions(*m, {4.0}, {3.0});
    EXPECT_TRUE(m->midiOut(0).empty()) << "a row outside the grid is ignored";
    positions(*m, {-1.7}, {0.0});
    // This cell has the default value 0.5, so it is note 60 again. No note-off comes first,
    // because the switched-off cell left no note sounding.
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 60, 127, 0}})) << "row 1, column 0";
}

TEST_F(MatrixSequencerTest, ValuesTriggersAndGates) {
    auto m = bench.make<MatrixSequencer>(4, 4, 0);
    m->parameterChanged(-1, nullptr);
    // With Min 2 and Max -2 a cell value x comes out as 2 - 4 * x: 1.0 gives -2 and the default
    // 0.5 gives 0.
    edit(*m, MatrixSequencer::idMin, 2.0);
    edit(*m, MatrixSequencer::idMax, -2.0);
    edit(*m, MatrixSequencer::valueId(5), 1.0);
    edit(*m, MatrixSequencer::enableId(6), 0.0);
    Signal rowsIn(blockLength, 1.0);
    Signal columnsIn(blockLength, 1.0);
    // Row and column change on the same sample, so a single move leads from cell 0 to cell 5, row
    // 1, column 1. Sample 40 then leads to cell 6, which is off.
    for (uint32_t k = 0; k < 5; ++k) rowsIn[k] = columnsIn[k] = 0.0;
    for (uint32_t k = 40; k < blockLength; ++k) columnsIn[k] = 2.0;
    positions(*m, rowsIn, columnsIn);
    const Signal v = m->out(0, blockLength), trigger = m->out(1, blockLength), gate = m->out(2, blockLength);
    EXPECT_EQ(v[4], 0.0);
    EXPECT_EQ(v[5], -2.0) << "Min above Max maps downwards";
    EXPECT_EQ(trigger[5], 1.0);
    EXPECT_EQ(trigger[6], 0.0);
    EXPECT_EQ(gate[39], 1.0);
    EXPECT_EQ(v[40], 0.0) << "a switched-off cell";
    EXPECT_EQ(gate[40], 0.0);
    EXPECT_EQ(trigger[40], 0.0);
    positions(*m, {0.0}, {0.0});
    const Signal next = m->out(0, blockLength);
    EXPECT_EQ(next[0], 2.0 - 4.0 * 0.5) << "row 0, column 0 at its default value";
    EXPECT_EQ(m->out(1, blockLength)[1], 0.0);

    // The discrete path takes one position per call. Cell 1 is a new cell, so trigger and gate are
    // both 1.
    m->inValue(0) = 0.0;
    m->inValue(1) = 1.0;
    m->processDiscrete();
    EXPECT_EQ(m->outValue(1), 1.0);
    EXPECT_EQ(m->outValue(2), 1.0);
}

TEST_F(MatrixSequencerTest, RoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MIDIMatrixSequencer_8", {{0, 36.0}, {1, 96.0}, {20 + 63 * 10, 0.0}, {21 + 5 * 10, 0.25}});
}

}  // namespace
}  // namespace quorel
