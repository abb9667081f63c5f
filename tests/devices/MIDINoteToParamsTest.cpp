/*
 * Feeds MIDI blocks to modules that turn notes, velocities and program changes into parameter
 * values, and checks the values exactly, in single precision. The note modules are run through
 * runBlock, while the program change module reads a cabled source on a clock tick. Modification
 * marks are counted throughout, because a value set by MIDI must not mark the patch as changed
 * while an option edited by the user does. Modules keep their value between blocks, so the order
 * of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devices/MIDINoteToParams.h"
#include "modules/shared/IdleHandOver.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class NoteToParamsTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(NoteToParamsTest, NoteNumber) {
    auto m = bench.make<MIDINoteNumberToParam>(false);
    // An index of -1 with no parameter has to be tolerated.
    m->parameterChanged(-1, nullptr);
    EXPECT_EQ(m->getParameter(MIDINoteNumberToParam::idValue)->getControlKind(), 0);
    // The rows share one module and build on each other: the note-off in the second row expects 60
    // from the first, and the controller in the last expects the 0 left by the reset before it.
    const struct {
        std::vector<MIDIEvent> block;
        bool reset;
        double value;
        const char* what;
    } cases[] = {
        {{ev(0x90, 60, 100)}, false, static_cast<float>(60 * (1.0f / 127.0f)), "note 60"},
        {{ev(0x8F, 60, 0)}, false, static_cast<float>(60 * (1.0f / 127.0f)), "a note-off without the option"},
        {{ev(0x93, 127, 1)}, false, 1.0, "note 127"},
        {{ev(0x90, 0, 1)}, false, 0.0, "note 0"},
        {{ev(0x90, 30, 1), ev(0x90, 40, 1)}, false, static_cast<float>(40 * (1.0f / 127.0f)), "the second note"},
        {{ev(0x90, 30, 0)}, true, 0.0, "a velocity 0 is a note-off"},
        {{ev(0x90, 30, 9), ev(0x90, 50, 9), ev(0x80, 30, 0)}, true, 0.0, "any note-off resets"},
        {{ev(0xB0, 1, 1)}, true, 0.0, "a controller changes nothing"},
    };
    for (const auto& c : cases) {
        edit(*m, MIDINoteNumberToParam::idResetWithoutNote, c.reset ? 1.0 : 0.0);
        // Taken after the option's edit, so that only the block itself can change the count.
        const size_t marks = bench.context.count(InstanceEvent::modifiedMark);
        runBlock(*m, {c.block});
        EXPECT_EQ(bench.context.count(InstanceEvent::modifiedMark), marks) << "MIDI marks nothing modified";
        EXPECT_EQ(valueOf(*m, MIDINoteNumberToParam::idValue), c.value) << c.what;
    }
    EXPECT_NEAR(static_cast<float>(60 * (1.0f / 127.0f)), 0.47244, 1e-5);
}

TEST_F(NoteToParamsTest, ProgramChangeAndItsAnnouncement) {
    auto source = std::make_unique<test::TestModule>(test::PortCounts{0, 0, 0, 1});
    ASSERT_TRUE(source->init(&bench.context, &bench.settings));
    // Offers a program change on the tenth channel and a note; the module has to pick the 5 and
    // ignore the note.
    source->onProcess = [](test::TestModule& s) { s.midiOut(0) = {ev(0xC9, 5), ev(0x90, 7, 1)}; };
    auto m = bench.make<MIDIPCToParam>(false);
    EXPECT_EQ(m->getUIKind(), Dorvel::uiNone);
    m->clockTick(64, ClockListener::postClockPhase);
    EXPECT_EQ(valueOf(*m, MIDIPCToParam::idValue), 0.0) << "no cable";
    test::link(*source, 0, *m, 0);
    m->setMode(Dorvel::modeMute, false);
    m->clockTick(128, ClockListener::postClockPhase);
    EXPECT_EQ(valueOf(*m, MIDIPCToParam::idValue), 0.0) << "muted";
    m->setMode(Dorvel::modeProcessing, false);
    const size_t marks = bench.context.count(InstanceEvent::modifiedMark);
    m->clockTick(192, ClockListener::postClockPhase);
    // The program number is kept as it is, not scaled by 127 like notes and velocities.
    EXPECT_EQ(valueOf(*m, MIDIPCToParam::idValue), 5.0);
    // Runs the idle-side part of the announcement, which must not add a mark either.
    m->handOver().onNonGuiIdle();
    EXPECT_EQ(bench.context.count(InstanceEvent::modifiedMark), marks);
}

TEST_F(NoteToParamsTest, NoteVelocity) {
    auto m = bench.make<MIDINoteVelocityToParams>(true);
    m->parameterChanged(-1, nullptr);
    const size_t marks = bench.context.count(InstanceEvent::modifiedMark);
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDINoteVelocityToParams1");
    // Note parameters are shifted by one: note 64 is index 65, and note 3 is index 4 in the
    // learning step below.
    EXPECT_EQ(m->getParameter(65)->getName(), "Note_064 E5");
    const std::vector<MIDIEvent> on = {ev(0x92, 64, 127)};
    runBlock(*m, {on});
    EXPECT_EQ(msgs(m->midiOut(0)), msgs(on));
    EXPECT_EQ(valueOf(*m, 65), 1.0);
    runBlock(*m, {{ev(0x82, 64, 90)}});
    EXPECT_EQ(valueOf(*m, 65), 1.0) << "a note-off only with the option";
    edit(*m, MIDINoteVelocityToParams::idResetOnNoteOff, 1.0);
    // The release velocity 90 is ignored: with the option on, the note-off sets 0. The note-on in
    // the same block still gets its own value.
    runBlock(*m, {{ev(0x82, 64, 90), ev(0x90, 10, 64)}});
    EXPECT_EQ(valueOf(*m, 65), 0.0);
    EXPECT_EQ(valueOf(*m, 11), static_cast<float>(64 * (1.0f / 127.0f)));
    Parameter* learned = nullptr;
    // The first poll only arms learning, so the note has to follow it to be recorded.
    EXPECT_FALSE(m->pollLearnedParameter(&learned));
    runBlock(*m, {{ev(0x90, 3, 64)}});
    ASSERT_TRUE(m->pollLearnedParameter(&learned));
    EXPECT_EQ(learned, m->getParameter(4));
    EXPECT_EQ(bench.context.count(InstanceEvent::modifiedMark), marks + 1) << "the option's edit alone";
}

TEST_F(NoteToParamsTest, RoundTrip) {
    RoundTrip trip;
    // Both modules are saved and loaded with their parameter 0 set to 1.
    roundTrip(trip, "com.quorel.MIDINoteNumberToParam1", {{0, 1.0}});
    RoundTrip second;
    roundTrip(second, "com.quorel.MIDINoteVelocityToParams", {{0, 1.0}});
}

}  // namespace
}  // namespace quorel
