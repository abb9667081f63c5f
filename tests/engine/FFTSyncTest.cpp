/*
 * Checks the counter that turns audio block ticks into FFT ticks: the period follows from FFT
 * size, overlap and block size, and each clockTick() moves the count on until the listeners are
 * due. Listeners are held in a list that allows duplicates and refuses changes while it is being
 * walked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/FFTSync.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

struct CountingListener : FFTSyncListener {
    std::vector<int64_t> cycles;
    void fftSyncTick(int64_t cycleId) override { cycles.push_back(cycleId); }
};

struct PeriodCase {
    int32_t fftSize, overlap, blockSize, period;
};

// The period is size / overlap / block, rounded up and at least 1: 4096 / 4 / 32 gives 32. A zero
// in any place must not lead to a division by zero.
TEST(FFTSyncTest, PeriodIsTheHopInBlocksRoundedUp) {
    const PeriodCase cases[] = {
        {512, 2, 512, 1}, {512, 2, 256, 1}, {512, 2, 64, 4}, {512, 2, 100, 3},  // 2.56 -> 3
        {512, 8, 512, 1},                                                       // 0.125 -> 1
        {512, 2, 200, 2},                                                       // 1.28 -> 2
        {4096, 4, 32, 32}, {512, 2, 0, 1}, {512, 0, 64, 1}, {0, 2, 64, 1},      // nonsense keeps 1
    };
    for (const PeriodCase& c : cases)
        EXPECT_EQ(FFTSync(c.fftSize, c.overlap, c.blockSize).getPeriod(), c.period)
            << c.fftSize << "/" << c.overlap << "/" << c.blockSize;
}

TEST(FFTSyncTest, ListenersTickOncePerPeriodInRegistrationOrder) {
    FFTSync sync(512, 2, 64);  // every 4th block
    CountingListener first, second;
    sync.addListener(&first);
    sync.addListener(&second);
    sync.addListener(&first);  // twice: ticked twice
    sync.addListener(nullptr);
    EXPECT_EQ(sync.listenerCount(), 3u);
    for (int64_t block = 0; block < 12; ++block) sync.clockTick(block * 64, 0);
    // The tick falls on the last block of each period, not the first: blocks 3, 7 and 11, at
    // positions 192, 448 and 704.
    EXPECT_EQ(first.cycles, (std::vector<int64_t>{192, 192, 448, 448, 704, 704}));
    EXPECT_EQ(second.cycles, (std::vector<int64_t>{192, 448, 704}));
}

TEST(FFTSyncTest, RemovalErasesOneOccurrence) {
    FFTSync sync(512, 2, 512);
    CountingListener listener, stranger;
    sync.addListener(&listener);
    sync.addListener(&listener);
    EXPECT_FALSE(sync.removeListener(&stranger));
    EXPECT_FALSE(sync.removeListener(nullptr));
    EXPECT_TRUE(sync.removeListener(&listener));
    sync.clockTick(0, 0);
    EXPECT_EQ(listener.cycles.size(), 1u);
    EXPECT_TRUE(sync.removeListener(&listener));
    EXPECT_FALSE(sync.removeListener(&listener));
}

TEST(FFTSyncTest, RegisteringFromInsideATickIsRefusedNotDeadlocked) {
    test::LogCapture log;
    FFTSync sync(512, 2, 512);
    struct SelfRegistering : FFTSyncListener {
        FFTSync* sync = nullptr;
        // Starts as true, so the false expected later proves that removeListener() returned and
        // refused. Each of the two refused calls logs one error line.
        bool removed = true;
        void fftSyncTick(int64_t) override {
            sync->addListener(this);
            removed = sync->removeListener(this);
        }
    } listener;
    listener.sync = &sync;
    sync.addListener(&listener);
    sync.clockTick(0, 0);
    EXPECT_FALSE(listener.removed);
    EXPECT_EQ(sync.listenerCount(), 1u);
    EXPECT_EQ(log.texts("E:").size(), 2u);
}

}  // namespace
}  // namespace quorel
