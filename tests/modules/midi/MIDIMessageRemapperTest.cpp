/*
 * Exercises a remapper that turns each kind of channel message into another kind. Parameters 0 to
 * 5 stand for notes, controllers, aftertouch, program changes, pitch bend and channel pressure,
 * and the value of each is an index into that kind's own list of targets. The tests set a target,
 * run a block and compare the events that come out. Conversions to notes may add a release of
 * their own and shift offsets by one sample, and the note struck by a program change is remembered
 * between blocks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/MIDIMessageRemapper.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIMessageRemapperTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDIMessageRemapperTest, NamesAndChoices) {
    auto m = bench.make<MIDIMessageRemapper>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIMessageRemapper");
    EXPECT_EQ(m->getName(), "Multi Message Remapper");
    struct Row {
        const char* name;
        double value;
        size_t count;
        size_t k;
        const char* text;
    };
    // Each row gives the name, the default index, the number of targets, and one index with the
    // text expected there. The lists differ in length, so the same index can mean different
    // targets for different kinds.
    const Row rows[] = {{"Note", 0, 10, 9, "Note (Number and Velocity Swapped)"},
                        {"CC", 1, 10, 4, "CC Value to Program Change"},
                        {"Aftertouch", 2, 10, 7, "Aftertouch Number to Channel Pressure"},
                        {"Program Change", 0, 6, 5, "Bank Select LSB"},
                        {"Pitchbend", 2, 5, 4, "CC #0 14bit"},
                        {"Channel Pressure", 1, 3, 2, "Pitchbend"}};
    for (int32_t id = 0; id < 6; ++id) {
        Parameter* p = m->getParameter(id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(), rows[id].name);
        EXPECT_EQ(valueOf(*m, id), rows[id].value);
        // Fatal on a wrong size, since an entry of the list is read by index next.
        ASSERT_EQ(p->getChoices().size(), rows[id].count);
        EXPECT_EQ(p->getChoices()[rows[id].k], rows[id].text);
        EXPECT_EQ(p->getHardMax(), static_cast<double>(rows[id].count - 1));
    }
}

TEST_F(MIDIMessageRemapperTest, DefaultsPassEveryChannelMessageAndDropSystemMessages) {
    auto m = bench.make<MIDIMessageRemapper>();
    const std::vector<MIDIEvent> in = {ev(0x80, 60, 33, 0, 12.5f), ev(0x91, 61, 100, 1), ev(0xA2, 3, 4, 2),
                                       ev(0xB3, 7, 8, 3),          ev(0xC4, 9, 0, 4),    ev(0xD5, 10, 0, 5),
                                       ev(0xE6, 11, 12, 6),        ev(0xF8, 0, 0, 7),    ev(0x40, 1, 2, 8)};
    runBlock(*m, {in});
    // The first seven inputs are channel messages and must pass unchanged; the clock byte and the
    // event without a status byte are dropped.
    std::vector<MIDIEvent> kept(in.begin(), in.begin() + 7);
    EXPECT_EQ(msgs(m->midiOut(0)), msgs(kept));
    EXPECT_EQ(m->midiOut(0)[0].detune, 12.5f) << "copied whole";
}

TEST_F(MIDIMessageRemapperTest, ConversionsByKind) {
    struct Case {
        int32_t id;
        double target;
        std::vector<MIDIEvent> in;
        std::vector<Msg> out;
    };
    // A controller turned into a note is released one sample before the strike, at 9 and 10; at
    // offset 0 there is no room, so the strike moves to 1. Note-offs count as value 0 whatever
    // their velocity: 99 becomes 0. Seven bits widen to the full bend range, 64 giving 64 * 128 +
    // 64 = 8256 and 127 giving 16383. Narrowing a bend rounds: 64 gives 0 and 65 gives 1. The
    // 14-bit target splits a bend into controller 0 with the high byte and 32 with the low one.
    const Case cases[] = {
        {1, 0, {ev(0xB3, 7, 100, 10)}, {{0x93, 7, 0, 9}, {0x93, 7, 100, 10}}},
        {1, 0, {ev(0xB3, 7, 100, 0)}, {{0x93, 7, 0, 0}, {0x93, 7, 100, 1}}},
        {1, 0, {ev(0xB3, 7, 0, 5)}, {{0x93, 7, 0, 5}}},
        {1, 9, {ev(0xB1, 7, 100, 5)}, {{0xB1, 100, 7, 5}}},
        {1, 2, {ev(0xB1, 7, 100, 5)}, {{0xA1, 7, 100, 5}}},
        {0, 4, {ev(0x90, 60, 90, 2), ev(0x80, 60, 64, 3)}, {{0xC0, 90, 0, 2}, {0xC0, 0, 0, 3}}},
        {0, 1, {ev(0x82, 60, 99, 4)}, {{0xB2, 60, 0, 4}}},
        {0, 5, {ev(0x90, 64, 1, 0), ev(0x90, 127, 1, 1), ev(0x90, 0, 1, 2)},
         {{0xE0, 64, 64, 0}, {0xE0, 127, 127, 1}, {0xE0, 0, 0, 2}}},
        {0, 8, {ev(0x9F, 1, 77, 0)}, {{0xDF, 77, 0, 0}}},
        {0, 9, {ev(0x90, 60, 90, 4), ev(0x80, 60, 0, 6)},
         {{0x90, 90, 0, 3}, {0x90, 90, 60, 4}, {0x90, 0, 0, 5}, {0x90, 0, 60, 6}}},
        {2, 1, {ev(0xA0, 5, 6, 1)}, {{0xB0, 5, 6, 1}}},
        {2, 9, {ev(0xA0, 5, 6, 1)}, {{0xA0, 6, 5, 1}}},
        {2, 3, {ev(0xA0, 5, 6, 1)}, {{0xC0, 5, 0, 1}}},
        {4, 3, {ev(0xE0, 0, 64, 0), ev(0xE0, 0, 0, 1), ev(0xE0, 64, 0, 2), ev(0xE0, 65, 0, 3), ev(0xE0, 127, 127, 4)},
         {{0xB0, 0, 64, 0}, {0xB0, 0, 0, 1}, {0xB0, 0, 0, 2}, {0xB0, 0, 1, 3}, {0xB0, 0, 127, 4}}},
        {4, 4, {ev(0xE2, 0x12, 0x40, 9)}, {{0xB2, 0, 0x40, 9}, {0xB2, 32, 0x12, 9}}},
        {4, 0, {ev(0xE2, 0, 64, 9)}, {{0xC2, 64, 0, 9}}},
        {4, 1, {ev(0xE2, 255, 255, 9)}, {{0xD2, 127, 0, 9}}},
        {5, 2, {ev(0xD0, 64, 0, 0), ev(0xD0, 127, 0, 1), ev(0xD0, 0, 0, 2)},
         {{0xE0, 64, 64, 0}, {0xE0, 127, 127, 1}, {0xE0, 0, 0, 2}}},
        {5, 0, {ev(0xD0, 64, 0, 0)}, {{0xC0, 64, 0, 0}}},
        {3, 5, {ev(0xC0, 3, 0, 0)}, {{0xB0, 32, 3, 0}}},
        {3, 4, {ev(0xC0, 3, 0, 0)}, {{0xB0, 0, 3, 0}}},
        {3, 1, {ev(0xC0, 3, 0, 0)}, {{0xD0, 3, 0, 0}}},
        {3, 2, {ev(0xC0, 127, 0, 0)}, {{0xE0, 127, 127, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.target);
        // A new module for each case leaves the other five kinds at their defaults and starts
        // without a remembered note.
        auto m = bench.make<MIDIMessageRemapper>();
        change(*m, c.id, c.target);
        runBlock(*m, {c.in});
        EXPECT_EQ(msgs(m->midiOut(0)), c.out);
        for (const MIDIEvent& e : m->midiOut(0)) EXPECT_EQ(e.detune, 0.0f) << "created events carry no detune";
    }
}

TEST_F(MIDIMessageRemapperTest, ProgramChangesStrikeNotesAndReleaseTheLastOne) {
    auto m = bench.make<MIDIMessageRemapper>();
    change(*m, 3, 3.0);
    // No note has been struck yet, so the first program change gives only a strike, at its own
    // offset and with velocity 127.
    runBlock(*m, {{ev(0xC0, 5, 0, 4)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 5, 127, 4}}));
    m->stop();
    m->start();
    // At offset 0 the release of note 5 takes sample 0 and the new strike moves to 1.
    runBlock(*m, {{ev(0xC2, 9, 0, 0)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x92, 5, 0, 0}, {0x92, 9, 127, 1}}))
        << "the remembered note survives a stop and start; released on the current channel";
    // The same program again releases and strikes note 9 once more, with the release one sample
    // earlier, at 6.
    runBlock(*m, {{ev(0xC1, 9, 0, 7)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x91, 9, 0, 6}, {0x91, 9, 127, 7}}));
}

TEST_F(MIDIMessageRemapperTest, TargetsOutsideTheirListsDropTheEvent) {
    auto m = bench.make<MIDIMessageRemapper>();
    // 40 lies beyond every list, the longest having ten targets. An index without a target must
    // drop the event, not pass it through unchanged.
    for (int32_t id = 0; id < 6; ++id) edit(*m, id, 40.0);
    runBlock(*m, {{ev(0x90, 1, 1, 0), ev(0xB0, 1, 1, 0), ev(0xA0, 1, 1, 0), ev(0xC0, 1, 0, 0), ev(0xE0, 1, 1, 0),
                   ev(0xD0, 1, 0, 0)}});
    EXPECT_TRUE(m->midiOut(0).empty());
}

TEST_F(MIDIMessageRemapperTest, FactoryAndLayoutRoundTrip) {
    RoundTrip trip;
    // All six values differ from the defaults 0, 1, 2, 0, 2, 1, so a parameter lost on the way
    // would show.
    roundTrip(trip, "com.quorel.MIDIMessageRemapper", {{0, 9.0}, {1, 0.0}, {2, 1.0}, {3, 3.0}, {4, 4.0}, {5, 2.0}});
}

}  // namespace
}  // namespace quorel
