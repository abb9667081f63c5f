/*
 * Exercises modules that split a MIDI stream between output 0 for accepted events and output 1 for
 * rejected ones, by message kind, by system status, by a gate signal or by comparing a field with
 * a signal. Most checks send a single event and ask for its route, where -1 means that it reached
 * neither output. The tables reuse one module across their rows, so a row either restores the
 * switch it changed or sets everything it depends on.
 */
#include <gtest/gtest.h>

#include <limits>

#include "modules/midi/MIDIGateFilters.h"
#include "modules/midi/MIDIMessageFilters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIMessageFiltersTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDIMessageFiltersTest, MessageFilterSwitchesByKind) {
    auto m = bench.make<MIDIMessageFilter>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIMessageFilter");
    EXPECT_EQ(m->getName(), "Message Filter");
    const char* names[] = {"Note On", "Note Off", "Poly Key Pressure", "CCs", "Program Changes", "Channel Pressure",
                           "Pitch Bend", "Misc Sysex"};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(m->getParameter(k)->getName(), names[k]);
    // A note-on with velocity 0 belongs to the Note Off switch, and every status from 0xF0 upwards
    // shown here shares switch 7.
    const struct {
        MIDIEvent e;
        int id;  // the switch that decides
    } cases[] = {{ev(0x90, 60, 1), 0}, {ev(0x90, 60, 0), 1}, {ev(0x85, 60, 9), 1}, {ev(0xA0, 1, 1), 2},
                 {ev(0xB0, 1, 1), 3},  {ev(0xC0, 1), 4},     {ev(0xD0, 1), 5},     {ev(0xE0, 1, 1), 6},
                 {ev(0xF0, 1), 7},     {ev(0xF8, 0), 7},     {ev(0xF7, 0), 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.e.status));
        EXPECT_EQ(routeOf(*m, c.e), 0);
        changeAs(*m, c.id, false);
        EXPECT_EQ(routeOf(*m, c.e), 1);
        // Switched back on, so the next row starts again with all kinds accepted.
        changeAs(*m, c.id, true);
    }
    // 0x40 lies below 0x80 and belongs to no kind, so the event goes to neither output rather than
    // to the rejected one.
    EXPECT_EQ(routeOf(*m, ev(0x40, 1, 1)), -1) << "no status byte: dropped";
}

TEST_F(MIDIMessageFiltersTest, MiscSysexFilterSwitchesByStatus) {
    auto m = bench.make<MIDIMiscSysexFilter>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIMiscSysexFilter");
    const struct {
        int id;
        const char* name;
        uint8_t status;
    } table[] = {{0, "MTC Quarter Frame", 0xF1}, {1, "Song Position", 0xF2}, {2, "Song Select", 0xF3},
                 {3, "Tune Request", 0xF6},      {4, "Clock", 0xF8},         {5, "Start", 0xFA},
                 {6, "Continue", 0xFB},          {7, "Stop", 0xFC},          {8, "Active Sensing", 0xFE},
                 {9, "Reset", 0xFF},             {10, "0xF4", 0xF4},         {11, "0xF5", 0xF5},
                 {12, "0xF9", 0xF9},             {13, "0xFD", 0xFD}};
    for (const auto& t : table) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(m->getParameter(t.id)->getName(), t.name);
        EXPECT_EQ(routeOf(*m, ev(t.status, 0)), 0);
        changeAs(*m, t.id, false);
        EXPECT_EQ(routeOf(*m, ev(t.status, 0)), 1);
        // The Start message serves as a control: it may be rejected only in its own row, which
        // shows that a switch affects no status but its own.
        EXPECT_EQ(routeOf(*m, ev(0xFA, 0)), t.status == 0xFA ? 1 : 0);
        changeAs(*m, t.id, true);
    }
    // With all switches on again, statuses that have no switch are still rejected: the SysEx frame
    // bytes, channel messages and a byte that is no status.
    for (uint8_t status : {0xF0, 0xF7, 0x90, 0xB0, 0x10}) EXPECT_EQ(routeOf(*m, ev(status, 60, 1)), 1) << int(status);
}

TEST_F(MIDIMessageFiltersTest, GateFollowsTheSampleAtEachOffset) {
    auto m = bench.make<MIDIGate>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIGate");
    EXPECT_EQ(m->getUIKind(), Dorvel::uiNone);
    EXPECT_EQ(m->inputs()[0].name, "Gate Signal");
    Signal gate(blockLength, 0.0);
    for (size_t k = 10; k < 20; ++k) gate[k] = 1.0;
    // Only a sample of exactly 1.0 opens the gate; values just beside it and NaN count as closed.
    gate[20] = 0.999;
    gate[21] = 1.001;
    gate[22] = std::numeric_limits<double>::quiet_NaN();
    m->feed(0, gate);
    runBlock(*m, {{ev(0x90, 1, 1, 9), ev(0xF8, 0, 0, 10), ev(0x90, 3, 1, 19), ev(0x90, 4, 1, 20),
                   ev(0x90, 5, 1, 21), ev(0x90, 6, 1, 22), ev(0x90, 7, 1, 500)}});
    // Only the events at 10 and 19, the first and last open samples, pass. The other five are
    // rejected and not lost, the one at offset 500 included.
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xF8, 0, 0, 10}, {0x90, 3, 1, 19}}));
    EXPECT_EQ(m->midiOut(1).size(), 5u);
}

TEST_F(MIDIMessageFiltersTest, ComparisonFilter) {
    auto m = bench.make<MIDIComparisonFilter>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIComparisonFilter");
    EXPECT_EQ(m->inputs()[0].name, "Value to use for comparison");
    EXPECT_EQ(m->getParameter(0)->getChoices(), (std::vector<std::string>{"Number", "Value", "Channel"}));
    EXPECT_EQ(m->getParameter(1)->getChoices()[5], "Different");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An event that lacks the chosen field is rejected whatever the operator: channel pressure 1
    // has no number, so it fails "below 60" although 1 is below 60. A program change has a number
    // but no value. Pitch bend compares as 14 bits, so 0 and 64 give 64 * 128 = 8192. Channels
    // count from 0 and come from the low four status bits, which makes 0xF8 channel 8. A NaN is
    // rejected even by "Different", while huge and infinite operands compare as usual.
    const struct {
        int field;
        int op;
        double x;
        MIDIEvent e;
        int route;
    } cases[] = {
        {0, 0, 60.0, ev(0x90, 59, 1), 0},     {0, 0, 60.0, ev(0x90, 60, 1), 1},
        {0, 0, 60.0, ev(0xB0, 7, 100), 0},    {0, 0, 60.0, ev(0xD0, 1), 1},
        {0, 0, 60.0, ev(0xE0, 0, 0), 1},      {0, 0, 60.0, ev(0xF8, 0), 1},
        {0, 4, 60.5, ev(0x90, 60, 1), 1},     {0, 4, 60.0, ev(0xC0, 60), 0},
        {1, 4, 0.0, ev(0x90, 60, 0), 0},      {1, 4, 5.0, ev(0xC0, 5), 1},
        {1, 4, 8192.0, ev(0xE0, 0, 64), 0},   {1, 3, 50.0, ev(0xD0, 50), 0},
        {2, 4, 15.0, ev(0x9F, 1, 1), 0},      {2, 4, 8.0, ev(0xF8, 0), 0},
        {2, 1, 3.0, ev(0x94, 1, 1), 1},       {0, 5, nan, ev(0x90, 1, 1), 1},
        {0, 2, -10.0, ev(0x50, 1, 1), 0},     {0, 0, 1e300, ev(0x90, 1, 1), 0},
        {0, 2, std::numeric_limits<double>::infinity(), ev(0x90, 1, 1), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.field << " " << c.op << " " << c.x << " " << int(c.e.status));
        // Field, operator and operand are all set anew, so no row depends on the one before.
        changeAs(*m, 0, static_cast<double>(c.field));
        changeAs(*m, 1, static_cast<double>(c.op));
        m->feed(0, constant(c.x));
        EXPECT_EQ(routeOf(*m, c.e), c.route);
    }
}

}  // namespace
}  // namespace quorel
