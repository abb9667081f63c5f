/*
 * Feeds hand-built MIDI blocks to the voice counter, time delta and activity modules and compares
 * what comes out. The argument of make picks the output form: with 1 the results are read as
 * discrete events, with 0 as an audio signal. A module keeps its state between runBlock calls, so
 * the expected values of a second block build on what the first one left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/midi/MIDIEventCounters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class EventCountersTest : public ::testing::Test {
protected:
    // Keeps only the values of output 0, in order; sample offsets are dropped and so are not
    // compared.
    template <class M>
    std::vector<double> values(M& m) {
        std::vector<double> v;
        for (const DiscreteEvent& e : m.eventsOut(0)) v.push_back(e.value);
        return v;
    }
    Bench bench;
};

TEST_F(EventCountersTest, NamesAndPassThrough) {
    auto v = bench.make<MIDIVoiceCounter>(1);
    EXPECT_EQ(v->getTypeId(), "com.quorel.discrete.MIDIVoiceCounter");
    std::vector<std::string> names;
    for (const ChannelInfo& port : v->outputs()) names.push_back(port.name);
    // Sorted so that the comparison does not depend on the order of the ports.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Current number of voices", "MIDI Passthrough"}));
    auto t = bench.make<MIDITimeDelta>(0);
    EXPECT_EQ(t->getTypeId(), "com.quorel.MIDITimeDelta");
    auto a = bench.make<MIDIActivity>(0);
    EXPECT_EQ(a->getName(), "MIDI Activity");
    const std::vector<MIDIEvent> in = {ev(0xF8, 0, 0, 1), ev(0x91, 60, 9, 2, 12.5f), ev(0xB0, 7, 1, 3)};
    runBlock(*a, {in});
    EXPECT_EQ(msgs(a->midiOut(0)), msgs(in));
    EXPECT_EQ(a->midiOut(0)[1].detune, 12.5f);
}

TEST_F(EventCountersTest, VoiceCounter) {
    auto m = bench.make<MIDIVoiceCounter>(1);
    // Six values for seven events: controller 7 emits nothing. Key 60 on the second channel is a
    // voice of its own (3), striking a held key again adds none (3), controller 123 clears the two
    // voices of its channel (1), and the release of key 61, which is not held, repeats the count.
    runBlock(*m, {{ev(0x90, 60, 100, 0), ev(0x90, 64, 100, 1), ev(0x91, 60, 100, 2), ev(0x90, 60, 90, 3),
                   ev(0xB0, 7, 1, 4), ev(0xB0, 123, 0, 5), ev(0x81, 61, 0, 6)}});
    EXPECT_EQ(values(*m), (std::vector<double>{1, 2, 3, 3, 1, 1}));
    // Starts from the one voice still held on the second channel, hence 2 and not 1.
    runBlock(*m, {{ev(0x90, 70, 100, 0, 30.0f), ev(0x80, 70, 0, 1, 0.0f), ev(0x80, 70, 0, 2, 30.0f)}});
    EXPECT_EQ(values(*m), (std::vector<double>{2, 2, 1})) << "a detuned note ends only with its own detune";

    auto audio = bench.make<MIDIVoiceCounter>(0);
    runBlock(*audio, {{ev(0x90, 60, 100, 10), ev(0x90, 62, 100, 20)}});
    const Signal out = audio->out(0, blockLength);
    EXPECT_EQ(out[9], 0.0);
    EXPECT_EQ(out[10], 1.0);
    EXPECT_EQ(out[63], 2.0);
}

TEST_F(EventCountersTest, TimeDeltaAndActivity) {
    auto m = bench.make<MIDITimeDelta>(1);
    m->start();
    runBlock(*m, {{ev(0x90, 60, 100, 10), ev(0xF8, 0, 0, 30)}});
    EXPECT_TRUE(m->eventsOut(0).empty()) << "the first channel message only starts the count";
    // Blocks are 64 samples long, so the distance from offset 10 is 64 + 46 - 10 = 100; the clock
    // byte between them does not restart the count. The second message shares its sample and gives
    // 0.
    runBlock(*m, {{ev(0xB0, 1, 1, 46), ev(0xC0, 1, 0, 46)}});
    EXPECT_EQ(values(*m), (std::vector<double>{100, 0}));

    auto audio = bench.make<MIDITimeDelta>(0);
    runBlock(*audio, {{ev(0x90, 60, 100, 0), ev(0x80, 60, 0, 40), ev(0xFE, 0, 0, 50)}});
    EXPECT_EQ(audio->out(0, blockLength)[39], 0.0);
    EXPECT_EQ(audio->out(0, blockLength)[40], 40.0);

    auto a = bench.make<MIDIActivity>(0);
    runBlock(*a, {{ev(0x90, 1, 1, 0), ev(0xF8, 0, 0, 0), ev(0xB0, 1, 1, 5)}});
    Signal expected(blockLength, 0.0);
    expected[0] = expected[5] = 1.0;
    EXPECT_EQ(a->out(0, blockLength), expected);
    auto d = bench.make<MIDIActivity>(1);
    runBlock(*d, {{ev(0x90, 1, 1, 0), ev(0xF8, 0, 0, 0), ev(0xB0, 1, 1, 5)}});
    // The discrete form reports each message, including the clock byte that shares offset 0 with
    // the note.
    EXPECT_EQ(values(*d), (std::vector<double>{1, 1, 1}));
}

}  // namespace
}  // namespace quorel
