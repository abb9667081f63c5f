/*
 * Checks modules that rewrite one part of a MIDI message and keep the order and sample offset of
 * the events. Three remappers force a note number, controller number or channel from a parameter,
 * the basic channel remapper reads its channel from an input signal at the event's sample, and one
 * class, built with 1 or 0, turns note-ons into note-offs or the reverse. The tests mostly compare
 * whole messages, so a change to a kind that should pass untouched shows up too.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "modules/midi/MIDISingleRemappers.h"
#include "modules/midi/shared/ControllerNames.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDISingleRemappersTest : public ::testing::Test {
protected:
    Bench bench;
};

// Mixes the channel message kinds with a clock and, at the end, a note-on with velocity 0. The
// tests below address the control change as index 4 and the clock as index 8, so inserting an
// event before them breaks those checks.
const std::vector<MIDIEvent> mixed = {ev(0x90, 60, 100, 0), ev(0x91, 64, 90, 0), ev(0x92, 67, 80, 0),
                                      ev(0xA3, 63, 10, 3),  ev(0xB2, 7, 10, 4),   ev(0xC5, 10, 0, 5),
                                      ev(0xD6, 10, 0, 6),   ev(0xE7, 10, 10, 7),  ev(0xF8, 0, 0, 8),
                                      ev(0x80, 60, 0, 9),   ev(0x91, 64, 0, 9)};

TEST_F(MIDISingleRemappersTest, RemapToForcesOneField) {
    auto note = bench.make<MIDINoteRemapper>();
    auto cc = bench.make<MIDICCRemapper>();
    auto channel = bench.make<MIDIChannelRemapper>();
    EXPECT_EQ(note->getTypeId(), "com.quorel.MIDINoteRemapper");
    EXPECT_EQ(note->getName(), "Note Remapper");
    EXPECT_EQ(cc->getTypeId(), "com.quorel.MIDICCRemapper");
    EXPECT_EQ(channel->getTypeId(), "com.quorel.MidiChannelRemapper");
    EXPECT_EQ(channel->getName(), "Channel Remapper");
    EXPECT_EQ(note->getParameter(0)->getName(), "Remap To");
    // 61 = 5 * 12 + 1, so octaves count from C0 at note 0.
    EXPECT_EQ(note->getParameter(0)->getChoices()[61], "C#5 Note:  61");
    EXPECT_EQ(cc->getParameter(0)->getChoices()[7], std::string(" CC#  7 : ") + controllerNames[7]);
    EXPECT_EQ(channel->getParameter(0)->getChoices().size(), 16u);
    // The choice index, 0 to 15, is the channel in the status byte; the label shows it plus one.
    EXPECT_EQ(channel->getParameter(0)->getChoices()[15], "16");
    std::string attribute;
    EXPECT_FALSE(note->getParameter(0)->getAttribute("useCachedChoice", attribute));

    // Note-ons and note-offs move to 60, but the aftertouch for note 63 keeps its number.
    change(*note, 0, 60.0);
    runBlock(*note, {mixed});
    EXPECT_EQ(msgs(note->midiOut(0)),
              (std::vector<Msg>{{0x90, 60, 100, 0}, {0x91, 60, 90, 0}, {0x92, 60, 80, 0}, {0xA3, 63, 10, 3},
                                {0xB2, 7, 10, 4}, {0xC5, 10, 0, 5}, {0xD6, 10, 0, 6}, {0xE7, 10, 10, 7},
                                {0xF8, 0, 0, 8}, {0x80, 60, 0, 9}, {0x91, 60, 0, 9}}));
    change(*cc, 0, 74.0);
    runBlock(*cc, {mixed});
    std::vector<Msg> expected = msgs(mixed);
    std::get<1>(expected[4]) = 74;
    EXPECT_EQ(msgs(cc->midiOut(0)), expected);
    change(*channel, 0, 15.0);
    runBlock(*channel, {mixed});
    ASSERT_EQ(channel->midiOut(0).size(), mixed.size());
    for (const MIDIEvent& e : channel->midiOut(0)) EXPECT_EQ(e.status & 0x0F, 15);
    EXPECT_EQ(channel->midiOut(0)[8].status, 0xFF) << "a system message's low bits too";
    edit(*channel, 0, 99.0);
    runBlock(*channel, {{ev(0x90, 1, 1, 0)}});
    EXPECT_EQ(channel->midiOut(0)[0].status, 0x9F) << "held to the range";
}

TEST_F(MIDISingleRemappersTest, BasicChannelRemapperReadsTheChannelAtEachEvent) {
    auto m = bench.make<MIDIBasicChannelRemapper>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIBasicChannelRemapper");
    EXPECT_EQ(m->inputs()[0].name, "MIDI Channel [0, 15]");
    EXPECT_EQ(m->getFlags() & (Dorvel::flagRandomizeParameters | Dorvel::flagPresets), 0u);
    // 3.9 is cut to 3, not rounded, and the clock's low bits change too: 0xF8 becomes 0xF3.
    m->feed(0, constant(3.9));
    runBlock(*m, {{ev(0x90, 1, 1, 0), ev(0xF8, 0, 0, 5)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x93, 1, 1, 0}, {0xF3, 0, 0, 5}}));
    Signal step = constant(0.0);
    for (size_t i = 32; i < blockLength; ++i) step[i] = 5.0;
    // A NaN leaves the message on its channel 2, 40 is clamped to 15 and -3 to 0. The event at
    // 9999 has no sample to read and also keeps channel 2.
    step[40] = std::numeric_limits<double>::quiet_NaN();
    step[41] = 40.0;
    step[42] = -3.0;
    m->feed(0, step);
    runBlock(*m, {{ev(0x92, 1, 1, 31), ev(0x92, 1, 1, 32), ev(0x92, 1, 1, 40), ev(0x92, 1, 1, 41),
                   ev(0x92, 1, 1, 42), ev(0x92, 1, 1, 9999)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 1, 1, 31}, {0x95, 1, 1, 32}, {0x92, 1, 1, 40},
                                                     {0x9F, 1, 1, 41}, {0x90, 1, 1, 42}, {0x92, 1, 1, 9999}}));
}

TEST_F(MIDISingleRemappersTest, NoteOnAndNoteOffConverters) {
    auto toOff = bench.make<MIDINoteOffToNoteOn>(1);
    auto toOn = bench.make<MIDINoteOffToNoteOn>(0);
    EXPECT_EQ(toOff->getTypeId(), "com.quorel.MIDINoteOnToNoteOff");
    EXPECT_EQ(toOff->getName(), "Note On To Note Off");
    EXPECT_EQ(toOn->getTypeId(), "com.quorel.MIDINoteOffToNoteOn");
    EXPECT_EQ(toOn->getName(), "Note Off To Note On");
    const std::vector<MIDIEvent> in = {ev(0x92, 60, 100, 0), ev(0x92, 60, 0, 1), ev(0x83, 61, 64, 2),
                                       ev(0x83, 61, 0, 3), ev(0xB0, 1, 0, 4)};
    // A note-on with velocity 0 already means note-off in MIDI, so it passes unchanged; the
    // sounding one keeps its 100 as release velocity.
    runBlock(*toOff, {in});
    EXPECT_EQ(msgs(toOff->midiOut(0)), (std::vector<Msg>{{0x82, 60, 100, 0}, {0x92, 60, 0, 1}, {0x83, 61, 64, 2},
                                                         {0x83, 61, 0, 3}, {0xB0, 1, 0, 4}}));
    // Velocity 0 is raised to 1, even on the event that was a note-on already, since a note-on
    // with velocity 0 would still read as a note-off.
    runBlock(*toOn, {in});
    EXPECT_EQ(msgs(toOn->midiOut(0)), (std::vector<Msg>{{0x92, 60, 100, 0}, {0x92, 60, 1, 1}, {0x93, 61, 64, 2},
                                                        {0x93, 61, 1, 3}, {0xB0, 1, 0, 4}}));
}

TEST_F(MIDISingleRemappersTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.MIDINoteRemapper", "com.quorel.MIDICCRemapper", "com.quorel.MidiChannelRemapper"}) {
        RoundTrip trip;
        roundTrip(trip, typeId, {{0, 9.0}});
    }
    for (const char* typeId :
         {"com.quorel.MIDIBasicChannelRemapper", "com.quorel.MIDINoteOnToNoteOff", "com.quorel.MIDINoteOffToNoteOn"}) {
        RoundTrip trip;
        EXPECT_NE(trip.run(typeId, [](Dorvel&) {}), nullptr) << typeId;
    }
}

}  // namespace
}  // namespace quorel
