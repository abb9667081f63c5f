/*
 * Checks a module that turns a controller value or a note number into a smoothed signal from 0 to
 * 1. Events go in through block, which runs one block and returns the output signal, and the
 * expected samples come from seventhBit and the module's own weight(). The smoothing state, the
 * chosen source and the learnt settings last from block to block, so the order of blocks within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/midi/MIDIToValue.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

// 1/127 at float precision.
constexpr double step = 0.007874015718698502;

class MIDIToValueTest : public ::testing::Test {
protected:
    std::unique_ptr<Opened<MIDIToValue>> make() {
        auto m = bench.make<MIDIToValue>();
        m->parameterChanged(-1, nullptr);
        return m;
    }
    Signal block(Opened<MIDIToValue>& m, const std::vector<MIDIEvent>& in) {
        runBlock(m, {in});
        return m.out(0, blockLength);
    }
    // The product is rounded to float before it widens to double, since the tests compare exactly.
    // For 127 it rounds to 1.0.
    static double seventhBit(int v) { return static_cast<float>(v * static_cast<float>(step)); }
    Bench bench;
};

TEST_F(MIDIToValueTest, WeightAndIdentity) {
    auto m = make();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIToValue");
    ASSERT_EQ(m->outputs().size(), 1u);
    EXPECT_EQ(m->outputs()[0].name, "Value Output [0, 1]");
    EXPECT_EQ(m->getParameter(MIDIToValue::idChannel)->getChoices().front(), "1");
    EXPECT_EQ(m->getParameter(MIDIToValue::idController)->getChoices().back(), "127");
    // The weight is 0.01 over the smoothing value times 44.1 samples per millisecond: 500 gives
    // about 4.5e-7, and 1 gives 0.01 / 44.1, about 2.27e-4.
    EXPECT_DOUBLE_EQ(m->weight(), 0.010000000000000004 / (500.0 * 44.1));
    edit(*m, MIDIToValue::idSmoothing, 1.0);
    EXPECT_DOUBLE_EQ(m->weight(), 0.00022675736961451246);
}

TEST_F(MIDIToValueTest, ControllerRunsBetweenOffsets) {
    auto m = make();
    edit(*m, MIDIToValue::idController, 7.0);
    const Signal out = block(*m, {ev(0xB0, 7, 64, 10), ev(0xB1, 7, 127, 12), ev(0xB0, 8, 1, 14), ev(0xB0, 7, 127, 20)});
    const double c = m->weight();
    double y = 0.0;
    for (int i = 0; i < 64; ++i) {
        // Each run of samples heads for the value of the event that ends it: 0 to 9 for the 64 at
        // offset 10, 10 to 19 for the 127 at offset 20, which then holds. The other channel at 12
        // and the other controller at 14 end no run, or samples 10 and 11 would still head for 64.
        const double target = i < 10 ? seventhBit(64) : seventhBit(127);
        y = (1.0 - c) * target + c * y;
        EXPECT_DOUBLE_EQ(out[i], y) << "sample " << i;
    }
    const Signal next = block(*m, {});
    EXPECT_DOUBLE_EQ(next[0], (1.0 - c) * seventhBit(127) + c * y) << "the last value holds on";
}

TEST_F(MIDIToValueTest, NotesAndSwitchingThemOff) {
    auto m = make();
    edit(*m, MIDIToValue::idUseNotes, 1.0);
    edit(*m, MIDIToValue::idChannel, 2.0);
    // The remaining error shrinks by the weight with each sample, so it is far below double
    // precision by the last one and exact equality holds. Channel choice 2 matches status 0x92.
    EXPECT_EQ(block(*m, {ev(0x92, 60, 100, 0)}).back(), seventhBit(60)) << "a smoothed step settles in a block";
    const double held = seventhBit(60);
    // In turn: a note-on with velocity 0, a note-off, a note on another channel, and a controller
    // while notes are in use. None may move the output.
    for (const MIDIEvent& e : {ev(0x92, 70, 0, 0), ev(0x82, 70, 64, 0), ev(0x90, 70, 90, 0), ev(0xB2, 0, 90, 0)})
        EXPECT_EQ(block(*m, {e}).back(), held) << std::hex << int(e.status);
    edit(*m, MIDIToValue::idUseNotes, 0.0);
    EXPECT_EQ(block(*m, {}).back(), 0.0) << "leaving notes falls to 0";
}

TEST_F(MIDIToValueTest, LearnTakesTheNextMessage) {
    auto m = make();
    edit(*m, MIDIToValue::idUseNotes, 1.0);
    edit(*m, MIDIToValue::idLearn, 1.0);
    // Clock and pitch bend do not end learning. The controller on channel index 2 does, and the
    // next message, on index 3, is then filtered out, or the output would end at 0.
    const Signal out = block(*m, {ev(0xF8, 0, 0, 0), ev(0xE0, 1, 1, 0), ev(0xB2, 7, 127, 0), ev(0xB3, 7, 0, 0)});
    EXPECT_EQ(out.back(), seventhBit(127)) << "the learnt message already sets the output";
    EXPECT_EQ(valueOf(*m, MIDIToValue::idLearn), 0.0) << "parameters follow in the learning block";
    m->handOver().onNonGuiIdle();
    EXPECT_EQ(valueOf(*m, MIDIToValue::idUseNotes), 0.0);
    EXPECT_EQ(valueOf(*m, MIDIToValue::idController), 7.0);
    EXPECT_EQ(valueOf(*m, MIDIToValue::idChannel), 2.0);
    std::string shown;
    m->getParameter(MIDIToValue::idChannel)->getValue(shown);
    EXPECT_EQ(shown, "3");
    EXPECT_EQ(valueOf(*m, MIDIToValue::idLearn), 0.0);

    edit(*m, MIDIToValue::idLearn, 1.0);
    // Velocity 0 makes this a note-off, so it supplies the channel and the switch to notes but no
    // value.
    EXPECT_EQ(block(*m, {ev(0x95, 40, 0, 0)}).back(), seventhBit(127)) << "a note-off learns but sets nothing";
    m->handOver().onNonGuiIdle();
    EXPECT_EQ(valueOf(*m, MIDIToValue::idUseNotes), 1.0);
    EXPECT_EQ(valueOf(*m, MIDIToValue::idChannel), 5.0);
    // Learning a note leaves the controller number from the earlier learning in place.
    EXPECT_EQ(valueOf(*m, MIDIToValue::idController), 7.0);
}

TEST_F(MIDIToValueTest, RoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MIDIToValue", {{0, 12.0}, {1, 1.0}, {2, 9.0}, {3, 1234.5}});
}

}  // namespace
}  // namespace quorel
