/*
 * Checks two selectors, one that blends neighbouring signal inputs by a control value and one that
 * lets the MIDI of a single input through. The signal inputs carry constants that encode their
 * number, so one output value tells which inputs were mixed and with what gains. The MIDI test
 * runs block after block on one module, and its later expectations rest on the notes that earlier
 * blocks let pass.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/control/InputSelector.h"
#include "modules/control/MIDIInputSelector.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// Input i (from 1) carries the constant i * 10 (stereo: Left i * 10, Right i * 10 + 1).
void feedInputs(Opened<InputSelector>& m) {
    // Ports run input by input with the channels side by side, and the control port follows them
    // all: in stereo, i = 1 and c = 1 is port 3 and carries 21.
    const uint32_t channels = m.isStereo() ? 2 : 1;
    for (uint32_t i = 0; i < m.getInputCount(); ++i)
        for (uint32_t c = 0; c < channels; ++c) m.feed(i * channels + c, constant((i + 1) * 10.0 + c));
}

// Returns the first output sample for control x, after checking that the one-sample form gives
// exactly that. The block run is fed the control only, so feedInputs must come first.
double select(Opened<InputSelector>& m, double x, uint32_t channel = 0) {
    const uint32_t channels = m.isStereo() ? 2 : 1;
    m.feed(m.getInputCount() * channels, constant(x));
    m.process();
    const double block = m.out(channel, 1)[0];
    // The one-sample form gives the same.
    for (uint32_t i = 0; i < m.getInputCount(); ++i)
        for (uint32_t c = 0; c < channels; ++c) m.inValue(i * channels + c) = (i + 1) * 10.0 + c;
    m.inValue(m.getInputCount() * channels) = x;
    m.processDiscrete();
    EXPECT_EQ(m.outValue(channel), block) << x;
    return block;
}

TEST(InputSelector, SelectionLawInBothModes) {
    Bench rig;
    auto m = rig.make<InputSelector>(8u, false);
    feedInputs(*m);
    EXPECT_EQ(m->getTypeId(), "com.quorel.InputSelector");
    EXPECT_EQ(m->inputs()[8].name, "Input to use [1,8]");
    // The pan gains for a fraction f are cos(f * pi/2) for the lower input and sin(f * pi/2) for
    // the upper, so 2.25 gives the angle pi/8.
    const double c = std::cos(M_PI / 8), s = std::sin(M_PI / 8), h = std::cos(M_PI / 4);
    struct Case {
        double x, pan, linear;
    };
    // Past the ends the missing neighbour counts as silence: 8.5 leaves half of input 8, which is
    // 40 in linear mode, and 9 leaves nothing. Between -1 and 0 the gain of input 1 is negative.
    // NaN selects nothing.
    const Case cases[] = {
        {3.0, 30.0, 30.0},
        {2.25, c * 20.0 + s * 30.0, 20.0 + (30.0 - 20.0) * 0.25},
        {8.5, h * 80.0, 40.0},
        {9.0, 0.0, 0.0},
        {0.0, 0.0, 0.0},
        {-1.0, 0.0, 0.0},
        {-0.5, std::sin(-0.5 * M_PI / 2) * 10.0, -5.0},
        {0.5, std::sin(M_PI / 4) * 10.0, 5.0},
        {std::nan(""), 0.0, 0.0},
    };
    for (const Case& t : cases) {
        change(*m, InputSelector::idInterpolation, 0.0);
        EXPECT_EQ(select(*m, t.x), t.pan) << t.x;
        change(*m, InputSelector::idInterpolation, 1.0);
        EXPECT_EQ(select(*m, t.x), t.linear) << t.x;
    }
}

TEST(InputSelector, StereoPairsShareTheGains) {
    Bench rig;
    auto m = rig.make<InputSelector>(8u, true);
    EXPECT_EQ(m->getTypeId(), "com.quorel.InputSelectorS_8");
    EXPECT_EQ(m->inputs()[3].name, "Input 2 Right");
    feedInputs(*m);
    const double h = std::cos(M_PI / 4);
    // Compared exactly, so cosine and sine keep their places: cos(pi/4) and sin(pi/4) may differ
    // in the last bit.
    EXPECT_EQ(select(*m, 1.5, 0), h * 10.0 + std::sin(M_PI / 4) * 20.0);
    EXPECT_EQ(select(*m, 1.5, 1), h * 11.0 + std::sin(M_PI / 4) * 21.0);
    auto wide = rig.make<InputSelector>(64u, false);
    EXPECT_EQ(wide->getTypeId(), "com.quorel.InputSelector_64");
}

MIDIEvent event(uint8_t status, uint8_t key, uint8_t velocity, int32_t offset) {
    MIDIEvent e;
    e.status = status;
    e.data1 = key;
    e.data2 = velocity;
    e.sampleOffset = offset;
    return e;
}

TEST(MIDIInputSelector, PassesTheChosenInputAndEveryNoteOffItOwes) {
    Bench rig;
    auto m = rig.make<MIDIInputSelector>(8u);
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIInputSelector_8");
    EXPECT_EQ(m->inputs()[0].name, "Input to use [1, 8]");
    // Runs one block and returns the keys sent, in order. Inputs not given are emptied, so nothing
    // stays from the block before.
    auto block = [&](double control, std::vector<std::vector<MIDIEvent>> inputs) {
        m->feed(0, constant(control));
        for (uint32_t i = 0; i < 8; ++i) m->midiIn(i) = i < inputs.size() ? inputs[i] : std::vector<MIDIEvent>{};
        m->midiOut(0).clear();
        m->process();
        std::vector<uint8_t> keys;
        for (const MIDIEvent& e : m->midiOut(0)) keys.push_back(e.data1);
        return keys;
    };
    EXPECT_EQ(block(2.0, {{event(0x90, 1, 100, 0)}, {event(0x90, 2, 100, 3)}}), (std::vector<uint8_t>{2}));
    // The control is cut to a whole number, not rounded or blended: 1.9 still means input 1. Keys
    // 2 and 11 are now both owed a note-off.
    EXPECT_EQ(block(1.9, {{event(0x90, 11, 100, 0)}, {event(0x90, 12, 100, 3)}}), (std::vector<uint8_t>{11}));
    // Out of range, neither notes nor controllers pass, but the notes owed stay owed.
    for (double blocked : {0.0, 9.0, -3.0})
        EXPECT_TRUE(block(blocked, {{event(0x90, 21, 100, 0)}, {event(0xB0, 7, 1, 0)}}).empty()) << blocked;
    // Input 2 is no longer chosen, but the note it passed is released (either note-off form);
    // a note-off of a note it never passed stays blocked.
    EXPECT_EQ(block(1.0, {{}, {event(0x80, 2, 0, 5), event(0x80, 30, 0, 6)}}), (std::vector<uint8_t>{2}));
    EXPECT_EQ(block(1.0, {{event(0x90, 11, 0, 1)}}), (std::vector<uint8_t>{11}));
    EXPECT_TRUE(block(3.0, {{event(0x80, 11, 0, 1)}}).empty());  // released already
}

TEST(Selectors, RoundTrips) {
    for (const char* typeId : {"com.quorel.InputSelector", "com.quorel.InputSelector_32", "com.quorel.InputSelectorS_16",
                               "com.quorel.MIDIInputSelector_128"}) {
        RoundTrip trip;
        std::vector<std::pair<int32_t, double>> values;
        if (std::string(typeId).find("MIDI") == std::string::npos) values = {{InputSelector::idInterpolation, 1.0}};
        roundTrip(trip, typeId, values);
    }
}

}  // namespace
}  // namespace quorel
