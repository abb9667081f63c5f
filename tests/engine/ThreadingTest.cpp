/*
 * Exercises the pthread wrappers from several threads: lock results and failure logging of
 * MutexOLD, timed waiting and signalling of Condition, and the life of a ThreadDetached from start
 * to self-deletion. The ThreadDetached life tests share a Probe on the test's stack; ProbeThread
 * writes to it under the probe's own condition, and runProbe waits there until the destructor has
 * reported. Because the thread object deletes itself, its results are read from the probe and not
 * from the object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/Mutex.h"
#include "engine/ThreadDetached.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

TEST(MutexOLD, TryLockHeldElsewhereFailsQuietly) {
    test::LogCapture capture;
    MutexOLD mutex("Graph0x1");
    ASSERT_TRUE(mutex.isInitialized());
    ASSERT_TRUE(mutex.lock());
    bool other = true;
    // The attempt has to come from another thread, since a second tryLock by the owner is a
    // different case. Joining at once lets the plain bool be read without further locking.
    std::thread([&] { other = mutex.tryLock(); }).join();
    EXPECT_FALSE(other);
    EXPECT_TRUE(mutex.unlock());
    std::thread([&] { other = mutex.tryLock(); if (other) mutex.unlock(); }).join();
    EXPECT_TRUE(other);
    EXPECT_TRUE(capture.texts().empty());
}

TEST(MutexOLD, RecursiveOnlyWhenAsked) {
    MutexOLD recursive("PPMutex", true);
    ASSERT_TRUE(recursive.lock());
    EXPECT_TRUE(recursive.tryLock());
    EXPECT_TRUE(recursive.unlock());
    EXPECT_TRUE(recursive.unlock());

    MutexOLD plain("DSPA");
    ASSERT_TRUE(plain.lock());
    EXPECT_FALSE(plain.tryLock());
    EXPECT_TRUE(plain.unlock());
}

TEST(MutexOLD, FailuresAreLoggedWithTheName) {
    test::LogCapture capture;
    MutexOLD mutex("WTM");
    // Unlocking an error-checking-free mutex we do not hold is undefined; a recursive one reports EPERM.
    MutexOLD recursive("PPMutex", true);
    EXPECT_FALSE(recursive.unlock());
    auto errors = capture.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "pthread_mutex_unlock failed with 1 for PPMutex");
}

TEST(Condition, TimedWaitRunsOutQuietly) {
    test::LogCapture capture;
    Condition condition("WTC");
    ASSERT_TRUE(condition.lock());
    auto before = std::chrono::steady_clock::now();
    // Nobody signals this condition, so false means that the time ran out.
    EXPECT_FALSE(condition.timedWait(150));
    auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_FALSE(condition.timedWaitNanoseconds(1000));
    condition.unlock();
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_TRUE(capture.texts().empty());
}

TEST(Condition, SignalWakesWaiter) {
    Condition condition("WTC");
    bool flag = false;
    std::thread waker([&] {
        condition.lock();
        flag = true;
        condition.signal();
        condition.unlock();
    });
    condition.lock();
    // The flag, not the signal, ends the loop: if the waker ran first, flag is already true and no
    // wait happens, and a spurious wakeup just waits again.
    bool woken = true;
    while (!flag && woken) woken = condition.timedWait(10000);
    condition.unlock();
    waker.join();
    EXPECT_TRUE(flag);
}

TEST(ThreadDetached, PriorityFormula) {
    // The result lies linearly between the limits: 15 to 47 at 50 percent gives 15 + 32 * 50 / 100
    // = 31, and 1 to 99 at 33 percent gives 33.34, returned as 33.
    struct Case { int minimum, maximum, percent, expected; };
    for (Case c : {Case{15, 47, 0, 15}, Case{15, 47, 100, 47}, Case{15, 47, 50, 31}, Case{1, 99, 33, 33},
                   Case{0, 0, 80, 0}})
        EXPECT_EQ(ThreadDetached::priorityFor(c.minimum, c.maximum, c.percent), c.expected)
            << c.minimum << ".." << c.maximum << " at " << c.percent;
}

// Records that run and onThreadExit happened and that the object was deleted on the thread.
struct Probe {
    Condition done{"probe"};
    int runs = 0;
    bool exited = false;
    bool deleted = false;
    pthread_t deletedOn{};
};

class ProbeThread : public ThreadDetached {
public:
    ProbeThread(Probe& p, bool realTime) : probe(p) {
        roundRobin = realTime;
        priorityPercent = 50;
    }
    // Reports from inside the deletion, so its broadcast is the one that releases runProbe.
    ~ProbeThread() override {
        ScopedLock lock(probe.done);
        probe.deleted = true;
        probe.deletedOn = pthread_self();
        probe.done.broadcast();
    }
    void* run() override {
        ScopedLock lock(probe.done);
        ++probe.runs;
        return nullptr;
    }
    void onThreadExit() override {
        ScopedLock lock(probe.done);
        probe.exited = true;
    }
    void startTwice() {
        // The second start must not create a second thread; hold the probe so the first
        // thread cannot finish (and delete this object) in between.
        ScopedLock lock(probe.done);
        start();
        start();
    }

private:
    Probe& probe;
};

void runProbe(bool realTime) {
    Probe probe;
    (new ProbeThread(probe, realTime))->startTwice();
    // The object may already be gone here; testing deleted before waiting keeps an earlier
    // broadcast from being missed.
    ScopedLock lock(probe.done);
    while (!probe.deleted) ASSERT_TRUE(probe.done.timedWait(10000));
    EXPECT_EQ(probe.runs, 1);
    EXPECT_TRUE(probe.exited);
    EXPECT_FALSE(pthread_equal(probe.deletedOn, pthread_self()));
}

TEST(ThreadDetached, RunsOnceExitsAndDeletesItself) { runProbe(false); }
TEST(ThreadDetached, RoundRobinStartsWithOrWithoutPrivilege) { runProbe(true); }

}  // namespace
}  // namespace quorel
