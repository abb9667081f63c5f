/*
 * Exercises the controller-message creators and extractors, in an audio-rate form (0) and a
 * discrete event form (1). Creator tests feed number, value and trigger inputs, run one block and
 * compare the messages sent; extractor tests go the other way, from messages to held signals or
 * events. Modules keep state between blocks, such as the last value per controller or a pending
 * high half, so the order of runs inside a test matters, and a fresh module is made where a clean
 * start is needed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "modules/midi/MIDICCConverters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Several expectations, such as offsets 62 and 63 being the block's end, depend on this default
// bench's block length. Tests about the cap build their own bench with explicit rate and block
// size.
class MIDICCConvertersTest : public ::testing::Test {
protected:
    Bench bench;
};

// One block of the audio-rate creator with constant inputs; the messages it sent.
template <class M>
std::vector<Msg> createFrom(M& m, const Signal& number, const Signal& value, const Signal& trigger) {
    m.feed(0, number);
    m.feed(1, value);
    m.feed(2, trigger);
    // The module outlives the call, so a second call on the same one compares its inputs with what
    // the first call sent.
    runBlock(m, {});
    return msgs(m.midiOut(0));
}

TEST_F(MIDICCConvertersTest, NamesPortsAndParameters) {
    for (int form : {0, 1}) {
        auto c = bench.make<MIDICCCreator>(form);
        EXPECT_EQ(c->getTypeId(), form == 0 ? "com.quorel.MIDICCCreator" : "com.quorel.discrete.MIDICCCreator");
        EXPECT_EQ(c->getName(), "CC Creator");
        EXPECT_EQ(c->getPortCount(portInput, form == 0 ? portSample : portDiscrete), 3u);
        EXPECT_EQ(c->inputs()[0].name, "CC Number [0,127]");
        EXPECT_EQ(c->inputs()[1].name, "CC Normalized Value [0,1]");
        EXPECT_EQ(c->inputs()[2].name, "Trigger");
        EXPECT_EQ(c->getParameter(0)->getName(), "14bit CCs Mode");
        EXPECT_EQ(c->getParameter(1)->getName(), "Auto-detect value changes in inputs");
        // Auto-detect is on by default, so a test that wants messages from triggers alone has to
        // switch it off first.
        EXPECT_EQ(valueOf(*c, 1), 1.0);
        EXPECT_EQ(c->getFlags() & Dorvel::flagRandomizeParameters, 0u);
        EXPECT_NE(c->getFlags() & Dorvel::flagPresets, 0u);

        auto x = bench.make<MIDICCExtractor>(form);
        EXPECT_EQ(x->getTypeId(), form == 0 ? "com.quorel.MIDICCExtractor" : "com.quorel.discrete.MIDICCExtractor");
        EXPECT_EQ(x->getName(), "CC Extractor");
        EXPECT_EQ(x->getPortCount(portOutput, form == 0 ? portSample : portDiscrete), 2u);
        EXPECT_EQ(x->outputs()[0].name, "CC Number [0, 127]");
        EXPECT_EQ(x->outputs()[1].name, "Normalized Value Output [0, 1]");
    }
}

// The expected caps agree with a serial MIDI line: 31250 bits a second, ten bits a byte and three
// bytes a message give about 1041.7 messages a second. For 4096 samples at 8000 Hz that is 0.512 s
// x 1041.7 = 533.3, rounded up to 534; 32 samples at 96000 Hz give 0.35, which still allows one
// message.
TEST_F(MIDICCConvertersTest, MessageCapFollowsRateAndBlockSize) {
    struct Case {
        int32_t rate, block, cap;
    };
    for (const Case& c : {Case{44100, 512, 13}, Case{48000, 64, 2}, Case{96000, 32, 1}, Case{44100, 64, 2},
                          Case{8000, 4096, 534}}) {
        Bench settings(c.rate, c.block);
        EXPECT_EQ(settings.make<MIDICCCreator>(0)->messageCap(), c.cap) << c.rate << " " << c.block;
    }
}

TEST_F(MIDICCConvertersTest, ConversionsInBothModes) {
    struct Case {
        bool fourteen;
        double number, value;
        std::vector<Msg> sent;  // by a trigger at offset 0 (14-bit: the low half at 1), auto-detect off
    };
    // In 7-bit mode the value is clamped and rounded (0.5 x 127 = 63.5 gives 64), while the number
    // is clamped and truncated (7.9 gives 7); infinities clamp too, but a NaN in either input
    // sends nothing. In 14-bit mode numbers outside 0 to 31 and values outside 0 to 1 are dropped
    // instead of clamped. The low half goes to number + 32, so 31 pairs with 63, and 0.5 x 16383
    // rounds to 8192, split into 64 and 0.
    const Case cases[] = {
        {false, 7, 0.5, {{0xB0, 7, 64, 0}}},
        {false, 7, 1.0, {{0xB0, 7, 127, 0}}},
        {false, 7, 1.0 / 254.0, {{0xB0, 7, 1, 0}}},
        {false, 7, 1.2, {{0xB0, 7, 127, 0}}},
        {false, 7, -0.5, {{0xB0, 7, 0, 0}}},
        {false, 200, 0.5, {{0xB0, 127, 64, 0}}},
        {false, -3, 0.5, {{0xB0, 0, 64, 0}}},
        {false, 7.9, 0.5, {{0xB0, 7, 64, 0}}},
        {false, inf, 0.5, {{0xB0, 127, 64, 0}}},
        {false, nan, 0.5, {}},
        {false, 7, nan, {}},
        {false, 7, inf, {{0xB0, 7, 127, 0}}},
        {true, 1, 0.5, {{0xB0, 1, 64, 0}, {0xB0, 33, 0, 1}}},
        {true, 31, 1.0, {{0xB0, 31, 127, 0}, {0xB0, 63, 127, 1}}},
        {true, 0, 0.0, {{0xB0, 0, 0, 0}, {0xB0, 32, 0, 1}}},
        {true, 32, 0.5, {}},
        {true, -1, 0.5, {}},
        {true, 1, -0.01, {}},
        {true, 1, 1.01, {}},
        {true, nan, 0.5, {}},
        {true, 1, -inf, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fourteen << " " << c.number << " " << c.value);
        // A new module per case keeps the remembered values of one row from affecting the next.
        auto m = bench.make<MIDICCCreator>(0);
        change(*m, 0, c.fourteen ? 1.0 : 0.0);
        // With auto-detect left on, a change of value could send by itself and the row would no
        // longer show what the trigger does.
        change(*m, 1, 0.0);
        EXPECT_EQ(createFrom(*m, constant(c.number), constant(c.value), pulseAt(blockLength, 0, 1.0)), c.sent);
    }
}

TEST_F(MIDICCConvertersTest, AutoDetectAndTrigger) {
    auto m = bench.make<MIDICCCreator>(0);
    EXPECT_TRUE(createFrom(*m, constant(7), constant(0.0), constant(0.0)).empty())
        << "the audio-rate form starts from 0";
    // The step from 0 to 0.5 at sample 10 has to give one message at offset 10; the equal samples
    // after it are no change.
    Signal value = constant(0.0);
    for (size_t i = 10; i < blockLength; ++i) value[i] = 0.5;
    EXPECT_EQ(createFrom(*m, constant(7), value, constant(0.0)), (std::vector<Msg>{{0xB0, 7, 64, 10}}));
    EXPECT_TRUE(createFrom(*m, constant(7), constant(0.5), constant(0.0)).empty()) << "unchanged: nothing";
    EXPECT_EQ(createFrom(*m, constant(8), constant(0.5), constant(0.0)), (std::vector<Msg>{{0xB0, 8, 64, 0}}))
        << "each controller has its own last value";

    change(*m, 1, 0.0);
    EXPECT_TRUE(createFrom(*m, constant(7), constant(0.9), constant(0.0)).empty()) << "auto-detect off";
    // A trigger counts when its value truncates to 1: 0.99 falls short, 2.0 is past it, and 1.0
    // and 1.7 both fire.
    for (double t : {0.99, 2.0, -1.0, nan}) EXPECT_TRUE(createFrom(*m, constant(7), constant(0.9), pulseAt(blockLength, 3, t)).empty()) << t;
    // The second pass sends 114 (0.9 x 127 = 114.3) again although nothing changed, since a
    // trigger does not depend on the change test.
    for (double t : {1.0, 1.7})
        EXPECT_EQ(createFrom(*m, constant(7), constant(0.9), pulseAt(blockLength, 3, t)),
                  (std::vector<Msg>{{0xB0, 7, 114, 3}}))
            << t;
}

TEST_F(MIDICCConvertersTest, FourteenBitPairsStayInsideTheBlock) {
    Bench slow(8000, 64);  // a cap of 9
    auto m = slow.make<MIDICCCreator>(0);
    change(*m, 0, 1.0);
    Signal value = constant(0.0);
    // Changes on the last two samples are the tight case: a pair needs two offsets, so the one
    // found at 63 starts at 62 to leave 63 for its low half. Messages are listed in sending order,
    // so the offsets run 62, 63, 62, 63.
    value[62] = 0.25;
    value[63] = 0.5;
    EXPECT_EQ(createFrom(*m, constant(2), value, constant(0.0)),
              (std::vector<Msg>{{0xB0, 2, 32, 62}, {0xB0, 34, 0, 63}, {0xB0, 2, 64, 62}, {0xB0, 34, 0, 63}}));
    value = constant(0.0);
    value[63] = 1.0;
    // The module last sent 0.5, so the zeros at the start of this block are a change and give a
    // pair of their own at offsets 0 and 1.
    EXPECT_EQ(createFrom(*m, constant(2), value, constant(0.0)),
              (std::vector<Msg>{{0xB0, 2, 0, 0}, {0xB0, 34, 0, 1}, {0xB0, 2, 127, 62}, {0xB0, 34, 127, 63}}));
    // The same input on a fresh module gives just the final pair, because its remembered value
    // starts at 0 and the leading zeros match it.
    auto capped = bench.make<MIDICCCreator>(0);
    change(*capped, 0, 1.0);
    EXPECT_EQ(createFrom(*capped, constant(2), value, constant(0.0)),
              (std::vector<Msg>{{0xB0, 2, 127, 62}, {0xB0, 34, 127, 63}}));
}

TEST_F(MIDICCConvertersTest, CapHoldsBackAndLaterBlocksCatchUp) {
    Bench big(44100, 512);
    for (bool fourteen : {false, true}) {
        auto m = big.make<MIDICCCreator>(0);
        change(*m, 0, fourteen ? 1.0 : 0.0);
        m->feed(0, Signal(512, 3.0));
        m->feed(1, Signal(512, 0.5));
        // A trigger on all 512 samples asks for far more than the cap allows. The cap is tested
        // before a pair begins, not between its halves: after six pairs 12 messages are out, so a
        // seventh still starts and the total reaches 14.
        m->feed(2, Signal(512, 1.0));
        runBlock(*m, {});
        EXPECT_EQ(m->midiOut(0).size(), fourteen ? 14u : 13u) << "seven pairs start while fewer than 13 were sent";
    }
    // 48000 Hz, 64 samples: cap 2. A change held back by the cap is sent in a later block.
    Bench small(48000, 64);
    auto m = small.make<MIDICCCreator>(0);
    Signal number(64), value(64, 1.0);
    // The number input cycles through controllers 0 to 3, so four controllers change in the first
    // four samples while the cap allows two messages.
    for (size_t i = 0; i < 64; ++i) number[i] = static_cast<double>(i % 4);
    m->feed(0, number);
    m->feed(1, value);
    m->feed(2, Signal(64, 0.0));
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 0, 127, 0}, {0xB0, 1, 127, 1}}));
    // Controllers 2 and 3 go out now, at their own offsets, because a held-back value is not
    // remembered as sent. If it were, the change would be lost. Controllers 0 and 1 match their
    // remembered values and stay silent.
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 2, 127, 2}, {0xB0, 3, 127, 3}}));
    runBlock(*m, {});
    EXPECT_TRUE(m->midiOut(0).empty());
}

TEST_F(MIDICCConvertersTest, DiscreteCreatorKeepsTheLastNumberAndValue) {
    auto m = bench.make<MIDICCCreator>(1);
    // A value without a number has no controller to go to, but it is kept and used once the number
    // arrives at offset 5.
    m->eventsIn(1) = {value(2, 0.0)};
    runBlock(*m, {});
    EXPECT_TRUE(m->midiOut(0).empty()) << "no number yet";
    m->eventsIn(0) = {value(5, 9.0)};
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 9, 0, 5}})) << "the first value is sent, even 0";
    m->eventsIn(2) = {value(7, 1.0)};
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 9, 0, 7}})) << "a trigger alone repeats the value";
    change(*m, 0, 1.0);
    m->eventsIn(0) = {value(63, 4.0)};
    // The number 4 and the value 0.5 share offset 63 and are both taken in before a pair is built,
    // so no pair with the old value 0 appears for controller 4. For the second event 0.75 x 16383
    // = 12287.25 gives 12287 = 95 x 128 + 127.
    m->eventsIn(1) = {value(63, 0.5), value(200, 0.75)};
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)),
              (std::vector<Msg>{{0xB0, 4, 64, 62}, {0xB0, 36, 0, 63}, {0xB0, 4, 95, 62}, {0xB0, 36, 127, 63}}))
        << "14-bit pairs keep inside the block, an event beyond it is taken at the end";
}

TEST_F(MIDICCConvertersTest, AudioRateExtractorHoldsItsValues) {
    auto m = bench.make<MIDICCExtractor>(0);
    // The channel is ignored (0xB3 works as well as 0xB0) and the note is skipped. Both outputs
    // stay at 0 until sample 10 and then hold.
    runBlock(*m, {{ev(0xB3, 7, 64, 10), ev(0x90, 60, 100, 20)}});
    Signal numbers = constant(7.0), values = constant(64.0 / 127.0);
    for (size_t i = 0; i < 10; ++i) numbers[i] = values[i] = 0.0;
    EXPECT_EQ(m->out(0, blockLength), numbers);
    EXPECT_EQ(m->out(1, blockLength), values);
    runBlock(*m, {});
    EXPECT_EQ(m->out(0, blockLength), constant(7.0));
    EXPECT_EQ(m->out(1, blockLength), constant(64.0 / 127.0));

    auto f = bench.make<MIDICCExtractor>(0);
    change(*f, 0, 1.0);
    // Controller 33 is the low half of controller 1. The first one comes before its high half and
    // is ignored; the high half at 5 waits past controller 70, and the low half at 20 completes 64
    // x 128 + 0 = 8192.
    runBlock(*f, {{ev(0xB0, 33, 5, 0), ev(0xB0, 1, 64, 5), ev(0xB2, 70, 1, 8), ev(0xB0, 33, 0, 20)}});
    Signal held(blockLength, 1.0), fine(blockLength, 8192.0 / 16383.0);
    for (size_t i = 0; i < 20; ++i) held[i] = fine[i] = 0.0;
    EXPECT_EQ(f->out(0, blockLength), held) << "a low half alone changes nothing; other controllers wait";
    EXPECT_EQ(f->out(1, blockLength), fine);
    runBlock(*f, {{ev(0xB0, 2, 1, 0)}, });
    // This low half completes the high half of the block before: 1 x 128 + 127 = 255. Sample 2
    // still has the old value, sample 3 the new one.
    runBlock(*f, {{ev(0xB0, 34, 127, 3)}});
    EXPECT_EQ(f->out(1, blockLength)[2], 8192.0 / 16383.0);
    EXPECT_EQ(f->out(0, blockLength)[3], 2.0) << "the pending half waits through blocks";
    EXPECT_EQ(f->out(1, blockLength)[3], 255.0 / 16383.0);
}

TEST_F(MIDICCConvertersTest, DiscreteExtractorPutsOutEveryMessageOrPair) {
    auto m = bench.make<MIDICCExtractor>(1);
    // Both data bytes are masked to seven bits: 200 becomes 72, and 255 becomes 127, which reads
    // as 1.0.
    runBlock(*m, {{ev(0xB5, 7, 64, 3), ev(0x90, 1, 1, 4), ev(0xBF, 200, 255, 9)}});
    ASSERT_EQ(m->eventsOut(0).size(), 2u);
    EXPECT_EQ(m->eventsOut(0)[0].value, 7.0);
    EXPECT_EQ(m->eventsOut(1)[0].value, 64.0 / 127.0);
    EXPECT_EQ(m->eventsOut(1)[0].sampleOffset, 3u);
    EXPECT_EQ(m->eventsOut(0)[1].value, 72.0) << "top bits masked off";
    EXPECT_EQ(m->eventsOut(1)[1].value, 1.0);
    runBlock(*m, {});
    EXPECT_TRUE(m->eventsOut(0).empty());

    change(*m, 0, 1.0);
    // Here the two halves must share an offset to count as a pair, unlike in the audio-rate form,
    // where a high half may wait.
    runBlock(*m, {{ev(0xB0, 1, 64, 4), ev(0xB0, 33, 0, 4), ev(0xB0, 2, 1, 6), ev(0xB0, 34, 0, 7), ev(0xB0, 3, 1, 9)}});
    ASSERT_EQ(m->eventsOut(0).size(), 1u) << "a pair one sample apart and a lone high half give nothing";
    EXPECT_EQ(m->eventsOut(0)[0].value, 1.0);
    EXPECT_EQ(m->eventsOut(1)[0].value, 8192.0 / 16383.0);
    EXPECT_EQ(m->eventsOut(1)[0].sampleOffset, 4u);
}

TEST_F(MIDICCConvertersTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.MIDICCCreator", "com.quorel.discrete.MIDICCCreator"}) {
        RoundTrip trip;
        // Both parameters are set away from their defaults, so a value lost on the way would not
        // pass unnoticed.
        roundTrip(trip, typeId, {{0, 1.0}, {1, 0.0}});
    }
    for (const char* typeId : {"com.quorel.MIDICCExtractor", "com.quorel.discrete.MIDICCExtractor"}) {
        RoundTrip trip;
        roundTrip(trip, typeId, {{0, 1.0}});
    }
}

}  // namespace
}  // namespace quorel
