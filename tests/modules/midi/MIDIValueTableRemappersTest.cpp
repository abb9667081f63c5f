/*
 * Tests two ways of changing one value byte of MIDI messages: tables with an entry for each of the
 * 128 values, and a scaler that maps the full range onto a window. Each test sets parameters, runs
 * a block and compares the messages that come out, including those that must pass unchanged.
 * fillTableRun writes a whole stretch of table entries through the parameters, and the module has
 * to follow them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midi/MIDIValueTableRemappers.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIValueTableRemappersTest : public ::testing::Test {
protected:
    Bench bench;
};

// One message of each channel kind plus a clock, with a note-on of velocity 0 among them. Each has
// its own offset, so a lost, moved or reordered event shows in the comparison.
const std::vector<MIDIEvent> mixed = {ev(0x80, 60, 64, 0), ev(0x91, 61, 100, 1), ev(0x92, 62, 0, 2),
                                      ev(0xA3, 63, 10, 3), ev(0xB2, 7, 10, 4),   ev(0xC5, 10, 0, 5),
                                      ev(0xD6, 10, 0, 6),  ev(0xE7, 10, 10, 7),  ev(0xF8, 0, 0, 8)};

TEST_F(MIDIValueTableRemappersTest, NamesChoicesAndIdentity) {
    auto cc = bench.make<MIDICCValueRemapper>();
    // The argument picks the table's target: 0 for note-on velocity, 1 for note-off velocity, as
    // the type ids below confirm.
    auto on = bench.make<MIDINoteVelocityRemapper>(0);
    auto off = bench.make<MIDINoteVelocityRemapper>(1);
    EXPECT_EQ(cc->getTypeId(), "com.quorel.MIDICCValueRemapper");
    EXPECT_EQ(cc->getName(), "CC Value Remapper");
    EXPECT_EQ(on->getTypeId(), "com.quorel.MIDINoteVelocityRemapper");
    EXPECT_EQ(on->getName(), "Note Velocity Remapper");
    EXPECT_EQ(off->getTypeId(), "com.quorel.MIDINoteOffVelocityRemapper");
    EXPECT_EQ(off->getName(), "Note Off Velocity Remapper");
    EXPECT_EQ(cc->getParameter(7)->getName(), "Value   7");
    EXPECT_EQ(on->getParameter(127)->getName(), "Velocity 127");
    EXPECT_EQ(cc->getParameter(0)->getChoices().size(), 128u);
    EXPECT_EQ(cc->getParameter(0)->getChoices()[5], "  5");
    std::string key;
    EXPECT_TRUE(on->getParameter(3)->getAttribute("cachedChoiceName", key));
    EXPECT_EQ(key, "0127");
    // The casts give the braced list one element type, without which the loop would not compile.
    for (Dorvel* m : {static_cast<Dorvel*>(cc.get()), static_cast<Dorvel*>(on.get()), static_cast<Dorvel*>(off.get())})
        EXPECT_EQ(valueOf(*m, 42), 42.0);
    runBlock(*cc, {mixed});
    EXPECT_EQ(msgs(cc->midiOut(0)), msgs(mixed));
    runBlock(*on, {mixed});
    EXPECT_EQ(msgs(on->midiOut(0)), msgs(mixed));
}

TEST_F(MIDIValueTableRemappersTest, EachTableChangesItsOwnByte) {
    auto cc = bench.make<MIDICCValueRemapper>();
    change(*cc, 10, 100.0);
    // The entry for 10 holds for every controller and channel. 138 is looked up as 138 - 128 = 10
    // and also becomes 100, while the aftertouch keeps its 10.
    runBlock(*cc, {{ev(0xB2, 7, 10, 0), ev(0xB0, 74, 10, 1), ev(0xB0, 74, 11, 2), ev(0xB0, 74, 138, 3), ev(0xA0, 1, 10, 4)}});
    EXPECT_EQ(msgs(cc->midiOut(0)), (std::vector<Msg>{{0xB2, 7, 100, 0}, {0xB0, 74, 100, 1}, {0xB0, 74, 11, 2},
                                                       {0xB0, 74, 100, 3}, {0xA0, 1, 10, 4}}));

    auto on = bench.make<MIDINoteVelocityRemapper>(0);
    change(*on, 100, 0.0);
    EXPECT_EQ(valueOf(*on, 100), 0.0) << "the parameter keeps 0";
    // The entry is 0, yet the note-on leaves with velocity 1, because 0 would turn it into a
    // note-off. One that arrives with 0 stays as it is.
    runBlock(*on, {{ev(0x90, 60, 100, 0), ev(0x90, 60, 0, 1), ev(0x80, 60, 100, 2)}});
    EXPECT_EQ(msgs(on->midiOut(0)), (std::vector<Msg>{{0x90, 60, 1, 0}, {0x90, 60, 0, 1}, {0x80, 60, 100, 2}}));

    auto off = bench.make<MIDINoteVelocityRemapper>(1);
    change(*off, 64, 0.0);
    change(*off, 0, 9.0);
    // Only the 0x80 kind is remapped: the note-on with velocity 0 keeps its 0, although the table
    // now maps 0 to 9.
    runBlock(*off, {{ev(0x80, 60, 64, 0), ev(0x90, 60, 0, 1), ev(0x90, 60, 64, 2), ev(0x81, 1, 0, 3)}});
    EXPECT_EQ(msgs(off->midiOut(0)),
              (std::vector<Msg>{{0x80, 60, 0, 0}, {0x90, 60, 0, 1}, {0x90, 60, 64, 2}, {0x81, 1, 9, 3}}));

    edit(*cc, 20, 500.0);
    runBlock(*cc, {{ev(0xB0, 1, 20, 0)}});
    EXPECT_EQ(cc->midiOut(0)[0].data2, 127) << "an entry beyond the range is held to it";
}

TEST_F(MIDIValueTableRemappersTest, ScalerWindow) {
    struct Case {
        double lowest, highest;
        std::vector<int> in, out;
    };
    std::vector<int> all(128);
    // A window of 0 to 127 must return every value exactly, so the full range is tried here.
    for (int v = 0; v < 128; ++v) all[v] = v;
    const Case cases[] = {{0, 127, all, all},
                          {20, 100, {0, 64, 127, 200}, {20, 60, 100, 65}},
                          {100, 20, {0, 64, 127}, {20, 60, 100}},
                          {50, 50, {0, 64, 127}, {50, 50, 50}},
                          {-40, 400, {0, 127}, {0, 127}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowest << " " << c.highest);
        auto m = bench.make<MIDICCValueScaler>();
        edit(*m, 0, c.lowest);
        edit(*m, 1, c.highest);
        std::vector<MIDIEvent> in;
        for (int v : c.in) in.push_back(ev(0xB3, 1, static_cast<uint8_t>(v), 0));
        in.push_back(ev(0x90, 1, 1, 0));
        runBlock(*m, {in});
        std::vector<int> out;
        // Stops before the last message, the note-on added above. Writing i + 1 < size avoids size
        // - 1, which would wrap round on an empty list.
        for (size_t i = 0; i + 1 < m->midiOut(0).size(); ++i) out.push_back(m->midiOut(0)[i].data2);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(m->midiOut(0).back().data2, 1) << "other messages pass";
    }
    auto m = bench.make<MIDICCValueScaler>();
    EXPECT_EQ(m->getParameter(0)->getName(), "Lowest Value");
    EXPECT_EQ(m->getParameter(1)->getName(), "Highest Value");
}

TEST_F(MIDIValueTableRemappersTest, FillingARunOfPoints) {
    auto m = bench.make<MIDICCValueRemapper>();
    // Ten steps from 0 to 100 add 10 each, so point 15 gets 50. The points just outside the run
    // keep their identity values.
    fillTableRun(*m, 10, 0.0, 20, 100.0, CurveShape::linear);
    EXPECT_EQ(valueOf(*m, 9), 9.0);
    EXPECT_EQ(valueOf(*m, 10), 0.0);
    EXPECT_EQ(valueOf(*m, 15), 50.0);
    EXPECT_EQ(valueOf(*m, 20), 100.0);
    EXPECT_EQ(valueOf(*m, 21), 21.0);
    runBlock(*m, {{ev(0xB0, 1, 15, 0)}});
    EXPECT_EQ(m->midiOut(0)[0].data2, 50) << "the module takes every filled point";

    // The ends are given from right to left, and the curve must still rise from 0 to 127 with the
    // point number.
    fillTableRun(*m, 127, 127.0, 0, 0.0, CurveShape::exponential);
    EXPECT_EQ(valueOf(*m, 0), 0.0);
    EXPECT_EQ(valueOf(*m, 127), 127.0);
    EXPECT_LT(valueOf(*m, 64), 40.0) << "exponential stays low, then rises";
    fillTableRun(*m, 0, 0.0, 127, 127.0, CurveShape::log10);
    EXPECT_GT(valueOf(*m, 64), 90.0) << "log10 rises early";
    EXPECT_EQ(valueOf(*m, 127), 127.0);
    // The positions are held to 0 and 127 before the line is drawn, so point 127 takes the end
    // value -1, held to 0. A line drawn from -5 to 300 would still be near 170 there.
    fillTableRun(*m, -5, 300.0, 300, -1.0, CurveShape::linear);
    EXPECT_EQ(valueOf(*m, 0), 127.0) << "held to the table and its values";
    EXPECT_EQ(valueOf(*m, 127), 0.0);
}

TEST_F(MIDIValueTableRemappersTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.MIDICCValueRemapper", "com.quorel.MIDINoteVelocityRemapper",
                               "com.quorel.MIDINoteOffVelocityRemapper"}) {
        RoundTrip trip;
        roundTrip(trip, typeId, {{0, 5.0}, {127, 0.0}});
    }
    RoundTrip trip;
    // A lowest value above the highest is a legal setting, so the pair is stored in that order.
    roundTrip(trip, "com.quorel.MIDICCValueScaler", {{0, 100.0}, {1, 20.0}});
}

}  // namespace
}  // namespace quorel
