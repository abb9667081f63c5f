/*
 * Checks how a block of samples is cut into a list of runs and events, for MIDI events with a
 * position grid and for discrete events without one. Most tests build events from bare offsets,
 * split a block and compare the compact shape of the items. With well-sorted events the run
 * lengths add up to the block length. Badly placed events end the split early, and the test then
 * also compares the logged error.
 */
#include "core/BlockSplitting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Items written compactly: a number is a run of that length, "e<offset>" an event item.
using Shape = std::vector<std::string>;

// Works for both item types because they share the members kind, runLength and event. The shape
// leaves out all event data but the offset, so tests that care about the rest look at the items
// directly.
template <typename Item>
Shape shapeOf(const std::vector<Item>& items) {
    Shape shape;
    for (const Item& item : items) {
        if (item.kind == blockItemEvent)
            shape.push_back("e" + std::to_string(item.event.sampleOffset));
        else
            shape.push_back(std::to_string(item.runLength));
    }
    return shape;
}

std::vector<MIDIEvent> midiAt(const std::vector<int32_t>& offsets) {
    std::vector<MIDIEvent> events;
    for (int32_t offset : offsets) {
        MIDIEvent event;
        event.status = 0x90;
        // Numbers the events in order of creation, so that events with equal offsets still differ.
        event.data1 = static_cast<uint8_t>(events.size());
        event.sampleOffset = offset;
        events.push_back(event);
    }
    return events;
}

std::vector<DiscreteEvent> discreteAt(const std::vector<uint32_t>& offsets) {
    std::vector<DiscreteEvent> events;
    // The value is the event's index plus 0.5, taken before the event is added: 0.5, 1.5, 2.5.
    // This makes the order of events with equal offsets visible.
    for (uint32_t offset : offsets) events.push_back(DiscreteEvent::makeValue(offset, events.size() + 0.5));
    return events;
}

// One row of the table below; name becomes part of the test's name, so it must be unique and made
// of letters, digits or underscores.
struct MIDICase {
    const char* name;
    std::vector<int32_t> offsets;
    uint32_t blockLength;
    int32_t granularity;
    Shape expected;
};

class MIDISplitTest : public testing::TestWithParam<MIDICase> {};

TEST_P(MIDISplitTest, ItemsCoverTheBlock) {
    const MIDICase& c = GetParam();
    std::vector<MIDIBlockItem> items(3);  // stale content must go
    splitBlockAtMIDIEvents(midiAt(c.offsets), items, c.blockLength, c.granularity);
    EXPECT_EQ(shapeOf(items), c.expected);
}

// Offsets are lowered to a multiple of the granularity: with 3, the offsets 5, 6 and 8 become 3, 6
// and 6, giving runs of 3, 3 and 10 in a block of 16. Events at one position follow each other
// without an empty run between them. An empty block still yields one run of length 0, and an event
// exactly at the block length is accepted. A run holds at most 999999999 samples, so 2000000001
// becomes two full runs and one of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, MIDISplitTest,
    testing::Values(
        MIDICase{"EventsInsideAndAtTheEdges", {0, 10, 10, 63}, 64, 1, {"e0", "10", "e10", "e10", "53", "e63", "1"}},
        MIDICase{"NoEvents", {}, 64, 1, {"64"}},
        MIDICase{"EmptyBlock", {}, 0, 1, {"0"}},
        MIDICase{"EventAtBlockLength", {64}, 64, 1, {"64", "e64"}},
        MIDICase{"GranularityFour", {5, 6}, 64, 4, {"4", "e4", "e4", "60"}},
        MIDICase{"GranularityTwo", {5, 6, 7}, 16, 2, {"4", "e4", "2", "e6", "e6", "10"}},
        MIDICase{"GranularityThreeLowersToMultiple", {5, 6, 8}, 16, 3, {"3", "e3", "3", "e6", "e6", "10"}},
        MIDICase{"GranularitySixteen", {31}, 64, 16, {"16", "e16", "48"}},
        MIDICase{"LongBlockIsCutIntoMaximalRuns", {}, 2000000001u, 1, {"999999999", "999999999", "3"}},
        MIDICase{"BlockOfExactlyOneMaximalRun", {}, 999999999u, 1, {"999999999"}},
        MIDICase{"LongGapsAreCut", {1000000000, 2000000000}, 2000000005u, 1,
                 {"999999999", "1", "e1000000000", "999999999", "1", "e2000000000", "5"}}),
    [](const testing::TestParamInfo<MIDICase>& info) { return std::string(info.param.name); });

TEST(BlockSplittingTest, EventItemsCopyTheWholeEventAtTheQuantisedPosition) {
    // Each field set here has a value other than zero, so a field lost in copying shows up below.
    MIDIEvent event;
    event.status = 0xE3;
    event.data1 = 1;
    event.data2 = 2;
    event.data3 = 3;
    event.sampleOffset = 7;
    event.reserved1 = 0x1122334455667788ull;
    event.detune = -12.5f;
    event.reserved2 = 42;
    event.reserved3 = 99;
    std::vector<MIDIBlockItem> items;
    // With granularity 4 the offset 7 becomes 4, so the items are a run of 4, the event and a run
    // of 12.
    splitBlockAtMIDIEvents({event}, items, 16, 4);

    ASSERT_EQ(items.size(), 3u);
    const MIDIBlockItem& run = items[0];
    EXPECT_EQ(run.kind, blockItemRun);
    EXPECT_EQ(run.runLength, 4);
    // A run item carries a cleared event, not a left-over copy of the one that follows it.
    EXPECT_EQ(run.event.status, 0);
    EXPECT_EQ(run.event.sampleOffset, 0);
    EXPECT_EQ(run.event.reserved1, 0u);

    const MIDIBlockItem& item = items[1];
    EXPECT_EQ(item.kind, blockItemEvent);
    EXPECT_EQ(item.runLength, 0);
    MIDIEvent expected = event;
    // The position is the one field that may differ from the source event.
    expected.sampleOffset = 4;
    EXPECT_EQ(item.event.status, expected.status);
    EXPECT_EQ(item.event.data1, expected.data1);
    EXPECT_EQ(item.event.data2, expected.data2);
    EXPECT_EQ(item.event.data3, expected.data3);
    EXPECT_EQ(item.event.sampleOffset, expected.sampleOffset);
    EXPECT_EQ(item.event.reserved1, expected.reserved1);
    EXPECT_EQ(item.event.detune, expected.detune);
    EXPECT_EQ(item.event.reserved2, expected.reserved2);
    EXPECT_EQ(item.event.reserved3, expected.reserved3);
}

TEST(BlockSplittingTest, BadlySortedMIDIEventsStopWithTheItemsSoFar) {
    test::LogCapture capture;
    std::vector<MIDIBlockItem> items;
    splitBlockAtMIDIEvents(midiAt({4, 9, 3, 20}), items, 32, 1);
    // The split stops at offset 3 because it lies before 9. The later event at 20 is dropped as
    // well, and no closing run is added, so the items cover 9 of the 32 samples.
    EXPECT_EQ(shapeOf(items), (Shape{"4", "e4", "5", "e9"}));
    EXPECT_EQ(capture.texts("E:"), (std::vector<std::string>{"badly sorted MIDI Events case #1 from 9 to 3"}));
}

TEST(BlockSplittingTest, NegativeMIDIOffsetCountsAsBadlySorted) {
    test::LogCapture capture;
    std::vector<MIDIBlockItem> items;
    // Lowering goes towards minus infinity: -1 becomes -4 with granularity 4. Rounding towards
    // zero would give 0 and let the event pass. The position to compare with starts at 0, hence
    // "from 0 to -4".
    splitBlockAtMIDIEvents(midiAt({-1}), items, 32, 4);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(capture.texts("E:"), (std::vector<std::string>{"badly sorted MIDI Events case #1 from 0 to -4"}));
}

TEST(BlockSplittingTest, MIDIEventBeyondTheBlockEndsTheSplitAtTheBlockEnd) {
    test::LogCapture capture;
    std::vector<MIDIBlockItem> items;
    // No run may reach past the block: a consumer would walk it over its buffers.
    splitBlockAtMIDIEvents(midiAt({10, 100, 200}), items, 64, 1);
    EXPECT_EQ(shapeOf(items), (Shape{"10", "e10", "54"}));
    // One error only: the split ends at the event at 100, so the one at 200 is not looked at.
    // Unlike after a wrong order, the rest of the block is filled, as 10 + 54 = 64.
    EXPECT_EQ(capture.texts("E:"), (std::vector<std::string>{"badly sorted MIDI Events case #2 bs 64 at 100"}));
}

TEST(BlockSplittingTest, NonPositiveGranularityIsReportedAndTreatedAsOne) {
    test::LogCapture capture;
    std::vector<MIDIBlockItem> items;
    splitBlockAtMIDIEvents(midiAt({5}), items, 8, 0);
    // The event stays at 5, so a granularity of 0 moves nothing.
    EXPECT_EQ(shapeOf(items), (Shape{"5", "e5", "3"}));
    // Only the number of errors is checked, so the wording of the message is free to change.
    ASSERT_EQ(capture.texts("E:").size(), 1u);
}

TEST(BlockSplittingTest, DiscreteEventsSplitWithoutQuantisation) {
    std::vector<DiscreteBlockItem> items;
    splitBlockAtDiscreteEvents(discreteAt({0, 5, 5, 6}), items, 8);
    EXPECT_EQ(shapeOf(items), (Shape{"e0", "5", "e5", "e5", "1", "e6", "2"}));
    // Items 2 and 3 are the two events at offset 5; their values show that they keep the order in
    // which they were given.
    EXPECT_EQ(items[2].event.value, 1.5);
    EXPECT_EQ(items[3].event.value, 2.5);

    // A run item holds the no-event record: kind 999, every other byte zero.
    DiscreteEvent noEvent = DiscreteEvent::makeNoEvent();
    unsigned char zeros[sizeof(DiscreteEvent)] = {};
    // The kind is copied to the first bytes, so it has to be the first member of DiscreteEvent.
    // The memcmp below covers padding too, which means the record must be zeroed as a whole and
    // not member by member.
    std::memcpy(zeros, &noEvent.kind, sizeof noEvent.kind);
    EXPECT_EQ(items[1].kind, blockItemRun);
    EXPECT_EQ(std::memcmp(&items[1].event, zeros, sizeof zeros), 0);
}

TEST(BlockSplittingTest, DiscreteEdgeCases) {
    std::vector<DiscreteBlockItem> items;
    // The same vector serves all three calls, so each split must replace the items of the one
    // before.
    splitBlockAtDiscreteEvents({}, items, 0);
    EXPECT_EQ(shapeOf(items), (Shape{"0"}));
    // This length does not fit a signed 32-bit number. It is three full runs of 999999999 and a
    // rest of 3.
    splitBlockAtDiscreteEvents({}, items, 3000000000u);
    EXPECT_EQ(shapeOf(items), (Shape{"999999999", "999999999", "999999999", "3"}));
    splitBlockAtDiscreteEvents(discreteAt({16}), items, 16);
    EXPECT_EQ(shapeOf(items), (Shape{"16", "e16"}));
}

TEST(BlockSplittingTest, BadDiscreteEventsAreReported) {
    test::LogCapture capture;
    std::vector<DiscreteBlockItem> items;
    splitBlockAtDiscreteEvents(discreteAt({6, 2}), items, 8);
    EXPECT_EQ(shapeOf(items), (Shape{"6", "e6"}));
    // Offset 9 lies past the block of 8, so the run after the event at 3 is ended at 8 with a
    // length of 5.
    splitBlockAtDiscreteEvents(discreteAt({3, 9}), items, 8);
    EXPECT_EQ(shapeOf(items), (Shape{"3", "e3", "5"}));
    // Both splits report into one capture: the first for a wrong order, which leaves the block
    // unfilled, the second for an event past the end, which fills it.
    EXPECT_EQ(capture.texts("E:"), (std::vector<std::string>{"badly sorted Discrete Events case #1 from 6 to 2",
                                                             "badly sorted Discrete Events case #2 bs 8 at 9"}));
}

}  // namespace
}  // namespace quorel
