/*
 * Feeds note, controller and bend messages to a module that turns them into four sample signals,
 * and checks the values at exact samples. Events carry an offset in the block, so a test runs one
 * block and then reads its outputs around those offsets. Held notes, the glide and the last
 * amplitude live on in the module between blocks, which is why the tests of release, glide and
 * mute run several blocks on one instance. One test runs two instances in step and compares them,
 * and the last sets the wheel range by OSC command.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/MIDIMessages.h"
#include "modules/midi/DorvelMIDIToFreqAmp.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;
using X = DorvelMIDIToFreqAmp;

// Table lookup by MIDI note number without a range check, so callers must pass a valid note; the
// -1 used for "none" in the stealing cases must not get here.
double freq(int note) { return midi::noteFrequencyTable()[note]; }

class NoteExtractorTest : public ::testing::Test {
protected:
    // No glide, no amplitude ramp: every change shows at its own sample.
    std::unique_ptr<Opened<X>> plain(int mode, bool retrig = false) {
        auto m = bench.make<X>();
        edit(*m, X::idStealingMode, mode);
        edit(*m, X::idGlideTime, 0.0);
        edit(*m, X::idSmoothAmplitude, 0.0);
        edit(*m, X::idAlwaysRetrig, retrig ? 1.0 : 0.0);
        m->start();
        return m;
    }
    // Frequency, amplitude, gate and trigger at sample i of the last block.
    static std::vector<double> at(Opened<X>& m, size_t i) {
        return {m.out(0, blockLength)[i], m.out(1, blockLength)[i], m.out(2, blockLength)[i],
                m.out(3, blockLength)[i]};
    }
    // Lists every nonzero sample, so a pulse wider than one sample would add indices and fail the
    // comparison with the expected list.
    static std::vector<size_t> triggers(Opened<X>& m) {
        std::vector<size_t> at;
        const Signal t = m.out(3, blockLength);
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i] != 0.0) at.push_back(i);
        return at;
    }
    Bench bench;
};

TEST_F(NoteExtractorTest, IdentityPortsAndParameters) {
    auto m = bench.make<X>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDINoteExtractor");
    EXPECT_EQ(m->getName(), "Note Extractor");
    const char* names[] = {"Frequency Output (Hz) [7.943, 12911.417]", "Amplitude Output [0, 1]", "Gate", "Trigger"};
    ASSERT_EQ(m->outputs().size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m->outputs()[i].name, names[i]);
    const char* parameters[] = {"Stealing Mode", "Glide Time", "Wheel Range", "Always Retrig",
                                "Smooth amplitude changes"};
    const double defaults[] = {0.0, 1.0, 1200.0, 0.0, 1.0};
    // Relies on the parameter ids running from 0 to 4 in the order of both arrays.
    for (int32_t id = 0; id < 5; ++id) {
        EXPECT_EQ(m->getParameter(id)->getName(), parameters[id]);
        EXPECT_EQ(valueOf(*m, id), defaults[id]) << id;
    }
    // The default mode is Always Steal. Editing the mode must update the editable state of the
    // other parameter at once, with no block run in between.
    EXPECT_FALSE(m->getParameter(X::idAlwaysRetrig)->isEditable()) << "Always Steal always retriggers";
    edit(*m, X::idStealingMode, 1);
    EXPECT_TRUE(m->getParameter(X::idAlwaysRetrig)->isEditable());

    m->start();
    runBlock(*m, {});
    // The resting frequency is the low end of the output's stated range, not 0, so whatever reads
    // it never sees 0 Hz before the first note.
    EXPECT_EQ(at(*m, 0), (std::vector<double>{7.942999839782715, 0.0, 0.0, 0.0})) << "before any note";
}

// Each mode picks the sounding note from the keys still held. With lowest, 60 and 64 are held and
// 60 sounds; releasing 60 at sample 20 moves to 64 with the gate still open, and no pulse follows
// because retrig is off. Always Steal pulses on each new note even with retrig off, and closes the
// gate on a release of any key, the sounding one or not. A note-on with velocity 0 counts as a
// release.
TEST_F(NoteExtractorTest, StealingModes) {
    struct Case {
        const char* what;
        int mode;
        bool retrig;
        std::vector<MIDIEvent> events;
        int note;  // sounding at the end, -1 none (gate closed)
        std::vector<size_t> triggers;
    };
    const Case cases[] = {
        {"lowest keeps 60", X::useLowest, false, {ev(0x90, 60, 127, 0), ev(0x90, 64, 100, 10)}, 60, {0}},
        {"lowest moves to 64 on release, no pulse", X::useLowest, false,
         {ev(0x90, 60, 127, 0), ev(0x90, 64, 100, 10), ev(0x80, 60, 0, 20)}, 64, {0}},
        {"lowest closes when none held", X::useLowest, false,
         {ev(0x90, 60, 127, 0), ev(0x90, 64, 100, 10), ev(0x80, 60, 0, 20), ev(0x90, 64, 0, 30)}, -1, {0}},
        {"lowest takes a lower note with retrig", X::useLowest, true,
         {ev(0x90, 64, 127, 0), ev(0x90, 60, 100, 10)}, 60, {0, 10}},
        {"lowest takes a lower note without retrig", X::useLowest, false,
         {ev(0x90, 64, 127, 0), ev(0x90, 60, 100, 10)}, 60, {0}},
        {"highest keeps 64", X::useHighest, false, {ev(0x90, 64, 127, 0), ev(0x90, 60, 100, 10)}, 64, {0}},
        {"highest falls back to 60", X::useHighest, false,
         {ev(0x90, 64, 127, 0), ev(0x90, 60, 100, 10), ev(0x80, 64, 0, 20)}, 60, {0}},
        {"always steal closes on any release", X::alwaysSteal, false,
         {ev(0x90, 60, 127, 0), ev(0x90, 64, 100, 10), ev(0x80, 60, 0, 20)}, -1, {0, 10}},
        {"newest without retrig", X::useNewest, false, {ev(0x90, 60, 127, 0), ev(0x90, 64, 100, 10)}, 64, {0}},
        {"newest with retrig", X::useNewest, true, {ev(0x90, 60, 127, 0), ev(0x90, 64, 100, 10)}, 64, {0, 10}},
        {"newest back to the one before", X::useNewest, false,
         {ev(0x90, 60, 127, 0), ev(0x90, 64, 100, 10), ev(0x90, 67, 100, 12), ev(0x80, 67, 0, 20)}, 64, {0}},
        {"newest releases an older note", X::useNewest, false,
         {ev(0x90, 60, 127, 0), ev(0x90, 64, 100, 10), ev(0x80, 60, 0, 20)}, 64, {0}},
        {"a controller at the note's sample clears the pulse", X::alwaysSteal, false,
         {ev(0x90, 60, 127, 5), ev(0xB1, 7, 7, 5)}, 60, {}},
        {"all notes off closes the gate", X::useNewest, false, {ev(0x90, 60, 127, 0), ev(0xB0, 123, 0, 5)}, -1, {0}},
        {"all sound off closes the gate", X::useLowest, false, {ev(0x90, 60, 127, 0), ev(0xB0, 120, 0, 5)}, -1, {0}},
        {"aftertouch ignored", X::alwaysSteal, false, {ev(0x90, 60, 127, 0), ev(0xA0, 60, 7, 5)}, 60, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = plain(c.mode, c.retrig);
        runBlock(*m, {c.events});
        // The events of all cases lie at offsets up to 30, so the last sample of the block shows
        // the settled state.
        const std::vector<double> end = at(*m, blockLength - 1);
        EXPECT_EQ(end[2], c.note >= 0 ? 1.0 : 0.0);
        // With the gate closed the frequency output still holds a value, so it is compared only
        // while a note sounds.
        if (c.note >= 0) {
            EXPECT_DOUBLE_EQ(end[0], freq(c.note));
        }
        // Exact positions matter here: a controller at the same sample as the note leaves no pulse
        // at all, although the gate stays open.
        EXPECT_EQ(triggers(*m), c.triggers);
    }
}

TEST_F(NoteExtractorTest, AmplitudeStaysAfterReleaseAndNotesSurviveAllNotesOff) {
    auto m = plain(X::useNewest);
    runBlock(*m, {{ev(0x90, 60, 127, 0), ev(0x90, 64, 64, 2), ev(0xB0, 123, 0, 4)}});
    // Amplitude is velocity times a factor close to 1/127, so 64 gives about 0.504 and 127 just
    // under 1. Closing the gate leaves it alone, so a release tail driven by the gate keeps its
    // level.
    EXPECT_EQ(at(*m, 5)[1], 64 * 0.007874015718698502) << "the last velocity after the gate closes";
    // All Notes Off closed the gate but left 60 and 64 in the list. Releasing 64 now makes 60 the
    // newest, so the frequency changes while the gate stays closed.
    runBlock(*m, {{ev(0x80, 64, 0, 0)}});
    EXPECT_EQ(at(*m, 0)[2], 0.0);
    EXPECT_DOUBLE_EQ(at(*m, 0)[0], freq(60)) << "the newest list outlived All Notes Off";
}

TEST_F(NoteExtractorTest, GlideAmplitudeRampAndPitchBend) {
    auto m = plain(X::useNewest);
    edit(*m, X::idGlideTime, 1.0);  // 44 samples at 44.1 kHz
    runBlock(*m, {{ev(0x90, 60, 127, 0)}});
    EXPECT_GT(at(*m, 0)[0], 7.943);
    EXPECT_LT(at(*m, 0)[0], freq(60)) << "even the first note glides from the resting frequency";
    runBlock(*m, {});
    runBlock(*m, {{ev(0x90, 72, 127, 0)}});
    // The glide is linear in Hz and takes its first step on the note's own sample. From 261.63 to
    // 523.25 Hz in 44 steps is about 5.946 Hz each: index 0 has one step, index 42 has 43, and
    // index 43 lands on the target and stays there.
    const double step = (freq(72) - freq(60)) / 44.0;
    const Signal f = m->out(0, blockLength);
    for (size_t i : {0, 10, 42}) EXPECT_NEAR(f[i], freq(60) + step * (i + 1), 1e-9) << i;
    EXPECT_DOUBLE_EQ(f[43], freq(72));
    EXPECT_DOUBLE_EQ(f[63], freq(72));

    // Built without plain() so that amplitude smoothing keeps its default, on.
    auto smooth = bench.make<X>();
    edit(*smooth, X::idGlideTime, 0.0);
    smooth->start();
    runBlock(*smooth, {{ev(0x90, 69, 127, 0)}});
    const int32_t fade = bench.settings.fadeLength;
    // With a fade of one sample the ramp could not be told from a jump.
    ASSERT_GT(fade, 1);
    // The ramp also starts on the note's own sample, so the first value is one part in fade of the
    // full amplitude.
    EXPECT_DOUBLE_EQ(smooth->out(1, 1)[0], 127 * 0.007874015718698502 / fade);
    EXPECT_DOUBLE_EQ(smooth->out(0, 1)[0], 440.0) << "no glide: the note's own sample";

    struct Bend {
        int data1, data2;
        double range, factor;
    };
    // The two data bytes form a 14-bit value, data2 * 128 + data1, with 8192 as the centre. Its
    // distance from the centre over 8192 scales the range, which is in cents. {0, 96} is 12288,
    // half way up, so 2400 cents give 1200, an octave, factor 2. {127, 127} is 16383, one step
    // short of the full range. {0, 0} with 200 cents is two semitones down.
    for (const Bend& b : {Bend{127, 127, 1200.0, std::exp2(8191.0 / 8192.0)}, Bend{0, 64, 1200.0, 1.0},
                          Bend{0, 0, 1200.0, 0.5}, Bend{0, 0, 200.0, std::exp2(-2.0 / 12.0)},
                          Bend{0, 96, 2400.0, 2.0}, Bend{127, 127, 0.0, 1.0}}) {
        auto w = plain(X::alwaysSteal);
        edit(*w, X::idWheelRange, b.range);
        runBlock(*w, {{ev(0x90, 69, 100, 0), ev(0xE3, static_cast<uint8_t>(b.data1), static_cast<uint8_t>(b.data2), 8)}});
        // The bend sits at sample 8, so sample 7 must still be the plain 440 Hz. Its status 0xE3
        // is on another channel than the note and is applied all the same.
        EXPECT_DOUBLE_EQ(at(*w, 7)[0], 440.0);
        EXPECT_NEAR(at(*w, 8)[0], 440.0 * b.factor, 440.0 * b.factor * 1e-6) << b.data2 << " " << b.range;
    }
}

TEST_F(NoteExtractorTest, MuteStartsTheNextBlockWithAllNotesOff) {
    auto m = plain(X::useHighest);
    runBlock(*m, {{ev(0x90, 60, 127, 0)}});
    // Both switches happen with no block between them, so the module must remember that it was
    // muted until the next block runs.
    m->setMode(Dorvel::modeMute, false);
    m->setMode(Dorvel::modeProcessing, false);
    runBlock(*m, {{ev(0x90, 64, 127, 0), ev(0x90, 67, 90, 10)}});
    EXPECT_EQ(at(*m, 5)[2], 0.0) << "the note at sample 0 came before the All Notes Off";
    EXPECT_EQ(at(*m, 10)[2], 1.0);
    EXPECT_DOUBLE_EQ(at(*m, 10)[0], freq(67));
    // The note at sample 0 loses its pulse together with its gate; only the one at 10 remains.
    EXPECT_EQ(triggers(*m), (std::vector<size_t>{10}));
    runBlock(*m, {{ev(0x90, 70, 127, 3)}});
    EXPECT_EQ(at(*m, 3)[2], 1.0) << "only one block is reset";

    // Stopping zeroes the outputs and forgets the held notes, so the next block shows the resting
    // state again and not note 70.
    m->stop();
    EXPECT_EQ(m->out(2, blockLength), constant(0.0));
    runBlock(*m, {});
    EXPECT_EQ(at(*m, 0), (std::vector<double>{7.942999839782715, 0.0, 0.0, 0.0}));
}

// Block after block as a pull evaluates them, a steady block leaves the outputs as the block
// before filled them. They must be what a twin writes that fills every block (given the same
// cycle id each time, it never finds a block left from before), across blocks without events,
// Mute and Bypass with and without fades, triggers, releases, a glide and a new layout.
TEST_F(NoteExtractorTest, BlocksLeftAsTheyWereAreWhatAFillWrites) {
    auto m = plain(X::useHighest);
    auto twin = plain(X::useHighest);
    int64_t cycle = 0;
    int block = 0;
    // Gives both instances the same events and compares all four outputs over the whole block. The
    // inputs are cleared afterwards so that the next block does not play them again. The assertion
    // leaves only this lambda, so later steps still run after a failure.
    auto evaluate = [&](const std::vector<MIDIEvent>& events, const std::string& what) {
        m->midiIn(0) = events;
        twin->midiIn(0) = events;
        // The advancing id lets this instance recognise a block that follows the last one; the
        // twin gets 0 each time and so fills every block.
        m->processCycle(cycle);
        twin->processCycle(0);
        m->midiIn(0).clear();
        twin->midiIn(0).clear();
        cycle += static_cast<int64_t>(blockLength);
        for (uint32_t k = 0; k < 4; ++k)
            ASSERT_EQ(m->out(k, blockLength), twin->out(k, blockLength))
                << what << ", block " << block << ", output " << k;
        ++block;
    };
    auto both = [&](auto&& change) {
        change(*m);
        change(*twin);
    };
    evaluate({ev(0x90, 60, 100, 0)}, "note on");
    for (int k = 0; k < 3; ++k) evaluate({}, "held");
    // Four passes: Mute and Bypass, each without and with fades. The fade setting must come before
    // the mode switch that uses it. Three blocks on either side of the switch let both the
    // changing blocks and the steady ones after them be compared, and a new note then shows that
    // the outputs come alive again.
    for (const uint32_t other : {Dorvel::modeMute, Dorvel::modeBypass})
        for (const bool fades : {false, true}) {
            both([&](Dorvel& x) { edit(x, Dorvel::idUseFades, fades ? 1.0 : 0.0); });
            both([&](Dorvel& x) { x.setMode(other, false); });
            for (int k = 0; k < 3; ++k) evaluate({}, "in Mute or Bypass");
            both([](Dorvel& x) { x.setMode(Dorvel::modeProcessing, false); });
            for (int k = 0; k < 3; ++k) evaluate({}, "back");
            evaluate({ev(0x90, 62, 90, 7)}, "a note again");
            for (int k = 0; k < 2; ++k) evaluate({}, "held again");
        }
    evaluate({ev(0x80, 62, 0, 0)}, "released");
    for (int k = 0; k < 2; ++k) evaluate({}, "silent");
    evaluate({ev(0x90, 67, 127, 5)}, "a trigger inside the block");
    // The dangerous case for a block left alone: gate and frequency are steady, but the pulse at
    // sample 5 must be gone, so the trigger output has to be written once more.
    evaluate({}, "the block after the trigger");
    // 50 ms are 2205 samples, about 34.5 blocks, so the 40 blocks that follow cover the glide, the
    // block in which it ends and some steady ones.
    both([](Dorvel& x) { edit(x, X::idGlideTime, 50.0); });
    evaluate({ev(0x90, 72, 127, 0)}, "a glide starts");
    for (int k = 0; k < 40; ++k) evaluate({}, "gliding");
    // New blocks for a new layout start out zero; the next block fills them.
    both([](Dorvel& x) { ASSERT_TRUE(x.createChannels()); });
    evaluate({}, "after the ports were made again");
    evaluate({}, "and the block after");
}

TEST_F(NoteExtractorTest, WheelRangeOverOSC) {
    auto m = bench.make<X>();
    std::vector<std::string> names;
    m->getCommands(names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "wheel_range_set");
    std::string help;
    EXPECT_TRUE(m->getCommandHelp("wheel_range_set", help));
    EXPECT_EQ(help, "Set the Wheel Range value:\n[float]");
    m->executeCommand("/Dorvel/Note Extractor/wheel_range_set", {floatArgument(200.0f)});
    EXPECT_EQ(valueOf(*m, X::idWheelRange), 200.0);
    // The command wants exactly a float in range. An integer is refused for its type even though
    // 300 would fit as a value, and every refusal leaves the 200 set above.
    const std::vector<std::vector<OSCArgument>> bad = {{},
                                                       {intArgument(300)},
                                                       {stringArgument("300")},
                                                       {floatArgument(std::numeric_limits<float>::quiet_NaN())},
                                                       {floatArgument(-1.0f)},
                                                       {floatArgument(20000.0f)}};
    for (const auto& arguments : bad) {
        m->executeCommand("/Dorvel/Note Extractor/wheel_range_set", arguments);
        EXPECT_EQ(valueOf(*m, X::idWheelRange), 200.0) << arguments.size();
    }
}

}  // namespace
}  // namespace quorel
