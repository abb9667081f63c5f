/*
 * Drives WorkerThread, DSPWorkerThread and their pool with real threads, checking queueing,
 * waking, removal, quitting and the load figures. Units and modules call back into the test from
 * the worker, and a Gate holds a batch open at a known point while the test queues, removes or
 * quits from outside. Worker objects delete themselves after a quit request, so they are not
 * joined; the tests wait until workerThreadsAlive is back at its earlier value. That comparison
 * needs the workers of one test to be gone before the next test begins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "base/ProcessorFeatures.h"
#include "engine/WorkerThreads.h"
#include "platform/cpu/FloatControl.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Upper limit of the waits below. It is used up only when an awaited step does not happen, so its
// length costs a passing test nothing.
constexpr uint32_t generousMs = 10000;

// Waits (generously) until the predicate holds; for state that no condition announces,
// such as a self-deleting thread having gone.
bool eventually(const std::function<bool()>& predicate) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(generousMs);
    // The predicate is tried before the deadline is looked at, so one that already holds succeeds
    // without sleeping.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A flag with a condition, for handing steps between the test and the worker.
class Gate {
public:
    // A gate never closes again, so a waiter that arrives after the opening passes at once and the
    // order of the two sides does not matter.
    void open() {
        ScopedLock guard(condition);
        opened = true;
        condition.broadcast();
    }
    bool waitOpen() {
        ScopedLock guard(condition);
        bool inTime = true;
        while (!opened && inTime) inTime = condition.timedWait(generousMs);
        // Answers from the flag and not from the last wait, so an opening that coincides with the
        // timeout still counts.
        return opened;
    }
    bool isOpen() {
        ScopedLock guard(condition);
        return opened;
    }

private:
    Condition condition{"test"};
    bool opened = false;
};

// Counts its runs for a waiting test. The during hook runs before the count goes up and outside
// the lock, so it may block on a Gate or call the worker while other threads read the count. Once
// waitForCalls returns, the hook has finished for the awaited run.
class CountingUnit : public WorkUnit {
public:
    // Has to be set before the unit is queued, since the worker reads it without a lock.
    std::function<void()> during;
    void doWork() override {
        if (during) during();
        ScopedLock guard(condition);
        ++calls;
        condition.broadcast();
    }
    bool waitForCalls(int expected) {
        ScopedLock guard(condition);
        bool inTime = true;
        while (calls < expected && inTime) inTime = condition.timedWait(generousMs);
        return calls >= expected;
    }
    int count() {
        ScopedLock guard(condition);
        return calls;
    }

private:
    Condition condition{"unit"};
    int calls = 0;
};

// A started worker thread, asked to quit (and awaited) at the end of the test.
class RunningWorker {
public:
    explicit RunningWorker(int32_t index = 7) : before(workerThreadsAlive()), thread(new WorkerThread(index)) {
        thread->start();
    }
    // The pointer must not be used after requestQuit, because the thread deletes its own object;
    // waiting goes by the count of living threads.
    ~RunningWorker() {
        thread->requestQuit();
        EXPECT_TRUE(eventually([this] { return workerThreadsAlive() == before; }));
    }
    WorkerThread* operator->() { return thread; }

private:
    // Must stay declared before thread: members are initialised in declaration order, and the
    // count has to be taken before the new worker can raise it.
    int32_t before;
    WorkerThread* thread;
};

TEST(WorkerThread, UnitQueuedTwiceRunsTwiceInOneBatch) {
    RunningWorker worker;
    CountingUnit unit;
    worker->queueWork(&unit);
    worker->queueWork(&unit);
    EXPECT_TRUE(worker->hasQueuedWork());
    // Waking only after both entries are queued lets a single batch find them both.
    worker->wake(4096);
    EXPECT_TRUE(unit.waitForCalls(2));
    EXPECT_EQ(worker->getRequestCycle(), 4096);
    // The batch emptied the list, yet the thread is still woken every block until removal.
    EXPECT_TRUE(worker->hasQueuedWork());
}

TEST(WorkerThread, RemovalFromAnEmptyListClearsTheFlagAndTheLoadFigures) {
    RunningWorker worker;
    worker->setHostTimeScale(1.0);
    CountingUnit unit;
    unit.during = [] {
        // The volatile variable keeps the compiler from removing the loop, which would leave the
        // batch with next to no time to measure.
        volatile double sink = 0;
        for (int i = 0; i < 10000; ++i) sink = sink + i;
    };
    worker->queueWork(&unit);
    worker->wake(0);
    ASSERT_TRUE(unit.waitForCalls(1));
    // Polled, because waitForCalls returns while the batch may still be ending and the load
    // figures may not be there yet.
    ASSERT_TRUE(eventually([&] { return worker->getLastLoad() > 0.0; }));
    EXPECT_GT(worker->getLoadAverage(), 0.0);

    CountingUnit neverQueued;
    // The unit was never in the list, so there is nothing to take out; that the list is empty
    // afterwards is enough to drop the flag and clear the load.
    worker->removeWork(&neverQueued);
    EXPECT_FALSE(worker->hasQueuedWork());
    EXPECT_EQ(worker->getLastLoad(), 0.0);
    EXPECT_EQ(worker->getLoadAverage(), 0.0);
}

TEST(WorkerThread, WithoutATimeScaleTheLoadStaysZero) {
    RunningWorker worker;
    CountingUnit unit, second;
    worker->queueWork(&unit);
    worker->wake(0);
    ASSERT_TRUE(unit.waitForCalls(1));
    worker->queueWork(&second);  // a later batch has ended once this one has run
    worker->wake(64);
    ASSERT_TRUE(second.waitForCalls(1));
    EXPECT_EQ(worker->getLastLoad(), 0.0);
    EXPECT_EQ(worker->getLoadAverage(), 0.0);
}

TEST(WorkerThread, AWakeWhileABatchRunsAsksForTheNextBatch) {
    RunningWorker worker;
    CountingUnit first, second;
    // The first gate tells the test that the worker is inside the batch and the second holds it
    // there, so the overlap does not depend on timing.
    Gate entered, release;
    first.during = [&] {
        entered.open();
        release.waitOpen();
    };
    worker->queueWork(&first);
    worker->wake(0);
    ASSERT_TRUE(entered.waitOpen());
    worker->queueWork(&second);
    worker->wake(64);  // the running batch has already taken its queue
    release.open();
    // No further wake follows, so a wake that was dropped because the thread was busy would leave
    // the second unit waiting until the limit.
    EXPECT_TRUE(second.waitForCalls(1));
}

TEST(WorkerThread, BatchRunsWithDenormalsFlushed) {
    if (!processorFeatures().hasSSE2) GTEST_SKIP() << "no SSE2";
    RunningWorker worker;
    CountingUnit unit;
    uint32_t word = 0;
    // The control word belongs to the thread that reads it, so it has to be read inside the batch;
    // read from the test it would show the test thread's setting.
    unit.during = [&] { word = readFloatControl(); };
    worker->queueWork(&unit);
    worker->wake(0);
    ASSERT_TRUE(unit.waitForCalls(1));
    // Masked because other bits of the word may be set as well; all of the flush bits are
    // required.
    EXPECT_EQ(word & flushDenormalsBits, flushDenormalsBits);
}

TEST(WorkerThread, RemovingAUnitWaitsForTheBatchThatIsRunningIt) {
    RunningWorker worker;
    CountingUnit unit;
    Gate entered, release, removerStarted;
    std::atomic<bool> removed{false};
    // Samples removed while the batch is still running; true would mean that removeWork had
    // returned too early.
    std::atomic<bool> removedBeforeBatchEnded{false};
    unit.during = [&] {
        entered.open();
        release.waitOpen();
        // The remover is inside removeWork once the queued-work flag has dropped; from
        // there it must not return before this batch is over.
        eventually([&] { return !worker->hasQueuedWork(); });
        removedBeforeBatchEnded = removed.load();
    };
    worker->queueWork(&unit);
    worker->wake(0);
    ASSERT_TRUE(entered.waitOpen());
    std::thread remover([&] {
        removerStarted.open();
        worker->removeWork(&unit);
        removed = true;
    });
    ASSERT_TRUE(removerStarted.waitOpen());
    release.open();
    remover.join();
    EXPECT_FALSE(removedBeforeBatchEnded.load());
    EXPECT_EQ(unit.count(), 1);  // the batch was over when removeWork returned
}

TEST(WorkerThread, AUnitMayRemoveItselfDuringItsOwnWork) {
    RunningWorker worker;
    CountingUnit unit, after;
    // Here the worker itself calls removeWork. Waiting for the running batch would be waiting for
    // itself, so a call from this thread has to return without that wait.
    unit.during = [&] { worker->removeWork(&unit); };
    worker->queueWork(&unit);
    worker->queueWork(&after);
    worker->wake(0);
    EXPECT_TRUE(after.waitForCalls(1));  // no self-deadlock: the batch went on
    EXPECT_EQ(unit.count(), 1);
}

TEST(WorkerThread, QuitRequestIsNeverLost) {
    test::LogCapture capture;
    const int32_t before = workerThreadsAlive();
    // Quit at every moment of the start-up: before the body runs, while it reaches its first
    // wait, and while it waits.
    for (int i = 0; i < 50; ++i) {
        auto* thread = new WorkerThread(i);
        thread->start();
        // Odd rounds give up the processor once, which moves the quit request to a different point
        // of the start-up.
        if (i % 2) std::this_thread::yield();
        thread->requestQuit();
        ASSERT_TRUE(eventually([&] { return workerThreadsAlive() == before; })) << i;
    }
    // And during a batch: the thread ends when the batch is over.
    auto* thread = new WorkerThread(99);
    thread->start();
    CountingUnit unit;
    Gate entered, release;
    unit.during = [&] {
        entered.open();
        release.waitOpen();
    };
    thread->queueWork(&unit);
    thread->wake(0);
    ASSERT_TRUE(entered.waitOpen());
    thread->requestQuit();
    release.open();
    // The unit and the gates live on this stack, so the thread has to be gone before the test
    // returns.
    EXPECT_TRUE(eventually([&] { return workerThreadsAlive() == before; }));
    EXPECT_EQ(unit.count(), 1);
}

TEST(WorkerThread, NullUnitIsRefused) {
    test::LogCapture capture;
    RunningWorker worker;
    worker->queueWork(nullptr);
    // A refused null must not raise the flag, or the thread would be woken for nothing.
    EXPECT_FALSE(worker->hasQueuedWork());
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

// A module that records the cycles it was asked to process.
class CycleModule : public test::TestModule {
public:
    std::vector<int64_t> cycles;
    std::function<void()> during;
    void processCycle(int64_t cycle) override {
        // Recorded before the hook runs, so a gate opened by the hook also makes this entry
        // visible to the test. The vector has no lock of its own and must be read only once the
        // cycle is known to have passed this module.
        cycles.push_back(cycle);
        if (during) during();
    }
};

class RunningDSPWorker {
public:
    explicit RunningDSPWorker(int32_t index) : before(workerThreadsAlive()), thread(new DSPWorkerThread(index)) {
        thread->start();
    }
    ~RunningDSPWorker() {
        thread->requestQuit();
        EXPECT_TRUE(eventually([this] { return workerThreadsAlive() == before; }));
    }
    DSPWorkerThread* operator->() { return thread; }

private:
    // Has to precede thread here too, so that the new worker is not counted.
    int32_t before;
    DSPWorkerThread* thread;
};

TEST(DSPWorkerThread, ProcessesItsModulesForTheCycleInListOrder) {
    RunningDSPWorker worker(3);
    CycleModule first, second;
    Gate done;
    std::vector<std::string> order;
    // Only the worker appends to order, and the test reads it after the gate has opened, so it
    // needs no lock.
    first.during = [&] { order.push_back("first"); };
    second.during = [&] {
        order.push_back("second");
        done.open();
    };
    worker->addModule(&first);
    worker->addModule(&second);
    worker->runCycle(1024);
    ASSERT_TRUE(done.waitOpen());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.cycles, std::vector<int64_t>{1024});
}

TEST(DSPWorkerThread, DeletedModuleLeavesTheListAfterTheRunningCycle) {
    test::LogCapture capture;
    RunningDSPWorker worker(3);
    CycleModule kept, deleted, stranger;
    deleted.setName("Delay 1");
    worker->addModule(&kept);
    worker->addModule(&deleted);

    // Neither event may change the list: the first names a listed module but is no removal, and
    // the second removes a module this worker never had.
    worker->groupChanged(DorvelGroupEvent{DorvelGroupEvent::moduleAdded, &deleted, nullptr});
    worker->groupChanged(DorvelGroupEvent{DorvelGroupEvent::moduleRemoved, &stranger, nullptr});

    // Remove while a cycle is running: the removal waits for it.
    Gate entered, release, removed;
    kept.during = [&] {
        entered.open();
        release.waitOpen();
    };
    worker->runCycle(64);
    ASSERT_TRUE(entered.waitOpen());
    // The removal blocks until the cycle ends, and the cycle ends only after release is opened
    // below, so it needs a thread of its own.
    std::thread remover([&] {
        worker->groupChanged(DorvelGroupEvent{DorvelGroupEvent::moduleRemoved, &deleted, nullptr});
        removed.open();
    });
    release.open();
    remover.join();
    EXPECT_EQ(deleted.cycles, std::vector<int64_t>{64});  // the running cycle still reached it

    Gate second;
    // The hook may be replaced now: the removal has returned, so the cycle that used the old one
    // is over, and no other has been requested yet.
    kept.during = [&] { second.open(); };
    worker->runCycle(128);
    ASSERT_TRUE(second.waitOpen());
    EXPECT_EQ(deleted.cycles, std::vector<int64_t>{64});
    auto lines = capture.texts("I:");
    ASSERT_FALSE(lines.empty());
    // Exactly one line: the moduleAdded event for the same module must not have been reported as a
    // removal.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "dorvel deleted: Removing Delay 1 from worker thread 3"), 1);
}

TEST(DSPWorkerThreadPool, InitWithZeroMakesOnlyTheWorkerThread) {
    test::LogCapture capture;
    const int32_t before = workerThreadsAlive();
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    ASSERT_NE(pool, nullptr);
    pool->init(0);
    WorkerThread* worker = pool->getWorkerThread();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->getThreadIndex(), 0);
    // With no DSP threads, index 0 is already out of range and answers null.
    EXPECT_EQ(pool->getDSPThread(0), nullptr);
    EXPECT_EQ(workerThreadsAlive(), before + 1);

    pool->init(0);  // a second init would orphan the running thread
    EXPECT_EQ(pool->getWorkerThread(), worker);

    CountingUnit unit;
    worker->queueWork(&unit);
    if (worker->hasQueuedWork()) worker->wake(512);  // what the block end does
    EXPECT_TRUE(unit.waitForCalls(1));
    // Has to come before destroy, after which the worker pointer must no longer be used.
    worker->removeWork(&unit);

    // The pool is shared by the whole process, so destroying it is part of the test: the next init
    // has to start from nothing.
    DSPWorkerThreadPool::destroy();
    EXPECT_TRUE(eventually([&] { return workerThreadsAlive() == before; }));
    auto lines = capture.texts("I:");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0 WorkerThread in"), lines.end());
}

TEST(DSPWorkerThreadPool, InitNumbersTheDSPThreadsBeforeTheWorker) {
    const int32_t before = workerThreadsAlive();
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    pool->init(2);
    ASSERT_NE(pool->getDSPThread(0), nullptr);
    ASSERT_NE(pool->getDSPThread(1), nullptr);
    EXPECT_EQ(pool->getDSPThread(1)->getThreadIndex(), 1);
    // The DSP threads take 0 and 1 and the worker the number after them, which is why init(0)
    // gives the worker 0.
    EXPECT_EQ(pool->getWorkerThread()->getThreadIndex(), 2);
    // Counts the DSP threads alone; the worker is not included.
    EXPECT_EQ(pool->getThreadCount(), 2);
    DSPWorkerThreadPool::destroy();
    EXPECT_TRUE(eventually([&] { return workerThreadsAlive() == before; }));
}

}  // namespace
}  // namespace quorel
