/*
 * Drives a clock-to-transport module with hand-stamped MIDI clocks and transport messages, one
 * block at a time, and checks the tempo, position and bar line it publishes. clockAt puts a time
 * on a clock, and the fixture feeds such events to input 0 and advances the module. The tests then
 * read the result through getTransportInfo. Tempo depends on the stamps alone, while position also
 * moves with the length of the blocks, so the two are tested apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/midi/MIDIToSync.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;
using namespace test::midi;

// One minute holds 120 * 24 = 2880 clocks, and 60e9 / 2880 is 20833333 ns once the fraction is
// dropped.
constexpr uint64_t at120 = 20833333;  // ns between clocks at 120 bpm

MIDIEvent clockAt(uint64_t nanoseconds) {
    MIDIEvent e = ev(0xF8, 0);
    // The stamp travels in reserved1, which ev leaves alone, so a clock built with ev alone has no
    // chosen time.
    e.reserved1 = nanoseconds;
    return e;
}

class MIDIToSyncTest : public ::testing::Test {
protected:
    // Emptying the input afterwards keeps a later empty block from playing the same events again.
    void block(Opened<MIDIToSync>& m, const std::vector<MIDIEvent>& events) {
        m.midiIn(0) = events;
        m.advanceBlock();
        m.midiIn(0).clear();
    }
    // count clocks spaced apart, each in a block of its own, from the given time on.
    void clocks(Opened<MIDIToSync>& m, uint64_t from, uint64_t spacing, int count) {
        for (int k = 0; k < count; ++k) block(m, {clockAt(from + spacing * static_cast<uint64_t>(k))});
    }
    Bench bench;
};

TEST_F(MIDIToSyncTest, IdentityAndDefaults) {
    auto m = bench.make<MIDIToSync>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.MIDIToSync");
    EXPECT_EQ(m->getName(), "MIDI Clock To Sync");
    EXPECT_TRUE(m->hasFlags(Dorvel::flagIsSyncSource));
    const char* names[] = {"Override tempo", "Time signature numerator", "Hard Clock Resynch", "Round tempo"};
    const int32_t ids[] = {0, 2, 4, 6};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m->getParameter(ids[k])->getName(), names[k]);
    std::string shown;
    m->getParameter(MIDIToSync::idNumerator)->getValue(shown);
    EXPECT_EQ(shown, "4");
    m->getParameter(MIDIToSync::idDenominator)->getValue(shown);
    EXPECT_EQ(shown, "4");
    const TransportInfo& r = m->getTransportInfo();
    EXPECT_EQ(r.tempo, 120.0);
    EXPECT_EQ(r.timeSigNumerator, 4);
    EXPECT_FALSE(r.playing);
    EXPECT_EQ(m->getSyncSourceUID(), m->getUID());
}

TEST_F(MIDIToSyncTest, TempoFromClockStamps) {
    struct Case {
        const char* what;
        uint64_t first, spacing;
        int count;
        bool round;
        double measured;  // after the clocks, within 0.01
        double published;
    };
    // An interval of n ns between clocks means 2.5e9 / n bpm, and 7.5e9 / n is three times that,
    // ready for the 3/4 weight. The first window of 30 clocks spans from 0 to the last stamp,
    // about 1.0006e12 ns, so it adds only 0.22 and gives (0.22 + 120) / 4 = 30.06.
    const double first = (7500000000.0 / ((1e12 + 29.0 * at120) / 30.0) + 120.0) * 0.25;
    // A full window at 120 bpm gives (360 + 30.06) / 4 = 97.51, so each further window closes
    // three quarters of the remaining gap.
    const double second = (7500000000.0 / at120 + first) * 0.25;
    const Case cases[] = {
        {"the first window measures from time 0", 1000000000000, at120, 30, false, first, first},
        {"the second blends 3/4 new, 1/4 old", 1000000000000, at120, 60, false, second, second},
        {"and converges on 120", 1000000000000, at120, 600, false, 120.0, 120.0},
        {"rounded", 1000000000000, at120, 30, true, first, 30.0},
        {"all stamps 0 keep the tempo", 0, 0, 90, false, 120.0, 120.0},
        {"half a tempo", 0, 2 * at120, 900, false, 60.0, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new module for each case, because the blend carries the old tempo and the clock count
        // from window to window.
        auto m = bench.make<MIDIToSync>();
        edit(*m, MIDIToSync::idRound, c.round ? 1.0 : 0.0);
        clocks(*m, c.first, c.spacing, c.count);
        EXPECT_NEAR(m->measuredTempo(), c.measured, 0.01);
        EXPECT_NEAR(m->getTransportInfo().tempo, c.published, 0.01);
        // With all stamps 0 the window has no length, and a plain division by it would publish
        // infinity or NaN.
        EXPECT_TRUE(std::isfinite(m->getTransportInfo().tempo) && m->getTransportInfo().tempo > 0.0);
        EXPECT_EQ(m->clockCount(), static_cast<uint64_t>(c.count));
    }
    EXPECT_NEAR(first, 30.06, 0.01);

    auto held = bench.make<MIDIToSync>();
    edit(*held, MIDIToSync::idOverride, 1.0);
    edit(*held, MIDIToSync::idTempo, 93.5);
    // Clocks at half the spacing would measure towards 240 bpm, and 120 of them fill four windows,
    // so an override that leaked would show.
    clocks(*held, 0, at120 / 2, 120);
    EXPECT_EQ(held->getTransportInfo().tempo, 93.5) << "override tempo";
    EXPECT_EQ(valueOf(*held, MIDIToSync::idTempo), 93.5) << "the module leaves Tempo alone";
}

// The measured tempo reaches what "Tempo" is linked to in the block of the clocks that measured
// it, with no idle tick (an offline render has none).
TEST_F(MIDIToSyncTest, TheMeasuredTempoReachesItsLinksInItsBlock) {
    auto m = bench.make<MIDIToSync>();
    auto follower = bench.make<MIDIToSync>();
    m->addLinkTarget(MIDIToSync::idTempo, follower->getParameter(MIDIToSync::idTempo));
    // One clock short of the 30 that close a window, so the next single clock is the one that
    // yields a tempo.
    clocks(*m, 1000000000000, at120, 29);
    EXPECT_EQ(valueOf(*follower, MIDIToSync::idTempo), 120.0) << "nothing measured yet";
    clocks(*m, 1000000000000 + 29 * at120, at120, 1);
    const double measured = m->getTransportInfo().tempo;
    EXPECT_NEAR(measured, 30.06, 0.01);
    EXPECT_EQ(valueOf(*m, MIDIToSync::idTempo), measured);
    EXPECT_EQ(valueOf(*follower, MIDIToSync::idTempo), measured);
    // The link is taken off while both modules live: locals are destroyed in reverse order, so
    // follower and its parameter go before m.
    m->removeLinkTarget(MIDIToSync::idTempo, follower->getParameter(MIDIToSync::idTempo));
}

TEST_F(MIDIToSyncTest, TransportAndSongPosition) {
    auto m = bench.make<MIDIToSync>();
    // r is bound once and read again after every block, so these checks rely on getTransportInfo
    // referring to the same live object.
    const TransportInfo& r = m->getTransportInfo();
    // Song position counts sixteenths, low seven bits first: 16 of them are 4 quarters, which is
    // 16 * 6 = 96 clocks and the start of the second 4/4 bar.
    block(*m, {ev(0xF2, 16, 0)});
    EXPECT_EQ(r.ppqPos, 4.0);
    EXPECT_EQ(r.barStartPos, 4.0);
    EXPECT_EQ(m->clockCount(), 96u);
    EXPECT_TRUE(r.transportChanged);
    EXPECT_FALSE(r.playing) << "moved while stopped";
    block(*m, {ev(0xF2, 0x7F, 0xFF)});
    EXPECT_EQ(r.ppqPos, 16383 * 0.25) << "data bytes read as seven bits";
    block(*m, {});
    EXPECT_FALSE(r.transportChanged);

    block(*m, {ev(0xFA, 0)});
    EXPECT_TRUE(r.playing);
    // Quarter notes in a block of 64 samples at 44100 Hz and 120 bpm, about 0.0029.
    const double perBlock = 64.0 / 44100.0 * 120.0 / 60.0;
    EXPECT_NEAR(r.ppqPos, perBlock, 1e-12) << "Start rewinds, then the block runs";
    EXPECT_EQ(r.samplePos, 64.0);
    block(*m, {ev(0xFC, 0)});
    // Read after the block that holds the Stop, so nothing is claimed about movement within that
    // block, only that later ones stand still.
    const double stopped = r.ppqPos;
    block(*m, {});
    EXPECT_EQ(r.ppqPos, stopped);
    EXPECT_FALSE(r.playing);
    block(*m, {ev(0xFB, 0)});
    EXPECT_NEAR(r.ppqPos, stopped + perBlock, 1e-12) << "Continue plays on";

    edit(*m, MIDIToSync::idNumerator, 2);  // 3/4
    block(*m, {});
    EXPECT_EQ(r.timeSigNumerator, 4) << "not while playing";
    // The numerator edited during play is taken up in the block that stops the transport.
    block(*m, {ev(0xFC, 0)});
    EXPECT_EQ(r.timeSigNumerator, 3);
    EXPECT_EQ(r.quarterNotesPerBar, 3.0);
}

TEST_F(MIDIToSyncTest, HardResync) {
    struct Case {
        int choice;
        std::vector<uint64_t> resyncAt;  // clock counts at which the position jumped to the bar line
    };
    // A 4/4 bar is 96 clocks. Choice 0 jumps at each bar, choice 1 at every second one, and choice
    // 4 never does within the 400 clocks.
    for (const Case& c : {Case{1, {192, 384}}, Case{0, {96, 192, 288, 384}}, Case{4, {}}}) {
        SCOPED_TRACE(c.choice);
        auto m = bench.make<MIDIToSync>();
        edit(*m, MIDIToSync::idResync, c.choice);
        const TransportInfo& r = m->getTransportInfo();
        block(*m, {ev(0xFA, 0)});
        std::vector<uint64_t> jumps;
        for (int k = 1; k <= 400; ++k) {
            block(*m, {clockAt(static_cast<uint64_t>(k) * at120)});
            if (r.transportChanged) {
                jumps.push_back(m->clockCount());
                // The jump sets the position from the clock count, for example 192 / 24 = 8
                // quarters, in place of the position run up from block lengths.
                EXPECT_EQ(r.ppqPos, m->clockCount() / 24.0);
                EXPECT_EQ(r.barStartPos, r.ppqPos);
            }
            // The count still stands on the bar line in this empty block, so a module that tested
            // only the count would jump a second time.
            block(*m, {});
            EXPECT_FALSE(r.transportChanged) << "once per count";
        }
        EXPECT_EQ(jumps, c.resyncAt);
    }
}

}  // namespace
}  // namespace quorel
