/*
 * Exercises the conversions between audio signals and MIDI notes: first the plain functions for
 * note, detune and velocity, then the creators that turn four input signals into note messages,
 * and the extractor that turns notes back into frequency, amplitude and triggers. Most cases feed
 * a block and compare the messages sent, together with their sample offsets. Modules keep state
 * between blocks, so the calls within a test build on each other and can't be reordered. A form
 * argument of 0 builds the audio-rate version, 1 the one that works with discrete events.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/midi/MIDINoteConverters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

const double nan = std::numeric_limits<double>::quiet_NaN();

class MIDINoteConvertersTest : public ::testing::Test {
protected:
    Bench bench;
};

// Feeds inputs 0 to 3 in port order, runs one block without MIDI input and returns what output 0
// sent. The module isn't reset, so a second call on the same object is simply its next block. For
// MIDINoteCreator2 the last two signals act as note-on and note-off triggers instead of gate and
// trigger.
template <class M>
std::vector<Msg> createFrom(M& m, const Signal& f, const Signal& a, const Signal& g, const Signal& r) {
    m.feed(0, f);
    m.feed(1, a);
    m.feed(2, g);
    m.feed(3, r);
    runBlock(m, {});
    return msgs(m.midiOut(0));
}

TEST_F(MIDINoteConvertersTest, FrequencyToNoteAndDetune) {
    struct Case {
        double f;
        int note;
        double cents;  // detune with the switch on
    };
    // The nearest note wins: 69 + 12 * log2(452 / 440) is 69.466, so note 69 with 46.58 cents,
    // while 453 Hz gives 69.504 and thus note 70 with -49.59. The rows near 7.943 and 12911.41 pin
    // both ends of the range, beyond which the result is -1 for no note. Zero, negative and
    // non-finite frequencies give -1 too.
    const Case cases[] = {{440.0, 69, 0.0},    {880.0, 81, 0.0},      {452.0, 69, 46.58},  {453.0, 70, -49.59},
                          {452.893, 70, -50.0}, {7.943, -1, 0},        {7.9431, 0, -49.99},  {12911.417, -1, 0},
                          {12911.41, 127, 50.0}, {0.0, -1, 0},         {-440.0, -1, 0},     {nan, -1, 0},
                          {std::numeric_limits<double>::infinity(), -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(midi::frequencyToNote(c.f), c.note);
        // In the -1 rows cents is only a filler, because there is no note to measure a detune
        // from.
        if (c.note >= 0) {
            EXPECT_NEAR(midi::detuneOf(c.f, c.note), c.cents, 0.01);
        }
    }
    struct Velocity {
        double a;
        int v;
    };
    // Amplitude times 127, rounded and held to 0..127: 0.5 gives 63.5 and so 64, 0.003 gives 0.381
    // and so 0, and 1/254 lands on one half, which goes up to 1. Not a number counts as 0.
    for (const Velocity& v : {Velocity{1.0, 127}, Velocity{3.0, 127}, Velocity{0.5, 64}, Velocity{0.003, 0},
                              Velocity{1.0 / 254.0, 1}, Velocity{-1.0, 0}, Velocity{nan, 0}})
        EXPECT_EQ(midi::velocityOf(v.a), v.v) << v.a;
}

TEST_F(MIDINoteConvertersTest, NamesAndPorts) {
    auto c = bench.make<DorvelMIDINoteCreator>();
    EXPECT_EQ(c->getTypeId(), "com.quorel.MIDINoteCreator");
    EXPECT_EQ(c->getName(), "Note Creator");
    const char* names[] = {"Frequency Input (Hz) [7.943, 12911.417]", "Amplitude Input [0, 1]", "Gate", "Trigger"};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(c->inputs()[i].name, names[i]);
    EXPECT_EQ(c->getParameter(0)->getName(), "Add Microtonal info to notes");
    for (int form : {0, 1}) {
        auto c2 = bench.make<MIDINoteCreator2>(form);
        EXPECT_EQ(c2->getTypeId(), form == 0 ? "com.quorel.MIDINoteCreator2" : "com.quorel.discrete.MIDINoteCreator2");
        EXPECT_EQ(c2->getName(), "Note Creator 2");
        EXPECT_EQ(c2->inputs()[2].name, "Note On Trigger");
        EXPECT_EQ(c2->inputs()[3].name, "Note Off Trigger");
        auto x = bench.make<MIDINoteExtractor2>(form);
        EXPECT_EQ(x->getTypeId(),
                  form == 0 ? "com.quorel.MIDINoteExtractor2" : "com.quorel.discrete.MIDINoteExtractor2");
        EXPECT_EQ(x->getName(), "Note Extractor 2");
        const char* outs[] = {"Frequency (Hz) [7.943, 12911.417]", "Amplitude [0, 1]", "Note On Trigger",
                              "Note Off Trigger"};
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(x->outputs()[i].name, outs[i]);
        // The masked value is zero only if neither of the two bits is set.
        EXPECT_EQ(x->getFlags() & (Dorvel::flagRandomizeParameters | Dorvel::flagPresets), 0u);
    }
}

TEST_F(MIDINoteConvertersTest, NoteCreatorGateAndTrigger) {
    auto m = bench.make<DorvelMIDINoteCreator>();
    // The frequency rises through the block, so a creator that followed it would send more than
    // one note. Only the value where the gate opens counts: 200 Hz is 55.35 on the note scale,
    // hence note 55.
    Signal sweep(blockLength);
    for (size_t i = 0; i < blockLength; ++i) sweep[i] = 200.0 + 10.0 * static_cast<double>(i);
    EXPECT_TRUE(createFrom(*m, sweep, constant(1.0), constant(0.5), constant(0.0)).empty()) << "a gate of 0.5 starts nothing";
    EXPECT_EQ(createFrom(*m, sweep, constant(1.0), constant(1.0), constant(0.99)), (std::vector<Msg>{{0x90, 55, 127, 0}}))
        << "one note-on for the whole gate; a trigger of 0.99 does nothing";
    EXPECT_TRUE(createFrom(*m, constant(440.0), constant(0.5), constant(0.3), constant(0.0)).empty())
        << "any non-zero gate keeps the note";
    // The retrigger ends the old note one sample early, at 9, so the new note-on at 10 comes
    // strictly after it.
    EXPECT_EQ(createFrom(*m, constant(440.0), constant(0.5), constant(1.0), pulseAt(blockLength, 10)),
              (std::vector<Msg>{{0x90, 55, 0, 9}, {0x90, 69, 64, 10}}));
    // With the trigger at sample 0 the block has no earlier sample, so the note-off stays at 0 and
    // the note-on moves to 1.
    EXPECT_EQ(createFrom(*m, constant(880.0), constant(0.5), constant(1.0), pulseAt(blockLength, 0)),
              (std::vector<Msg>{{0x90, 69, 0, 0}, {0x90, 81, 64, 1}}));
    EXPECT_EQ(createFrom(*m, constant(880.0), constant(0.5), pulseAt(blockLength, 0, 1.0), constant(0.0)),
              (std::vector<Msg>{{0x90, 81, 0, 1}}))
        << "the gate closes at sample 1";

    // A retrigger that finds no note ends the one sounding; the closing gate sends nothing more.
    createFrom(*m, constant(440.0), constant(0.5), constant(1.0), constant(0.0));
    // 0 Hz maps to no note, so the trigger at 5 only ends note 69, again one sample ahead.
    EXPECT_EQ(createFrom(*m, constant(0.0), constant(0.5), constant(1.0), pulseAt(blockLength, 5)),
              (std::vector<Msg>{{0x90, 69, 0, 4}}));
    EXPECT_FALSE(m->sounding());
    EXPECT_TRUE(createFrom(*m, constant(440.0), constant(0.5), constant(0.0), constant(0.0)).empty());

    // A tiny amplitude starts a note of velocity 0; not a number closes the gate.
    EXPECT_EQ(createFrom(*m, constant(440.0), constant(0.001), constant(1.0), constant(0.0)),
              (std::vector<Msg>{{0x90, 69, 0, 0}}));
    // A velocity-0 message reads as a note-off to a MIDI receiver, yet the creator counts the note
    // as sounding and so sends an end for it in the next block.
    EXPECT_TRUE(m->sounding());
    EXPECT_EQ(createFrom(*m, constant(440.0), constant(0.5), constant(nan), constant(0.0)),
              (std::vector<Msg>{{0x90, 69, 0, 0}}));
}

TEST_F(MIDINoteConvertersTest, NoteCreatorCarriesTheDetuneToItsNoteOff) {
    auto m = bench.make<DorvelMIDINoteCreator>();
    change(*m, 0, 1.0);
    m->feed(0, constant(452.0));
    m->feed(1, constant(1.0));
    // The gate is open for sample 0 alone, so a single block holds both the note-on and its
    // note-off.
    m->feed(2, pulseAt(blockLength, 0, 1.0));
    m->feed(3, constant(0.0));
    runBlock(*m, {});
    ASSERT_EQ(m->midiOut(0).size(), 2u);
    EXPECT_NEAR(m->midiOut(0)[0].detune, 46.58, 0.01);
    // Compared exactly, since a receiver that matches notes by detune, as MIDINoteDynamicFilter
    // does, wouldn't pair the two messages if the values differed.
    EXPECT_EQ(m->midiOut(0)[1].detune, m->midiOut(0)[0].detune);
}

TEST_F(MIDINoteConvertersTest, NoteCreator2Triggers) {
    auto m = bench.make<MIDINoteCreator2>(0);
    Signal on = constant(0.0), off = constant(0.0), f = constant(440.0);
    // Triggers are read at each sample without edge detection, so three ones in a row give three
    // note-ons. At sample 5 both triggers are set and only the note-on goes out; 1.5 at sample 9
    // isn't a trigger value.
    on[3] = on[4] = on[5] = 1.0;
    off[5] = off[8] = 1.0;
    off[9] = 1.5;
    // The frequency jumps after the last note-on. The note-off at 8 then names 81 although only 69
    // was started, because it is computed from the current input.
    for (size_t i = 6; i < blockLength; ++i) f[i] = 880.0;
    EXPECT_EQ(createFrom(*m, f, constant(0.5), on, off),
              (std::vector<Msg>{{0x90, 69, 64, 3}, {0x90, 69, 64, 4}, {0x90, 69, 64, 5}, {0x90, 81, 0, 8}}))
        << "the note-on trigger wins; a note-off ends the note the frequency maps to now";
    EXPECT_EQ(createFrom(*m, constant(440.0), constant(0.0), pulseAt(blockLength, 2), constant(0.0)),
              (std::vector<Msg>{{0x90, 69, 0, 2}}));
    // Without a valid frequency there is no note to name, so neither trigger sends anything.
    EXPECT_TRUE(createFrom(*m, constant(nan), constant(0.5), constant(1.0), constant(1.0)).empty());

    auto d = bench.make<MIDINoteCreator2>(1);
    d->eventsIn(2) = {value(1, 1.0)};
    runBlock(*d, {});
    EXPECT_TRUE(d->midiOut(0).empty()) << "no frequency or amplitude yet";
    d->eventsIn(0) = {value(0, 440.0)};
    d->eventsIn(1) = {value(0, 1.0)};
    d->eventsIn(2) = {value(3, 0.5)};
    runBlock(*d, {});
    EXPECT_TRUE(d->midiOut(0).empty()) << "a trigger of another value does nothing";
    d->eventsIn(2) = {value(4, 1.0)};
    d->eventsIn(3) = {value(6, 1.0)};
    runBlock(*d, {});
    EXPECT_EQ(msgs(d->midiOut(0)), (std::vector<Msg>{{0x90, 69, 127, 4}, {0x90, 69, 0, 6}}))
        << "the values of an earlier block";
}

TEST_F(MIDINoteConvertersTest, NoteExtractor2AudioRate) {
    auto m = bench.make<MIDINoteExtractor2>(0);
    // In turn: a plain note, a controller that must raise no trigger, two notes at offset 20, a
    // note-off for a key that never started, and at 40 a note-on followed by one of velocity 0,
    // which counts as a note-off.
    runBlock(*m, {{ev(0x90, 69, 127, 5), ev(0xB0, 7, 7, 6), ev(0x93, 60, 64, 20, 50.0f), ev(0x91, 62, 100, 20),
                   ev(0x80, 64, 64, 30), ev(0x92, 65, 10, 40), ev(0x92, 65, 0, 40)}});
    const Signal f = m->out(0, blockLength), a = m->out(1, blockLength), on = m->out(2, blockLength),
                 off = m->out(3, blockLength);
    EXPECT_EQ(f[4], 0.0);
    EXPECT_EQ(f[5], 440.0);
    EXPECT_EQ(a[19], 1.0);
    EXPECT_NEAR(f[20], 261.6256 * std::pow(2.0, 2.0 / 12.0), 0.01) << "the second note at one offset is held";
    // Written as a product with the reciprocal because the comparison is exact, and 100.0 / 127.0
    // can differ from it in the last bit.
    EXPECT_EQ(a[20], 100.0 * (1.0 / 127.0));
    EXPECT_NEAR(f[30], 329.63, 0.01) << "the note-off's own note";
    EXPECT_EQ(a[30], 0.0);
    std::vector<size_t> ons, offs;
    for (size_t i = 0; i < blockLength; ++i) {
        if (on[i] != 0.0) ons.push_back(i);
        if (off[i] != 0.0) offs.push_back(i);
    }
    // Offset 40 stands in both lists: the note-on and the note-off there each raise their own
    // trigger.
    EXPECT_EQ(ons, (std::vector<size_t>{5, 20, 40}));
    EXPECT_EQ(offs, (std::vector<size_t>{30, 40}));
    runBlock(*m, {});
    // In a block without events the frequency stays at that of note 65 and the amplitude at 0,
    // while the note-on trigger falls back to zero.
    EXPECT_EQ(m->out(0, blockLength), constant(f[63]));
    EXPECT_EQ(m->out(1, blockLength), constant(0.0));
    EXPECT_EQ(m->out(2, blockLength), constant(0.0));

    auto detuned = bench.make<MIDINoteExtractor2>(0);
    runBlock(*detuned, {{ev(0x90, 60, 64, 0, 50.0f)}});
    // 50 cents is half a semitone, or 1/24 of an octave, hence the exponent.
    EXPECT_NEAR(detuned->out(0, 1)[0], 261.6256 * std::pow(2.0, 1.0 / 24.0), 0.001);
    EXPECT_EQ(detuned->out(1, 1)[0], 64.0 * (1.0 / 127.0));
}

TEST_F(MIDINoteConvertersTest, NoteExtractor2Discrete) {
    auto m = bench.make<MIDINoteExtractor2>(1);
    runBlock(*m, {{ev(0x90, 69, 127, 5), ev(0xE0, 1, 1, 6), ev(0x85, 69, 64, 9), ev(0x90, 69, 127, 9)}});
    // One frequency event for each note message: the pitch bend gives none, so three remain, which
    // the trigger outputs split into two note-ons and one note-off.
    ASSERT_EQ(m->eventsOut(0).size(), 3u);
    EXPECT_EQ(m->eventsOut(0)[0].value, 440.0);
    EXPECT_EQ(m->eventsOut(1)[1].value, 0.0);
    EXPECT_EQ(m->eventsOut(1)[1].sampleOffset, 9u);
    ASSERT_EQ(m->eventsOut(2).size(), 2u);
    ASSERT_EQ(m->eventsOut(3).size(), 1u);
    EXPECT_EQ(m->eventsOut(3)[0].value, 1.0);
    runBlock(*m, {});
    EXPECT_TRUE(m->eventsOut(0).empty());
}

TEST_F(MIDINoteConvertersTest, FrequencyToNoteAndBack) {
    auto creator = bench.make<MIDINoteCreator2>(0);
    auto extractor = bench.make<MIDINoteExtractor2>(0);
    // Without the switch only the nearest note would arrive: 453 Hz would come back as note 70,
    // about 466.16 Hz.
    change(*creator, 0, 1.0);
    for (double f : {8.0, 27.5, 261.0, 452.0, 453.0, 1000.0, 12000.0}) {
        SCOPED_TRACE(f);
        createFrom(*creator, constant(f), constant(0.5), pulseAt(blockLength, 0), constant(0.0));
        ASSERT_EQ(creator->midiOut(0).size(), 1u);
        runBlock(*extractor, {creator->midiOut(0)});
        EXPECT_NEAR(extractor->out(0, 1)[0] / f, 1.0, 1e-6) << "the detune carries the rest of the pitch";
    }
}

TEST_F(MIDINoteConvertersTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId :
         {"com.quorel.MIDINoteCreator", "com.quorel.MIDINoteCreator2", "com.quorel.discrete.MIDINoteCreator2"}) {
        RoundTrip trip;
        roundTrip(trip, typeId, {{0, 1.0}});
    }
    for (const char* typeId : {"com.quorel.MIDINoteExtractor2", "com.quorel.discrete.MIDINoteExtractor2"}) {
        RoundTrip trip;
        // Nothing is changed before the trip; getting a module back is the whole check.
        EXPECT_NE(trip.run(typeId, [](Dorvel&) {}), nullptr) << typeId;
    }
}

}  // namespace
}  // namespace quorel
