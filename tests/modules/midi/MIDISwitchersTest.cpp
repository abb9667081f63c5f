/*
 * Checks how the MIDI switchers route events to one active output and what they send to the output
 * they leave. Tests feed blocks of events through runBlock, one list per input, and compare the
 * messages on each output with their offsets. An output is picked by a program change, by the
 * "Active Output" parameter or by setting an output's mirror parameter to 0. Parameter values are
 * read after the idle hand-over has run, while routing is checked straight after the block. Many
 * tests use several blocks on one module, so notes, pedals and the active output carry over and
 * the order of the blocks matters.
 */
#include <gtest/gtest.h>

#include "modules/midi/MIDISwitchers.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDISwitchersTest : public ::testing::Test {
protected:
    Bench bench;

    // The published values: "Active Output" and every mirror, after the idle side ran.
    std::vector<double> published(MIDISwitcherBase& m) {
        m.handOver().onNonGuiIdle();
        std::vector<double> values;
        // Id 0 is the active output and id k + 1 mirrors output k, hence the inclusive bound: 16
        // outputs give 17 values.
        for (uint32_t id = 0; id <= m.getOutputCount(); ++id) values.push_back(valueOf(m, static_cast<int32_t>(id)));
        return values;
    }
    // A mirror reads 0 for the active output and 1 for the others. With 16 outputs and output 3
    // active, the first value is 3 and the one at index 4 is 0.
    std::vector<double> expectedFor(uint32_t outputs, uint32_t active) {
        std::vector<double> values(outputs + 1, 1.0);
        values[0] = active;
        values[active + 1] = 0.0;
        return values;
    }
};

TEST_F(MIDISwitchersTest, IdentityPortsAndParameters) {
    auto one = bench.make<MIDISwitcher>();
    EXPECT_EQ(one->getTypeId(), "com.quorel.MIDISwitcher");
    EXPECT_EQ(one->getName(), "MIDI Switcher");
    EXPECT_EQ(one->getPortCount(portInput, portMIDI), 1u);
    EXPECT_EQ(one->getPortCount(portOutput, portMIDI), 16u);
    EXPECT_EQ(one->getParameter(0)->getChoices()[15], "Output 16");
    EXPECT_EQ(one->getParameter(16)->getName(), "Processing Mode Output 16");
    EXPECT_EQ(one->getParameter(17)->getName(), "Close Notes on Output Change");
    EXPECT_EQ(one->getParameter(18)->getName(), "Close Sustain Pedal on Output Change");
    EXPECT_EQ(valueOf(*one, 17), 1.0);
    EXPECT_EQ(valueOf(*one, 18), 0.0);

    // The switches sit behind the mirrors, so their ids move with n. For 16 outputs they are 17,
    // 18 and 19, the bare numbers used further down; in the single-input form 18 is the sustain
    // switch instead.
    const struct {
        unsigned int n;
        const char* typeId;
    } forms[] = {{16, "com.quorel.MIDISwitcher2"}, {32, "com.quorel.MIDISwitcher2_32"},
                 {64, "com.quorel.MIDISwitcher2_64"}, {128, "com.quorel.MIDISwitcher2_128"}};
    for (const auto& f : forms) {
        auto two = bench.make<MIDISwitcher2>(f.n);
        const auto n = static_cast<int32_t>(f.n);
        EXPECT_EQ(two->getTypeId(), f.typeId);
        EXPECT_EQ(two->getName(), "MIDI Switcher 2 ports");
        EXPECT_EQ(two->getPortCount(portOutput, portMIDI), f.n);
        EXPECT_EQ(two->inputs()[0].name, "MIDI to send to output");
        EXPECT_EQ(two->inputs()[1].name, "MIDI to control switcher");
        EXPECT_EQ(two->getParameter(0)->getChoices()[f.n - 1], "Output " + std::to_string(f.n));
        EXPECT_EQ(two->getParameter(n)->getName(), "Processing Mode Output " + std::to_string(f.n));
        EXPECT_EQ(two->getParameter(n + 1)->getName(), "Close Notes on Output Change");
        EXPECT_EQ(two->getParameter(n + 2)->getName(), "Keep Track of Notes by Output, No Automatic Closing");
        EXPECT_EQ(two->getParameter(n + 3)->getName(), "Close Sustain Pedal on Output Change");
        EXPECT_EQ(published(*two), expectedFor(f.n, 0));
    }
}

TEST_F(MIDISwitchersTest, ProgramChangesPickOutputs) {
    // The program number wraps at the output count: 35 gives 3 of 16, 17 gives 1 of 16 but 17 of
    // 32, and 200 gives 72 of 128.
    const struct {
        unsigned int n;  // 0: the single-input switcher
        uint8_t program;
        int32_t active;
    } cases[] = {{0, 35, 3}, {0, 17, 1}, {16, 17, 1}, {32, 17, 17}, {128, 200, 72}, {64, 63, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << int(c.program));
        if (c.n == 0) {
            auto m = bench.make<MIDISwitcher>();
            runBlock(*m, {{ev(0xC2, c.program, 0, 5), ev(0x90, 60, 100, 6)}});
            EXPECT_EQ(m->getActiveOutput(), c.active);
            EXPECT_EQ(published(*m), expectedFor(16, static_cast<uint32_t>(c.active)));
            for (uint32_t k = 0; k < 16; ++k)
                EXPECT_EQ(m->midiOut(k).size(), k == static_cast<uint32_t>(c.active) ? 1u : (k == 0 ? 2u : 0u))
                    << "only the note on the new output; the all-off pair on the old one";
        } else {
            auto m = bench.make<MIDISwitcher2>(c.n);
            runBlock(*m, {{ev(0xC0, 9, 0, 1)}, {ev(0xB0, 1, 1, 0), ev(0xC2, c.program, 0, 5)}});
            EXPECT_EQ(m->getActiveOutput(), c.active);
            EXPECT_EQ(published(*m), expectedFor(c.n, static_cast<uint32_t>(c.active)));
            // A program change on the data input is only forwarded.
            EXPECT_EQ(msgs(m->midiOut(0)).front(), (Msg{0xC0, 9, 0, 1}));
        }
    }
}

TEST_F(MIDISwitchersTest, SwitchingClosesTheOutputLeft) {
    // The single-input form: all-off controllers at offset 0 with the program change's fields,
    // note-offs at the program change.
    auto one = bench.make<MIDISwitcher>();
    runBlock(*one, {{ev(0x90, 60, 100, 2), ev(0x93, 64, 90, 3)}});
    MIDIEvent program = ev(0xC5, 1, 0, 20);
    // A nonzero data3 shows whether the all-off controllers copy the program change's fields: the
    // single-input form passes the 9 on, the two-input form sends 0.
    program.data3 = 9;
    // Controllers 123 and 120 take the channel of the program change, so 0xC5 becomes 0xB5, while
    // each tracked note is ended on its own channel by a note-on with velocity 0. The later
    // note-off simply follows the new output.
    runBlock(*one, {{program, ev(0x80, 60, 0, 30)}});
    EXPECT_EQ(msgs(one->midiOut(0)),
              (std::vector<Msg>{{0xB5, 123, 0, 0}, {0xB5, 120, 0, 0}, {0x90, 60, 0, 20}, {0x93, 64, 0, 20}}));
    EXPECT_EQ(one->midiOut(0)[0].data3, 9);
    EXPECT_EQ(msgs(one->midiOut(1)), (std::vector<Msg>{{0x80, 60, 0, 30}}));

    // The control-input form: everything at the program change's offset; a data event at the
    // same offset still goes to the old output.
    auto two = bench.make<MIDISwitcher2>(16);
    runBlock(*two, {{ev(0x90, 60, 100, 2)}, {}});
    runBlock(*two, {{ev(0xB0, 7, 1, 20)}, {ev(0xC5, 1, 0, 20)}});
    EXPECT_EQ(msgs(two->midiOut(0)),
              (std::vector<Msg>{{0xB0, 7, 1, 20}, {0xB5, 123, 0, 20}, {0xB5, 120, 0, 20}, {0x90, 60, 0, 20}}));
    EXPECT_EQ(two->midiOut(0)[1].data3, 0);

    // "Close Notes" off: nothing on the switch; the notes stay tracked for a later closing switch.
    runBlock(*two, {{ev(0x90, 62, 100, 0)}, {}});
    changeAs(*two, 17, false);
    runBlock(*two, {{}, {ev(0xC0, 2, 0, 4)}});
    EXPECT_TRUE(two->midiOut(1).empty());
    changeAs(*two, 17, true);
    // Note 62 began on output 1, but its end goes to output 2, the one being left now. Note 60 is
    // not repeated because the earlier switch already closed it.
    runBlock(*two, {{}, {ev(0xC0, 3, 0, 6)}});
    EXPECT_EQ(msgs(two->midiOut(2)), (std::vector<Msg>{{0xB0, 123, 0, 6}, {0xB0, 120, 0, 6}, {0x90, 62, 0, 6}}));
    // A program change selecting the output already active closes it all the same.
    runBlock(*two, {{}, {ev(0xC0, 3, 0, 7)}});
    EXPECT_EQ(msgs(two->midiOut(3)), (std::vector<Msg>{{0xB0, 123, 0, 7}, {0xB0, 120, 0, 7}}));
    // Other control events are dropped.
    runBlock(*two, {{}, {ev(0x90, 1, 1, 7), ev(0xB0, 1, 1, 8)}});
    for (uint32_t k = 0; k < 16; ++k) EXPECT_TRUE(two->midiOut(k).empty());
}

TEST_F(MIDISwitchersTest, ParameterChangesCloseAtTheNextBlock) {
    auto m = bench.make<MIDISwitcher2>(16);
    runBlock(*m, {{ev(0x90, 60, 100, 2)}, {}});
    // The change falls between blocks, so the tracked note is ended at offset 0 of the next one,
    // without the all-off pair that a program change sends.
    changeAs(*m, 0, 3.0);
    runBlock(*m, {{ev(0x80, 60, 0, 9)}, {}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 60, 0, 0}}));
    EXPECT_EQ(msgs(m->midiOut(3)), (std::vector<Msg>{{0x80, 60, 0, 9}}));
    EXPECT_EQ(published(*m), expectedFor(16, 3));

    change(*m, 6, 1.0);  // only 0 selects
    change(*m, 6, 2.0);
    EXPECT_EQ(m->getActiveOutput(), 3);
    change(*m, 6, 0.0);
    EXPECT_EQ(m->getActiveOutput(), 5);
    EXPECT_EQ(published(*m), expectedFor(16, 5));
}

TEST_F(MIDISwitchersTest, KeepTrackSendsNoteOffsWhereTheirNoteOnsWent) {
    auto m = bench.make<MIDISwitcher2>(16);
    const int32_t closeNotes = 17, keepTrack = 18;
    changeAs(*m, keepTrack, true);
    EXPECT_EQ(valueOf(*m, closeNotes), 0.0) << "the switches exclude each other";
    runBlock(*m, {{}, {ev(0xC0, 2, 0, 0)}});
    runBlock(*m, {{ev(0x90, 60, 100, 1)}, {ev(0xC0, 5, 0, 2)}});
    EXPECT_TRUE(m->midiOut(2).size() == 1u) << "no note-offs at the switch";
    // Note 60 is now held on outputs 2 and 5. Its note-offs are matched oldest first: the one at
    // offset 3 goes to output 2, the one at 4 to output 5.
    runBlock(*m, {{ev(0x90, 60, 100, 1), ev(0x80, 60, 0, 3), ev(0x80, 60, 0, 4)}, {}});
    EXPECT_EQ(msgs(m->midiOut(5)), (std::vector<Msg>{{0x90, 60, 100, 1}, {0x80, 60, 0, 4}}));
    EXPECT_EQ(msgs(m->midiOut(2)), (std::vector<Msg>{{0x80, 60, 0, 3}}));

    runBlock(*m, {{}, {ev(0xC0, 2, 0, 0)}});
    runBlock(*m, {{ev(0x90, 61, 100, 1)}, {ev(0xC0, 4, 0, 2)}});
    changeAs(*m, keepTrack, false);  // forgets every record
    // Note 61 started on output 2, but with its record gone the note-off goes to output 4, the
    // active one.
    runBlock(*m, {{ev(0x80, 61, 0, 1)}, {}});
    EXPECT_EQ(msgs(m->midiOut(4)), (std::vector<Msg>{{0x80, 61, 0, 1}}));
    changeAs(*m, keepTrack, true);
    changeAs(*m, closeNotes, true);
    EXPECT_EQ(valueOf(*m, keepTrack), 0.0);
}

TEST_F(MIDISwitchersTest, SustainPedalsAreReleasedOnTheOutputLeft) {
    auto m = bench.make<MIDISwitcher2>(16);
    changeAs(*m, 19, true);
    changeAs(*m, 17, false);
    // A pedal counts as down from 64 up. Channels 3 and 4 stay down with 127 and 64, whereas
    // channel 5 is lifted by 63 and so gets no release at the switch.
    runBlock(*m, {{ev(0xB2, 64, 127, 1), ev(0xB3, 64, 64, 2), ev(0xB4, 64, 127, 3), ev(0xB4, 64, 63, 4)}, {}});
    runBlock(*m, {{}, {ev(0xC0, 1, 0, 8)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB2, 64, 0, 8}, {0xB3, 64, 0, 8}}));
    runBlock(*m, {{}, {ev(0xC0, 2, 0, 8)}});
    EXPECT_TRUE(m->midiOut(1).empty()) << "released once";
}

}  // namespace
}  // namespace quorel
