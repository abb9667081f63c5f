// The playlist editor's table and fields: texts shown, values refused, bulk changes.

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "modules/midi/MIDIStepSequencer.h"
#include "modules/midi/PlayListTable.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test {
namespace {

using harness::Bench;
using S = MIDIStepSequencer;

// Rows 0 to 15 are the channels, row 16 the tempo and row 17 the step count; a column is one
// event. Indexes count from 0, while labels and the current event count from 1. Column 16 lies
// past the last event and reads as "none".
TEST(PlayListTable, FreshEventsAsShown) {
    Bench bench;
    auto m = bench.make<S>();
    PlayListTable table(*m);
    EXPECT_EQ(table.columnCount(), 16);
    EXPECT_EQ(PlayListTable::columnLabel(15), "16");
    EXPECT_EQ(table.value(4, 3), "none");
    EXPECT_EQ(table.value(16, 0), "120");
    EXPECT_EQ(table.value(17, 0), "32");
    EXPECT_EQ(table.value(16, 16), "none");
    EXPECT_EQ(table.rowLabel(2), "Channel 3");
    EXPECT_EQ(table.statusText(), "Current event: 1");
    EXPECT_EQ(table.bpmText(), "120.000");
    EXPECT_EQ(table.typeName(0).substr(0, 11), "choice:1,2,");
}

TEST(PlayListTable, CellsRefuseValuesOutsideTheirRange) {
    Bench bench;
    auto m = bench.make<S>();
    PlayListTable table(*m);
    // The cases build on each other: a refused text must leave what the last accepted one set, so
    // their order matters. Row 17 refuses the text "12" although 12 lies within 1 to 32; its value
    // is set as a number further down.
    const std::vector<std::tuple<int, const char*, bool, const char*>> texts{
        {16, "999.99", true, "999.99"}, {16, "1000", false, "999.99"}, {16, "0", false, "999.99"},
        {0, "none", true, "none"},      {0, "1", true, "1"},           {0, "65", false, "1"},
        {17, "12", false, "32"}};
    for (const auto& [row, text, taken, shown] : texts) {
        EXPECT_EQ(table.setValue(row, 2, text), taken) << row << " " << text;
        EXPECT_EQ(table.value(row, 2), shown) << row << " " << text;
    }
    // The sequence shown as 1 is stored as 0, one less than the text.
    EXPECT_EQ(m->playListEvent(2).seq[0], 0);
    EXPECT_FALSE(table.setValue(0, 40, "3"));
    for (int64_t n : {0, 33}) EXPECT_FALSE(table.setValueAsLong(17, 2, n));
    EXPECT_TRUE(table.setValueAsLong(17, 2, 7));
    EXPECT_EQ(table.valueAsLong(17, 2), 7);
    // Read as a number, the tempo row gives 1 although its text is 999.99.
    EXPECT_EQ(table.valueAsLong(16, 2), 1);
}

TEST(PlayListTable, LengthAndBounds) {
    Bench bench;
    auto m = bench.make<S>();
    PlayListTable table(*m);
    int32_t old = 0;
    // Trailing letters, an empty text and a number too big for any integer type are refused like
    // those out of range, and the list keeps its 16 events.
    for (const char* text : {"0", "4x", "-2", "", "1025", "99999999999999999999"}) {
        EXPECT_FALSE(table.applyLength(text, old)) << text;
        EXPECT_EQ(m->playListSize(), 16u);
    }
    ASSERT_TRUE(table.applyStart("10"));
    EXPECT_EQ(m->getPlayListStartEvent(), 9u);
    // Start stood at event 10, past the four that remain, so it falls back to 1 and End to 4.
    ASSERT_TRUE(table.applyLength("4", old));
    EXPECT_EQ(old, 16);
    EXPECT_EQ(table.startText(), "1");
    EXPECT_EQ(table.endText(), "4");
    EXPECT_TRUE(table.applyBPM("90"));
    // Events added by growing get the tempo applied before, 90, not the 120 of a fresh list. End
    // stays at 4, which is why Start 5 is refused below.
    ASSERT_TRUE(table.applyLength("6", old));
    EXPECT_EQ(table.value(0, 5), "none");
    EXPECT_EQ(table.value(16, 5), "90");
    // Start may equal End from either field; crossing is refused.
    EXPECT_TRUE(table.applyStart("4"));
    EXPECT_FALSE(table.applyStart("5"));
    EXPECT_TRUE(table.applyEnd("4"));
    EXPECT_FALSE(table.applyEnd("3"));
    EXPECT_FALSE(table.applyEnd("7"));
}

TEST(PlayListTable, BulkChanges) {
    Bench bench;
    auto m = bench.make<S>();
    PlayListTable table(*m);
    EXPECT_TRUE(table.applyBPM("999.999"));
    EXPECT_FALSE(table.applyBPM("1000"));
    EXPECT_FALSE(table.applyBPM("fast"));
    EXPECT_EQ(m->playListEvent(7).bpm, 999.999f);
    for (const char* text : {"0", "33", "8.5"}) EXPECT_FALSE(table.applySteps(text)) << text;
    EXPECT_TRUE(table.applySteps("8"));
    EXPECT_EQ(m->playListEvent(15).numSteps, 8);
    table.setValue(3, 1, "5");
    EXPECT_TRUE(table.applyBPM("77"));
    // The reset empties the sequences but leaves the tempo at 77 and the steps at 8, not at the
    // fresh 120 and 32.
    table.resetEvents();
    EXPECT_EQ(m->playListEvent(1).seq[3], PlayListEvent::none);
    EXPECT_EQ(m->playListEvent(1).bpm, 77.0f);
    EXPECT_EQ(m->playListEvent(1).numSteps, 8);
    EXPECT_EQ(table.columnCount(), 16);
}

}  // namespace
}  // namespace quorel::test
