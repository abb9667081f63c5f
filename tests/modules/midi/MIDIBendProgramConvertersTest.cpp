/*
 * Checks four converters between values and pitch bend or program change messages, each made in
 * two forms: 0 works on sample signals, 1 on events with offsets. The creators get a value input
 * and a trigger input and the test reads the messages they send; the extractors get messages and
 * the test reads the value. A creator remembers what it sent last, so the tests run further blocks
 * to see that a steady value is not repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/midi/MIDIBendProgramConverters.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class BendProgramTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(BendProgramTest, NamesAndIds) {
    for (int form : {0, 1}) {
        const char* prefix = form == 0 ? "com.quorel." : "com.quorel.discrete.";
        auto bc = bench.make<MIDIPitchbendCreator>(form);
        EXPECT_EQ(bc->getTypeId(), std::string(prefix) + "MIDIPitchbendCreator");
        EXPECT_EQ(bc->inputs()[0].name, "Normalized Value [-1,1]");
        EXPECT_EQ(bc->inputs()[1].name, "Trigger");
        auto pc = bench.make<MIDIProgramChangeCreator>(form);
        EXPECT_EQ(pc->getName(), "Program Change Creator");
        EXPECT_EQ(pc->inputs()[0].name, "Program Change Number [0,127]");
        auto be = bench.make<MIDIPitchbendExtractor>(form);
        EXPECT_EQ(be->getTypeId(), std::string(prefix) + "MIDIPitchbendExtractor");
        auto pe = bench.make<MIDIProgramChangeExtractor>(form);
        EXPECT_EQ(pe->outputs()[0].name, "Program Number [0, 127]");
    }
}

TEST_F(BendProgramTest, PitchbendCreatorBytesAndCap) {
    struct Case {
        double v;
        int lsb, msb;
    };
    // The results fit 8192 + v * 8192 held to 0..16383, split into 7-bit halves. 0.5 gives 12288,
    // so msb 0x60 and lsb 0; 1.0 would give 16384 and is held to 0x7F, 0x7F.
    for (const Case& c : {Case{1.0, 0x7F, 0x7F}, Case{2.0, 0x7F, 0x7F}, Case{-1.0, 0, 0}, Case{-5.0, 0, 0},
                          Case{0.0, 0x00, 0x40}, Case{0.5, 0x00, 0x60}, Case{1e300, 0x7F, 0x7F}}) {
        SCOPED_TRACE(c.v);
        auto m = bench.make<MIDIPitchbendCreator>(0);
        m->feed(0, Signal(blockLength, c.v));
        m->feed(1, Signal(blockLength, 0.0));
        runBlock(*m, {});
        EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xE0, c.lsb, c.msb, 0}})) << "once for a constant";
        runBlock(*m, {});
        EXPECT_TRUE(m->midiOut(0).empty());
    }

    Bench big(44100, 512);
    auto m = big.make<MIDIPitchbendCreator>(0);
    Signal ramp(512);
    // Each sample moves the bend by 32 steps, so every sample would send a message without the
    // cap. The messages that do go out are the first 14, at offsets 0 to 13.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = -1.0 + static_cast<double>(i) / 256.0;
    m->feed(0, ramp);
    m->feed(1, Signal(512, 0.0));
    runBlock(*m, {});
    ASSERT_EQ(m->midiOut(0).size(), 14u) << "13 a block at 44.1 kHz and 512, plus one";
    EXPECT_EQ(m->midiOut(0).back().sampleOffset, 13);

    auto triggered = bench.make<MIDIPitchbendCreator>(0);
    // Switches off sending on change, so only the trigger input sends and the constant 0.0 stays
    // silent.
    change(*triggered, 0, 0.0);
    triggered->feed(0, Signal(blockLength, 0.0));
    Signal t(blockLength, 0.0);
    // 1.0 and 1.7 fire, 0.99 and 2.0 do not. Samples 3 and 4 both fire, so no return to 0 is
    // needed between triggers.
    t[3] = 1.0, t[4] = 1.7, t[5] = 0.99, t[6] = 2.0;
    triggered->feed(1, t);
    runBlock(*triggered, {});
    EXPECT_EQ(msgs(triggered->midiOut(0)), (std::vector<Msg>{{0xE0, 0, 0x40, 3}, {0xE0, 0, 0x40, 4}}));
}

TEST_F(BendProgramTest, ProgramChangeCreator) {
    auto m = bench.make<MIDIProgramChangeCreator>(0);
    // Fractions are cut off, not rounded: 5.9 is program 5. It goes out again at 13 because the
    // last number sent was 0, at sample 11; the NaN between them leaves that memory alone.
    Signal x(blockLength, 5.9);
    x[10] = 200.0;
    x[11] = -3.0;
    x[12] = std::numeric_limits<double>::quiet_NaN();
    m->feed(0, x);
    m->feed(1, Signal(blockLength, 0.0));
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)),
              (std::vector<Msg>{{0xC0, 5, 0, 0}, {0xC0, 127, 0, 10}, {0xC0, 0, 0, 11}, {0xC0, 5, 0, 13}}))
        << "held to 0..127; no number sends nothing";
    m->feed(0, Signal(blockLength, 5.9));
    runBlock(*m, {});
    EXPECT_TRUE(m->midiOut(0).empty());
    change(*m, 0, 1.0);
    runBlock(*m, {});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xC0, 5, 0, 0}})) << "sent again after a parameter refresh";

    auto d = bench.make<MIDIProgramChangeCreator>(1);
    d->eventsIn(1) = {value(2, 1.0)};
    runBlock(*d, {});
    EXPECT_TRUE(d->midiOut(0).empty()) << "nothing before a first value";
    d->eventsIn(0) = {value(4, 9.0)};
    d->eventsIn(1) = {value(7, 1.0)};
    runBlock(*d, {});
    // The value's arrival at 4 sends by itself, and the trigger at 7 repeats it although nothing
    // changed.
    EXPECT_EQ(msgs(d->midiOut(0)), (std::vector<Msg>{{0xC0, 9, 0, 4}, {0xC0, 9, 0, 7}}));
}

TEST_F(BendProgramTest, Extractors) {
    struct Case {
        int lsb, msb;
        double v;
    };
    // The 14-bit value is scaled by 2 / 16383 minus 1, which has no exact middle, so both 8191
    // ({0x7F, 63}) and 8192 ({0, 64}) must give 0. 12288 gives about 0.50009, not 0.5, so a value
    // sent by the creator does not come back bit for bit.
    for (const Case& c : {Case{0, 64, 0.0}, Case{0x7F, 63, 0.0}, Case{0, 0, -1.0}, Case{0x7F, 0x7F, 1.0},
                          Case{0, 96, 8192 * (2.0 / 16383.0) * 1.0 + 4096 * (2.0 / 16383.0) - 1.0}}) {
        auto m = bench.make<MIDIPitchbendExtractor>(1);
        runBlock(*m, {{ev(0xE7, static_cast<uint8_t>(c.lsb), static_cast<uint8_t>(c.msb), 9)}});
        ASSERT_EQ(m->eventsOut(0).size(), 1u);
        EXPECT_DOUBLE_EQ(m->eventsOut(0)[0].value, c.v);
        EXPECT_EQ(m->eventsOut(0)[0].sampleOffset, 9u);
    }
    auto a = bench.make<MIDIProgramChangeExtractor>(0);
    runBlock(*a, {{ev(0xC3, 7, 0, 0)}});
    // The new program arrives at 36, so the samples before it still hold 7 from the last block.
    // The note-on at 50 must not disturb the output.
    runBlock(*a, {{ev(0xCF, 42, 0, 36), ev(0x90, 60, 100, 50)}});
    const Signal out = a->out(0, blockLength);
    EXPECT_EQ(out[35], 7.0);
    EXPECT_EQ(out[36], 42.0) << "from the message's sample, whatever its channel";
    runBlock(*a, {});
    EXPECT_EQ(a->out(0, blockLength), constant(42.0));
}

}  // namespace
}  // namespace quorel
