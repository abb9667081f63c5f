// Sync To MIDI Clock following sources whose transport goes on in ways a steady transport does:
// a tempo that moves inside the source's blocks (each record holding the tempo at its first
// sample), and a Continue a little past where the clocks stopped.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/control/SyncToMIDI.h"
#include "tests/modules/SyncHarness.h"

namespace quorel {
namespace {

using namespace test::harness;
using test::sync::FixedSource;

constexpr double rate = 44100.0;
constexpr uint32_t block = 512;

struct Counted {
    size_t clocks = 0, pointers = 0, continues = 0, starts = 0, stops = 0;
};

void count(const std::vector<MIDIEvent>& events, Counted& counted) {
    for (const MIDIEvent& e : events) {
        counted.clocks += e.status == SyncToMIDI::clock;
        counted.pointers += e.status == SyncToMIDI::songPosition;
        counted.continues += e.status == SyncToMIDI::continueMessage;
        counted.starts += e.status == SyncToMIDI::start;
        counted.stops += e.status == SyncToMIDI::stop;
    }
}

// The positions exact, or cut to ticks of 1/1920 quarter note as hosts counting in ticks report
// them.
TEST(SyncToMIDITransport, ATempoRampSendsNoPointerAndEveryClockOnce) {
    for (const bool cut : {false, true})
    for (const double bpmPerSecond : {10.0, 2.0, -3.0, 40.0}) {
        SCOPED_TRACE(bpmPerSecond);
        SCOPED_TRACE(cut ? "cut to ticks" : "exact");
        Bench rig{44100, block};
        FixedSource source;
        auto m = rig.make<SyncToMIDI>();
        source.follow(*m);
        Counted counted;
        double ppq = 0.0, tempo = 120.0;
        const double seconds = block / rate;
        for (int b = 0; b < static_cast<int>(20.0 / seconds); ++b) {
            source.playAt(cut ? std::floor(ppq * 1920.0) / 1920.0 : ppq, tempo, block, rate, b == 0);
            m->midiOut(0).clear();
            m->process();
            count(m->midiOut(0), counted);
            // The source's own position moves on at the tempo of every sample of the block.
            const double next = tempo + bpmPerSecond * seconds;
            ppq += seconds * (tempo + next) / 2.0 / 60.0;
            tempo = next;
        }
        EXPECT_EQ(counted.starts, 1u);
        EXPECT_EQ(counted.pointers, 0u);
        EXPECT_EQ(counted.continues, 0u);
        // Clock 0 comes with the Start; every later one strictly before the position reached.
        EXPECT_EQ(counted.clocks, static_cast<size_t>(std::ceil(ppq * 24.0)));
    }
}

TEST(SyncToMIDITransport, AContinueFromLessThanABlockPastTheStopGoesOn) {
    const double q = block / rate * 2.0;  // one block's quarter notes at 120 beats a minute
    struct Case {
        double resumeAt;  // in blocks after the last playing block's start
        size_t pointers;
    };
    for (const Case& c : {Case{1.0, 0}, Case{1.3, 0}, Case{1.9, 0}, Case{2.5, 1}}) {
        SCOPED_TRACE(c.resumeAt);
        Bench rig{44100, block};
        FixedSource source;
        auto m = rig.make<SyncToMIDI>();
        source.follow(*m);
        Counted counted;
        int b = 0;
        for (; b < 20; ++b) {
            source.playAt(b * q, 120.0, block, rate, b == 0);
            m->midiOut(0).clear();
            m->process();
        }
        source.record().playing = 0;
        source.record().transportChanged = 1;
        m->midiOut(0).clear();
        m->process();
        count(m->midiOut(0), counted);
        source.playAt((b - 1 + c.resumeAt) * q, 120.0, block, rate, true);
        m->midiOut(0).clear();
        m->process();
        count(m->midiOut(0), counted);
        EXPECT_EQ(counted.stops, 1u);
        EXPECT_EQ(counted.continues, 1u);
        EXPECT_EQ(counted.pointers, c.pointers);
    }
}

}  // namespace
}  // namespace quorel
