/*
 * Tests modules that add offsets to the number and value bytes of controller, aftertouch and
 * program change messages. One family takes its offsets from parameters, the other from input
 * signals read at the sample of each message. In both, a result outside 0 to 127 wraps by 128 or
 * drops the whole message, depending on a switch for that byte, and other kinds of message pass
 * untouched.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "modules/midi/MIDIValueTransposers.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIValueTransposersTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDIValueTransposersTest, NamesParametersAndPorts) {
    auto cc = bench.make<MIDICCTransposer>();
    EXPECT_EQ(cc->getTypeId(), "com.quorel.MIDICCTransposer");
    EXPECT_EQ(cc->getName(), "CC Transposer");
    // Both switches have the same name, so only the ids tell them apart: 1 belongs to the number
    // and 3 to the value.
    const char* names[] = {"Offset for Number", "Wrap Around", "Offset for Value", "Wrap Around"};
    for (int32_t id = 0; id < 4; ++id) EXPECT_EQ(cc->getParameter(id)->getName(), names[id]);
    EXPECT_EQ(valueOf(*cc, 3), 1.0);
    auto at = bench.make<MIDIAftertouchTransposer>();
    EXPECT_EQ(at->getTypeId(), "com.quorel.MIDIAftertouchTransposer");
    EXPECT_EQ(at->getName(), "Aftertouch Transposer");
    auto pc = bench.make<MIDIPCTransposer>();
    EXPECT_EQ(pc->getTypeId(), "com.quorel.MIDIPCTransposer");
    EXPECT_EQ(pc->getName(), "PC Transposer");
    EXPECT_EQ(pc->getParameter(0)->getName(), "Offset");
    // Program change has a single byte to move, so it has one offset and one switch, and asking
    // for id 2 gives null.
    EXPECT_EQ(pc->getParameter(2), nullptr);
    auto bcc = bench.make<BasicMIDICCTransposer>();
    EXPECT_EQ(bcc->getTypeId(), "com.quorel.BasicMIDICCTransposer");
    // The same name as the parameter form above, so only the type id separates the two.
    EXPECT_EQ(bcc->getName(), "CC Transposer");
    EXPECT_EQ(bcc->getParameter(0)->getName(), "Wrap Around Number");
    EXPECT_EQ(bcc->getParameter(1)->getName(), "Wrap Around Value");
    EXPECT_EQ(bcc->inputs()[0].name, "Number transpose [-127, 127]");
    EXPECT_EQ(bcc->inputs()[1].name, "Value transpose [-127, 127]");
    auto bat = bench.make<BasicMIDIAftertouchTransposer>();
    EXPECT_EQ(bat->getTypeId(), "com.quorel.BasicMIDIAftertouchTransposer");
    auto bpc = bench.make<MIDIBasicPCTransposer>();
    EXPECT_EQ(bpc->getTypeId(), "com.quorel.MIDIBasicPCTransposer");
    EXPECT_EQ(bpc->getParameter(0)->getName(), "Wrap Around");
    EXPECT_EQ(bpc->getPortCount(portInput, portSample), 1u);
}

TEST_F(MIDIValueTransposersTest, ParameterFormsWrapOrDrop) {
    struct Case {
        int which;  // 0 CC, 1 aftertouch, 2 program
        double number, value;
        bool numberWrap, valueWrap;
        MIDIEvent in;
        std::vector<Msg> out;
    };
    const Case cases[] = {
        {0, 1, 30, true, true, ev(0xB0, 7, 100, 3), {{0xB0, 8, 2, 3}}},
        {0, 1, 30, true, false, ev(0xB0, 7, 100, 3), {}},
        {0, 1, 0, true, true, ev(0xB0, 127, 5, 3), {{0xB0, 0, 5, 3}}},
        {0, 1, 0, false, true, ev(0xB0, 127, 5, 3), {}},
        {0, -10, 0, true, true, ev(0xB0, 3, 5, 3), {{0xB0, 121, 5, 3}}},
        {2, 10, 0, true, true, ev(0xC4, 120, 9, 3), {{0xC4, 2, 9, 3}}},
        {2, 10, 0, false, true, ev(0xC4, 120, 9, 3), {}},
        {1, 12, -60, true, true, ev(0xA1, 60, 50, 3), {{0xA1, 72, 118, 3}}},
        {1, 12, -60, true, false, ev(0xA1, 60, 50, 3), {}},
        {1, 12, -60, true, false, ev(0xD1, 60, 50, 3), {{0xD1, 60, 50, 3}}},
        {0, 5, 5, true, true, ev(0xC0, 1, 1, 3), {{0xC0, 1, 1, 3}}},
        {2, 5, 0, true, true, ev(0xB0, 1, 1, 3), {{0xB0, 1, 1, 3}}},
        {0, 500, -500, true, true, ev(0xB0, 0, 0, 3), {{0xB0, 127, 1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.number << " " << c.value);
        // The lambda is generic because the three module types differ, and it takes over the
        // module, so each case ends with its own instance gone.
        auto run = [&](auto m) {
            if (c.which == 2) {
                // The case's value and valueWrap do not apply to program change and are left
                // unused here.
                edit(*m, 0, c.number);
                change(*m, 1, c.numberWrap ? 1.0 : 0.0);
            } else {
                edit(*m, 0, c.number);
                change(*m, 1, c.numberWrap ? 1.0 : 0.0);
                edit(*m, 2, c.value);
                change(*m, 3, c.valueWrap ? 1.0 : 0.0);
            }
            runBlock(*m, {{c.in}});
            EXPECT_EQ(msgs(m->midiOut(0)), c.out);
        };
        if (c.which == 0) run(bench.make<MIDICCTransposer>());
        if (c.which == 1) run(bench.make<MIDIAftertouchTransposer>());
        if (c.which == 2) run(bench.make<MIDIPCTransposer>());
    }
}

TEST_F(MIDIValueTransposersTest, BasicFormsReadTheirInputsAtEachMessage) {
    auto m = bench.make<BasicMIDICCTransposer>();
    Signal number = constant(0.0), value = constant(0.0);
    // Fractions are cut towards zero: 1.9 adds 1 and -1.9 takes away 1, so 10 becomes 9 and not 8.
    // The 2.5 on the value input adds 2.
    number[1] = 1.9;
    number[2] = -1.9;
    number[3] = 500.0;
    // NaN has no integer value to convert to, so it has to count as no offset.
    number[4] = std::numeric_limits<double>::quiet_NaN();
    value[1] = 2.5;
    m->feed(0, number);
    m->feed(1, value);
    // Offset 5000 lies far beyond the 64 samples of a block. The message must still come out, with
    // its offset kept and no transposition.
    runBlock(*m, {{ev(0xB0, 10, 10, 1), ev(0xB0, 10, 10, 2), ev(0xB0, 10, 10, 3), ev(0xB0, 10, 10, 4),
                   ev(0xB0, 10, 10, 5000), ev(0x90, 10, 10, 1)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 11, 12, 1}, {0xB0, 9, 10, 2}, {0xB0, 9, 10, 3},
                                                     {0xB0, 10, 10, 4}, {0xB0, 10, 10, 5000}, {0x90, 10, 10, 1}}))
        << "127 added to 10 wraps to 9";
    change(*m, 0, 0.0);
    // The inputs stay fed from before: sample 3 still adds 127, and 137 is now dropped.
    runBlock(*m, {{ev(0xB0, 10, 10, 3)}});
    EXPECT_TRUE(m->midiOut(0).empty());

    auto pc = bench.make<MIDIBasicPCTransposer>();
    pc->feed(0, constant(-3.0));
    // 1 - 3 = -2 wraps to 126. The second byte of a program change is carried along unchanged.
    runBlock(*pc, {{ev(0xC0, 1, 77, 0), ev(0xA0, 1, 1, 0)}});
    EXPECT_EQ(msgs(pc->midiOut(0)), (std::vector<Msg>{{0xC0, 126, 77, 0}, {0xA0, 1, 1, 0}}));
    auto at = bench.make<BasicMIDIAftertouchTransposer>();
    at->feed(0, constant(12.0));
    at->feed(1, constant(-60.0));
    // In this form id 1 is the value switch. 70 - 60 = 10 passes, but 50 - 60 = -10 may not wrap,
    // so the second message is dropped.
    change(*at, 1, 0.0);
    runBlock(*at, {{ev(0xA0, 60, 70, 0), ev(0xA0, 60, 50, 1)}});
    EXPECT_EQ(msgs(at->midiOut(0)), (std::vector<Msg>{{0xA0, 72, 10, 0}}));
}

TEST_F(MIDIValueTransposersTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.MIDICCTransposer", "com.quorel.MIDIAftertouchTransposer"}) {
        RoundTrip trip;
        roundTrip(trip, typeId, {{0, 5.0}, {1, 0.0}, {2, -7.0}, {3, 0.0}});
    }
    for (const char* typeId : {"com.quorel.MIDIPCTransposer", "com.quorel.BasicMIDICCTransposer",
                               "com.quorel.BasicMIDIAftertouchTransposer", "com.quorel.MIDIBasicPCTransposer"}) {
        RoundTrip trip;
        // Id 0 is the offset in the program change form with parameters, but a wrap switch in the
        // forms with inputs.
        roundTrip(trip, typeId, {{0, 0.0}});
    }
}

}  // namespace
}  // namespace quorel
