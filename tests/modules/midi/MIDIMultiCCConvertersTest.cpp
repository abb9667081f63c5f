/*
 * Tests two opposite modules, one that turns 128 value inputs into controller messages and one
 * that puts controller messages on 128 outputs, each in a signal form (0) and a discrete form (1).
 * The input or output number is the controller number, and values from 0 to 1 stand for 0 to 127.
 * The creator sends a value when it changes, up to a cap per block that depends on the bench
 * settings, and leaves the rest for the next block.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/MIDIMultiCCConverters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIMultiCCConvertersTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(MIDIMultiCCConvertersTest, NamesAndCaps) {
    for (int form : {0, 1}) {
        auto c = bench.make<MIDICCCreatorMulti>(form);
        EXPECT_EQ(c->getTypeId(), form == 0 ? "com.quorel.MIDICCCreatorMulti" : "com.quorel.discrete.MIDICCCreatorMulti");
        EXPECT_EQ(c->getName(), "CC Creator (Multi)");
        EXPECT_EQ(c->inputs().size(), 128u);
        EXPECT_EQ(c->inputs()[7].name, "CC   7 Normalized Value [0, 1]");
        EXPECT_EQ(c->inputs()[127].name, "CC 127 Normalized Value [0, 1]");
        auto x = bench.make<MIDICCExtractorMulti>(form);
        EXPECT_EQ(x->getTypeId(),
                  form == 0 ? "com.quorel.MIDICCExtractorMulti" : "com.quorel.discrete.MIDICCExtractorMulti");
        EXPECT_EQ(x->outputs()[10].name, "CC  10 Normalized Value Output [0, 1]");
    }
    Bench big(44100, 512), small(48000, 64);
    EXPECT_EQ(big.make<MIDICCCreatorMulti>(0)->messageCap(), 52);
    EXPECT_EQ(small.make<MIDICCCreatorMulti>(0)->messageCap(), 8);
}

TEST_F(MIDIMultiCCConvertersTest, CreatorSendsChangesOfConnectedInputsUpToTheCap) {
    auto m = bench.make<MIDICCCreatorMulti>(0);
    for (uint32_t k = 0; k < 3; ++k) m->plugInput(k);
    // Controller 0 sends nothing, as its steady 0 is no change from the start. The pulse of 1.2 is
    // held to 1 and gives 127 at sample 5, then 0 at 6; in the second block only the pulse brings
    // changes.
    m->feed(0, constant(0.0));
    m->feed(1, constant(1.0));
    m->feed(2, pulseAt(blockLength, 5, 1.2));
    m->feed(3, constant(1.0));  // no cable: not looked at
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 1, 127, 0}, {0xB0, 2, 127, 5}, {0xB0, 2, 0, 6}}));
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 2, 127, 5}, {0xB0, 2, 0, 6}}));

    Bench small(48000, 64);  // a cap of 8 for all controllers together
    auto c = small.make<MIDICCCreatorMulti>(0);
    // Ten inputs change at once; controllers 0 to 7 use up the cap, and 8 and 9 follow in the next
    // block. 0.5 * 127 = 63.5 is sent as 64.
    for (uint32_t k = 0; k < 10; ++k) {
        c->plugInput(k);
        c->feed(k, constant(0.5));
    }
    runBlock(*c, {});
    ASSERT_EQ(c->midiOut(0).size(), 8u);
    EXPECT_EQ(c->midiOut(0)[7].data1, 7);
    runBlock(*c, {});
    EXPECT_EQ(msgs(c->midiOut(0)), (std::vector<Msg>{{0xB0, 8, 64, 0}, {0xB0, 9, 64, 0}}));

    auto d = bench.make<MIDICCCreatorMulti>(1);
    d->plugInput(4);
    d->plugInput(2);
    // -0.3 is held to 0, equal to the value sent at offset 3, so nothing goes out at 9.
    d->eventsIn(4) = {value(3, 0.0), value(9, -0.3)};
    d->eventsIn(2) = {value(3, 0.5)};
    runBlock(*d, {});
    EXPECT_EQ(msgs(d->midiOut(0)), (std::vector<Msg>{{0xB0, 2, 64, 3}, {0xB0, 4, 0, 3}}))
        << "the first value is sent, even 0; equal offsets in controller order";
}

TEST_F(MIDIMultiCCConvertersTest, ExtractorPutsEachControllerOnItsOutput) {
    auto m = bench.make<MIDICCExtractorMulti>(0);
    m->plugOutput(10);
    m->plugOutput(11);
    // The channel plays no part: controller 10 arrives on B5 and 11 on B0.
    runBlock(*m, {{ev(0xB5, 10, 127, 0), ev(0xB0, 11, 64, 30)}});
    EXPECT_EQ(m->out(10, blockLength), constant(1.0));
    Signal eleven = constant(64.0 / 127.0);
    for (size_t i = 0; i < 30; ++i) eleven[i] = 0.0;
    EXPECT_EQ(m->out(11, blockLength), eleven);
    // With no new message an output stays at its last value.
    runBlock(*m, {});
    EXPECT_EQ(m->out(10, blockLength), constant(1.0));

    auto d = bench.make<MIDICCExtractorMulti>(1);
    runBlock(*d, {{ev(0xB5, 7, 64, 3), ev(0x90, 7, 1, 4)}});
    ASSERT_EQ(d->eventsOut(7).size(), 1u);
    EXPECT_EQ(d->eventsOut(7)[0].value, 64.0 / 127.0);
    EXPECT_EQ(d->eventsOut(7)[0].sampleOffset, 3u);
}

TEST_F(MIDIMultiCCConvertersTest, FactoryAndLayoutRoundTrip) {
    for (const char* typeId : {"com.quorel.MIDICCCreatorMulti", "com.quorel.discrete.MIDICCCreatorMulti",
                               "com.quorel.MIDICCExtractorMulti", "com.quorel.discrete.MIDICCExtractorMulti"}) {
        RoundTrip trip;
        EXPECT_NE(trip.run(typeId, [](Dorvel&) {}), nullptr) << typeId;
    }
}

}  // namespace
}  // namespace quorel
