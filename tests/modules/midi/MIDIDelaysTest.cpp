/*
 * Covers three MIDI delays: one set in milliseconds, one reading its delay in samples from an
 * input, and one counting quarter notes at the followed tempo. Events go into a queue and leave in
 * whichever later block their time falls, so the tests run empty blocks to move time on and then
 * check the offset inside the block. Changing a delay affects events that arrive afterwards, while
 * start() empties the queue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modules/midi/MIDIDelays.h"
#include "tests/modules/SyncHarness.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

// Blocks of 512 at 48000 Hz unless a test says otherwise.
class MIDIDelaysTest : public ::testing::Test {
protected:
    template <class M>
    std::vector<Msg> block(Opened<M>& m, std::vector<MIDIEvent> input = {}) {
        // A call without input still advances the module by one block, which is how the tests let
        // time pass.
        runBlock(m, {input});
        return msgs(m.midiOut(0));
    }
    Bench bench{48000, 512};
};

TEST_F(MIDIDelaysTest, MillisecondsBecomeSamples) {
    auto m = bench.make<MIDIDelay>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIDelay");
    EXPECT_EQ(block(*m, {ev(0x90, 60, 100, 7)}), (std::vector<Msg>{{0x90, 60, 100, 7}}));  // 0 ms
    change(*m, MIDIDelay::idDelay, 10.0);
    // 10 ms x 48 samples per ms = 480.
    EXPECT_EQ(m->getDelaySamples(), 480);
    EXPECT_TRUE(block(*m, {ev(0x90, 61, 100, 100)}).empty());
    EXPECT_EQ(block(*m), (std::vector<Msg>{{0x90, 61, 100, 68}}));  // 100 + 480 - 512

    // Equal delayed offsets: the older event first. A shorter delay lets new events overtake.
    change(*m, MIDIDelay::idDelay, 1000.0);
    block(*m, {ev(0x90, 1, 1, 0)});
    change(*m, MIDIDelay::idDelay, 0.0);
    EXPECT_EQ(block(*m, {ev(0x90, 2, 2, 5)}), (std::vector<Msg>{{0x90, 2, 2, 5}}));
    EXPECT_EQ(m->pendingCount(), 1u);
    // The event was queued two blocks ago, so these 91 empty blocks bring the count to 93 and the
    // next one is due to release it.
    for (int k = 0; k < 91; ++k) EXPECT_TRUE(block(*m).empty()) << k;
    EXPECT_EQ(block(*m), (std::vector<Msg>{{0x90, 1, 1, 384}}));  // 48000 = 93 x 512 + 384 samples on
    m->start();
    EXPECT_EQ(m->pendingCount(), 0u);
}

TEST_F(MIDIDelaysTest, SampleInputDelaysEachEvent) {
    auto m = bench.make<MIDIBasicDelay>();
    EXPECT_EQ(m->inputs()[0].name, "Delay time in samples");
    EXPECT_EQ(m->getFlags() & (Dorvel::flagRandomizeParameters | Dorvel::flagPresets), 0u);
    std::vector<double> delays(512, 0.0);
    // The delay is read at the event's own sample and truncated: 10 + 2 = 12. The 600 at sample 40
    // lands at 640 - 512 = 128 of the next block.
    delays[10] = 2.9;
    delays[20] = -5.0;  // never before the block
    delays[30] = 1e300;
    delays[40] = 600.0;
    m->feed(0, delays);
    EXPECT_EQ(block(*m, {ev(0xB0, 1, 1, 10), ev(0xB0, 2, 2, 20), ev(0xB0, 3, 3, 30), ev(0xB0, 4, 4, 40)}),
              (std::vector<Msg>{{0xB0, 1, 1, 12}, {0xB0, 2, 2, 20}}));
    EXPECT_EQ(block(*m), (std::vector<Msg>{{0xB0, 4, 4, 128}}));
    EXPECT_EQ(m->pendingCount(), 1u);  // waits for a very long time
}

TEST_F(MIDIDelaysTest, AFullQueueDropsTheNewest) {
    auto m = bench.make<MIDIDelay>();
    change(*m, MIDIDelay::idDelay, 100000.0);
    std::vector<MIDIEvent> many(256, ev(0xB0, 1, 1, 0));
    // The extra two blocks offer over 256 events more than the queue holds, whatever the remainder
    // of the division, so the count must stop at the capacity.
    for (size_t k = 0; k < MIDIDelay::queueCapacity / 256 + 2; ++k) block(*m, many);
    EXPECT_EQ(m->pendingCount(), MIDIDelay::queueCapacity);
}

TEST_F(MIDIDelaysTest, QuarterNotesAtTheFollowedTempo) {
    auto m = bench.make<MIDISyncedDelay>();
    EXPECT_EQ(m->getFlags() & Dorvel::flagFollowsSync, Dorvel::flagFollowsSync);
    // 120 beats per minute without a source, delay 0: offsets scale by 511 / 512.
    EXPECT_EQ(block(*m, {ev(0x90, 60, 100, 0), ev(0x90, 62, 100, 256)}),
              (std::vector<Msg>{{0x90, 60, 100, 0}, {0x90, 62, 100, 255}}));
    change(*m, MIDISyncedDelay::idDelay, 0.5);  // 0.5 / (512 / 48000 x 2) = 23.4375 blocks
    block(*m, {ev(0x80, 60, 0, 0)});
    // The queueing block and these 22 make 23 whole blocks; the remaining 0.4375 falls inside the
    // next one.
    for (int k = 0; k < 22; ++k) EXPECT_TRUE(block(*m).empty()) << k;
    EXPECT_EQ(block(*m), (std::vector<Msg>{{0x80, 60, 0, 223}}));  // trunc(511 x 0.4375)

    // The transport stops: input vanishes, pending events still leave, held notes end once.
    test::sync::FixedSource source;
    source.follow(*m);
    source.playAt(0.0, 120.0, 512, 48000);
    block(*m, {ev(0x90, 64, 100, 0)});  // queued 0.5 later
    source.record().playing = 0;
    source.record().transportChanged = 1;
    // Note 62 was sent earlier and never ended, so it gets a note-on with velocity 0 at offset 0.
    // Note 60 had its note-off, and the incoming 65 is discarded.
    EXPECT_EQ(block(*m, {ev(0x90, 65, 100, 0)}), (std::vector<Msg>{{0x90, 62, 0, 0}}));
    // The change flag describes a single block; it is cleared here to show that the ending of held
    // notes is not repeated.
    source.record().transportChanged = 0;
    EXPECT_TRUE(block(*m).empty());
    std::vector<Msg> later;
    // 30 blocks are more than the 23.4375 that the delay lasts, so note 64, queued before the
    // stop, has to appear among them.
    for (int k = 0; k < 30; ++k) {
        auto out = block(*m);
        later.insert(later.end(), out.begin(), out.end());
    }
    EXPECT_EQ(later.size(), 1u);
    EXPECT_EQ(std::get<1>(later[0]), 64);
    m->start();
    EXPECT_EQ(m->getClock(), 0.0);
    EXPECT_EQ(m->pendingCount(), 0u);
}

TEST_F(MIDIDelaysTest, SurviveALayoutRoundTrip) {
    RoundTrip trip;
    // The pairs are parameter index and value; the sample-input delay below is given none.
    roundTrip(trip, "com.quorel.MIDIDelay", {{0, 250.0}});
    RoundTrip trip2;
    roundTrip(trip2, "com.quorel.MIDISyncedDelay", {{0, 1.5}});
    RoundTrip trip3;
    roundTrip(trip3, "com.quorel.MIDIBasicDelay", {});
}

}  // namespace
}  // namespace quorel
