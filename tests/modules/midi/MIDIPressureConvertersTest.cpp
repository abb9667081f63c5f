/*
 * Checks the modules that turn note numbers and normalized values into aftertouch and channel
 * pressure messages, and those that turn such messages, or a message's channel, back into numbers.
 * Form 0 works on sample buffers through feed and out; form 1 works on timed events through
 * eventsIn and eventsOut. A typical check loads inputs, runs one block and reads that block's
 * output. Modules remember values between blocks, so the calls inside a test depend on their
 * order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/MIDIPressureConverters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIPressureConvertersTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDIPressureConvertersTest, NamesAndPorts) {
    for (int form : {0, 1}) {
        auto a = bench.make<MIDIAftertouchCreator>(form);
        EXPECT_EQ(a->getTypeId(), form == 0 ? "com.quorel.MIDIAftertouchCreator" : "com.quorel.discrete.MIDIAftertouchCreator");
        EXPECT_EQ(a->getName(), "Aftertouch Creator");
        EXPECT_EQ(a->inputs()[0].name, "Aftertouch Note Number [0,127]");
        EXPECT_EQ(a->inputs()[1].name, "Aftertouch Normalized Value [0,1]");
        EXPECT_EQ(a->inputs()[2].name, "Trigger");
        EXPECT_EQ(a->getParameter(0)->getName(), "Auto-detect value changes in inputs");
        auto c = bench.make<MIDIChannelPressureCreator>(form);
        EXPECT_EQ(c->getName(), "Channel Pressure Creator");
        EXPECT_EQ(c->inputs().size(), 2u);
        EXPECT_EQ(c->inputs()[0].name, "Channel Pressure Normalized Value [0,1]");
        auto x = bench.make<MIDIAftertouchExtractor>(form);
        EXPECT_EQ(x->outputs()[0].name, "Note Number [0, 127]");
        EXPECT_EQ(x->outputs()[1].name, "Normalized Value Output [0, 1]");
        EXPECT_EQ(x->getFlags() & (Dorvel::flagRandomizeParameters | Dorvel::flagPresets), 0u);
        auto p = bench.make<MIDIChannelPressureExtractor>(form);
        EXPECT_EQ(p->outputs().size(), 1u);
        auto ch = bench.make<MIDIChannelExtractor>(form);
        EXPECT_EQ(ch->getTypeId(), form == 0 ? "com.quorel.MIDIChannelExtractor" : "com.quorel.discrete.MIDIChannelExtractor");
        EXPECT_EQ(ch->outputs()[0].name, "Channel Number [0, 15]");
    }
}

// Loads inputs[k] into port k, runs one block without incoming MIDI and returns output 0 as
// {status, data1, data2, sample offset}. The module keeps its state, so a second call with equal
// inputs tests change detection.
template <class M>
std::vector<Msg> create(M& m, const std::vector<Signal>& inputs) {
    for (size_t k = 0; k < inputs.size(); ++k) m.feed(static_cast<uint32_t>(k), inputs[k]);
    runBlock(m, {});
    return msgs(m.midiOut(0));
}

TEST_F(MIDIPressureConvertersTest, AftertouchCreator) {
    auto m = bench.make<MIDIAftertouchCreator>(0);
    // 0.5 * 127 = 63.5 is sent as 64, so values round to nearest. The trigger stays at 0: the
    // change of value alone sends the message.
    EXPECT_EQ(create(*m, {constant(60), constant(0.5), constant(0)}), (std::vector<Msg>{{0xA0, 60, 64, 0}}));
    EXPECT_TRUE(create(*m, {constant(60), constant(0.5), constant(0)}).empty());
    EXPECT_EQ(create(*m, {constant(61), constant(0.5), constant(0)}), (std::vector<Msg>{{0xA0, 61, 64, 0}}))
        << "each note has its own last value";
    // A value outside [0,1] is dropped even with a trigger at sample 0, while the note number
    // below is clamped: 300 becomes 127 and -4 becomes 0.
    for (double v : {1.2, -0.5})
        EXPECT_TRUE(create(*m, {constant(5), constant(v), pulseAt(blockLength, 0)}).empty()) << v;
    EXPECT_EQ(create(*m, {constant(300), constant(1.0), constant(0)}), (std::vector<Msg>{{0xA0, 127, 127, 0}}));
    EXPECT_EQ(create(*m, {constant(-4), constant(1.0), constant(0)}), (std::vector<Msg>{{0xA0, 0, 127, 0}}));
    EXPECT_TRUE(create(*m, {constant(9), constant(0.0), constant(0)}).empty()) << "the audio-rate form starts at 0";

    auto d = bench.make<MIDIAftertouchCreator>(1);
    d->eventsIn(0) = {value(1, 9.0)};
    d->eventsIn(1) = {value(2, 0.0)};
    runBlock(*d, {});
    EXPECT_EQ(msgs(d->midiOut(0)), (std::vector<Msg>{{0xA0, 9, 0, 2}})) << "the discrete form sends a first 0";

    Bench big(44100, 512);
    auto capped = big.make<MIDIAftertouchCreator>(0);
    capped->feed(0, Signal(512, 1.0));
    capped->feed(1, Signal(512, 0.5));
    // Held high for 512 samples, this trigger yields 13 messages rather than one per sample.
    capped->feed(2, Signal(512, 1.0));
    runBlock(*capped, {});
    EXPECT_EQ(capped->midiOut(0).size(), 13u);
    auto free = big.make<MIDIAftertouchCreator>(1);
    free->eventsIn(0) = {value(0, 1.0)};
    free->eventsIn(1) = {value(0, 0.5)};
    // 40 triggers at samples 0 to 39 give 40 messages: the first value and the first trigger, both
    // at sample 0, share one.
    for (uint32_t i = 0; i < 40; ++i) free->eventsIn(2).push_back(value(i, 1.0));
    runBlock(*free, {});
    EXPECT_EQ(free->midiOut(0).size(), 40u) << "the discrete form has no cap";
}

TEST_F(MIDIPressureConvertersTest, ChannelPressureCreator) {
    auto m = bench.make<MIDIChannelPressureCreator>(0);
    // The pressure sits in data1 and data2 stays 0: 0.25 * 127 = 31.75 goes out as 32.
    EXPECT_EQ(create(*m, {constant(0.25), constant(0)}), (std::vector<Msg>{{0xD0, 32, 0, 0}}));
    // With auto-detection off, a new value waits for a trigger; 0.75 * 127 = 95.25 then leaves as
    // 95 at sample 4.
    change(*m, 0, 0.0);
    EXPECT_TRUE(create(*m, {constant(0.75), constant(0)}).empty());
    EXPECT_EQ(create(*m, {constant(0.75), pulseAt(blockLength, 4)}), (std::vector<Msg>{{0xD0, 95, 0, 4}}));

    auto d = bench.make<MIDIChannelPressureCreator>(1);
    d->eventsIn(1) = {value(1, 1.0)};
    runBlock(*d, {});
    EXPECT_TRUE(d->midiOut(0).empty()) << "a trigger alone before any value";
    // Unlike in the discrete aftertouch form, a first 0 is not reported, but it is stored: the
    // trigger in the next block sends it at sample 3.
    d->eventsIn(0) = {value(2, 0.0)};
    runBlock(*d, {});
    EXPECT_TRUE(d->midiOut(0).empty()) << "a first value of 0 is not sent";
    d->eventsIn(1) = {value(3, 1.0)};
    runBlock(*d, {});
    EXPECT_EQ(msgs(d->midiOut(0)), (std::vector<Msg>{{0xD0, 0, 0, 3}}));
}

TEST_F(MIDIPressureConvertersTest, Extractors) {
    auto a = bench.make<MIDIAftertouchExtractor>(0);
    // The 0xD0 message must leave both outputs alone. They hold 0 through sample 7, then 64 and
    // 127 / 127 = 1 from sample 8, and the empty block that follows keeps the note.
    runBlock(*a, {{ev(0xA5, 64, 127, 8), ev(0xD0, 1, 0, 9)}});
    Signal note = constant(64.0), pressure = constant(1.0);
    for (size_t i = 0; i < 8; ++i) note[i] = pressure[i] = 0.0;
    EXPECT_EQ(a->out(0, blockLength), note);
    EXPECT_EQ(a->out(1, blockLength), pressure);
    runBlock(*a, {});
    EXPECT_EQ(a->out(0, blockLength), constant(64.0));

    auto p = bench.make<MIDIChannelPressureExtractor>(1);
    runBlock(*p, {{ev(0xD3, 64, 0, 0), ev(0xA0, 1, 1, 1)}});
    ASSERT_EQ(p->eventsOut(0).size(), 1u);
    EXPECT_EQ(p->eventsOut(0)[0].value, 64.0 / 127.0);

    auto c = bench.make<MIDIChannelExtractor>(0);
    // The low four bits of the status are read even for a system message: 0x99 gives 9 from sample
    // 4 and 0xF8 gives 8 from sample 10.
    runBlock(*c, {{ev(0x99, 60, 1, 4), ev(0xF8, 0, 0, 10)}});
    Signal channel = constant(8.0);
    for (size_t i = 0; i < 10; ++i) channel[i] = i < 4 ? 0.0 : 9.0;
    EXPECT_EQ(c->out(0, blockLength), channel);
    auto cd = bench.make<MIDIChannelExtractor>(1);
    runBlock(*cd, {{ev(0x99, 60, 1, 4), ev(0xF8, 0, 0, 10)}});
    ASSERT_EQ(cd->eventsOut(0).size(), 2u);
    EXPECT_EQ(cd->eventsOut(0)[1].value, 8.0);
}

TEST_F(MIDIPressureConvertersTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.MIDIAftertouchCreator", "com.quorel.discrete.MIDIAftertouchCreator",
                               "com.quorel.MIDIChannelPressureCreator", "com.quorel.discrete.MIDIChannelPressureCreator"}) {
        RoundTrip trip;
        roundTrip(trip, typeId, {{0, 0.0}});
    }
    for (const char* typeId :
         {"com.quorel.MIDIAftertouchExtractor", "com.quorel.discrete.MIDIAftertouchExtractor",
          "com.quorel.MIDIChannelPressureExtractor", "com.quorel.discrete.MIDIChannelPressureExtractor",
          "com.quorel.MIDIChannelExtractor", "com.quorel.discrete.MIDIChannelExtractor"}) {
        RoundTrip trip;
        EXPECT_NE(trip.run(typeId, [](Dorvel&) {}), nullptr) << typeId;
    }
}

}  // namespace
}  // namespace quorel
