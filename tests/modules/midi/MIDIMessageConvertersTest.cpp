/*
 * Exercises modules that build MIDI messages from numbers and others that split messages into
 * numbers, each in an audio form (argument 0) and an event form (argument 1), plus the audio form
 * of a SysEx creator. The creators send when a byte changes, if detection is on, or when a trigger
 * arrives. They remember their last bytes from run to run, so each expectation depends on the runs
 * before it in the same test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/midi/MIDIMessageConverters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MessageConvertersTest : public ::testing::Test {
protected:
    // Feeds the signals to the inputs by position and clears output 0 first, so a test sees only
    // the events of this run. SysEx records do not go there and are read from their own list.
    template <class M>
    void runSignals(M& m, const std::vector<Signal>& inputs) {
        for (size_t k = 0; k < inputs.size(); ++k) m.feed(static_cast<uint32_t>(k), inputs[k]);
        m.midiOut(0).clear();
        m.runEvents();
    }
    Bench bench;
};

TEST_F(MessageConvertersTest, AudioCreatorClampsDetectsAndCaps) {
    auto m = bench.make<MIDIMessageCreator>(0);
    m->parameterChanged(-1, nullptr);
    EXPECT_EQ(m->inputs()[0].name, "MIDI data0 [0,255]");
    runSignals(*m, {{144.0}, {60.0}, {100.0}, {0.0}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 60, 100, 0}}));
    runSignals(*m, {{144.0}, {60.0}, {100.0}, {0.0}});
    EXPECT_TRUE(m->midiOut(0).empty()) << "unchanged bytes send nothing";
    // 300 is held to 255 and -3 to 0, while 127.9 loses its fraction and becomes 127.
    runSignals(*m, {{300.0}, {-3.0}, {127.9}, {0.0}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{255, 0, 127, 0}}));
    Signal trigger(blockLength, 0.0);
    trigger[9] = 1.5;
    // The bytes equal those of the run before, so the message at sample 9 can only come from the
    // trigger.
    runSignals(*m, {{300.0}, {-3.0}, {127.9}, trigger});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{255, 0, 127, 9}})) << "a trigger's integer part is 1";

    Bench big(44100, 512);
    auto capped = big.make<MIDIMessageCreator>(0);
    capped->parameterChanged(-1, nullptr);
    Signal ramp(512);
    for (uint32_t k = 0; k < 512; ++k) ramp[k] = k % 128;
    // The ramp changes data1 at each of 512 samples, but only 13 messages are sent, at offsets 0
    // to 12; the rest of the block is cut off.
    runSignals(*capped, {{0x90}, ramp, {1.0}, {0.0}});
    ASSERT_EQ(capped->midiOut(0).size(), 13u);
    EXPECT_EQ(capped->midiOut(0).back().sampleOffset, 12);
}

TEST_F(MessageConvertersTest, DiscreteCreatorWaitsForAllBytesAndClamps) {
    auto m = bench.make<MIDIMessageCreator>(1);
    m->parameterChanged(-1, nullptr);
    m->eventsIn(0) = {value(0, 0x90)};
    m->eventsIn(1) = {value(2, 60)};
    m->runEvents();
    EXPECT_TRUE(m->midiOut(0).empty()) << "data2 has no value yet";
    // The last missing byte completes the message, which therefore takes offset 5 rather than 0 or
    // 2.
    m->eventsIn(2) = {value(5, 1000.0)};
    m->runEvents();
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 60, 127, 5}})) << "held to 0..127";
    m->midiOut(0).clear();
    // With detection off, the new data1 at offset 1 is stored, held to 0, without sending. Of the
    // two triggers only 1.25 fires, as its integer part is 1 and that of 2.0 is not.
    edit(*m, MIDIMessageCreator::idAutoDetect, 0.0);
    m->eventsIn(1) = {value(1, -20.0)};
    m->eventsIn(3) = {value(1, 2.0), value(7, 1.25)};
    m->runEvents();
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x90, 0, 127, 7}}));
}

TEST_F(MessageConvertersTest, Extractors) {
    auto audio = bench.make<MIDIMessageExtractor>(0);
    runBlock(*audio, {{ev(0x91, 64, 90, 10)}});
    // The output steps exactly at the event's offset: sample 9 still has the starting 0, and
    // sample 10 has 0x91, which is 145.
    EXPECT_EQ(audio->out(0, blockLength)[9], 0.0);
    EXPECT_EQ(audio->out(0, blockLength)[10], 145.0);
    EXPECT_EQ(audio->out(2, blockLength)[63], 90.0);
    runBlock(*audio, {{}});
    EXPECT_EQ(audio->out(1, blockLength), Signal(blockLength, 64.0)) << "held across blocks";

    auto discrete = bench.make<MIDIMessageExtractor>(1);
    EXPECT_EQ(discrete->getUIKind(), Dorvel::uiNone);
    // Every message gives one event on each output, the clock byte included, so index 1 is the
    // second message throughout.
    runBlock(*discrete, {{ev(0xF8, 0, 0, 3), ev(0x85, 200, 255, 4)}});
    ASSERT_EQ(discrete->eventsOut(1).size(), 2u);
    EXPECT_EQ(discrete->eventsOut(1)[1].value, 200.0) << "raw bytes";
    EXPECT_EQ(discrete->eventsOut(2)[1].value, 255.0);
    EXPECT_EQ(discrete->eventsOut(0)[0].sampleOffset, 3u);
}

TEST_F(MessageConvertersTest, SysExFromTheCabledInputs) {
    auto m = bench.make<MIDISysExMessageCreator>(8, 0);
    m->parameterChanged(-1, nullptr);
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDISysExMessageCreator_8");
    EXPECT_EQ(m->inputs()[0].name, "SysEx byte 01");
    EXPECT_EQ(m->inputs()[8].name, "Trigger");
    auto records = [&] {
        std::vector<std::vector<int>> out;
        for (const SysExRecord& r : m->getSysExOut()) out.emplace_back(r.data, r.data + r.length);
        return out;
    };
    Signal trigger(blockLength, 0.0);
    trigger[3] = 1.0;
    // Input 8 is the trigger. With no byte input plugged, the message shrinks to its frame of 0xF0
    // and 0xF7.
    runSignals(*m, {{}, {}, {}, {}, {}, {}, {}, {}, trigger});
    EXPECT_EQ(records(), (std::vector<std::vector<int>>{{0xF0, 0xF7}})) << "no cable: the trigger alone";
    m->plugInput(1);
    m->plugInput(3);
    edit(*m, MIDISysExMessageCreator::idAutoDetect, 0.0);
    trigger[3] = 1.5;
    trigger[5] = 1.0;
    // Only the plugged inputs 1 and 3 add bytes, in input order, and 200 is held to 127 because
    // SysEx data has seven bits. The 1.5 at sample 3 does nothing, unlike in the message creator
    // above.
    runSignals(*m, {{}, {10.0}, {}, {200.0}, {}, {}, {}, {}, trigger});
    EXPECT_EQ(records(), (std::vector<std::vector<int>>{{0xF0, 10, 127, 0xF7}})) << "only exactly 1.0 triggers";
    edit(*m, MIDISysExMessageCreator::idAutoDetect, 1.0);
    Signal changing(blockLength, 5.0);
    // Gives two changes in a row: from the remembered 10 to 4 at sample 0, then to 5 at sample 1,
    // hence two records without a trigger.
    changing[0] = 4.0;
    runSignals(*m, {{}, changing, {}, {200.0}, {}, {}, {}, {}, {0.0}});
    EXPECT_EQ(records(), (std::vector<std::vector<int>>{{0xF0, 4, 127, 0xF7}, {0xF0, 5, 127, 0xF7}}));

    auto wide = bench.make<MIDISysExMessageCreator>(32, 0);
    for (uint32_t k = 0; k < 32; ++k) wide->plugInput(k);
    std::vector<Signal> in(33, Signal{127.0});
    // A single value holds for the whole block, so the trigger fires at each sample and makes
    // blockLength records, each of 32 bytes plus the two of the frame.
    in[32] = {1.0};
    runSignals(*wide, in);
    ASSERT_EQ(wide->getSysExOut().size(), blockLength);
    EXPECT_EQ(wide->getSysExOut()[0].length, 34u);
}

}  // namespace
}  // namespace quorel
