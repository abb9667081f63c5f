#pragma once
// Background threads that work for the audio thread without running on it: one worker thread,
// woken at the end of an audio block while it has work queued, and optional real-time DSP
// worker threads that each process a list of modules for a cycle. Both sleep on their
// condition and re-test their flags under its lock, so no wake or quit request is missed.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include <pthread.h>

#include "base/Mutex.h"
#include "core/DorvelGroupListener.h"
#include "core/Singleton.h"
#include "engine/ThreadDetached.h"
#include "platform/cpu/TimeConstraint.h"

namespace quorel {

class Dorvel;

// Work queued for one run on the worker thread. A unit that wants to run again queues itself again.
class WorkUnit {
public:
    virtual ~WorkUnit() = default;
    virtual void doWork() = 0;  // on the worker thread
};

// Worker and DSP worker thread objects still in existence (they delete themselves on exit).
int32_t workerThreadsAlive();

class WorkerThread : public ThreadDetached {
public:
    explicit WorkerThread(int32_t index);
    ~WorkerThread() override;

    void onThreadExit() override {}
    void* run() override;

    // Audio thread or idle side; the list lock is held only for the vector operation.
    // A unit already queued is appended again and runs once per occurrence.
    void queueWork(WorkUnit* unit);
    // Erases the first occurrence; an empty list clears the queued-work flag and the load
    // figures. When a running batch holds the unit, waits until that batch is over, so the
    // owner may be destroyed afterwards (not from inside a unit's doWork, which never waits).
    // The caller must not hold a lock that the running work needs.
    void removeWork(WorkUnit* unit);
    // Stays set after a batch has emptied the list, until removeWork finds it empty.
    bool hasQueuedWork() const { return hasWork.load(std::memory_order_acquire); }
    // End of an audio block, only while hasQueuedWork(): asks for one batch. A wake while a
    // batch runs is not kept; the next block wakes the thread again.
    void wake(int64_t cycle);
    // Ends the thread after its current batch; the object then deletes itself.
    void requestQuit();

    // Host-time units (ns) to load; 0 keeps the load figures at 0.
    void setHostTimeScale(double scale) { hostTimeScale.store(scale, std::memory_order_relaxed); }
    // Applied by the thread to itself at its next wake-up.
    void setTimeConstraint(const TimeConstraint& values);

    double getLoadAverage() const { return loadAverage.load(std::memory_order_relaxed); }
    double getLastLoad() const { return lastLoad.load(std::memory_order_acquire); }
    int64_t getRequestCycle() const { return requestCycle.load(std::memory_order_relaxed); }
    int32_t getThreadIndex() const { return threadIndex; }

private:
    void runBatch();
    bool onThisThread() const;

    Condition wakeCondition;
    std::atomic<bool> hasWork{false};
    std::atomic<bool> quitRequested{false};
    std::atomic<bool> policyPending{false};
    std::atomic<bool> runRequested{false};
    std::atomic<int64_t> requestCycle{0};
    TimeConstraint timeConstraint;  // guarded by wakeCondition
    std::atomic<double> hostTimeScale{0.0};
    std::atomic<double> loadAverage{0.0};
    std::atomic<double> lastLoad{0.0};
    std::vector<WorkUnit*> workUnits;  // guarded by listMutex
    MutexOLD listMutex;
    uint32_t savedFloatControl = 0;
    int32_t threadIndex;
    bool conditionUsable = true;  // thread-side only

    // The units of the running batch: written only by the thread under batchCondition, read by
    // removeWork under it; the thread broadcasts it when the batch is over.
    std::vector<WorkUnit*> batchUnits;
    Condition batchCondition;
    std::atomic<pthread_t> runningThread{pthread_t{}};
};

class DSPWorkerThread : public ThreadDetached, public DorvelGroupListener {
public:
    explicit DSPWorkerThread(int32_t index);
    ~DSPWorkerThread() override;

    void onThreadExit() override {}
    void* run() override;
    // Only "module removed" is handled: the module leaves the list, after the running cycle.
    void groupChanged(const DorvelGroupEvent& event) override;

    // Whoever distributes modules among DSP worker threads hands them over here.
    void addModule(Dorvel* module);
    // Processes every module of the list for the cycle, on this thread.
    void runCycle(int64_t cycleId);
    void requestQuit();

    void setHostTimeScale(double scale) { hostTimeScale.store(scale, std::memory_order_relaxed); }
    void setTimeConstraint(const TimeConstraint& values);
    double getLoadAverage() const { return loadAverage.load(std::memory_order_relaxed); }
    double getLastLoad() const { return lastLoad.load(std::memory_order_acquire); }
    int32_t getThreadIndex() const { return threadIndex; }

private:
    Condition wakeCondition;
    std::atomic<bool> quitRequested{false};
    std::atomic<bool> policyPending{false};
    std::atomic<bool> runRequested{false};
    std::atomic<int64_t> cycle{0};
    TimeConstraint timeConstraint;  // guarded by wakeCondition
    std::atomic<double> hostTimeScale{0.0};
    std::atomic<double> loadAverage{0.0};
    std::atomic<double> lastLoad{0.0};
    std::vector<Dorvel*> modules;  // guarded by moduleMutex, which is held for a whole cycle
    MutexOLD moduleMutex;
    uint32_t savedFloatControl = 0;
    int32_t threadIndex;
    bool conditionUsable = true;  // thread-side only
};

// Brings up the device manager; installed by the device manager, called by the pool's constructor.
using DeviceManagerStarter = void (*)();
void setDeviceManagerStarter(DeviceManagerStarter starter);

class DSPWorkerThreadPool : public Singleton<DSPWorkerThreadPool> {
public:
    DSPWorkerThreadPool();
    // Asks every thread to quit; the threads end on their own.
    ~DSPWorkerThreadPool() override;

    // Once per process: DSP worker threads 0 .. count-1, then the worker thread (index count).
    void init(int32_t count);

    WorkerThread* getWorkerThread() const { return workerThread.load(std::memory_order_acquire); }
    DSPWorkerThread* getDSPThread(int32_t index) const;
    int32_t getThreadCount() const { return threadCount; }

private:
    int32_t threadCount = 0;
    std::map<int32_t, DSPWorkerThread*> dspThreads;
    std::atomic<WorkerThread*> workerThread{nullptr};
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<DSPWorkerThreadPool>;

}  // namespace quorel
