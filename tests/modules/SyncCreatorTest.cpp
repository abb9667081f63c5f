/*
 * Drives a module that builds a transport record from signal inputs and checks the record block by
 * block. The fixture cables a signal source to the module; a test sets the inputs, then calls
 * block(), which ticks the module and broadcasts before the record is read. Position, bar mark,
 * loop, reset and signature build up from block to block, so the number of block() calls is part
 * of each expected value. Extreme tempos make one block last a round number of quarter notes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/control/SyncCreator.h"
#include "tests/modules/SyncHarness.h"

namespace quorel {
namespace {

using namespace test::harness;
using test::sync::Cycles;
using test::sync::Signals;

class SyncCreatorTest : public ::testing::Test {
protected:
    // Members are built in this order: the signals and the module both need the rig, so it comes
    // first and is destroyed last.
    Bench rig{48000, 256};
    Signals in{rig, SyncCreator::inputCount};
    std::unique_ptr<Opened<SyncCreator>> creator = rig.make<SyncCreator>();
    Cycles cycles{256};

    void SetUp() override { in.cableTo(*creator); }
    // Inputs set beforehand take effect here. The tick must come before the broadcast, as the
    // record is read after both.
    const TransportInfo& block() {
        cycles.tick(*creator);
        creator->broadcastSyncInfo();
        return creator->getTransportInfo();
    }
    void play(double tempo = 120.0) {
        in.set(SyncCreator::inPlaying, 1.0);
        in.set(SyncCreator::inTempo, tempo);
    }
};

// Three blocks of 256 samples give the sample position 768, while the musical position stays 0.
TEST_F(SyncCreatorTest, WithoutCablesTheRecordStaysAt120AndStopped) {
    Bench bare{48000, 256};
    auto alone = bare.make<SyncCreator>();
    Cycles own{256};
    for (int b = 0; b < 3; ++b) {
        own.tick(*alone);
        alone->broadcastSyncInfo();
    }
    const TransportInfo& record = alone->getTransportInfo();
    EXPECT_EQ(record.tempo, 120.0);
    EXPECT_EQ(record.playing, 0);
    EXPECT_EQ(record.cycleActive, 0);
    EXPECT_EQ(record.ppqPos, 0.0);
    EXPECT_EQ(record.timeSigNumerator, 4);
    EXPECT_EQ(record.timeSigDenominator, 4);
    EXPECT_EQ(record.samplePos, 768.0);  // grows by the block also while stopped
    EXPECT_TRUE(alone->hasFlags(Dorvel::flagIsSyncSource));
}

TEST_F(SyncCreatorTest, PlayingAdvancesByTheBlockAtTheMeanTempo) {
    play();
    const TransportInfo& record = block();
    EXPECT_EQ(record.playing, 1);
    EXPECT_EQ(record.transportChanged, 1);
    // One block is 256 / 48000 s, which at 120 beats a minute is about 0.0107 quarter notes.
    EXPECT_EQ(record.ppqPos, 256 / 60.0 * 120.0 / 48000.0);
    EXPECT_EQ(block().transportChanged, 0);
    EXPECT_EQ(creator->getTransportInfo().ppqPos, 2 * (256 / 60.0 * 120.0 / 48000.0));

    // A gate that is not 1.0 for one sample stops the block.
    std::vector<double> gate(256, 1.0);
    gate[100] = 0.999;
    in.setBlock(SyncCreator::inPlaying, gate);
    // The position is copied before the next block, so the check can show that a stopped block
    // adds nothing.
    const double before = creator->getTransportInfo().ppqPos;
    EXPECT_EQ(block().playing, 0);
    EXPECT_EQ(creator->getTransportInfo().ppqPos, before);
    EXPECT_EQ(creator->getTransportInfo().transportChanged, 1);

    // A mean tempo not above 0.05 counts as 120.
    in.set(SyncCreator::inPlaying, 1.0);
    in.set(SyncCreator::inTempo, 0.04);
    EXPECT_EQ(block().tempo, 120.0);
    in.set(SyncCreator::inTempo, 90.0);
    EXPECT_EQ(block().tempo, 90.0);
}

TEST_F(SyncCreatorTest, OffsetMovesThePublishedPositionOnly) {
    // 48000 * 60 / 256 = 11250 beats a minute moves one quarter note per block; times 5 that is
    // 56250.
    play(48000.0 * 60.0 / 256.0 * 5.0);  // five quarter notes in one block
    in.set(SyncCreator::inOffset, 2.0);
    const TransportInfo& record = block();
    EXPECT_EQ(creator->getAccumulatedPosition(), 5.0);
    // The offset is added for publishing: 5 + 2 = 7, which lies in the bar starting at 4. The
    // accumulated position stays 5.
    EXPECT_EQ(record.ppqPos, 7.0);
    EXPECT_EQ(record.barStartPos, 4.0);
}

TEST_F(SyncCreatorTest, LoopWrapsTheDisplayAndTheBarMark) {
    const double quartersPerBlock = 0.25;
    play(48000.0 * 60.0 / 256.0 * quartersPerBlock);
    in.set(SyncCreator::inLooping, 1.0);
    in.set(SyncCreator::inCycleStart, 4.0);
    in.set(SyncCreator::inCycleEnd, 8.0);
    for (int b = 0; b < 32; ++b) block();  // 8.0 exactly: not beyond the loop end
    EXPECT_EQ(creator->getTransportInfo().ppqPos, 8.0);
    // The 33rd block reaches 8.25, beyond the end at 8, so the loop length of 4 is taken off:
    // 4.25.
    const TransportInfo& record = block();
    EXPECT_EQ(record.ppqPos, 4.25);
    EXPECT_EQ(creator->getAccumulatedPosition(), 4.25);
    EXPECT_EQ(record.barStartPos, 4.0);
    EXPECT_EQ(record.cycleActive, 1);
    EXPECT_EQ(record.cycleStartPos, 4.0);
    EXPECT_EQ(record.cycleEndPos, 8.0);
}

TEST_F(SyncCreatorTest, ResetGoesToTheOffsetAndTheLoopStartBar) {
    play(48000.0 * 60.0 / 256.0);  // one quarter note per block
    for (int b = 0; b < 3; ++b) block();
    in.set(SyncCreator::inOffset, 1.5);
    // A pulse at sample 56 leaves 256 - 56 = 200 samples of the block after the reset. The next
    // block adds its full 256, which makes 456.
    in.setBlock(SyncCreator::inReset, pulseAt(256, 56));
    const TransportInfo& record = block();
    EXPECT_EQ(creator->getAccumulatedPosition(), 0.0);
    EXPECT_EQ(record.ppqPos, 1.5);
    EXPECT_EQ(record.barStartPos, 0.0);
    EXPECT_EQ(record.samplePos, 200.0);  // block size less the reset sample
    in.set(SyncCreator::inReset, 0.0);
    block();
    EXPECT_EQ(creator->getTransportInfo().samplePos, 456.0);

    // With the loop on, the display shows the loop start's bar while the position is the offset:
    // such a record is inconsistent and the validation resets it for the block.
    in.set(SyncCreator::inLooping, 1.0);
    in.set(SyncCreator::inCycleStart, 8.0);
    in.set(SyncCreator::inCycleEnd, 16.0);
    in.set(SyncCreator::inReset, 1.0);
    test::LogCapture capture;
    block();
    // The offset is still 1.5 while the bar mark is 8, so the bar would start after the position.
    // The display keeps 8, the record falls back to 0, and one error is logged.
    EXPECT_EQ(creator->getDisplay().positionInQuarters, 8.0);
    EXPECT_EQ(creator->getDisplay().barStartInQuarters, 8.0);
    EXPECT_EQ(creator->getTransportInfo().ppqPos, 0.0);
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

TEST_F(SyncCreatorTest, SignatureChangesWaitForTheNextBar) {
    play(48000.0 * 60.0 / 256.0);  // one quarter note per block
    block();
    // The value is a choice index, not the denominator itself. The change comes at position 1.0;
    // blocks ending at 2.0 and 3.0 still show 4, and the one reaching 4.0 shows 8.
    change(*creator, SyncCreator::idDenominator, 3.0);  // "8"
    for (int b = 0; b < 2; ++b) EXPECT_EQ(block().timeSigDenominator, 4) << b;
    EXPECT_EQ(block().timeSigDenominator, 8);  // accumulated position reached 4.0
    EXPECT_EQ(creator->getDisplay().denominator, 8);

    change(*creator, SyncCreator::idNumerator, 6.0);  // "7"
    in.set(SyncCreator::inReset, 1.0);
    EXPECT_EQ(block().timeSigNumerator, 7);  // a reset takes it at once
}

TEST_F(SyncCreatorTest, RoundTripKeepsTheSignature) {
    RoundTrip trip;
    roundTrip(trip, "com.quorel.SyncCreator", {{SyncCreator::idNumerator, 5.0}, {SyncCreator::idDenominator, 4.0}});
}

}  // namespace
}  // namespace quorel
