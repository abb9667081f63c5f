#include "engine/WorkerThreads.h"

#include <unistd.h>

#include <algorithm>

#include "base/PluginLog.h"
#include "base/ProcessorFeatures.h"
#include "core/Dorvel.h"
#include "platform/cpu/FloatControl.h"

namespace quorel {

namespace {

constexpr size_t reservedEntries = 32;

std::atomic<int32_t> g_threadsAlive{0};
std::atomic<DeviceManagerStarter> g_deviceManagerStarter{nullptr};

// Sleeps until a run or a quit is asked for. The flags are tested under the condition's
// lock, and wakers set them before or while holding it, so a request made before the wait is seen.
// A condition that cannot wait (its creation failed) is replaced by polling the flags: the
// thread must not end before its quit request, since others still point at it.
// The run request is taken before the caller's work, so a wake that comes while the work runs
// asks for the next round. False when the thread must end.
bool waitForRequest(Condition& condition, bool& conditionUsable, const std::atomic<bool>& quit,
                    std::atomic<bool>& run, std::atomic<bool>& policyPending, const TimeConstraint& constraint,
                    TimeConstraint& apply, bool& applyPolicy) {
    bool locked = condition.lock();
    while (!quit.load() && !run.load()) {
        if (locked && conditionUsable && condition.wait()) continue;
        conditionUsable = false;
        if (locked) condition.unlock();
        usleep(10000);
        locked = condition.lock();
    }
    const bool proceed = !quit.load();
    if (proceed) run.store(false);
    applyPolicy = proceed && policyPending.exchange(false);
    if (applyPolicy) apply = constraint;
    if (locked) condition.unlock();
    return proceed;
}

void applyPolicyOrLog(bool applyPolicy, const TimeConstraint& values, int32_t threadIndex) {
    if (applyPolicy && !applyTimeConstraint(values)) logError() << threadIndex << " thread_policy_set failed";
}

void signalUnderLock(Condition& condition) {
    if (!condition.lock()) return;
    condition.signal();
    condition.unlock();
}

// A started thread deletes itself as soon as it sees the quit, so the flag is set under the
// condition's lock: the thread reads it only under that lock, and the request has let go of the
// lock, its last touch of the thread, before the thread can see it.
void quitUnderLock(Condition& condition, std::atomic<bool>& quit) {
    if (!condition.lock()) {
        quit.store(true);
        return;
    }
    quit.store(true);
    condition.signal();
    condition.unlock();
}

// Denormals are flushed for the span of a batch, as on the audio thread.
class FlushDenormalsScope {
public:
    explicit FlushDenormalsScope(uint32_t& savedWord) : saved(savedWord), active(processorFeatures().hasSSE2) {
        if (active) saved = enableFlushDenormals();
    }
    ~FlushDenormalsScope() {
        if (active) writeFloatControl(saved);
    }
    FlushDenormalsScope(const FlushDenormalsScope&) = delete;
    FlushDenormalsScope& operator=(const FlushDenormalsScope&) = delete;

private:
    uint32_t& saved;
    bool active;
};

// The weights add up to 0.99999: the average decays slightly even under constant load.
void recordLoad(uint64_t startNs, uint64_t endNs, const std::atomic<double>& scale, std::atomic<double>& last,
                std::atomic<double>& average) {
    const double load = static_cast<double>(endNs - startNs) * scale.load(std::memory_order_relaxed);
    // The average first: a reader that sees this batch's load sees the average that includes it.
    average.store(0.95 * average.load(std::memory_order_relaxed) + 0.04999000000000009 * load,
                  std::memory_order_relaxed);
    last.store(load, std::memory_order_release);
}

}  // namespace

int32_t workerThreadsAlive() { return g_threadsAlive.load(std::memory_order_acquire); }

// ----- worker thread -----

WorkerThread::WorkerThread(int32_t index)
    : wakeCondition("WT"), listMutex("WTM", false), threadIndex(index), batchCondition("WTB") {
    priorityPercent = 0;
    roundRobin = true;
    workUnits.reserve(reservedEntries);
    batchUnits.reserve(reservedEntries);
    g_threadsAlive.fetch_add(1, std::memory_order_acq_rel);
}

WorkerThread::~WorkerThread() { g_threadsAlive.fetch_sub(1, std::memory_order_acq_rel); }

bool WorkerThread::onThisThread() const { return pthread_equal(runningThread.load(), pthread_self()) != 0; }

void WorkerThread::queueWork(WorkUnit* unit) {
    if (unit == nullptr) {
        logError() << threadIndex << " WorkerThread::queueWork refused a null work unit";
        return;
    }
    ScopedLock guard(listMutex);
    if (!guard.isLocked()) return;
    workUnits.push_back(unit);
    hasWork.store(true, std::memory_order_release);
}

void WorkerThread::removeWork(WorkUnit* unit) {
    if (listMutex.lock()) {
        auto found = std::find(workUnits.begin(), workUnits.end(), unit);
        if (found != workUnits.end()) workUnits.erase(found);
        if (workUnits.empty()) {
            hasWork.store(false, std::memory_order_release);
            loadAverage.store(0.0, std::memory_order_relaxed);
            lastLoad.store(0.0, std::memory_order_relaxed);
        }
        listMutex.unlock();
    }
    // The running batch may still call the unit; its owner may only go once that is over.
    if (unit == nullptr || onThisThread() || !batchCondition.lock()) return;
    bool waiting = true;
    while (waiting && std::find(batchUnits.begin(), batchUnits.end(), unit) != batchUnits.end())
        waiting = batchCondition.wait();
    batchCondition.unlock();
}

void WorkerThread::wake(int64_t cycleId) {
    runRequested.store(true);
    requestCycle.store(cycleId, std::memory_order_relaxed);
    signalUnderLock(wakeCondition);
}

void WorkerThread::requestQuit() { quitUnderLock(wakeCondition, quitRequested); }

void WorkerThread::setTimeConstraint(const TimeConstraint& values) {
    ScopedLock guard(wakeCondition);
    timeConstraint = values;
    policyPending.store(true);
}

void* WorkerThread::run() {
    logInfo() << threadIndex << " WorkerThread in";
    runningThread.store(pthread_self());
    TimeConstraint policy;
    bool applyPolicy = false;
    while (waitForRequest(wakeCondition, conditionUsable, quitRequested, runRequested, policyPending,
                          timeConstraint, policy, applyPolicy)) {
        applyPolicyOrLog(applyPolicy, policy, threadIndex);
        runBatch();
    }
    return nullptr;
}

void WorkerThread::runBatch() {
    // Take the whole queue; the vectors trade storage, so nothing is allocated here.
    if (listMutex.lock()) {
        if (batchCondition.lock()) {
            batchUnits.swap(workUnits);
            batchCondition.unlock();
        }
        listMutex.unlock();
    }
    uint64_t start, end;
    {
        FlushDenormalsScope flush(savedFloatControl);
        start = hostTimeNanos();
        for (WorkUnit* unit : batchUnits) unit->doWork();
    }
    end = hostTimeNanos();
    recordLoad(start, end, hostTimeScale, lastLoad, loadAverage);

    if (batchCondition.lock()) {
        batchUnits.clear();
        batchCondition.broadcast();
        batchCondition.unlock();
    }
}

// ----- DSP worker thread -----

DSPWorkerThread::DSPWorkerThread(int32_t index)
    : wakeCondition("DSPWT"), moduleMutex("DSWTM", false), threadIndex(index) {
    priorityPercent = 0;
    roundRobin = true;
    modules.reserve(reservedEntries);
    g_threadsAlive.fetch_add(1, std::memory_order_acq_rel);
}

DSPWorkerThread::~DSPWorkerThread() { g_threadsAlive.fetch_sub(1, std::memory_order_acq_rel); }

void DSPWorkerThread::groupChanged(const DorvelGroupEvent& event) {
    if (event.kind != DorvelGroupEvent::moduleRemoved) return;
    ScopedLock guard(moduleMutex);
    if (!guard.isLocked()) return;
    auto found = std::find(modules.begin(), modules.end(), event.module);
    if (found == modules.end()) return;
    logInfo() << "dorvel deleted: Removing " << event.module->getName() << " from worker thread " << threadIndex;
    modules.erase(found);
}

void DSPWorkerThread::addModule(Dorvel* module) {
    if (module == nullptr) return;
    ScopedLock guard(moduleMutex);
    if (guard.isLocked()) modules.push_back(module);
}

void DSPWorkerThread::runCycle(int64_t cycleId) {
    cycle.store(cycleId, std::memory_order_relaxed);
    runRequested.store(true);
    signalUnderLock(wakeCondition);
}

void DSPWorkerThread::requestQuit() { quitUnderLock(wakeCondition, quitRequested); }

void DSPWorkerThread::setTimeConstraint(const TimeConstraint& values) {
    ScopedLock guard(wakeCondition);
    timeConstraint = values;
    policyPending.store(true);
}

void* DSPWorkerThread::run() {
    logInfo() << threadIndex << " DSPWorkerThread in";
    TimeConstraint policy;
    bool applyPolicy = false;
    while (waitForRequest(wakeCondition, conditionUsable, quitRequested, runRequested, policyPending,
                          timeConstraint, policy, applyPolicy)) {
        applyPolicyOrLog(applyPolicy, policy, threadIndex);
        // Held for the whole cycle: a module removed meanwhile leaves the list only afterwards.
        if (moduleMutex.lock()) {
            const int64_t cycleId = cycle.load(std::memory_order_relaxed);
            uint64_t start, end;
            {
                FlushDenormalsScope flush(savedFloatControl);
                start = hostTimeNanos();
                for (Dorvel* module : modules) module->processCycle(cycleId);
            }
            end = hostTimeNanos();
            recordLoad(start, end, hostTimeScale, lastLoad, loadAverage);
            moduleMutex.unlock();
        }
    }
    return nullptr;
}

// ----- pool -----

void setDeviceManagerStarter(DeviceManagerStarter starter) {
    g_deviceManagerStarter.store(starter, std::memory_order_release);
}

DSPWorkerThreadPool::DSPWorkerThreadPool() {
    if (DeviceManagerStarter starter = g_deviceManagerStarter.load(std::memory_order_acquire)) starter();
}

DSPWorkerThreadPool::~DSPWorkerThreadPool() {
    // A thread that never started still belongs to us; a started one deletes itself.
    for (auto& [index, thread] : dspThreads) {
        if (thread->isStarted())
            thread->requestQuit();
        else
            delete thread;
    }
    dspThreads.clear();
    if (WorkerThread* worker = workerThread.exchange(nullptr)) {
        if (worker->isStarted())
            worker->requestQuit();
        else
            delete worker;
    }
}

void DSPWorkerThreadPool::init(int32_t count) {
    if (getWorkerThread() != nullptr || !dspThreads.empty()) {
        logError() << "DSPWorkerThreadPool::init called again, threads already running";
        return;
    }
    if (count < 0) {
        logError() << "DSPWorkerThreadPool::init refused thread count " << count;
        return;
    }
    threadCount = count;
    for (int32_t index = 0; index < count; ++index) {
        auto* thread = new DSPWorkerThread(index);
        dspThreads[index] = thread;
        thread->start();
    }
    auto* worker = new WorkerThread(count);
    workerThread.store(worker, std::memory_order_release);
    worker->start();
}

DSPWorkerThread* DSPWorkerThreadPool::getDSPThread(int32_t index) const {
    auto found = dspThreads.find(index);
    return found == dspThreads.end() ? nullptr : found->second;
}

}  // namespace quorel

template class quorel::Singleton<quorel::DSPWorkerThreadPool>;
