/*
 * Drives the dynamic filter block by block and checks how it splits notes between one selected
 * note on output 0 and the rest on output 1. When the selection changes, a note is ended on one
 * output and started on the other, so both outputs must be read together. The module remembers
 * selected and held notes from block to block, which makes the order of blocks in a test matter.
 * Further cases cover ties, mode changes, detune as part of a note's identity and a full table of
 * held notes.
 */
#include <gtest/gtest.h>

#include "modules/midi/MIDINoteDynamicFilter.h"
#include "tests/modules/midi/MIDITestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDINoteDynamicFilterTest : public ::testing::Test {
protected:
    Bench bench;
    std::unique_ptr<Opened<MIDINoteDynamicFilter>> m = bench.make<MIDINoteDynamicFilter>();

    void expectOutputs(const std::vector<Msg>& filtered, const std::vector<Msg>& other) {
        EXPECT_EQ(msgs(m->midiOut(0)), filtered);
        EXPECT_EQ(msgs(m->midiOut(1)), other);
    }
};

TEST_F(MIDINoteDynamicFilterTest, Identity) {
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDINoteDynamicFilter");
    EXPECT_EQ(m->getName(), "Note Filter (Dynamic)");
    EXPECT_EQ(m->outputs()[0].name, "Filtered note");
    EXPECT_EQ(m->outputs()[1].name, "Other notes");
    EXPECT_EQ(m->getParameter(0)->getName(), "Filter mode");
    EXPECT_EQ(m->getParameter(0)->getChoices(),
              (std::vector<std::string>{"Lowest Note", "Highest Note", "Quietest Note", "Loudest Note"}));
}

TEST_F(MIDINoteDynamicFilterTest, LowestNoteHandsOver) {
    // The controller message at offset 4 reaches neither output.
    runBlock(*m, {{ev(0x90, 60, 100, 1), ev(0x90, 64, 100, 2), ev(0x90, 67, 100, 3), ev(0xB0, 1, 1, 4)}});
    expectOutputs({{0x90, 60, 100, 1}}, {{0x90, 64, 100, 2}, {0x90, 67, 100, 3}});
    // 57 is lower than 60 and takes over: 60 is ended on output 0 before 57 starts there, and
    // restarts on output 1 with its own velocity of 100.
    runBlock(*m, {{ev(0x90, 57, 90, 10)}});
    expectOutputs({{0x90, 60, 0, 10}, {0x90, 57, 90, 10}}, {{0x90, 60, 100, 10}});
    runBlock(*m, {{ev(0x80, 57, 0, 20)}});
    expectOutputs({{0x90, 57, 0, 20}, {0x90, 60, 100, 20}}, {{0x90, 60, 0, 20}});
    EXPECT_EQ(m->midiOut(0)[1].data3, 0) << "the promoted note loses its mark";
    // 64 is held but not selected and 99 was never started. Both note-offs pass to output 1 as
    // they came, with status 0x80, whereas endings made by the filter itself are note-ons of
    // velocity 0.
    runBlock(*m, {{ev(0x80, 64, 0, 21), ev(0x80, 99, 0, 22)}});
    expectOutputs({}, {{0x80, 64, 0, 21}, {0x80, 99, 0, 22}});
}

TEST_F(MIDINoteDynamicFilterTest, FirstNoteIsAlwaysSelectedAndTiesAreDropped) {
    // In the first three rows the first note has the worst value for its mode, such as 127 for the
    // lowest note. A selection that demanded something better than a starting limit would miss it.
    const struct {
        int mode;
        MIDIEvent first;
        MIDIEvent tie;  // ties with the first
    } cases[] = {{0, ev(0x90, 127, 1), ev(0x93, 127, 50)},
                 {1, ev(0x90, 0, 1), ev(0x90, 0, 60)},
                 {2, ev(0x90, 30, 127), ev(0x90, 40, 127)},
                 {3, ev(0x90, 30, 100), ev(0x90, 44, 100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        m = bench.make<MIDINoteDynamicFilter>();
        changeAs(*m, 0, static_cast<double>(c.mode));
        runBlock(*m, {{c.first, c.tie}});
        expectOutputs({{c.first.status, c.first.data1, c.first.data2, 0}}, {});
        // The tie isn't kept as a held note either, so it can't be promoted later.
        EXPECT_EQ(m->heldCount(), 0u);
    }
    // In "Lowest Note" the tie's note-off, on another channel, ends the selected note.
    m = bench.make<MIDINoteDynamicFilter>();
    runBlock(*m, {{ev(0x90, 127, 1), ev(0x93, 127, 50)}});
    runBlock(*m, {{ev(0x83, 127, 0, 3)}});
    expectOutputs({{0x90, 127, 0, 3}}, {});
}

TEST_F(MIDINoteDynamicFilterTest, LoudestAndEqualRanksPromoteTheEarliest) {
    changeAs(*m, 0, 3.0);
    // 60 is selected first and gives way to 61, which leaves 60, 62 and 63 held. Ending 61
    // promotes 62, which shares velocity 90 with 63 but came earlier; both beat 60 with its 80.
    runBlock(*m, {{ev(0x90, 60, 80), ev(0x90, 61, 100), ev(0x90, 62, 90), ev(0x90, 63, 90)}});
    runBlock(*m, {{ev(0x80, 61, 0, 5)}});
    expectOutputs({{0x90, 61, 0, 5}, {0x90, 62, 90, 5}}, {{0x90, 62, 0, 5}});
    runBlock(*m, {{ev(0x80, 62, 0, 6)}});
    expectOutputs({{0x90, 62, 0, 6}, {0x90, 63, 90, 6}}, {{0x90, 63, 0, 6}});
}

TEST_F(MIDINoteDynamicFilterTest, ModeChangesReselectAtTheNextBlock) {
    runBlock(*m, {{ev(0x90, 60, 50, 3), ev(0x90, 64, 100, 4)}});
    changeAs(*m, 0, 2.0);  // "Quietest Note": the only held note takes over, unranked
    // 60 is the quieter note, 50 against 100, yet it is the one that leaves, because the note
    // selected so far doesn't compete in the reselection.
    runBlock(*m, {{}});
    expectOutputs({{0x90, 60, 0, 0}, {0x90, 64, 100, 0}}, {{0x90, 64, 0, 0}, {0x90, 60, 50, 0}});
    runBlock(*m, {{ev(0x80, 60, 0, 2), ev(0x80, 64, 0, 3)}});
    expectOutputs({{0x90, 64, 0, 3}}, {{0x80, 60, 0, 2}});

    runBlock(*m, {{ev(0x90, 70, 10, 1)}});
    changeAs(*m, 0, 1.0);
    // With no held note to promote, the mode change only ends 70. Its later note-off belongs to no
    // selection and goes to output 1.
    runBlock(*m, {{}});
    expectOutputs({{0x90, 70, 0, 0}}, {});
    EXPECT_FALSE(m->hasSelection());
    runBlock(*m, {{ev(0x80, 70, 0, 9)}});
    expectOutputs({}, {{0x80, 70, 0, 9}});
}

TEST_F(MIDINoteDynamicFilterTest, DetuneMustMatchToRelease) {
    runBlock(*m, {{ev(0x90, 60, 50, 0, 10.0f)}});
    // Same channel and key, but detune 0 against 10, so this counts as another note's ending and
    // the selection stays.
    runBlock(*m, {{ev(0x80, 60, 0, 1, 0.0f)}});
    expectOutputs({}, {{0x80, 60, 0, 1}});
    EXPECT_TRUE(m->hasSelection());
}

TEST_F(MIDINoteDynamicFilterTest, NotesBeyondTheHeldRoomStillPairUpAndAreLogged) {
    test::LogCapture log;
    // Note 0 remains the lowest throughout, so each later note goes to output 1 and asks for room
    // among the held ones.
    runBlock(*m, {{ev(0x90, 0, 1)}});
    size_t sent = 0;
    for (uint32_t k = 0; k < MIDINoteDynamicFilter::heldCapacity + 5; ++k) {
        // Channel and key repeat together only after 16 * 127 = 2032 steps, since 16 and 127 share
        // no factor. The detune then goes up by one, so no two notes are the same.
        runBlock(*m, {{ev(static_cast<uint8_t>(0x90 | (k % 16)), static_cast<uint8_t>(1 + k % 127), 1, 0,
                          static_cast<float>(k / 2032))}});
        sent += m->midiOut(1).size();
    }
    EXPECT_EQ(sent, MIDINoteDynamicFilter::heldCapacity + 5) << "every note-on still sounds on \"Other notes\"";
    EXPECT_EQ(m->heldCount(), MIDINoteDynamicFilter::heldCapacity);
    m->handOver().onNonGuiIdle();
    // Five refusals are expected as one summary line, not as five.
    const auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("5 items not kept"), std::string::npos) << errors[0];
    // A refused note's note-off goes to "Other notes" as well.
    runBlock(*m, {{ev(0x90 | (2052 % 16), 1 + 2052 % 127, 0, 0, 1.0f)}});
    EXPECT_EQ(m->midiOut(1).size(), 1u);
}

}  // namespace
}  // namespace quorel
