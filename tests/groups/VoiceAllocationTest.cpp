// Voice allocation by tables of note sequences: which voice each note lands on, stealing under
// every priority and protection, the note-off a stolen voice receives, retrigger, replay of the
// last pitch bend and program change, and the free-voice stack staying free of duplicates.

#include "groups/VoiceAllocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace quorel::test {
namespace {

// Detune belongs to the event because a note-off finds its note by key and detune together; the
// default 0.0 lets plain on and off pairs match.
MIDIEvent event(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset = 0, float detune = 0.0f) {
    MIDIEvent made;
    made.status = status;
    made.data1 = data1;
    made.data2 = data2;
    made.sampleOffset = offset;
    made.detune = detune;
    return made;
}
MIDIEvent on(uint8_t key, uint8_t velocity = 100, int32_t offset = 0) { return event(0x90, key, velocity, offset); }
MIDIEvent off(uint8_t key, int32_t offset = 0) { return event(0x80, key, 0, offset); }

// Keeps the voices in start order, so two starts on one voice show as two entries.
class Starts : public VoiceStartListener {
public:
    std::vector<int32_t> started;
    void voiceStarted(int32_t voice) override { started.push_back(voice); }
};

// An allocator of polyphony n, events routed block by block; the cycle id advances by 64.
struct Rig {
    VoiceAllocator allocator;
    Starts starts;
    int64_t cycle = 0;

    explicit Rig(uint64_t polyphony, int32_t protection = VoiceAllocator::protectNone,
                 int32_t priority = VoiceAllocator::stealArbitrary) {
        allocator.polyphony = polyphony;
        allocator.noteProtection = protection;
        allocator.stealingPriority = priority;
        // One slot more than the polyphony: with polyphony 3 the voices are 0 to 3, three for
        // playing and one in reserve, so that a stealing note has a voice while the stolen one
        // releases.
        allocator.reset(polyphony + 1);
    }
    void block(const std::vector<MIDIEvent>& events, int64_t advance = 64) {
        // Each block begins with empty event lists, so a count read after block() covers that
        // block alone.
        allocator.beginBlock();
        // All events of a block get the same cycle, and notes within it differ in start only by
        // their sample offset.
        for (const MIDIEvent& e : events) allocator.route(e, cycle, 22050.0f, starts);
        cycle += advance;
    }
    // The voice whose record plays the key, -1 when none.
    int32_t voiceOf(uint8_t key) const {
        // A free voice is passed over even where its old note equals the key. A released voice
        // still counts, so a stolen note goes on being found; the lowest matching voice is
        // returned.
        for (size_t k = 0; k < allocator.getSlotCount(); ++k)
            if (allocator.record(k).note == key && allocator.record(k).state != VoiceAllocator::stateFree)
                return static_cast<int32_t>(k);
        return -1;
    }
    int32_t state(size_t voice) const { return allocator.record(voice).state; }
    const std::vector<MIDIEvent>& events(size_t voice) const { return allocator.record(voice).events; }
    // The invariant allocation relies on.
    void expectStackConsistent() const {
        const std::vector<int32_t>& stack = allocator.getFreeVoices();
        std::set<int32_t> unique(stack.begin(), stack.end());
        EXPECT_EQ(unique.size(), stack.size()) << "a voice is on the free stack twice";
        for (size_t k = 0; k < allocator.getSlotCount(); ++k) {
            const bool listed = unique.count(static_cast<int32_t>(k)) != 0;
            // Checked in both directions: a voice on the stack must be free, and a free voice must
            // be on the stack, or no note could be given it.
            EXPECT_EQ(listed, allocator.record(k).state == VoiceAllocator::stateFree) << "voice " << k;
        }
    }
};

TEST(VoiceAllocation, NotesTakeTheTopOfTheStackAndTheReserveIsKeptForStealing) {
    Rig rig(3);
    rig.block({on(60), on(62), on(64)});
    EXPECT_EQ(rig.voiceOf(60), 3);
    EXPECT_EQ(rig.voiceOf(62), 2);
    EXPECT_EQ(rig.voiceOf(64), 1);
    EXPECT_EQ(rig.starts.started, (std::vector<int32_t>{3, 2, 1}));
    // The fourth note steals (arbitrary: the first held voice) and plays on voice 0.
    rig.block({on(67)});
    EXPECT_EQ(rig.voiceOf(67), 0);
    ASSERT_EQ(rig.events(1).size(), 1u);
    EXPECT_EQ(rig.events(1)[0].status, 0x80);
    EXPECT_EQ(rig.events(1)[0].data1, 64);
    EXPECT_EQ(rig.state(1), VoiceAllocator::stateReleased);
    // No free voice at all: the next note is dropped.
    rig.block({on(69)});
    // Voices 3, 2 and 0 are held and 1 is still releasing; a released voice returns to the stack
    // through freeVoice, which has not been called here.
    EXPECT_EQ(rig.voiceOf(69), -1);
    rig.expectStackConsistent();
}

TEST(VoiceAllocation, PolyphonyZeroDropsEveryNote) {
    // Reset gets a single slot, the reserve, and no voice is held that could be stolen, so the
    // reserve stays unused.
    Rig rig(0);
    rig.block({on(60), on(61)});
    EXPECT_EQ(rig.voiceOf(60), -1);
    EXPECT_EQ(rig.voiceOf(61), -1);
    EXPECT_TRUE(rig.starts.started.empty());
}

TEST(VoiceAllocation, ALastFreedVoiceIsTheNextAllocated) {
    Rig rig(3);
    rig.block({on(60), on(62)});  // voices 3, 2
    rig.block({off(60)});
    // The note-off merely released voice 3. This call puts it on the stack above 1 and 0, so the
    // next note takes 3 and not 1.
    rig.allocator.freeVoice(3);
    rig.block({on(65)});
    EXPECT_EQ(rig.voiceOf(65), 3);
    rig.expectStackConsistent();
}

TEST(VoiceAllocation, NoteOffsVelocityZeroDetuneAndRepeatedNotes) {
    Rig rig(3);
    MIDIEvent detuned = on(60);
    detuned.detune = 12.5f;
    rig.block({detuned});
    const int32_t voice = rig.voiceOf(60);
    ASSERT_EQ(voice, 3);
    // A note-off without the note-on's detune finds nothing.
    rig.block({off(60)});
    EXPECT_EQ(rig.state(voice), VoiceAllocator::stateHeld);
    EXPECT_TRUE(rig.events(voice).empty());
    // A note-on with velocity 0 and the same detune releases it.
    MIDIEvent zero = on(60, 0);
    zero.detune = 12.5f;
    rig.block({zero});
    EXPECT_EQ(rig.state(voice), VoiceAllocator::stateReleased);
    ASSERT_EQ(rig.events(voice).size(), 1u);
    // The event reaches the voice with its own status 0x90; it is not rewritten to 0x80.
    EXPECT_EQ(rig.events(voice)[0].status, 0x90);
    // Played again while releasing: the same voice, held again.
    rig.block({detuned});
    EXPECT_EQ(rig.voiceOf(60), voice);
    EXPECT_EQ(rig.state(voice), VoiceAllocator::stateHeld);
    // Four slots with one in use; a second voice for the repeated note would leave 2.
    EXPECT_EQ(rig.allocator.getFreeVoices().size(), 3u);
    rig.expectStackConsistent();
}

// Three voices held (voices 3, 2, 1 with the listed keys and velocities, in separate blocks so
// their start times differ), then a fourth note: which voice is stolen, if any.
struct StealCase {
    const char* what;
    // Given as a number in the table: 0 none, 1 all, 2 lowest, 3 highest.
    int32_t protection;
    // 0 arbitrary, 1 quietest, 2 closest, 3 oldest, 4 newest; 9 stands for no known priority.
    int32_t priority;
    std::vector<std::pair<uint8_t, uint8_t>> held;  // key, velocity for voices 3, 2, 1
    uint8_t newKey;
    int32_t victim;  // -1: the note is dropped
};

TEST(VoiceAllocation, StealingByPriorityAndProtection) {
    // The held notes sit on voices 3, 2, 1 in the order listed. Where the lowest note is protected
    // under arbitrary stealing, key 60 is on voice 1, the one otherwise taken first, so voice 2
    // goes instead. Under quietest, key 40 with velocity 10 is protected on voice 3, and of the
    // other two velocity 80 on voice 1 loses to 90 on voice 2.
    const std::vector<StealCase> cases = {
        {"arbitrary takes the first candidate", 0, 0, {{60, 90}, {64, 80}, {67, 70}}, 72, 1},
        {"quietest takes the lowest velocity", 0, 1, {{60, 90}, {64, 50}, {67, 70}}, 72, 2},
        {"quietest never takes velocity 127", 0, 1, {{60, 127}, {64, 127}, {67, 127}}, 72, -1},
        {"quietest ties go to the lower voice", 0, 1, {{60, 50}, {64, 50}, {67, 90}}, 72, 2},
        {"closest takes the nearest frequency", 0, 2, {{40, 90}, {70, 90}, {50, 90}}, 71, 2},
        {"oldest takes the earliest start", 0, 3, {{60, 90}, {64, 90}, {67, 90}}, 72, 3},
        {"newest takes the latest start", 0, 4, {{60, 90}, {64, 90}, {67, 90}}, 72, 1},
        {"an unknown priority drops the note", 0, 9, {{60, 90}, {64, 90}, {67, 90}}, 72, -1},
        {"protection all drops the note", 1, 0, {{60, 90}, {64, 90}, {67, 90}}, 72, -1},
        {"lowest protects the lowest note", 2, 0, {{64, 90}, {67, 90}, {60, 90}}, 72, 2},
        {"lowest protects it under quietest too", 2, 1, {{40, 10}, {64, 90}, {67, 80}}, 72, 1},
        {"highest protects the highest note", 3, 0, {{64, 90}, {60, 90}, {72, 90}}, 50, 2},
    };
    for (const StealCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(3, c.protection, c.priority);
        // The blocks run at cycles 0, 64 and 128, so the equal offset 5 still leaves three
        // different start times for oldest and newest to tell apart.
        for (const auto& [key, velocity] : c.held) rig.block({on(key, velocity, 5)});
        ASSERT_EQ(rig.voiceOf(c.held[0].first), 3);
        rig.block({on(c.newKey, 100, 7)});
        if (c.victim < 0) {
            EXPECT_EQ(rig.voiceOf(c.newKey), -1);
            for (size_t k = 1; k <= 3; ++k) EXPECT_EQ(rig.state(k), VoiceAllocator::stateHeld);
        } else {
            EXPECT_EQ(rig.voiceOf(c.newKey), 0);
            EXPECT_EQ(rig.state(static_cast<size_t>(c.victim)), VoiceAllocator::stateReleased);
            ASSERT_EQ(rig.events(static_cast<size_t>(c.victim)).size(), 1u);
        }
        rig.expectStackConsistent();
    }
}

TEST(VoiceAllocation, ProtectionWithASingleHeldVoiceDropsTheNote) {
    for (int32_t protection : {VoiceAllocator::protectLowest, VoiceAllocator::protectHighest}) {
        // A single held voice is the lowest and the highest note at once, so either protection
        // leaves nothing to steal.
        Rig rig(1, protection, VoiceAllocator::stealArbitrary);
        rig.block({on(60)});
        ASSERT_EQ(rig.voiceOf(60), 1);
        rig.block({on(62)});
        EXPECT_EQ(rig.voiceOf(62), -1);
        EXPECT_EQ(rig.state(1), VoiceAllocator::stateHeld);
    }
}

TEST(VoiceAllocation, AChordUnderOldestDropsTheNoteThatWouldSteal) {
    Rig rig(3, VoiceAllocator::protectNone, VoiceAllocator::stealOldest);
    // All four notes start at cycle 0, offset 0. No held voice is older than the new note, so
    // oldest finds no victim.
    rig.block({on(60), on(62), on(64), on(65)});
    EXPECT_EQ(rig.voiceOf(65), -1);
    // The reserve, voice 0, was not spent on the dropped note.
    EXPECT_EQ(rig.allocator.getFreeVoices().size(), 1u);
}

TEST(VoiceAllocation, TheStolenVoicesNoteOffCarriesTheNewNotesChannelAndVelocity) {
    Rig rig(1);
    MIDIEvent first = event(0x93, 60, 90);
    first.detune = 5.0f;
    rig.block({first});
    // Differs from the held note in channel, key, velocity and offset, so each field checked below
    // shows which of the two notes it came from.
    MIDIEvent second = event(0x95, 70, 33, 12);
    rig.block({second});
    const std::vector<MIDIEvent>& noteOff = rig.events(1);
    ASSERT_EQ(noteOff.size(), 1u);
    // 0x80 for a note-off joined with the channel 5 of 0x95. Key and detune are the stolen note's,
    // since they name the note to end.
    EXPECT_EQ(noteOff[0].status, 0x85);
    EXPECT_EQ(noteOff[0].data1, 60);
    EXPECT_EQ(noteOff[0].data2, 33);
    EXPECT_EQ(noteOff[0].sampleOffset, 12);
    EXPECT_FLOAT_EQ(noteOff[0].detune, 5.0f);
    ASSERT_EQ(rig.events(0).size(), 1u);
    EXPECT_EQ(rig.events(0)[0].data1, 70);
}

TEST(VoiceAllocation, PitchBendAndProgramChangeAreReplayedBeforeANoteOn) {
    Rig rig(2);
    rig.block({event(0xC0, 7, 0, 1), event(0xE0, 0, 80, 2)});
    // Nothing sounds: no voice receives them now.
    for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(rig.events(k).empty());
    rig.block({on(60, 100, 9)});
    const std::vector<MIDIEvent>& list = rig.events(2);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].status, 0xE0);
    EXPECT_EQ(list[1].status, 0xC0);
    EXPECT_EQ(list[2].status, 0x90);
    // The replayed events take the note's offset 9 in place of their own 1 and 2, so they land
    // together with the note.
    for (const MIDIEvent& e : list) EXPECT_EQ(e.sampleOffset, 9);
    // Later controllers and pressure reach only sounding voices; key pressure only its key.
    rig.block({event(0xB0, 1, 64), event(0xD0, 30, 0), event(0xA0, 60, 20), event(0xA0, 61, 20)});
    EXPECT_EQ(rig.events(2).size(), 3u);
    EXPECT_TRUE(rig.events(1).empty());
}

TEST(VoiceAllocation, AllNotesOffReleasesSoundingVoicesAndLeavesFreeOnesFree) {
    Rig rig(3);
    rig.block({on(60), on(62)});
    // Controller 123 is All Notes Off in the MIDI standard.
    rig.block({event(0xB0, 123, 0)});
    EXPECT_EQ(rig.state(3), VoiceAllocator::stateReleased);
    EXPECT_EQ(rig.state(2), VoiceAllocator::stateReleased);
    EXPECT_EQ(rig.state(1), VoiceAllocator::stateFree);
    // The event itself goes to free voices too, though it leaves their state alone.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(rig.events(k).size(), 1u) << k;
    rig.expectStackConsistent();
    // Freeing every voice that falls silent keeps each on the stack once.
    for (int32_t k = 0; k < 4; ++k) rig.allocator.freeVoice(k);
    rig.expectStackConsistent();
    rig.block({on(1), on(2), on(3), on(4)});
    std::set<int32_t> used;
    for (uint8_t key = 1; key <= 4; ++key)
        if (rig.voiceOf(key) >= 0) used.insert(rig.voiceOf(key));
    // Three notes take free voices and the fourth steals; the stolen key still counts, because its
    // voice is released and not free. A voice listed twice on the stack would serve two keys and
    // make this set smaller.
    EXPECT_EQ(used.size(), 4u) << "one voice received two notes";
}

TEST(VoiceAllocation, MonoRetriggerPlaysEverythingOnVoiceZero) {
    Rig rig(1);
    rig.allocator.retrigger = true;
    rig.block({on(60), on(64)});
    EXPECT_EQ(rig.events(0).size(), 2u);
    EXPECT_TRUE(rig.events(1).empty());
    EXPECT_EQ(rig.state(0), VoiceAllocator::stateReleased);
    EXPECT_EQ(rig.starts.started, (std::vector<int32_t>{0, 0}));
    rig.expectStackConsistent();
    rig.block({off(64)});
    EXPECT_EQ(rig.events(0).size(), 1u);
    // Falls silent, is freed once, and the next note takes it off the stack again.
    rig.allocator.freeVoice(0);
    rig.allocator.freeVoice(0);
    // The second freeVoice must change nothing, or voice 0 would be on the stack twice.
    rig.expectStackConsistent();
    rig.block({on(62)});
    rig.expectStackConsistent();
    // Retrigger picks voice 0 whatever lies on top of the stack, so that voice has to be taken out
    // from its place there; voice 1 alone stays.
    EXPECT_EQ(rig.allocator.getFreeVoices(), (std::vector<int32_t>{1}));
}

TEST(VoiceAllocation, AVoiceTakesNoMoreEventsThanItsRoomInOneBlock) {
    Rig rig(1);
    rig.block({on(60)});
    const size_t before = rig.events(1).capacity();
    std::vector<MIDIEvent> flood(VoiceAllocator::eventRoom + 40, event(0xB0, 1, 1));
    rig.block(flood);
    EXPECT_EQ(rig.events(1).size(), VoiceAllocator::eventRoom);
    // An unchanged capacity shows that the list did not grow while events were routed; those past
    // the room are dropped.
    EXPECT_EQ(rig.events(1).capacity(), before);
}

}  // namespace
}  // namespace quorel::test
