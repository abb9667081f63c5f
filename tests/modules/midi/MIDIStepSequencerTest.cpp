// The step sequencer: note times per step, time signatures, playlist stepping, start and stop
// paths, following a sync source, and the sync record it publishes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Parameter.h"
#include "modules/midi/MIDIStepSequencer.h"
#include "tests/modules/SyncHarness.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel::test {
namespace {

using harness::Bench;
using harness::Opened;
using S = MIDIStepSequencer;

// 48 kHz, 64 samples: at 120 BPM a block spans 1/375 quarter note, a step 3000 samples.
struct Rig {
    Bench bench{48000, 64};
    std::unique_ptr<Opened<S>> m = bench.make<S>();

    // (block, status, note, velocity, offset) of every event in the blocks run.
    using Seen = std::tuple<int, int, int, int, int>;
    std::vector<Seen> run(int blocks) {
        std::vector<Seen> seen;
        for (int b = 0; b < blocks; ++b) {
            m->broadcastSyncInfo();
            m->midiOut(0).clear();
            m->process();
            for (const MIDIEvent& e : m->midiOut(0)) seen.emplace_back(block, e.status, e.data1, e.data2, e.sampleOffset);
            ++block;
        }
        return seen;
    }
    void play(bool on) { harness::changeAs(*m, S::idPlay, on); }
    int block = 0;
};

TEST(MIDIStepSequencer, TimeSignatureFollowsTheStepCount) {
    const std::vector<std::tuple<int, int, int>> cases{{1, 1, 32},  {2, 1, 16},  {6, 3, 16}, {12, 3, 8}, {16, 2, 4},
                                                       {32, 4, 4},  {24, 3, 4},  {8, 1, 4},  {20, 5, 8}, {31, 31, 32}};
    for (const auto& [n, numerator, denominator] : cases) {
        TransportInfo record;
        S::stepsToTimeSignature(n, record);
        EXPECT_EQ(record.timeSigNumerator, numerator) << n;
        EXPECT_EQ(record.timeSigDenominator, denominator) << n;
    }
    TransportInfo untouched;
    untouched.timeSigNumerator = 7;
    S::stepsToTimeSignature(0, untouched);
    S::stepsToTimeSignature(33, untouched);
    EXPECT_EQ(untouched.timeSigNumerator, 7);
}

TEST(MIDIStepSequencer, NotesStartOnTheirStepAndEndOneSampleBeforeTheNext) {
    Rig rig;
    rig.m->setCell(0, 0, 60, 100);  // channel 1 plays sequence 1
    rig.m->setCell(0, 4, 62, 90);   // two adjacent cells of one note
    rig.m->setCell(0, 5, 62, 80);
    rig.m->setCell(0, 30, 64, 70);  // held to the last step
    rig.m->setCell(0, 31, 64, -2);
    rig.play(true);
    const auto seen = rig.run(1500);  // one 4/4 sequence is 1500 blocks
    // Step k at 0.125 k quarter notes, block 46.875 k; offsets are the fraction x 63, truncated.
    const std::vector<Rig::Seen> expected{
        {0, 0x90, 60, 100, 0},   {46, 0x90, 60, 0, 54},   {187, 0x90, 62, 90, 31},  {234, 0x90, 62, 0, 22},
        {234, 0x90, 62, 80, 23}, {281, 0x90, 62, 0, 14},  {1406, 0x90, 64, 70, 15}, {1499, 0x90, 64, 0, 62},
        {1499, 0x90, 60, 100, 63}};  // the summed block spans pass 4.0 a hair before block 1500
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rig.m->getTransportInfo().timeSigNumerator, 4);
    EXPECT_EQ(rig.m->getTransportInfo().playing, 1);
}

TEST(MIDIStepSequencer, ChannelsPlayTheirSequencesAndTheEmptyOneIsSilent) {
    Rig rig;
    rig.m->setCell(2, 0, 40, 1);
    rig.m->setSequenceOfChannel(0, 64);  // refused: the empty sequence is no choice
    harness::change(*rig.m, S::idChannelSequence + 4, 3.0);  // channel 5 plays sequence 3
    EXPECT_EQ(rig.m->sequenceOfChannel(4), 2);
    rig.play(true);
    const auto seen = rig.run(1);
    // Channel 3 plays sequence 3 from the start, channel 5 too.
    EXPECT_EQ(seen, (std::vector<Rig::Seen>{{0, 0x92, 40, 1, 0}, {0, 0x94, 40, 1, 0}}));
}

TEST(MIDIStepSequencer, StoppingEndsTheNotesThatSound) {
    Rig rig;
    rig.m->setCell(0, 0, 60, 100);
    rig.m->setCell(0, 1, 60, -1);
    rig.play(true);
    EXPECT_EQ(rig.run(10).size(), 1u);
    rig.play(false);
    EXPECT_EQ(rig.run(3), (std::vector<Rig::Seen>{{10, 0x90, 60, 0, 0}}));
    EXPECT_FALSE(rig.m->isRunning());
    EXPECT_EQ(rig.m->getTransportInfo().playing, 0);
}

TEST(MIDIStepSequencer, PlaylistCyclesFromStartToEndEvent) {
    Rig rig;
    harness::changeAs(*rig.m, S::idPlaylistMode, true);
    for (uint32_t i = 0; i < 16; ++i) {
        PlayListEvent event = rig.m->freshEvent();
        event.seq[0] = static_cast<int32_t>(i);
        event.numSteps = 1;  // 1/32: 0.125 quarter notes, about 47 blocks
        event.bpm = 120.0f;
        rig.m->setPlayListEvent(i, event);
        rig.m->setCell(static_cast<int32_t>(i), 0, static_cast<int32_t>(i), 100);
    }
    rig.m->setPlayListStartEvent(1);
    rig.m->setPlayListEndEvent(3);
    rig.play(true);
    std::vector<int> played;
    for (int k = 0; k < 280; ++k)
        for (const auto& [block, status, note, velocity, offset] : rig.run(1))
            if (velocity > 0) played.push_back(note);
    EXPECT_EQ(played, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(rig.m->getTransportInfo().timeSigDenominator, 32);
    // The end lowered below the next event: the next boundary plays the start event.
    rig.m->setPlayListEndEvent(1);
    played.clear();
    for (int k = 0; k < 2 * 47; ++k)
        for (const auto& [block, status, note, velocity, offset] : rig.run(1))
            if (velocity > 0) played.push_back(note);
    EXPECT_EQ(played, (std::vector<int>{1, 1}));
}

TEST(MIDIStepSequencer, PerChannelParametersLeaveThePlaylistModeAssignmentAlone) {
    Rig rig;
    harness::changeAs(*rig.m, S::idPlaylistMode, true);
    harness::change(*rig.m, S::idChannelSequence, 9.0);
    EXPECT_EQ(rig.m->sequenceOfChannel(0), 0);
    harness::changeAs(*rig.m, S::idPlaylistMode, false);
    harness::change(*rig.m, S::idChannelSequence, 9.0);
    EXPECT_EQ(rig.m->sequenceOfChannel(0), 8);
    EXPECT_EQ(harness::valueOf(*rig.m, S::idSequence), 9.0);  // channel 1 is the one shown
}

TEST(MIDIStepSequencer, FollowsTheSourceAndStopsWhenItGoes) {
    Rig rig;
    LogCapture log;
    rig.m->setCell(0, 0, 60, 100);
    rig.m->setCell(0, 2, 60, -2);
    sync::FixedSource source;
    source.playAt(0.0, 120.0, 64, 48000.0);
    source.follow(*rig.m);
    auto seen = rig.run(1);
    EXPECT_TRUE(rig.m->isRunning());
    EXPECT_EQ(seen, (std::vector<Rig::Seen>{{0, 0x90, 60, 100, 0}}));
    rig.bench.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(harness::valueOf(*rig.m, S::idPlay), 1.0);
    EXPECT_FALSE(rig.m->getParameter(S::idPlay)->isEditable());

    rig.m->setSyncSource(nullptr);
    source.removeListener(rig.m.get());
    seen = rig.run(1);
    EXPECT_FALSE(rig.m->isRunning());
    EXPECT_EQ(seen, (std::vector<Rig::Seen>{{1, 0x90, 60, 0, 0}}));
    rig.bench.context.notifyNonGuiIdleListeners();
    EXPECT_EQ(harness::valueOf(*rig.m, S::idPlay), 0.0);
    EXPECT_TRUE(rig.m->getParameter(S::idPlay)->isEditable());
    const auto lines = log.texts("I:");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MIDIStepSequencer syncing changed on:" + rig.m->getName()),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), rig.m->getName() + " Now free running"), lines.end());
}

TEST(MIDIStepSequencer, AFollowedLoopCutsTheSequenceAndRestartsAtItsStart) {
    Rig rig;
    rig.m->setCell(0, 8, 50, 100);   // 1.0 quarter note
    rig.m->setCell(0, 20, 51, 100);  // 2.5
    for (int32_t step = 21; step < 28; ++step) rig.m->setCell(0, step, 51, -1);  // held beyond the loop end
    rig.m->setCell(0, 28, 52, 100);  // 3.5, never reached
    sync::FixedSource source;
    source.follow(*rig.m);
    std::vector<int> notes;
    double ppq = 0.0;
    const double span = 2.0 * 64 / 48000;
    for (int k = 0; k < 1500; ++k) {
        source.playAt(ppq, 120.0, 64, 48000.0);
        TransportInfo& r = source.record();
        r.barStartPos = 0.0;
        r.cycleActive = 1;
        r.cycleStartPos = 1.0;
        r.cycleEndPos = 3.0;
        for (const auto& [block, status, note, velocity, offset] : rig.run(1)) notes.push_back(velocity > 0 ? note : -note);
        ppq += span;
        if (ppq >= 3.0) ppq += 1.0 - 3.0;
    }
    // The held note ends at the cut; the next pass starts at 1.0 with note 50 again.
    EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + 6), (std::vector<int>{50, -50, 51, -51, 50, -50}));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 52), 0);
}

TEST(MIDIStepSequencer, OutOfRangeIndexesReadNothing) {
    Rig rig;
    rig.m->setCell(64, 0, 60, 100);  // the empty sequence is never written
    rig.m->setCell(0, 32, 60, 100);
    rig.m->setCell(0, 0, 128, 100);
    EXPECT_EQ(rig.m->cell(64, 0, 60), 0);
    EXPECT_EQ(rig.m->cell(-1, 0, 0), 0);
    EXPECT_FALSE(rig.m->noteUsed(64, 60));
    EXPECT_FALSE(rig.m->resizePlayList(0));
    EXPECT_FALSE(rig.m->resizePlayList(S::maxPlayListSize + 1));
    EXPECT_EQ(rig.m->playListSize(), 16u);
    // A crafted playlist event: sequences beyond the bank and steps beyond 32 play safely.
    harness::changeAs(*rig.m, S::idPlaylistMode, true);
    PlayListEvent wild = rig.m->freshEvent();
    wild.seq.fill(100000);
    wild.numSteps = 1000;
    wild.bpm = -5.0f;
    rig.m->setPlayListEvent(0, wild);
    rig.play(true);
    EXPECT_TRUE(rig.run(5).empty());
}

}  // namespace
}  // namespace quorel::test
