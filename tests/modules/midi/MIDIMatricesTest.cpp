/*
 * Exercises MIDI matrices whose crosspoints connect inputs to outputs, in an 8 by 8 form and in
 * wider forms of 16, 32 and 64. A crosspoint's parameter id is input times size plus output, and
 * the two closing switches follow the last crosspoint: 64 and 65 for size 8, 256 and 257 for size
 * 16. Switching a crosspoint off makes the next block emit the closing events at offset 0 of its
 * output, so the tests alternate parameter changes with blocks.
 */
#include <gtest/gtest.h>

#include "modules/midi/MIDIMatrices.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIMatricesTest : public ::testing::Test {
protected:
    Bench bench;

    // Feeds a single input and leaves the others empty, with one list for each input of the
    // matrix. The input index must be below the size, as it is not checked.
    template <class M>
    void block(M& m, uint32_t input, std::vector<MIDIEvent> events) {
        std::vector<std::vector<MIDIEvent>> inputs(m.getSize());
        inputs[input] = std::move(events);
        runBlock(m, inputs);
    }
};

TEST_F(MIDIMatricesTest, IdentityAndParameters) {
    auto m8 = bench.make<MIDIMatrix>();
    EXPECT_EQ(m8->getTypeId(), "com.quorel.MIDIMatrix");
    EXPECT_EQ(m8->getName(), "MIDI Matrix");
    EXPECT_EQ(m8->getPortCount(portInput, portMIDI), 8u);
    EXPECT_EQ(m8->getPortCount(portOutput, portSample), 0u);
    EXPECT_EQ(m8->getParameter(64)->getName(), "Close MIDI Notes");
    EXPECT_EQ(m8->getParameter(65)->getName(), "Close Sustain Pedal");
    // Id 10 is 1 * 8 + 2, that is input index 1 and output index 2, shown counting from one.
    EXPECT_EQ(m8->getParameter(10)->getName(), " In 2 Out 3");
    EXPECT_EQ(m8->outputs()[2].name, "MIDI Output Port 3");
    m8->setOutputName(2, "Synth");
    EXPECT_EQ(m8->outputs()[2].name, "Synth");
    // An empty name brings the default port name back instead of leaving the port nameless.
    m8->setOutputName(2, "");
    EXPECT_EQ(m8->outputs()[2].name, "MIDI Output Port 3");
    const struct {
        int n;
        const char* typeId;
    } forms[] = {{16, "com.quorel.MIDIMatrix2_16"}, {32, "com.quorel.MIDIMatrix2_32"}, {64, "com.quorel.MIDIMatrix2_64"}};
    for (const auto& f : forms) {
        auto m = bench.make<MIDIMatrix2>(f.n);
        EXPECT_EQ(m->getTypeId(), f.typeId);
        EXPECT_EQ(m->getPortCount(portOutput, portMIDI), static_cast<uint32_t>(f.n));
        // The closing switches move with the size: ids 256 and 257 for 16, 1024 and 1025 for 32,
        // 4096 and 4097 for 64.
        EXPECT_EQ(m->getParameter(f.n * f.n)->getName(), "Close MIDI Notes");
        EXPECT_EQ(m->getParameter(f.n * f.n + 1)->getName(), "Close Sustain Pedal");
    }
}

TEST_F(MIDIMatricesTest, RoutesInputByInput) {
    auto m = bench.make<MIDIMatrix>();
    changeAs(*m, 0 * 8 + 3, true);
    changeAs(*m, 1 * 8 + 3, true);
    changeAs(*m, 1 * 8 + 5, true);
    std::vector<std::vector<MIDIEvent>> inputs(8);
    inputs[0] = {ev(0x90, 60, 1, 20)};
    inputs[1] = {ev(0x91, 61, 1, 2), ev(0x91, 62, 1, 30)};
    runBlock(*m, inputs);
    // Output 3 receives all of input 0 before input 1, so offset 20 comes ahead of offset 2:
    // events are not sorted by time across inputs.
    EXPECT_EQ(msgs(m->midiOut(3)), (std::vector<Msg>{{0x90, 60, 1, 20}, {0x91, 61, 1, 2}, {0x91, 62, 1, 30}}));
    EXPECT_EQ(msgs(m->midiOut(5)), (std::vector<Msg>{{0x91, 61, 1, 2}, {0x91, 62, 1, 30}}));
    EXPECT_TRUE(m->midiOut(0).empty());
}

TEST_F(MIDIMatricesTest, SwitchingOffClosesNotesAndPedals) {
    const struct {
        const char* what;
        bool closeNotes;
        bool closeSustain;
        std::vector<MIDIEvent> through;
        std::vector<Msg> closing;
    } cases[] = {
        {"notes", true, false, {ev(0x90, 60, 100, 4)}, {{0x90, 60, 0, 0}}},
        {"notes off: nothing", false, false, {ev(0x90, 60, 100, 4)}, {}},
        {"pedal", false, true, {ev(0xB2, 64, 127, 4)}, {{0xB2, 64, 0, 0}}},
        {"pedal up again", false, true, {ev(0xB2, 64, 127, 4), ev(0xB2, 64, 0, 5)}, {}},
        {"pedal without its switch", true, false, {ev(0xB2, 64, 127, 4)}, {}},
        {"both", true, true, {ev(0x95, 61, 1, 1), ev(0xB5, 64, 100, 2)}, {{0x95, 61, 0, 0}, {0xB5, 64, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = bench.make<MIDIMatrix>();
        changeAs(*m, 64, c.closeNotes);
        changeAs(*m, 65, c.closeSustain);
        // Id 2 connects input 0 to output 2; it is on for one block and off for the next.
        changeAs(*m, 2, true);
        block(*m, 0, c.through);
        changeAs(*m, 2, false);
        // Note 70 arrives after the crosspoint was switched off and must not get through; only the
        // closing events may appear, on the channels the notes and pedals used.
        block(*m, 0, {ev(0x90, 70, 1, 9)});
        EXPECT_EQ(msgs(m->midiOut(2)), c.closing);
        // A further block shows that closing also forgets what was held.
        block(*m, 0, {});
        EXPECT_TRUE(m->midiOut(2).empty()) << "closed once";
    }
}

TEST_F(MIDIMatricesTest, EachCrosspointTracksItsOwnNotes) {
    auto m = bench.make<MIDIMatrix2>(16);
    changeAs(*m, 256, true);
    changeAs(*m, 0 * 16 + 4, true);
    changeAs(*m, 1 * 16 + 4, true);
    std::vector<std::vector<MIDIEvent>> inputs(16);
    // The same note on the same channel reaches output 4 through two crosspoints. Switching off
    // the one from input 0 must give exactly one note-off, while the note from input 1 stays held
    // by its own crosspoint.
    inputs[0] = {ev(0x90, 60, 1, 0)};
    inputs[1] = {ev(0x90, 60, 1, 0)};
    runBlock(*m, inputs);
    changeAs(*m, 0 * 16 + 4, false);
    // The closing events need no input; an empty block is enough to bring them out.
    block(*m, 1, {});
    EXPECT_EQ(msgs(m->midiOut(4)), (std::vector<Msg>{{0x90, 60, 0, 0}}));

    // The wide form records the pedal while "Close MIDI Notes" is on, even with its own switch off.
    changeAs(*m, 1 * 16 + 7, true);
    block(*m, 1, {ev(0xB3, 64, 127, 1)});
    // Switched on only after the pedal has passed, yet the release still comes: the pedal had
    // already been recorded.
    changeAs(*m, 257, true);
    changeAs(*m, 1 * 16 + 7, false);
    block(*m, 1, {});
    EXPECT_EQ(msgs(m->midiOut(7)), (std::vector<Msg>{{0xB3, 64, 0, 0}}));

    // Turning "Close MIDI Notes" off forgets what was tracked.
    changeAs(*m, 1 * 16 + 8, true);
    block(*m, 1, {ev(0x90, 65, 1, 1)});
    changeAs(*m, 256, false);
    changeAs(*m, 256, true);
    // Note 65 went through this crosspoint, but its record is gone, so switching off sends
    // nothing.
    changeAs(*m, 1 * 16 + 8, false);
    block(*m, 1, {});
    EXPECT_TRUE(m->midiOut(8).empty());
}

TEST_F(MIDIMatricesTest, CrosspointsOnFromTheStartCloseNothing) {
    RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.MIDIMatrix2_16", [](Dorvel& m) {
        // Id 3 connects input 0 to output 3 and id 256 is the switch for closing notes; both must
        // read 1 in the loaded module.
        change(m, 3, 1.0);
        change(m, 256, 1.0);
    });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(valueOf(*loaded, 3), 1.0);
    EXPECT_EQ(valueOf(*loaded, 256), 1.0);
    auto m = bench.make<MIDIMatrix>();
    // Id 9 connects input 1 to output 1. Switching on a crosspoint that has carried nothing must
    // not be taken for a change that closes notes.
    changeAs(*m, 9, true);
    block(*m, 0, {});
    block(*m, 1, {});
    EXPECT_TRUE(m->midiOut(1).empty());
}

}  // namespace
}  // namespace quorel
