#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/MIDIQuantizer.h"
#include "tests/modules/SyncHarness.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;
using Q = MIDIQuantizer;

struct Timed {
    int64_t sample;
    int status, data1, data2;
    bool operator==(const Timed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Timed& t) {
    return os << "{" << t.sample << " " << std::hex << t.status << std::dec << " " << t.data1 << " " << t.data2 << "}";
}

// 44100 Hz, blocks of 512: a quarter note is 22050 samples at 120 beats per minute.
class MIDIQuantizerTest : public ::testing::Test {
protected:
    std::vector<Timed> run(Opened<Q>& m, const std::vector<Timed>& input, int64_t samples) {
        std::vector<Timed> out;
        for (int64_t start = 0; start < samples; start += 512) {
            std::vector<MIDIEvent> events;
            for (const Timed& t : input)
                if (t.sample >= start && t.sample < start + 512)
                    events.push_back(ev(static_cast<uint8_t>(t.status), static_cast<uint8_t>(t.data1),
                                        static_cast<uint8_t>(t.data2), static_cast<int32_t>(t.sample - start)));
            runBlock(m, {events});
            for (const MIDIEvent& e : m.midiOut(0)) out.push_back({start + e.sampleOffset, e.status, e.data1, e.data2});
        }
        return out;
    }
    Bench bench{44100, 512};
};

TEST_F(MIDIQuantizerTest, GridTable) {
    auto m = bench.make<Q>(false);
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIQuantizer");
    EXPECT_EQ(m->getGrid(), 1.0);
    const double expected[] = {4.0, 2.0, 4.0 / 3, 1.0, 2.0 / 3, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125, 1.0 / 12, 0.0625,
                               1.0 / 24, 1.0 / 48};
    for (int index = 0; index < 14; ++index) {
        change(*m, Q::idGrid, index);
        EXPECT_DOUBLE_EQ(m->getGrid(), expected[index]) << index;
    }
    EXPECT_EQ(Q::nextLine(1.0, 0.25), 1.25);  // a time on a line moves a whole grid
    EXPECT_EQ(Q::nextLine(0.2, 1.0), 1.0);
    EXPECT_EQ(Q::nextLine(-0.5, 1.0), 0.0);
}

TEST_F(MIDIQuantizerTest, StartsAndEndsMove) {
    auto m = bench.make<Q>(false);
    // A note-on at 0 leaves a quarter note later, in the block holding 1.0 (22049 by the 511 rule).
    EXPECT_EQ(run(*m, {{0, 0x90, 60, 100}}, 23000), (std::vector<Timed>{{22049, 0x90, 60, 100}}));

    // A note from 0.2 to 0.5 sounds from 1.0 to 1.3 (two quarter notes on), its end kept...
    auto keep = bench.make<Q>(false);
    EXPECT_EQ(run(*keep, {{4410, 0x91, 62, 90}, {11025, 0x81, 62, 0}}, 30000),
              (std::vector<Timed>{{22049, 0x91, 62, 90}, {28664, 0x81, 62, 0}}));
    // ...or moved on to 2.0 with "Quantize Note End".
    auto both = bench.make<Q>(false);
    change(*both, Q::idQuantizeEnd, 1.0);
    EXPECT_EQ(run(*both, {{4410, 0x91, 62, 90}, {11025, 0x81, 62, 0}}, 45000),
              (std::vector<Timed>{{22049, 0x91, 62, 90}, {44099, 0x81, 62, 0}}));
}

TEST_F(MIDIQuantizerTest, ControllersChannelsAndArrivalOrder) {
    auto m = bench.make<Q>(false);
    // Same note on two channels: the first entry stays, the first note-off takes it; a controller
    // moves like a start; equal times keep their order.
    const auto out = run(*m, {{100, 0x90, 60, 100}, {200, 0x91, 60, 100}, {300, 0xB0, 1, 5},
                              {4410, 0x80, 60, 0}, {4420, 0x81, 60, 0}},
                         45000);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_NEAR(static_cast<double>(out[0].sample), 4420, 2);  // no entry left: not moved
    EXPECT_EQ(out[0].status, 0x81);
    EXPECT_EQ(out[1], (Timed{22049, 0x90, 60, 100}));
    EXPECT_EQ(out[2], (Timed{22049, 0x91, 60, 100}));
    EXPECT_EQ(out[3], (Timed{22049, 0xB0, 1, 5}));
    EXPECT_NEAR(static_cast<double>(out[4].sample), 22050 + 4310, 2);  // kept its length from 100
    EXPECT_EQ(out[4].status, 0x80);

    auto plain = bench.make<Q>(false);
    change(*plain, Q::idQuantizeStart, 0.0);
    EXPECT_EQ(run(*plain, {{256, 0xB0, 1, 5}}, 512), (std::vector<Timed>{{255, 0xB0, 1, 5}}));
}

TEST_F(MIDIQuantizerTest, BasicVariantReadsItsGrid) {
    auto m = bench.make<Q>(true);
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIQuantizer.basic");
    EXPECT_EQ(m->inputs()[0].name, "Duration in PPQ, ]0.0, ...]");
    EXPECT_EQ(m->getParameter(Q::idGrid), nullptr);
    std::vector<double> grid(512, 0.5);
    grid[10] = -1.0;  // 1.0 instead
    m->feed(0, grid);
    runBlock(*m, {{ev(0xB0, 1, 1, 10), ev(0xB0, 2, 2, 20)}});
    std::vector<Timed> out;
    for (int64_t start = 512; start < 23000; start += 512) {
        runBlock(*m, {});
        for (const MIDIEvent& e : m->midiOut(0)) out.push_back({start + e.sampleOffset, e.status, e.data1, e.data2});
    }
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].data1, 2);  // to 0.5
    EXPECT_NEAR(static_cast<double>(out[0].sample), 11025, 2);
    EXPECT_EQ(out[1].data1, 1);  // to 1.0
}

TEST_F(MIDIQuantizerTest, StoppedTempoHoldsAndJumpsLeaveNothingBehind) {
    auto m = bench.make<Q>(false);
    test::sync::FixedSource source;
    source.follow(*m);
    source.playAt(0.0, 0.0, 512, 44100);
    EXPECT_EQ(run(*m, {{0, 0x90, 60, 100}}, 512 * 4), std::vector<Timed>{});  // no division by 0
    EXPECT_EQ(m->pendingCount(), 1u);
    // The tempo returns, then the position jumps far ahead: the waiting note leaves at once.
    source.playAt(50.0, 120.0, 512, 44100);
    EXPECT_EQ(run(*m, {}, 512), (std::vector<Timed>{{0, 0x90, 60, 100}}));
    EXPECT_EQ(m->pendingCount(), 0u);
}

TEST_F(MIDIQuantizerTest, SurvivesALayoutRoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MIDIQuantizer", {{0, 7.0}, {3, 0.0}, {4, 1.0}});
    RoundTrip trip2;
    roundTrip(trip2, "com.quorel.MIDIQuantizer.basic", {{4, 1.0}});
}

}  // namespace
}  // namespace quorel
