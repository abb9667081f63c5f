/*
 * Exercises six MIDI filters that send an event either to a filtered output (port 0) or to a
 * rejected output (port 1), depending on one switch per key. Most tests pass a list of events
 * through the fixture's helper, which runs a single block and turns the two output buffers back
 * into one route number per input event, so an expectation reads in parallel with its input.
 * Switch ids start at 0, and the option for foreign messages, where a filter has one, takes the id
 * right after the last switch. Switch settings stay in a module from one block to the next, so the
 * order of the changes within a test matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "modules/midi/MIDIKeyFilters.h"
#include "modules/midi/shared/ControllerNames.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIKeyFiltersTest : public ::testing::Test {
protected:
    Bench bench;

    // Where each event went: 0 filtered, 1 rejected, -1 nowhere.
    template <class M>
    std::vector<int> routes(M& m, const std::vector<MIDIEvent>& events) {
        runBlock(m, {events});
        std::vector<int> where;
        // Cursors into the filtered and the rejected output. They advance only on a match, so each
        // output has to keep the input's order: if A and B came out swapped, A would be reported
        // as -1.
        size_t f = 0, r = 0;
        for (const MIDIEvent& e : events) {
            // Compares status and data bytes only; a changed sample offset or detune goes
            // unnoticed here, which is why copying is tested separately in
            // EventsAreCopiedWholeInOrder.
            auto same = [&](const MIDIEvent& o) { return o.status == e.status && o.data1 == e.data1 && o.data2 == e.data2; };
            // The filtered output is tried first, so an event sent to both outputs is reported as
            // 0 and its twin is caught by the count below.
            if (f < m.midiOut(0).size() && same(m.midiOut(0)[f])) {
                where.push_back(0);
                ++f;
            } else if (r < m.midiOut(1).size() && same(m.midiOut(1)[r])) {
                where.push_back(1);
                ++r;
            } else {
                where.push_back(-1);
            }
        }
        // Both cursors must have reached the end of their outputs; a duplicated, invented or
        // reordered event leaves the sum short.
        EXPECT_EQ(f + r, m.midiOut(0).size() + m.midiOut(1).size()) << "every output event came from the input";
        return where;
    }
};

TEST_F(MIDIKeyFiltersTest, IdentityNamesAndDefaults) {
    const struct {
        std::unique_ptr<Dorvel> module;
        const char* typeId;
        const char* name;
        // Number of key switches, and at the same time the id that follows them: with 128 keys the
        // switches are 0 to 127 and the option is 128, with 16 keys they are 0 to 15 and the
        // option would be 16.
        uint32_t keys;
        int32_t switchId;
        const char* switchName;
        bool defaultOn;
        const char* option;
    } cases[] = {
        {bench.make<MIDIAftertouchFilter>(), "com.quorel.MIDIAftertouchFilter", "Aftertouch Filter", 128, 61,
         "C#5 Aftertouch: 61", false, "Send non-Aftertouch messages to rejected output"},
        {bench.make<MIDICCFilter>(), "com.quorel.MIDICCFilter", "CC Filter", 128, 7, " CC#  7 : Channel Volume", false,
         "Send non-CC messages to rejected output"},
        {bench.make<MIDIPCFilter>(), "com.quorel.MIDIPCFilter", "PC Filter", 128, 127, "Program Change #127", false,
         "Send non-Program Change messages to rejected output"},
        {bench.make<MIDINoteFilter>(), "com.quorel.MidiNoteFilter", "Note Filter", 128, 0, "C0 Note:  0", false,
         "Send non-Note messages to rejected output"},
        {bench.make<MIDIChannelPressureFilter>(), "com.quorel.MIDIChannelPressureFilter", "Channel Pressure Filter", 16,
         15, "Channel Pressure 16", true, "Send non-Channel Pressure messages to rejected output"},
        {bench.make<MIDIChannelFilter>(), "com.quorel.MidiChannelFilter", "Channel Filter", 16, 0, "Channel 1", true,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        Dorvel& m = *c.module;
        EXPECT_EQ(m.getTypeId(), c.typeId);
        EXPECT_EQ(m.getName(), c.name);
        EXPECT_EQ(m.getPortCount(portInput, portMIDI), 1u);
        // Fatal on a wrong count, because the names of ports 0 and 1 are read by index next.
        ASSERT_EQ(m.getPortCount(portOutput, portMIDI), 2u);
        EXPECT_EQ(m.getPorts(portOutput)[0].name, "Filtered Output");
        EXPECT_EQ(m.getPorts(portOutput)[1].name, "Rejected Output");
        ASSERT_NE(m.getParameter(c.switchId), nullptr);
        EXPECT_EQ(m.getParameter(c.switchId)->getName(), c.switchName);
        // The last switch stands for the default of the whole row: off for the 128-key filters, on
        // for the 16-key ones.
        EXPECT_EQ(valueOf(m, static_cast<int32_t>(c.keys - 1)), c.defaultOn ? 1.0 : 0.0);
        if (c.option != nullptr) {
            ASSERT_NE(m.getParameter(static_cast<int32_t>(c.keys)), nullptr);
            EXPECT_EQ(m.getParameter(static_cast<int32_t>(c.keys))->getName(), c.option);
        } else {
            // The channel filter has no foreign-message option, so the id after its last switch
            // must not exist.
            EXPECT_EQ(m.getParameter(static_cast<int32_t>(c.keys)), nullptr);
        }
    }
}

TEST_F(MIDIKeyFiltersTest, ControllerNamesAreTheTable) {
    const struct {
        int k;
        const char* name;
    } cases[] = {{0, "Bank Select"},         {32, "Bank Select"},      {6, "Data Entry"},
                 {38, "Data Entry"},         {96, "Data entry"},       {66, "Sustenuto on/off"},
                 {64, "Damper pedal on/off (Sustain)"}, {85, "Undefined"}, {119, "Undefined"},
                 {49, "General Purpose Controller #2"}, {98, "Non-Registered Parameter Number"},
                 {101, "Registered Parameter"}, {127, "Poly mode on (incl mono=off +all notes off)"}};
    for (const auto& c : cases) EXPECT_STREQ(controllerNames[c.k], c.name) << c.k;
    // Controllers 0 to 31 and 32 to 63 are the coarse and fine halves of the same controls, so
    // both halves must carry the same names.
    for (int k = 0; k < 32; ++k) EXPECT_STREQ(controllerNames[k], controllerNames[k + 32]) << k;
}

TEST_F(MIDIKeyFiltersTest, DefaultsRouteTestedKindsAndOthers) {
    // One event or more of each channel message kind, then a clock byte and an event whose first
    // byte 0x45 is no status at all. Every expected list below has one entry for each of these
    // ten.
    const std::vector<MIDIEvent> mix = {ev(0xA0, 60, 10), ev(0xB3, 7, 100), ev(0xC0, 5), ev(0x90, 60, 100),
                                        ev(0x80, 60, 0),  ev(0xD0, 3),      ev(0xD0, 20), ev(0xE0, 0, 64),
                                        ev(0xF8, 0),      ev(0x45, 1, 2)};
    auto at = bench.make<MIDIAftertouchFilter>();
    // With its switches off, a filter rejects just its own kind; everything else goes to the
    // filtered output because the foreign-message option is off too.
    EXPECT_EQ(routes(*at, mix), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto cc = bench.make<MIDICCFilter>();
    EXPECT_EQ(routes(*cc, mix), (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto pc = bench.make<MIDIPCFilter>();
    EXPECT_EQ(routes(*pc, mix), (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    auto note = bench.make<MIDINoteFilter>();
    EXPECT_EQ(routes(*note, mix), (std::vector<int>{0, 0, 0, 1, 1, 0, 0, 0, 0, 0}));
    auto cp = bench.make<MIDIChannelPressureFilter>();
    // All 16 switches are on, yet pressure 20 is rejected while 3 passes: the switch is picked by
    // the pressure value, and 20 has none.
    EXPECT_EQ(routes(*cp, mix), (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    auto channel = bench.make<MIDIChannelFilter>();
    EXPECT_EQ(routes(*channel, mix), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(MIDIKeyFiltersTest, SwitchesAndOptionDecide) {
    auto cc = bench.make<MIDICCFilter>();
    changeAs(*cc, 2, true);
    // 130 is keyed by its low seven bits: switch 2.
    EXPECT_EQ(routes(*cc, {ev(0xB0, 2, 1), ev(0xB0, 130, 1), ev(0xB0, 3, 1), ev(0x90, 60, 1)}),
              (std::vector<int>{0, 0, 1, 0}));
    // Id 128 is the option, so notes and clock now go to the rejected output.
    changeAs(*cc, 128, true);
    EXPECT_EQ(routes(*cc, {ev(0x90, 60, 1), ev(0xF8, 0)}), (std::vector<int>{1, 1}));

    auto pc = bench.make<MIDIPCFilter>();
    for (int k = 0; k < 128; ++k) changeAs(*pc, k, true);
    // Here the number is not reduced to seven bits: program 130 is rejected although switch 2 and
    // all the others are on.
    EXPECT_EQ(routes(*pc, {ev(0xC0, 2), ev(0xC0, 130)}), (std::vector<int>{0, 1}));

    auto note = bench.make<MIDINoteFilter>();
    changeAs(*note, 60, true);
    // Note 188 has 60 in its low seven bits and so uses switch 60; the channel plays no part.
    EXPECT_EQ(routes(*note, {ev(0x90, 60, 100), ev(0x91, 188, 100)}), (std::vector<int>{0, 0}));
    changeAs(*note, 60, false);  // between the note-on and its note-off
    // Each note-off is judged by the switch as it is now, with no memory of where its note-on
    // went, and a note-on with velocity 0 is judged in the same way.
    EXPECT_EQ(routes(*note, {ev(0x90, 60, 0), ev(0x80, 60, 64)}), (std::vector<int>{1, 1}));

    auto channel = bench.make<MIDIChannelFilter>();
    changeAs(*channel, 8, false);
    changeAs(*channel, 14, false);
    // The low four bits of the status pick the switch even for system messages: 0xF8 uses switch 8
    // and 0xFE switch 14. Only 0x97, on switch 7, still passes.
    EXPECT_EQ(routes(*channel, {ev(0xF8, 0), ev(0xFE, 0), ev(0x98, 1, 1), ev(0x97, 1, 1)}),
              (std::vector<int>{1, 1, 1, 0}));

    auto cp = bench.make<MIDIChannelPressureFilter>();
    changeAs(*cp, 3, false);
    // 131 has 3 in its low seven bits, so it shares switch 3; the channel in 0xD5 is not what
    // decides.
    EXPECT_EQ(routes(*cp, {ev(0xD5, 3), ev(0xD5, 131), ev(0xD5, 4)}), (std::vector<int>{1, 1, 0}));
}

TEST_F(MIDIKeyFiltersTest, EventsAreCopiedWholeInOrder) {
    auto note = bench.make<MIDINoteFilter>();
    MIDIEvent a = ev(0x90, 61, 100, 5, 12.5f);
    a.data3 = 7;
    a.reserved3 = 99;
    // All three events share offset 5, so only the input order can tell how they must come out.
    // The note switches are off by default, which sends them to output 1.
    runBlock(*note, {{a, ev(0x90, 62, 1, 5), ev(0x90, 63, 1, 5)}});
    ASSERT_EQ(note->midiOut(1).size(), 3u);
    EXPECT_EQ(note->midiOut(1)[0].detune, 12.5f);
    EXPECT_EQ(note->midiOut(1)[0].data3, 7);
    EXPECT_EQ(note->midiOut(1)[0].reserved3, 99u);
    EXPECT_EQ(msgs(note->midiOut(1)), (std::vector<Msg>{{0x90, 61, 100, 5}, {0x90, 62, 1, 5}, {0x90, 63, 1, 5}}));
    // An empty block must leave both outputs empty, with nothing of the previous three events
    // remaining.
    runBlock(*note, {{}});
    EXPECT_TRUE(note->midiOut(0).empty());
    EXPECT_TRUE(note->midiOut(1).empty());
}

}  // namespace
}  // namespace quorel
