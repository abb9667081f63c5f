/*
 * Checks the record of held notes that is used to end them later. Tracked note-ons and note-offs
 * add and remove entries, and closeNotes appends an ending message for what is still held on a
 * channel and forgets it. The tests feed events in, close the channels and compare the messages
 * that come out.
 */
#include <gtest/gtest.h>

#include "core/MIDINoteMonitor.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::midi;

// Closes channel by channel in ascending order, which fixes the order of the messages between
// channels.
std::vector<MIDIEvent> closeAll(MIDINoteMonitor& m, int32_t offset) {
    std::vector<MIDIEvent> out;
    for (uint32_t c = 0; c < m.getChannelCount(); ++c) m.closeNotes(out, offset, c);
    return out;
}

TEST(MIDINoteMonitorTest, NoteOnsAndNoteOffs) {
    // The closing lists show what is still held after the events. A note is ended by a note-on
    // with velocity 0 at the offset given, so {0x90, 60, 0, 7} is note 60 on channel 0 closed at
    // offset 7.
    const struct {
        const char* what;
        std::vector<MIDIEvent> events;
        std::vector<Msg> closing;
    } cases[] = {
        {"velocity 0 ends a note", {ev(0x90, 60, 100), ev(0x90, 60, 0)}, {}},
        {"0x80 with a velocity ends a note", {ev(0x90, 60, 100), ev(0x80, 60, 90)}, {}},
        {"a key held twice is held once", {ev(0x90, 60, 100), ev(0x90, 60, 100)}, {{0x90, 60, 0, 7}}},
        {"held twice, released once", {ev(0x90, 60, 100), ev(0x90, 60, 100), ev(0x80, 60, 0)}, {}},
        {"other channel removes nothing", {ev(0x90, 60, 100), ev(0x81, 60, 0)}, {{0x90, 60, 0, 7}}},
        {"pedal and all-notes-off keep notes",
         {ev(0x92, 64, 1), ev(0xB2, 64, 127), ev(0xB2, 123, 0), ev(0xB2, 120, 0)},
         {{0x92, 64, 0, 7}}},
        {"data1 0x85 is note 5", {ev(0x93, 0x85, 100)}, {{0x93, 5, 0, 7}}},
        {"ascending notes per channel, channels in order",
         {ev(0x99, 70, 1), ev(0x90, 64, 1), ev(0x90, 60, 1), ev(0x9F, 0, 1)},
         {{0x90, 60, 0, 7}, {0x90, 64, 0, 7}, {0x99, 70, 0, 7}, {0x9F, 0, 0, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MIDINoteMonitor m(16);
        for (const MIDIEvent& e : c.events) m.trackEvent(e);
        EXPECT_EQ(msgs(closeAll(m, 7)), c.closing);
        EXPECT_TRUE(closeAll(m, 7).empty()) << "a second close sends nothing";
    }
}

TEST(MIDINoteMonitorTest, DetunedNotesAreEntriesOfTheirOwn) {
    MIDINoteMonitor m(16);
    m.trackEvent(ev(0x90, 60, 100, 0, 25.0f));
    m.trackEvent(ev(0x90, 60, 100, 0, -10.0f));
    m.trackEvent(ev(0x90, 60, 100, 0, 0.0f));
    m.trackEvent(ev(0x90, 59, 100, 0, 50.0f));
    m.trackEvent(ev(0x80, 59, 0, 0, 49.0f));  // another detune: the note stays
    EXPECT_EQ(m.heldCount(0), 4u);
    std::vector<MIDIEvent> out;
    m.closeNotes(out, 3, 0);
    ASSERT_EQ(out.size(), 4u);
    // Notes come in ascending order, and entries of the same note by ascending detune. Note 60 was
    // entered with 25, -10 and 0 and closes as -10, 0, 25, each with its own detune.
    const float detunes[] = {50.0f, -10.0f, 0.0f, 25.0f};
    const int notes[] = {59, 60, 60, 60};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(out[k].data1, notes[k]);
        EXPECT_EQ(out[k].detune, detunes[k]);
        EXPECT_EQ(out[k].data2, 0);
        EXPECT_EQ(out[k].sampleOffset, 3);
    }
    EXPECT_EQ(m.heldCount(0), 0u);
}

TEST(MIDINoteMonitorTest, MergedFormAndClearing) {
    // With one channel all sixteen share a single set. Notes 60 and 62 arrive on different
    // channels, 62 is ended from a third, and what remains closes on channel 0 as 0x90.
    MIDINoteMonitor merged(1);
    merged.trackEvent(ev(0x93, 60, 1));
    merged.trackEvent(ev(0x95, 62, 1));
    merged.trackEvent(ev(0x87, 62, 0));  // another channel ends it in the merged set
    std::vector<MIDIEvent> out;
    // Channels beyond the only one hold nothing and must add no message.
    for (uint32_t c = 1; c < 16; ++c) merged.closeNotes(out, 0, c);
    EXPECT_TRUE(out.empty());
    merged.closeNotes(out, 0, 0);
    EXPECT_EQ(msgs(out), (std::vector<Msg>{{0x90, 60, 0, 0}}));

    MIDINoteMonitor m(16);
    m.trackEvent(ev(0x90, 1, 1));
    m.trackEvent(ev(0x91, 2, 1, 0, 3.0f));
    m.clearChannel(1);
    // A channel out of range is ignored, and note 1 on channel 0 survives both calls.
    m.clearChannel(99);
    EXPECT_EQ(msgs(closeAll(m, 0)), (std::vector<Msg>{{0x90, 1, 0, 0}}));
    m.trackEvent(ev(0x90, 1, 1));
    m.clearAll();
    EXPECT_TRUE(closeAll(m, 0).empty());
    m.trackNote(0x90, 200, 1, 0, 0.0f);  // unmasked by its caller: not tracked, no harm
    // Channel 40 does not exist among the sixteen, so this note is not tracked either.
    m.trackNote(0x90, 5, 1, 40, 0.0f);
    EXPECT_TRUE(closeAll(m, 0).empty());
    // The channel argument decides here, not the low bits of the status: 0x90 with channel 2 is
    // held on channel 2.
    m.trackNote(0x90, 5, 1, 2, 0.0f);
    EXPECT_TRUE(m.holds(2, 5, 0.0f));
    m.trackNote(0x80, 5, 1, 2, 0.0f);
    EXPECT_FALSE(m.holds(2, 5, 0.0f));
}

TEST(MIDINoteMonitorTest, DetunedNotesBeyondTheRoomAreRefusedAndCounted) {
    MIDINoteMonitor m(16);
    // Each pass makes a different pair of note and detune: k = 0 gives note 0 at 1.0, and k = 128
    // gives note 0 at 2.0. No pair repeats, so every note-on needs an entry of its own and the
    // last three find no room.
    for (uint32_t k = 0; k < MIDINoteMonitor::detunedCapacity + 3; ++k)
        m.trackEvent(ev(0x90, static_cast<uint8_t>(k % 128), 1, 0, 1.0f + static_cast<float>(k / 128)));
    EXPECT_EQ(m.takeRefused(), 3u);
    // Taking the count also resets it.
    EXPECT_EQ(m.takeRefused(), 0u);
    for (uint8_t n = 0; n < 128; ++n) m.trackEvent(ev(0x9A, n, 1));  // plain notes always fit
    EXPECT_EQ(m.heldCount(10), 128u);
    // The refused notes left no trace: what closes is the full detuned room on channel 0 plus the
    // 128 plain notes on channel 10.
    EXPECT_EQ(closeAll(m, 0).size(), MIDINoteMonitor::detunedCapacity + 128);
}

}  // namespace
}  // namespace quorel
