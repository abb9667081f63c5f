/*
 * Feeds short blocks of notes to the velocity scaler and compares what leaves its MIDI output. The
 * value checks go through scaled(), which sends one note per block and reads back its velocity, or
 * -1 when the note vanished together with its note-off. The module remembers dropped notes between
 * blocks, so the order of blocks matters in the tests that watch suppressedCount().
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "modules/midi/MIDIVelocityScaler.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

class MIDIVelocityScalerTest : public ::testing::Test {
protected:
    Bench bench;
};

// The velocities sent for note-ons of the velocities given, one block, -1 for dropped.
template <class M>
std::vector<int> scaled(M& m, const std::vector<int>& velocities) {
    std::vector<int> out;
    for (int v : velocities) {
        // The note-off is in the same block, so a dropped note leaves the output empty and nothing
        // waiting when the next velocity is sent.
        runBlock(m, {{ev(0x90, 60, static_cast<uint8_t>(v), 0), ev(0x80, 60, 33, 1)}});
        const std::vector<MIDIEvent>& sent = m.midiOut(0);
        if (sent.empty()) {
            out.push_back(-1);
            continue;
        }
        EXPECT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent.back().data2, 33) << "the note-off keeps its own velocity";
        out.push_back(sent[0].data2);
    }
    return out;
}

TEST_F(MIDIVelocityScalerTest, NamesAndTheDefaultWindow) {
    auto m = bench.make<MIDIVelocityScaler>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MidiVelocityScaler");
    EXPECT_EQ(m->getName(), "Velocity Scaler");
    EXPECT_EQ(m->getParameter(0)->getName(), "Lowest Velocity");
    EXPECT_EQ(m->getParameter(1)->getName(), "Highest Velocity");
    EXPECT_EQ(m->getParameter(2)->getName(), "Main Attenuation");
    EXPECT_EQ(m->getParameter(2)->getHardMax(), 2.0);
    std::vector<int> all, expected;
    // These eight come out one lower. They form two doubling runs, 9 18 36 72 and 13 26 52 104, as
    // a tiny binary rounding error below a whole number would when it is truncated.
    const std::set<int> oneLess = {9, 13, 18, 26, 36, 52, 72, 104};
    for (int v = 1; v < 128; ++v) {
        all.push_back(v);
        expected.push_back(oneLess.count(v) != 0 ? v - 1 : v);
    }
    EXPECT_EQ(scaled(*m, all), expected);
}

TEST_F(MIDIVelocityScalerTest, WindowsAndAttenuation) {
    struct Case {
        double lowest, highest, attenuation;
        std::vector<int> in, out;
    };
    // The results follow lowest + v * (highest - lowest) / 127, times the attenuation, cut to a
    // whole number and held to 127: 64 in the window 64..127 gives 64 + 31.7, so 95. Crossed
    // limits act like ordered ones. A result of 0 is dropped, since a note-on of velocity 0 would
    // mean a note-off: 1 * 0.5 gives 0, 3 * 0.5 gives 1.
    const Case cases[] = {{64, 127, 1.0, {1, 64, 127}, {64, 95, 127}},
                          {127, 64, 1.0, {1, 64, 127}, {64, 95, 127}},
                          {0, 127, 0.5, {1, 3, 127}, {-1, 1, 63}},
                          {0, 127, 2.0, {64, 100, 127}, {127, 127, 127}},
                          {0, 0, 1.0, {1, 64, 127}, {-1, -1, -1}},
                          {0, 127, 0.0, {127}, {-1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowest << " " << c.highest << " " << c.attenuation);
        auto m = bench.make<MIDIVelocityScaler>();
        change(*m, 0, c.lowest);
        change(*m, 1, c.highest);
        change(*m, 2, c.attenuation);
        EXPECT_EQ(scaled(*m, c.in), c.out);
        EXPECT_EQ(m->suppressedCount(), 0u);
    }
}

TEST_F(MIDIVelocityScalerTest, DroppedNotesFindTheirNoteOffsOnAnyChannel) {
    auto m = bench.make<MIDIVelocityScaler>();
    change(*m, 2, 0.5);
    // Velocity 1 halves to 0, so that note is dropped; the controller message keeps its value 1
    // unscaled.
    runBlock(*m, {{ev(0x90, 60, 1, 0, 20.0f), ev(0xB0, 7, 1, 1), ev(0x93, 61, 100, 2)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0xB0, 7, 1, 1}, {0x93, 61, 50, 2}}));
    change(*m, 2, 1.0);
    // The attenuation is back at 1, so only the remembered note can stop anything here. The 0x95
    // message matches it in note and detune though not in channel, and is swallowed. That uses up
    // the entry, so the 0x80 after it passes.
    runBlock(*m, {{ev(0x85, 60, 0, 0, 0.0f), ev(0x95, 60, 0, 1, 20.0f), ev(0x80, 60, 0, 2, 20.0f), ev(0xE0, 0, 64, 3)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x85, 60, 0, 0}, {0x80, 60, 0, 2}, {0xE0, 0, 64, 3}}))
        << "another detune is another note; a note-on of velocity 0 is the note-off";

    // Full: the newest dropped note is not kept, and its note-off passes.
    std::vector<MIDIEvent> block;
    // One note more than fits, told apart by detune alone.
    for (size_t i = 0; i <= MIDIVelocityScaler::noteCapacity; ++i)
        block.push_back(ev(0x90, 10, 1, 0, static_cast<float>(i)));
    change(*m, 2, 0.0);
    runBlock(*m, {block});
    EXPECT_TRUE(m->midiOut(0).empty());
    EXPECT_EQ(m->suppressedCount(), MIDIVelocityScaler::noteCapacity);
    runBlock(*m, {{ev(0x80, 10, 0, 0, static_cast<float>(MIDIVelocityScaler::noteCapacity)), ev(0x80, 10, 0, 1, 5.0f)}});
    EXPECT_EQ(msgs(m->midiOut(0)), (std::vector<Msg>{{0x80, 10, 0, 0}}));
}

TEST_F(MIDIVelocityScalerTest, FactoryAndLayoutRoundTrip) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.MidiVelocityScaler", {{0, 100.0}, {1, 20.0}, {2, 1.5}});
}

}  // namespace
}  // namespace quorel
