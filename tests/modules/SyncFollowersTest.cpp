/*
 * Feeds hand-written transport records to three followers and checks what each makes of them:
 * plain values and events, MIDI clock messages, and DIN sync pulses. A fixed source is attached
 * with follow(); after that a test changes the source's record and runs the module, which reads
 * the record for that block. The followers compare a record with what they saw earlier, so jumps,
 * stops and changed values depend on the order of the blocks within a test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/control/SyncExtractor.h"
#include "modules/control/SyncToDINSync.h"
#include "modules/control/SyncToMIDI.h"
#include "tests/modules/SyncHarness.h"

namespace quorel {
namespace {

using namespace test::harness;
using test::sync::FixedSource;

// ---- Sync Extractor ---------------------------------------------------------------------------

TEST(SyncExtractor, WithoutASourceGivesTheDefaults) {
    Bench rig{44100, 64};
    auto samples = rig.make<SyncExtractor>(0);
    samples->process();
    // Output 4 is the samples per quarter note: 44100 * 60 / 120 = 22050.
    const double expected[SyncExtractor::sampleOutputs] = {0, 120, 4, 4, 22050, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t o = 0; o < SyncExtractor::sampleOutputs; ++o) EXPECT_EQ(samples->out(o, 64), constant(expected[o])) << o;
    EXPECT_EQ(samples->outputs()[6].name, "Last Bar Started at (in 1 ppq)");
    EXPECT_EQ(samples->getFlags(), 78u);

    auto events = rig.make<SyncExtractor>(1);
    events->runEvents();
    for (uint32_t o = 0; o < SyncExtractor::discreteOutputCount; ++o) EXPECT_TRUE(events->eventsOut(o).empty());
    EXPECT_EQ(events->getTypeId(), "com.quorel.discrete.SyncExtractor");
}

TEST(SyncExtractor, ReadsTheRecordAndTriggersAtTheBarStart) {
    Bench rig{44100, 64};
    FixedSource source;
    auto m = rig.make<SyncExtractor>(0);
    source.follow(*m);
    struct Case {
        bool playing;
        int32_t toNextBar;
        int64_t trigger;  // -1: none
    };
    // The trigger falls on the sample where the next bar starts, if the source plays and that
    // sample is inside the block. With 64 samples the last valid offset is 63, so 64 already
    // belongs to the next block.
    for (const Case& c : {Case{true, 0, 0}, Case{true, 17, 17}, Case{true, 64, -1}, Case{true, 100, -1},
                          Case{false, 3, -1}}) {
        // The record is written in place, with no further broadcast; the follower sees it on its
        // next process().
        TransportInfo& r = source.record();
        r.playing = c.playing;
        r.tempo = 0.0;
        r.ppqPos = 5.5;
        r.barStartPos = 4.0;
        r.samplePos = 1000.0;
        r.cycleActive = 1;
        r.cycleStartPos = 2.0;
        r.cycleEndPos = 6.0;
        r.timeSigNumerator = 3;
        r.barStartOffset = c.toNextBar;
        m->process();
        EXPECT_EQ(m->out(0, 1)[0], c.playing ? 1.0 : 0.0);
        EXPECT_EQ(m->out(2, 1)[0], 3.0);
        // With tempo 0 the sample form falls back to the value for 120 beats a minute. The
        // discrete form sends 0 instead.
        EXPECT_EQ(m->out(4, 1)[0], 22050.0);  // tempo 0
        EXPECT_EQ(m->out(5, 1)[0], 5.5);
        EXPECT_EQ(m->out(6, 1)[0], 4.0);
        EXPECT_EQ(m->out(8, 1)[0], 1.0);
        EXPECT_EQ(m->out(10, 1)[0], 6.0);
        const Signal trigger = m->out(SyncExtractor::outTrigger, 64);
        EXPECT_EQ(trigger, c.trigger < 0 ? constant(0.0) : pulseAt(64, static_cast<size_t>(c.trigger))) << c.toNextBar;
        // While playing, the sample position counts up within the block: 1000 + 63 at the last
        // sample. Stopped, it holds 1000.
        EXPECT_EQ(m->out(11, 64)[63], c.playing ? 1063.0 : 1000.0);
    }
}

TEST(SyncExtractor, DiscreteFormSendsChangedValuesOnly) {
    Bench rig{44100, 64};
    FixedSource source;
    auto m = rig.make<SyncExtractor>(1);
    source.follow(*m);
    source.record().playing = 1;
    source.record().tempo = 0.0;
    source.record().barStartOffset = 9;
    m->runEvents();
    size_t values = 0;
    for (uint32_t o = 0; o < SyncExtractor::discreteOutputCount; ++o)
        if (o != SyncExtractor::outTrigger) values += m->eventsOut(o).size();
    // On the first run the values go out as ten events; the trigger is counted apart because it
    // marks a moment and not a changed value.
    EXPECT_EQ(values, 10u);
    EXPECT_EQ(m->eventsOut(4)[0].value, 0.0);  // tempo 0: no samples per quarter note
    ASSERT_EQ(m->eventsOut(SyncExtractor::outTrigger).size(), 1u);
    EXPECT_EQ(m->eventsOut(SyncExtractor::outTrigger)[0].sampleOffset, 9);

    source.record().ppqPos = 1.25;
    source.record().barStartOffset = 64;
    m->runEvents();
    // Between the runs just the position on output 5 has a new value, and offset 64 is outside the
    // block, so the trigger stays silent too.
    for (uint32_t o = 0; o < SyncExtractor::discreteOutputCount; ++o)
        EXPECT_EQ(m->eventsOut(o).size(), o == 5 ? 1u : 0u) << o;
}

// ---- Sync To MIDI Clock -----------------------------------------------------------------------

struct Message {
    uint8_t status, data1, data2;
    int32_t offset;
    bool operator==(const Message&) const = default;
};

// Reduces events to the fields compared here, so whole lists can be checked with one equality.
std::vector<Message> messages(const std::vector<MIDIEvent>& events) {
    std::vector<Message> result;
    for (const MIDIEvent& e : events) result.push_back({e.status, e.data1, e.data2, e.sampleOffset});
    return result;
}

class SyncToMIDITest : public ::testing::Test {
protected:
    Bench rig{44100, 512};
    FixedSource source;
    std::unique_ptr<Opened<SyncToMIDI>> m = rig.make<SyncToMIDI>();
    // The quarter notes in one block at 120 beats a minute, about 0.0232. A clock is due every
    // 1/24, about 0.0417, so many blocks carry none.
    const double q = 512.0 / 44100.0 / 60.0 * 120.0;

    void SetUp() override { source.follow(*m); }
    // The output is cleared first so that the result holds the messages of this block alone.
    std::vector<Message> block(double ppq, bool changed = false) {
        source.playAt(ppq, 120.0, 512, 44100.0, changed);
        m->midiOut(0).clear();
        m->process();
        return messages(m->midiOut(0));
    }
};

TEST_F(SyncToMIDITest, StartThenClocksAtTheirSamples) {
    EXPECT_EQ(block(0.0, true), (std::vector<Message>{{0xFA, 0, 0, 0}, {0xF8, 0, 0, 0}}));
    // The second block starts at q and the next clock is due at 1/24. The clock lies about 0.794
    // of the way through, and 511 times that is cut to sample 405.
    EXPECT_EQ(block(q), (std::vector<Message>{{0xF8, 0, 0, static_cast<int32_t>(511 * (1.0 / 24 - q) / q)}}));
    EXPECT_EQ(static_cast<int32_t>(511 * (1.0 / 24 - q) / q), 405);
    // Every later block: the clocks strictly inside it, 24 per quarter note overall.
    size_t clocks = 0;
    double ppq = 2 * q;
    for (int b = 0; b < 200; ++b, ppq += q)
        for (const Message& message : block(ppq)) {
            EXPECT_EQ(message.status, 0xF8);
            EXPECT_GE(message.offset, 0);
            EXPECT_LT(message.offset, 512);
            ++clocks;
        }
    // ppq is now the end of the last block, about 4.69, or 112.57 clocks. Clocks 0 and 1 came in
    // the first two blocks, so 2 to 112 remain, which is 111. The small subtraction leaves out a
    // clock falling exactly on the end.
    EXPECT_EQ(clocks, static_cast<size_t>(std::floor(ppq * 24.0 - 1e-9)) - 1);

    source.record().playing = 0;
    m->midiOut(0).clear();
    m->process();
    // The stop goes out once, on the change to stopped; a second stopped block sends nothing.
    EXPECT_EQ(messages(m->midiOut(0)), (std::vector<Message>{{0xFC, 0, 0, 0}}));
    m->midiOut(0).clear();
    m->process();
    EXPECT_TRUE(m->midiOut(0).empty());
}

TEST_F(SyncToMIDITest, JumpsSendTheSongPosition) {
    struct Case {
        double from, to;
        bool option;
        std::vector<Message> before;  // the messages at offset 0 ahead of any clock
    };
    // The song position counts sixteenth notes, four to a quarter, with the low seven bits first:
    // 8.0 gives 32, and 1000.0 gives 4000, sent as 32 and 31. The next expected position is from +
    // q, and small deviations from it are tolerated. 5000.0 would need 20000, above the 14-bit
    // limit of 16383.
    const Case cases[] = {
        {16.0, 8.0, false, {{0xF2, 32, 0, 0}}},
        {16.0, 8.0, true, {{0xFC, 0, 0, 0}, {0xF2, 32, 0, 0}, {0xFA, 0, 0, 0}}},
        {1.0, 1.0 + q * 1.005, false, {}},
        // A host's rounding to ticks of 1/1920 quarter note is no jump; beyond two ticks it is.
        {1.0, 1.0 + q + 1.5 / 1920.0, false, {}},
        {1.0, 1.0 + q + 3.0 / 1920.0, false, {{0xF2, 4, 0, 0}}},
        {1.0, 1.0 + q * 1.5, false, {{0xF2, 4, 0, 0}}},
        {1.0, 1000.0, false, {{0xF2, 4000 & 0x7F, 4000 >> 7, 0}}},
        {1.0, 5000.0, false, {{0xF2, 0x7F, 0x7F, 0}}},  // beyond 14 bits: the largest position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // A new module for each case, so no position is left over from the one before.
        auto module = rig.make<SyncToMIDI>();
        source.follow(*module);
        changeAs(*module, SyncToMIDI::idStopStartOnPosition, c.option);
        test::LogCapture capture;
        source.playAt(c.from, 120.0, 512, 44100.0);
        module->process();
        // The first block brings its own start messages, which are dropped; the comparison is
        // about the second block.
        module->midiOut(0).clear();
        source.playAt(c.to, 120.0, 512, 44100.0);
        module->process();
        std::vector<Message> got = messages(module->midiOut(0));
        std::erase_if(got, [](const Message& m) { return m.status == 0xF8; });
        EXPECT_EQ(got, c.before);
        for (const Message& message : got) EXPECT_LE(message.data2, 0x7F);
    }
}

TEST_F(SyncToMIDITest, AStartAwayFromZeroIsAContinue) {
    const std::vector<Message> first = block(2.0, true);
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], (Message{0xFB, 0, 0, 0}));
    // 2.0 quarter notes are 8 sixteenths. 2.0 is also exactly on a clock, yet the loop below
    // expects no further message at sample 0.
    EXPECT_EQ(first[1], (Message{0xF2, 8, 0, 0}));  // a jump from 0
    for (size_t i = 2; i < first.size(); ++i) EXPECT_NE(first[i].offset, 0);
}

// ---- Sync To DINSync --------------------------------------------------------------------------

TEST(SyncToDINSync, PulsesAtTheDivisionWithTheLongestLength) {
    Bench rig{44100, 512};
    FixedSource source;
    auto m = rig.make<SyncToDINSync>();
    source.follow(*m);
    // 1/96 of a whole note is 1/24 of a quarter, so pulses are 22050 / 24 = 918.75 samples apart.
    // The longest length is half of that, cut to 459.
    change(*m, SyncToDINSync::idPulseAt, 12.0);  // "1/96"
    const double q = 512.0 / 44100.0 / 60.0 * 120.0;
    Signal pulses;
    double ppq = 0.0;
    for (int b = 0; b < 40; ++b, ppq += q) {
        source.playAt(ppq, 120.0, 512, 44100.0);
        m->process();
        const Signal part = m->out(0, 512);
        pulses.insert(pulses.end(), part.begin(), part.end());
        EXPECT_EQ(m->out(1, 512), constant(512, 1.0));
    }
    EXPECT_EQ(m->getCalculatedMaximum(), 459);
    // The calculated length reaches its parameter in the idle call, so that must run before the
    // parameter is read.
    m->onNonGuiIdle();
    EXPECT_EQ(valueOf(*m, SyncToDINSync::idCalculatedLength), 459.0);
    // Rising edges about every 918.75 samples, each pulse 459 samples long.
    std::vector<size_t> rises;
    size_t run = 0;
    for (size_t k = 0; k < pulses.size(); ++k) {
        if (pulses[k] == 1.0 && (k == 0 || pulses[k - 1] == 0.0)) rises.push_back(k);
        if (pulses[k] == 1.0) ++run;
        if (pulses[k] == 0.0 && k > 0 && pulses[k - 1] == 1.0) {
            EXPECT_EQ(run, 459u) << k;
            run = 0;
        }
    }
    ASSERT_GT(rises.size(), 10u);
    // The spacing is not a whole number of samples, so single distances vary and the mean is
    // compared.
    EXPECT_NEAR(static_cast<double>(rises.back() - rises.front()) / (rises.size() - 1), 918.75, 1.0);

    // Stopped: both outputs silent.
    source.record().playing = 0;
    m->process();
    EXPECT_EQ(m->out(0, 512), constant(512, 0.0));
    EXPECT_EQ(m->out(1, 512), constant(512, 0.0));
}

TEST(SyncToDINSync, UserLengthIsCutToTheMaximum) {
    Bench rig{44100, 512};
    FixedSource source;
    auto m = rig.make<SyncToDINSync>();
    source.follow(*m);
    change(*m, SyncToDINSync::idPulseAt, 12.0);
    changeAs(*m, SyncToDINSync::idOverride, true);
    change(*m, SyncToDINSync::idUserLength, 100.0);
    source.playAt(0.0, 120.0, 512, 44100.0);
    m->process();
    source.playAt(0.0, 240.0, 512, 44100.0);
    m->process();
    // At 240 beats a minute pulses are 459.375 samples apart, and half of that is cut to 229.
    EXPECT_EQ(m->getCalculatedMaximum(), 229);  // doubled tempo, half the length
    change(*m, SyncToDINSync::idUserLength, 1000.0);
    m->process();
    m->onNonGuiIdle();
    EXPECT_EQ(valueOf(*m, SyncToDINSync::idUserLength), 229.0);

    source.playAt(1.0, 120.0, 512, 44100.0);
    // Written after playAt(), which would overwrite it. Position 1.0 is on a pulse, so the silence
    // comes from the tempo of 0, and the maximum keeps its last value.
    source.record().tempo = 0.0;  // nothing changes, and no edge
    m->process();
    EXPECT_EQ(m->getCalculatedMaximum(), 229);
    EXPECT_EQ(m->out(0, 512), constant(512, 0.0));
}

TEST(SyncFollowers, RoundTrips) {
    for (const char* typeId : {"com.quorel.SyncExtractor", "com.quorel.discrete.SyncExtractor", "com.quorel.SyncToMIDI",
                               "com.quorel.SyncToDINSync"}) {
        RoundTrip trip;
        // Stays empty for the two extractor types, whose round trip then sets no parameter values.
        std::vector<std::pair<int32_t, double>> values;
        if (std::string(typeId) == "com.quorel.SyncToMIDI") values = {{SyncToMIDI::idStopStartOnPosition, 1.0}};
        if (std::string(typeId) == "com.quorel.SyncToDINSync")
            values = {{SyncToDINSync::idPulseAt, 7.0}, {SyncToDINSync::idOverride, 1.0},
                      {SyncToDINSync::idUserLength, 321.0}};
        roundTrip(trip, typeId, values);
    }
}

}  // namespace
}  // namespace quorel
