/*
 * Tests two transposers: MIDITranspose takes its offsets from parameters, BasicMIDINoteTranspose
 * from input signals at the sample of each event. Both shift key, detune and velocity, and wrap,
 * limit or drop results that leave the range. The central rule is that a note-off gets the
 * transposition its note-on had, even if the offsets have changed since; for that the module keeps
 * track of held and suppressed keys. Many tests therefore send a note-on, change a parameter and
 * then send the note-off, in that order.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "modules/midi/MIDINoteTransposers.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDINoteTransposersTest : public ::testing::Test {
protected:
    Bench bench;
};

// status, data1, data2, offset, detune
using Note = std::tuple<int, int, int, int, float>;

// Runs one block and returns output 0 including the detune, which the four values of a Msg leave
// out. Held keys stay in the module, so some callers send a note-on only for that effect and
// ignore the result.
template <class M>
std::vector<Note> notesOut(M& m, const std::vector<MIDIEvent>& in) {
    runBlock(m, {in});
    std::vector<Note> out;
    for (const MIDIEvent& e : m.midiOut(0)) out.emplace_back(e.status, e.data1, e.data2, e.sampleOffset, e.detune);
    return out;
}

TEST_F(MIDINoteTransposersTest, NamesAndParameters) {
    auto m = bench.make<MIDITranspose>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDITranspose");
    EXPECT_EQ(m->getName(), "Note Transposer");
    const char* names[] = {"Note Transpose", "Note Detune", "Note Wrap Around", "Velocity Transpose",
                           "Velocity Wrap Around"};
    for (int32_t id = 0; id < 5; ++id) EXPECT_EQ(m->getParameter(id)->getName(), names[id]);
    EXPECT_EQ(m->getParameter(0)->getUnit(), "semitones");
    EXPECT_EQ(m->getParameter(1)->getUnit(), "cents");
    EXPECT_EQ(m->getParameter(1)->getHardMax(), 50.0);
    // By default notes wrap around, while velocities are limited instead.
    EXPECT_EQ(valueOf(*m, 2), 1.0);
    EXPECT_EQ(valueOf(*m, 4), 0.0);

    auto b = bench.make<BasicMIDINoteTranspose>();
    EXPECT_EQ(b->getTypeId(), "com.quorel.BasicMIDINoteTranspose");
    EXPECT_EQ(b->getName(), "Note Transposer");
    EXPECT_EQ(b->inputs()[0].name, "Note Number transpose in semitones [-127, 127]");
    EXPECT_EQ(b->inputs()[1].name, "Detune transpose in cents [-50.0, 50.0]");
    EXPECT_EQ(b->inputs()[2].name, "Velocity value transpose [-127, 127]");
    EXPECT_EQ(b->getParameter(0)->getName(), "Note Wrap Around");
    EXPECT_EQ(b->getParameter(1)->getName(), "Velocity Wrap Around");
}

TEST_F(MIDINoteTransposersTest, NotesWrapOrDropWithTheirNoteOffs) {
    struct Case {
        double semitones;
        bool wrap;
        int note;
        int sent;  // -1: dropped
    };
    // Wrapping is modulo 128: 120 + 12 = 132 becomes 4, and 5 - 12 = -7 becomes 121. Without it a
    // result outside 0..127 drops the note, whereas 127 - 127 = 0 is still inside and is sent.
    const Case cases[] = {{12, true, 120, 4}, {12, false, 120, -1}, {-12, true, 5, 121},
                          {-12, false, 5, -1}, {127, true, 127, 126}, {-127, false, 127, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.semitones << " " << c.wrap << " " << c.note);
        auto m = bench.make<MIDITranspose>();
        change(*m, 0, c.semitones);
        change(*m, 2, c.wrap ? 1.0 : 0.0);
        const std::vector<Note> on = notesOut(*m, {ev(0x92, static_cast<uint8_t>(c.note), 100, 3)});
        const std::vector<Note> off = notesOut(*m, {ev(0x82, static_cast<uint8_t>(c.note), 64, 7)});
        if (c.sent < 0) {
            EXPECT_TRUE(on.empty());
            EXPECT_TRUE(off.empty()) << "the note-off of a dropped note is dropped too";
            // The note-off used up the suppressed entry. If it stayed, a later note-off of the
            // same key would vanish as well.
            EXPECT_EQ(m->suppressedCount(), 0u);
        } else {
            EXPECT_EQ(on, (std::vector<Note>{{0x92, c.sent, 100, 3, 0.0f}}));
            EXPECT_EQ(off, (std::vector<Note>{{0x82, c.sent, 64, 7, 0.0f}})) << "note-off velocity unchanged";
        }
        // No held entry may be left behind, whether the note was sent or dropped, because the
        // table has limited room.
        EXPECT_EQ(m->heldCount(), 0u);
    }
}

TEST_F(MIDINoteTransposersTest, NoteOffsFollowTheirNoteOnAfterAnOffsetChange) {
    auto m = bench.make<MIDITranspose>();
    change(*m, 0, 2.0);
    // Key 60 is now held as 62, and the offset of 5 set next must not reach its note-off.
    notesOut(*m, {ev(0x90, 60, 100, 0)});
    change(*m, 0, 5.0);
    EXPECT_EQ(notesOut(*m, {ev(0x90, 60, 0, 1)}), (std::vector<Note>{{0x90, 62, 0, 1, 0.0f}}))
        << "velocity 0 takes the note-off road and keeps its status and velocity";
    EXPECT_EQ(notesOut(*m, {ev(0x80, 61, 0, 0)}), (std::vector<Note>{{0x80, 66, 0, 0, 0.0f}}))
        << "a note-off never seen is transposed with the current offset";

    // Two note-ons of one key on different channels: the first transposition is kept.
    change(*m, 0, 1.0);
    // The channel isn't part of the key, so both note-ons share one entry, which says 41.
    notesOut(*m, {ev(0x90, 40, 100, 0), ev(0x93, 40, 100, 1)});
    change(*m, 0, 3.0);
    // The first note-off takes 41 and removes the entry although it comes on the other channel.
    // The second finds none and is moved by the current offset: 40 + 3 = 43.
    EXPECT_EQ(notesOut(*m, {ev(0x83, 40, 0, 0), ev(0x80, 40, 0, 1)}),
              (std::vector<Note>{{0x83, 41, 0, 0, 0.0f}, {0x80, 43, 0, 1, 0.0f}}));

    // A suppressed key is looked up first.
    change(*m, 2, 0.0);
    change(*m, 0, 100.0);
    // 50 + 100 = 150 is out of range with wrapping off, so the note is dropped and its key
    // remembered as suppressed.
    EXPECT_TRUE(notesOut(*m, {ev(0x90, 50, 100, 0)}).empty());
    change(*m, 0, 0.0);
    EXPECT_TRUE(notesOut(*m, {ev(0x80, 50, 0, 0)}).empty());
    // The note-off before this one used up the suppressed entry, so this one passes, and with an
    // offset of 0 it stays at 50.
    EXPECT_EQ(notesOut(*m, {ev(0x80, 50, 0, 0)}), (std::vector<Note>{{0x80, 50, 0, 0, 0.0f}}));
}

TEST_F(MIDINoteTransposersTest, VelocityAndDetune) {
    struct Case {
        double velocityOffset;
        bool wrap;
        int velocity;
        int sent;
    };
    // When limited, 100 - 127 gives 1 and not 0, since a note-on of velocity 0 would be read as a
    // note-off. When wrapped, 100 + 50 = 150 becomes 22 and 10 - 100 = -90 becomes 38. 28 + 100 =
    // 128 would wrap to 0, and here the incoming 28 is sent instead.
    const Case cases[] = {{50, false, 100, 127}, {50, true, 100, 22},  {-127, false, 100, 1},
                          {100, true, 28, 28},   {-100, true, 10, 38}, {0, false, 127, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velocityOffset << " " << c.wrap << " " << c.velocity);
        auto m = bench.make<MIDITranspose>();
        change(*m, 3, c.velocityOffset);
        change(*m, 4, c.wrap ? 1.0 : 0.0);
        EXPECT_EQ(notesOut(*m, {ev(0x90, 60, static_cast<uint8_t>(c.velocity), 0)}),
                  (std::vector<Note>{{0x90, 60, c.sent, 0, 0.0f}}));
    }
    struct Detune {
        double offset;
        float detune;
        int note;
        float sent;
    };
    // A detune beyond 50 cents carries into the key: 30 + 30 = 60 becomes one semitone up and 60 -
    // 100 = -40. Exactly 50 or -50 stays on its own key.
    const Detune detunes[] = {{30, 30.0f, 61, -40.0f}, {-30, -30.0f, 59, 40.0f}, {20, 30.0f, 60, 50.0f},
                              {-20, -30.0f, 60, -50.0f}, {0, 12.5f, 60, 12.5f}};
    for (const Detune& d : detunes) {
        SCOPED_TRACE(testing::Message() << d.offset << " " << d.detune);
        auto m = bench.make<MIDITranspose>();
        change(*m, 1, d.offset);
        EXPECT_EQ(notesOut(*m, {ev(0x90, 60, 9, 0, d.detune)}), (std::vector<Note>{{0x90, d.note, 9, 0, d.sent}}));
        // With the offset back at 0, a fresh calculation would give key 60 and the incoming
        // detune. In the first four rows the expected note-off can therefore only come from the
        // held entry.
        change(*m, 1, 0.0);
        EXPECT_EQ(notesOut(*m, {ev(0x80, 60, 0, 0, d.detune)}), (std::vector<Note>{{0x80, d.note, 0, 0, d.sent}}))
            << "the note-off finds its key by note and detune";
    }
}

TEST_F(MIDINoteTransposersTest, OtherMessagesPassInTheirOrder) {
    auto m = bench.make<MIDITranspose>();
    change(*m, 0, 1.0);
    // Only the note-on and the note-off move from 60 to 61. The aftertouch at offset 0 also names
    // key 60 but keeps it.
    const std::vector<MIDIEvent> in = {ev(0xA0, 60, 1, 0), ev(0x90, 60, 9, 1),  ev(0xB0, 7, 1, 2), ev(0xC0, 3, 0, 3),
                                       ev(0xE0, 0, 64, 4), ev(0xF0, 1, 2, 5),  ev(0x80, 60, 0, 6)};
    runBlock(*m, {in});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xA0, 60, 1, 0}, {0x90, 61, 9, 1}, {0xB0, 7, 1, 2},
                                                      {0xC0, 3, 0, 3}, {0xE0, 0, 64, 4}, {0xF0, 1, 2, 5},
                                                      {0x80, 61, 0, 6}}));
}

TEST_F(MIDINoteTransposersTest, BasicFormReadsItsInputsAtTheEvent) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double semitones, cents, velocity;
        int note;
        float detune;
        int sentVelocity;
    };
    // Semitones and velocity are cut toward zero, so 2.9 counts as 2 and -3.7 as -3. Then the
    // limits apply: 300 becomes 127, and 60 + 127 = 187 wraps to 59, while 80 cents is held to 50.
    // Not a number means no offset; infinity and 1e300 go to the limits, so velocity 50 + 127 ends
    // at 127.
    const Case cases[] = {{2.9, 0, 0, 62, 0.0f, 50},       {-2.9, 0, 0, 58, 0.0f, 50},
                          {300.0, 0, 0, 59, 0.0f, 50},     {0, 80.0, 0, 60, 50.0f, 50},
                          {nan, nan, nan, 60, 0.0f, 50},   {inf, -inf, 1e300, 59, -50.0f, 127},
                          {0, 0, -3.7, 60, 0.0f, 47}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.semitones << " " << c.cents << " " << c.velocity);
        auto m = bench.make<BasicMIDINoteTranspose>();
        Signal t = constant(0.0), d = constant(0.0), v = constant(0.0);
        // Only sample 9 carries the offsets and the event sits at 9, so reading another sample
        // would leave the note as it came.
        t[9] = c.semitones;
        d[9] = c.cents;
        v[9] = c.velocity;
        m->feed(0, t);
        m->feed(1, d);
        m->feed(2, v);
        EXPECT_EQ(notesOut(*m, {ev(0x90, 60, 50, 9)}), (std::vector<Note>{{0x90, c.note, c.sentVelocity, 9, c.detune}}));
    }
    // An event beyond the block reads no sample: no offset.
    auto m = bench.make<BasicMIDINoteTranspose>();
    m->feed(0, constant(5.0));
    EXPECT_EQ(notesOut(*m, {ev(0x90, 60, 50, 9), ev(0x90, 61, 50, 5000)}),
              (std::vector<Note>{{0x90, 65, 50, 9, 0.0f}, {0x90, 61, 50, 5000, 0.0f}}));
}

TEST_F(MIDINoteTransposersTest, FullTablesRefuseTheNewestKey) {
    auto m = bench.make<MIDITranspose>();
    change(*m, 0, 1.0);
    std::vector<MIDIEvent> block;
    // The loop runs up to and including the capacity, which makes one key more than the table
    // holds. All are key 10 and differ only in detune, which is part of what identifies a held
    // note.
    for (size_t i = 0; i <= NoteTransposerBase::noteCapacity; ++i)
        block.push_back(ev(0x90, 10, 100, 0, static_cast<float>(i) * 0.01f));
    runBlock(*m, {block});
    EXPECT_EQ(m->midiOut(0).size(), block.size()) << "every note-on is still sent";
    EXPECT_EQ(m->heldCount(), NoteTransposerBase::noteCapacity);
    change(*m, 0, 2.0);
    // The same expression as in the loop, so the float equals the last note's detune exactly, as
    // the comparison of the result needs.
    const float last = static_cast<float>(NoteTransposerBase::noteCapacity) * 0.01f;
    // The refused note moves by the current offset, 10 + 2 = 12, while the first one is still held
    // with its old result of 11.
    EXPECT_EQ(notesOut(*m, {ev(0x80, 10, 0, 0, last), ev(0x80, 10, 0, 1, 0.0f)}),
              (std::vector<Note>{{0x80, 12, 0, 0, last}, {0x80, 11, 0, 1, 0.0f}}))
        << "the refused note's note-off is transposed with the current offset";
}

TEST_F(MIDINoteTransposersTest, FactoryAndLayoutRoundTrip) {
    RoundTrip one, two;
    // The two switches get the opposite of their defaults, 1 and 0, so a value lost on the way
    // would show.
    roundTrip(one, "com.quorel.MIDITranspose", {{0, -7.0}, {1, 12.25}, {2, 0.0}, {3, 9.0}, {4, 1.0}});
    roundTrip(two, "com.quorel.BasicMIDINoteTranspose", {{0, 0.0}, {1, 1.0}});
}

}  // namespace
}  // namespace quorel
