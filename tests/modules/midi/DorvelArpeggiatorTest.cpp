/*
 * Plays keys into the arpeggiator's three variants and compares the notes that come out with step
 * times worked out by hand. The fixture cuts absolute sample times into blocks, feeds the keys
 * and, where a variant has one, the sample input, then turns the output back into absolute times,
 * so a test need not think about block borders. A module keeps its held keys and step position
 * between blocks, so a new one is made for each case. Expected times rest on 44.1 kHz and, without
 * a sync source, on 120 bpm.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "modules/midi/DorvelArpeggiator.h"
#include "modules/midi/MIDIToSync.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;
using A = DorvelArpeggiator;

// An event at an absolute sample time.
struct Timed {
    // Counted from the start of the run, not of a block. On output it is the block start plus the
    // event's offset.
    int64_t at;
    int status, data1, data2;
    bool operator==(const Timed&) const = default;
};

class ArpeggiatorTest : public ::testing::Test {
protected:
    // Runs the module for `samples` samples in 64-sample blocks; inputs at absolute times; the
    // sample input (variants 1 and 2) reads input(n) at absolute sample n.
    template <class Input>
    std::vector<Timed> run(Opened<A>& m, const std::vector<Timed>& inputs, int64_t samples, Input input) {
        std::vector<Timed> out;
        // Whole blocks are run, so a length that is not a multiple of 64 is rounded up: 600
        // samples become 10 blocks, or 640, and events from the last 40 are returned too.
        for (int64_t start = 0; start < samples; start += blockLength) {
            std::vector<MIDIEvent> events;
            // Events keep their order in the list within a block, so a list has to be in time
            // order. One timed after the last block is never sent.
            for (const Timed& t : inputs)
                if (t.at >= start && t.at < start + static_cast<int64_t>(blockLength))
                    events.push_back(ev(static_cast<uint8_t>(t.status), static_cast<uint8_t>(t.data1),
                                        static_cast<uint8_t>(t.data2), static_cast<int32_t>(t.at - start)));
            // Variant 0 has no sample input, so there the function is not called and its values
            // play no part.
            if (m.getPortCount(portInput, portSample) > 0) {
                Signal block(blockLength);
                for (size_t i = 0; i < blockLength; ++i) block[i] = input(start + static_cast<int64_t>(i));
                m.feed(0, block);
            }
            runBlock(m, {events});
            for (const MIDIEvent& e : m.midiOut(0)) out.push_back({start + e.sampleOffset, e.status, e.data1, e.data2});
        }
        return out;
    }
    std::vector<Timed> run(Opened<A>& m, const std::vector<Timed>& inputs, int64_t samples) {
        return run(m, inputs, samples, [](int64_t) { return 0.0; });
    }
    // Leaves out note-ons with velocity 0, which in MIDI mean a note-off, and accepts any channel,
    // since the low four bits of the status are masked away.
    static std::vector<int> noteOns(const std::vector<Timed>& events) {
        std::vector<int> notes;
        for (const Timed& e : events)
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0) notes.push_back(e.data1);
        return notes;
    }
    static std::vector<int64_t> onTimes(const std::vector<Timed>& events) {
        std::vector<int64_t> times;
        for (const Timed& e : events)
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0) times.push_back(e.at);
        return times;
    }
    Bench bench;
};

// Extra times at the end of got are allowed, as a run may reach one step further than the list.
// The tolerance of one sample covers step times that are truncated to whole offsets.
void expectTimes(const std::vector<int64_t>& got, const std::vector<int64_t>& want) {
    ASSERT_GE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(static_cast<double>(got[i]), static_cast<double>(want[i]), 1.0) << i;
}

// Pressed in the order 67, 60, 64, which is neither rising nor falling, so playing by order of
// arrival can be told from both sorted orders.
const std::vector<Timed> chordGCE = {{0, 0x90, 67, 100}, {0, 0x90, 60, 100}, {0, 0x90, 64, 100}};

TEST_F(ArpeggiatorTest, VariantsAndParameters) {
    struct Case {
        int variant;
        const char* id;
        const char* name;
        uint32_t sampleInputs;
        bool followsSync;
    };
    for (const Case& c : {Case{0, "com.quorel.Arpeggiator", "Arpeggiator", 0, true},
                          Case{1, "com.quorel.Arpeggiator.basic", "Arpeggiator (Basic)", 1, true},
                          Case{2, "com.quorel.Arpeggiator.trigger", "Arpeggiator (Trigger)", 1, false}}) {
        auto m = bench.make<A>(c.variant);
        EXPECT_EQ(m->getTypeId(), c.id);
        EXPECT_EQ(m->getName(), c.name);
        EXPECT_EQ(m->getPortCount(portInput, portSample), c.sampleInputs);
        EXPECT_EQ(m->hasFlags(Dorvel::flagFollowsSync), c.followsSync);
        EXPECT_EQ(m->getParameter(A::idDuration) != nullptr, c.variant == 0);
        EXPECT_EQ(m->getParameter(A::idSwing) != nullptr, c.variant != 2);
        EXPECT_EQ(m->getParameter(A::idOffGeneratesNext) != nullptr, c.variant == 2);
        EXPECT_EQ(m->getParameter(6), nullptr);
    }
    auto basic = bench.make<A>(1);
    EXPECT_EQ(basic->inputs()[0].name, "Duration in PPQ, ]0.0, ...]");
    auto trig = bench.make<A>(2);
    EXPECT_EQ(trig->inputs()[0].name, "Trigger for next event");
    // The default of 1/16 is what the later tests count on when they leave the duration alone: a
    // quarter of a beat, or 5512.5 samples.
    auto m = bench.make<A>(0);
    std::string shown;
    m->getParameter(A::idDuration)->getValue(shown);
    EXPECT_EQ(shown, "1/16");
}

TEST_F(ArpeggiatorTest, Orderings) {
    struct Case {
        int mode, octaves;
        std::vector<Timed> keys;
        std::vector<int> plays;
    };
    const std::vector<Timed> ce = {{0, 0x90, 60, 100}, {0, 0x90, 64, 100}};
    // Modes 2 and 3 both go up and down, but 2 plays the top and bottom notes once per turn and 3
    // plays them twice. A second octave adds each key plus 12 to the cycle. For key 120 that would
    // be 132, above the MIDI limit of 127, so 120 alone repeats.
    const Case cases[] = {
        {0, 0, chordGCE, {60, 64, 67, 60, 64, 67}},
        {1, 0, chordGCE, {67, 64, 60, 67, 64, 60}},
        {6, 0, chordGCE, {67, 60, 64, 67, 60, 64}},
        {2, 0, chordGCE, {60, 64, 67, 64, 60, 64, 67}},
        {3, 0, chordGCE, {60, 64, 67, 67, 64, 60, 60, 64}},
        {4, 0, chordGCE, {67, 64, 60, 64, 67, 64, 60}},
        {0, 1, ce, {60, 64, 72, 76, 60}},
        {1, 1, ce, {76, 72, 64, 60, 76}},
        {0, 2, {{0, 0x90, 120, 100}}, {120, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " octaves " << c.octaves + 1);
        auto m = bench.make<A>(0);
        edit(*m, A::idArpMode, c.mode);
        edit(*m, A::idOctaveRange, c.octaves);
        // 5513 is the step of 5512.5 rounded up, so the last wanted note is always reached. One
        // more can slip in: six plays run past 33075, where the seventh starts.
        const auto events = run(*m, c.keys, static_cast<int64_t>(5513 * c.plays.size()));
        std::vector<int> got = noteOns(events);
        // Cuts off such an extra note. Taking the smaller size keeps a result that is too short
        // from being padded with zeros.
        got.resize(std::min(got.size(), c.plays.size()));
        EXPECT_EQ(got, c.plays);
    }
}

TEST_F(ArpeggiatorTest, StepTimesGateAndSwing) {
    auto m = bench.make<A>(0);
    // 21504 is exactly 336 blocks. It ends after the fourth note-off, at 3 * 5512.5 + 4961.25 =
    // 21498.75, and before the fifth note-on at 22050.
    const auto events = run(*m, {{0, 0x90, 60, 100}}, 21504);
    // 120 bpm, 1/16 at 44.1 kHz: 5512.5 samples a step; the note sounds 0.9 of it (4961.25).
    // Offsets are truncated step times, summed in doubles span by span: within a sample.
    const std::vector<Timed> expected = {{0, 0x90, 60, 100},     {4961, 0x80, 60, 0},   {5512, 0x90, 60, 100},
                                         {10473, 0x80, 60, 0},   {11025, 0x90, 60, 100}, {15986, 0x80, 60, 0},
                                         {16537, 0x90, 60, 100}, {21498, 0x80, 60, 0}};
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(events[i].at), static_cast<double>(expected[i].at), 1.0) << i;
        EXPECT_EQ(events[i].status, expected[i].status) << i;
        EXPECT_EQ(events[i].data2, expected[i].data2) << i;
    }

    auto swung = bench.make<A>(0);
    // A long and a short step still add up to half a beat, 11025 samples, so every second note
    // stays on the even grid.
    edit(*swung, A::idSwing, 0.5);
    const auto times = onTimes(run(*swung, {{0, 0x90, 60, 100}}, 30000));
    // Long and short steps of 0.3125 and 0.1875 beats: 6890.625 and 4134.375 samples.
    expectTimes(times, {0, 6890, 11025, 17915, 22050, 28940});

    auto divided = bench.make<A>(0);
    edit(*divided, A::idProportional, 1.0);
    const auto thirds = onTimes(run(*divided, chordGCE, 6000));
    expectTimes(thirds, {0, 1837, 3675, 5512});  // a third of the step for three keys

    auto normal = bench.make<A>(0);
    // The keys' velocities, 20 and 120, lie on either side of the expected 102, so neither of them
    // can pass for it.
    edit(*normal, A::idVelocity, 2);
    for (const Timed& e : run(*normal, {{0, 0x90, 60, 20}, {0, 0x90, 64, 120}}, 12000))
        if (e.status == 0x90) {
            EXPECT_EQ(e.data2, 102);
        }
}

TEST_F(ArpeggiatorTest, PassThroughReleaseAndAllNotesOff) {
    // Everything uses channel 2, so the notes played must keep the channel of their keys. The run
    // ends before 4961, where the gate would close, so the note-off at 1000 can come only from CC
    // 123, which is passed on ahead of it.
    auto m = bench.make<A>(0);
    const auto events = run(*m,
                            {{0, 0x91, 60, 100}, {3, 0xC1, 5, 0}, {4, 0xE1, 0, 64}, {5, 0xA1, 60, 9}, {6, 0xB1, 7, 1},
                             {100, 0x91, 64, 100}, {200, 0x81, 64, 0}, {1000, 0xB1, 123, 0}},
                            1100);
    const std::vector<Timed> expected = {{0, 0x91, 60, 100}, {3, 0xC1, 5, 0},  {4, 0xE1, 0, 64},  {5, 0xA1, 60, 9},
                                         {6, 0xB1, 7, 1},    {1000, 0xB1, 123, 0}, {1000, 0x81, 60, 0}};
    EXPECT_EQ(events, expected) << "a key released before its step adds nothing; CC 123 ends the sounding note";

    auto lone = bench.make<A>(0);
    edit(*lone, A::idOneNoteRepeat, 0.0);
    // Steps at 5512, 11025 and 16537 go by in silence while one key is held.
    const auto held = run(*lone, {{0, 0x90, 60, 100}, {20000, 0x90, 64, 100}}, 30000);
    const auto times = onTimes(held);
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(times[0], 0);
    EXPECT_GT(times[1], 20000) << "a lone note is not repeated until another key joins";

    auto release = bench.make<A>(0);
    // The release comes before the gate would close at 4961, and the run goes on past the steps at
    // 5512 and 11025 to show that nothing more plays.
    const auto off = run(*release, {{0, 0x90, 60, 100}, {1000, 0x80, 60, 0}}, 12000);
    EXPECT_EQ(off, (std::vector<Timed>{{0, 0x90, 60, 100}, {1000, 0x80, 60, 0}}))
        << "releasing the sounding key sends its note-off at the release";
}

TEST_F(ArpeggiatorTest, RandomExclusiveNeverRepeats) {
    auto m = bench.make<A>(0);
    edit(*m, A::idArpMode, 7);
    // A step is 1/24 of a beat, or 918.75 samples, which gives about 218 notes in this run.
    edit(*m, A::idDuration, 6);  // 1/96: many steps
    const auto plays = noteOns(run(*m, chordGCE, 200000));
    ASSERT_GT(plays.size(), 100u);
    std::map<int, int> seen;
    for (size_t i = 0; i < plays.size(); ++i) {
        ++seen[plays[i]];
        if (i > 0) {
            EXPECT_NE(plays[i], plays[i - 1]) << i;
        }
    }
    EXPECT_EQ(seen.size(), 3u);
    // An even spread would give each key a third of the notes. Half of that share is enough here,
    // which leaves room for chance.
    for (const auto& [note, count] : seen) EXPECT_GT(count, static_cast<int>(plays.size()) / 6) << note;

    auto one = bench.make<A>(0);
    // With a single key there is nothing else to choose, so it has to repeat or the module would
    // fall silent. Steps at 0, 5512, 11025 and 16537 fit into the run.
    edit(*one, A::idArpMode, 7);
    EXPECT_EQ(noteOns(run(*one, {{0, 0x90, 62, 100}}, 20000)), (std::vector<int>{62, 62, 62, 62}));
}

TEST_F(ArpeggiatorTest, OneShotPlaysTheChordOnce) {
    auto m = bench.make<A>(0);
    edit(*m, A::idPlayMode, 1);
    // The later keys at 10 and 20 restart the wait, so it counts from 20. Key 60 is released at
    // 3000, while the run is under way, and the remaining notes must still play.
    const auto events = run(*m, {{0, 0x90, 60, 100}, {10, 0x90, 64, 100}, {20, 0x90, 67, 100}, {3000, 0x80, 60, 0}},
                            40000);
    const auto times = onTimes(events);
    EXPECT_EQ(noteOns(events), (std::vector<int>{60, 64, 67}));
    ASSERT_FALSE(times.empty());
    // The run starts with the first 64-sample span longer than what is left of the 1/32 second
    // wait after the last key.
    EXPECT_GE(times[0], 20 + 1378 - 64);
    EXPECT_LT(times[0], 20 + 1378);

    auto updown = bench.make<A>(0);
    edit(*updown, A::idPlayMode, 1);
    edit(*updown, A::idArpMode, 2);
    // One shot of an up-down order is the full way there and back, including the closing 60.
    EXPECT_EQ(noteOns(run(*updown, chordGCE, 40000)), (std::vector<int>{60, 64, 67, 64, 60}));

    auto sustain = bench.make<A>(0);
    edit(*sustain, A::idPlayMode, 2);
    // The usual gate would end the note near 5000 samples. In this play mode the note-off has to
    // wait for the release at 30000.
    const auto held = run(*sustain, {{0, 0x90, 60, 100}, {30000, 0x80, 60, 0}}, 35000);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1], (Timed{30000, 0x80, 60, 0})) << "the last note holds until its key is released";
}

TEST_F(ArpeggiatorTest, BasicAndTriggerVariants) {
    struct Case {
        double beats;
        int64_t step;
    };
    // The input gives the step in beats: 0.5 * 22050 = 11025. Zero and negative values fall back
    // to one beat.
    for (const Case& c : {Case{0.5, 11025}, Case{0.0, 22050}, Case{-3.0, 22050}}) {
        SCOPED_TRACE(c.beats);
        auto m = bench.make<A>(1);
        const auto times = onTimes(run(*m, {{0, 0x90, 60, 100}}, 3 * c.step, [&](int64_t) { return c.beats; }));
        ASSERT_GE(times.size(), 2u);
        EXPECT_NEAR(static_cast<double>(times[1] - times[0]), static_cast<double>(c.step), 1.0);
    }

    auto t = bench.make<A>(2);
    // Pulses are one sample wide and take turns: the first starts a note, the second ends it, the
    // third starts the next. The 0.999 at sample 250 must not count as a pulse.
    const std::set<int64_t> pulses = {100, 200, 300, 400};
    const auto events = run(*t, chordGCE, 600, [&](int64_t n) {
        if (n == 250) return 0.999;
        return pulses.count(n) ? 1.0 : 0.0;
    });
    EXPECT_EQ(events, (std::vector<Timed>{{100, 0x90, 60, 100}, {200, 0x80, 60, 0}, {300, 0x90, 64, 100},
                                          {400, 0x80, 64, 0}}));

    auto paired = bench.make<A>(2);
    // With this set, a note-off no longer uses up a pulse. Four pulses give four notes, and the
    // fourth wraps round to 60.
    edit(*paired, A::idOffDoesNotCount, 1.0);
    const auto both = run(*paired, chordGCE, 600, [&](int64_t n) { return pulses.count(n) ? 1.0 : 0.0; });
    EXPECT_EQ(noteOns(both), (std::vector<int>{60, 64, 67, 60}));
}

TEST_F(ArpeggiatorTest, FollowsTheTempoOfItsSyncSource) {
    struct Case {
        double tempo;
        double step;  // samples between note-ons at 1/16
    };
    // A step is 0.25 * 60 / tempo * 44100 samples. Tempo 5 is treated as 10, giving 66150, and 900
    // as 500, giving 1323.
    for (const Case& c : {Case{60.0, 11025.0}, Case{5.0, 66150.0}, Case{900.0, 1323.0}, Case{240.0, 2756.25}}) {
        SCOPED_TRACE(c.tempo);
        auto clock = bench.make<MIDIToSync>();
        edit(*clock, MIDIToSync::idOverride, 1.0);
        clock->getTransportInfo().tempo = c.tempo;  // what the clock's own block would publish
        auto m = bench.make<A>(0);
        m->setSyncSource(clock.get());
        ASSERT_TRUE(clock->addListener(m.get()));
        // The clock's own block is not run here, so the tempo is written straight into its
        // transport info and announced by hand, once the module is listening.
        clock->broadcastSyncInfo();
        const auto times = onTimes(run(*m, {{0, 0x90, 60, 100}}, static_cast<int64_t>(c.step * 2.5)));
        ASSERT_GE(times.size(), 2u);
        EXPECT_NEAR(static_cast<double>(times[1] - times[0]), c.step, 1.0) << "tempo held to 10 .. 500";
        clock->removeListener(m.get());
        m->setSyncSource(nullptr);
    }

    // 120 to 60 with 417.25 samples left to the note-off: the rest keeps its length in beats.
    auto clock = bench.make<MIDIToSync>();
    auto m = bench.make<A>(0);
    m->setSyncSource(clock.get());
    ASSERT_TRUE(clock->addListener(m.get()));
    clock->broadcastSyncInfo();
    // 71 whole blocks of 64, so the run stops exactly here and the tempo changes on a block
    // border, with the note still sounding.
    const int64_t before = 4544;  // the note-off is due at 4961.25
    run(*m, {{0, 0x90, 60, 100}}, before);
    // No broadcast follows, so the module has to pick up the new tempo from its source while it
    // runs.
    clock->getTransportInfo().tempo = 60.0;
    std::vector<Timed> later;
    // Goes on by hand because run would count time from 0 again. The key pressed earlier is still
    // held in the module, so no events are fed.
    for (int64_t start = before; start < before + 4000; start += blockLength) {
        runBlock(*m, {});
        for (const MIDIEvent& e : m->midiOut(0)) later.push_back({start + e.sampleOffset, e.status, e.data1, e.data2});
    }
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later[0].status, 0x80);
    // Half the tempo doubles the 417.25 samples left to 834.5, so the note-off is due at 5378.5.
    EXPECT_NEAR(static_cast<double>(later[0].at), before + 2 * (4961.25 - before), 1.0);
    clock->removeListener(m.get());
    m->setSyncSource(nullptr);
}

}  // namespace
}  // namespace quorel
