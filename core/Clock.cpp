#include "core/Clock.h"

#include <algorithm>
#include <new>

#include "base/PluginLog.h"

namespace quorel {

struct Clock::ListRef {
    std::vector<ClockListener*>& listeners;
    MutexOLD& lock;
    std::atomic<std::thread::id>& ticker;
    std::atomic<size_t>& count;
    const char* name;
};

namespace {

// Holds a list lock for a scope, so that an exception from a listener still releases it.
class ListLock {
public:
    explicit ListLock(MutexOLD& m) : mutex(m), locked(m.lock()) {}
    ~ListLock() {
        if (locked) mutex.unlock();
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    MutexOLD& mutex;
    bool locked;
};

// Marks the calling thread as the one walking a list for the span of the walk. Only a walk,
// under the list's lock, writes the mark, and a thread only ever compares it with its own id,
// which it always sees as it last wrote it: plain relaxed accesses are enough, and they spare
// the audio thread two locked instructions per list and block.
class TickerMark {
public:
    explicit TickerMark(std::atomic<std::thread::id>& t) : ticker(t), previous(t.load(std::memory_order_relaxed)) {
        ticker.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~TickerMark() { ticker.store(previous, std::memory_order_relaxed); }
    TickerMark(const TickerMark&) = delete;
    TickerMark& operator=(const TickerMark&) = delete;

private:
    std::atomic<std::thread::id>& ticker;
    std::thread::id previous;
};

}  // namespace

Clock::Clock() : preClockLock("PreClock", false), postClockLock("PostClock", false) {}

Clock::~Clock() {
    // Post-clock first: the one place that holds both locks keeps this order.
    ListLock post(postClockLock);
    ListLock pre(preClockLock);
    postClockListeners.clear();
    preClockListeners.clear();
}

void Clock::firePreClock(int64_t cycleId) {
    fire({preClockListeners, preClockLock, preClockTicker, preClockCount, "firePreClock"}, cycleId,
         ClockListener::preClockPhase);
}

void Clock::firePostClock(int64_t cycleId) {
    fire({postClockListeners, postClockLock, postClockTicker, postClockCount, "firePostClock"}, cycleId,
         ClockListener::postClockPhase);
}

void Clock::addPreClockListener(ClockListener* listener) {
    add({preClockListeners, preClockLock, preClockTicker, preClockCount, "addPreClockListener"}, listener);
}

bool Clock::removePreClockListener(ClockListener* listener) {
    return remove({preClockListeners, preClockLock, preClockTicker, preClockCount, "removePreClockListener"},
                  listener);
}

void Clock::addPostClockListener(ClockListener* listener) {
    add({postClockListeners, postClockLock, postClockTicker, postClockCount, "addPostClockListener"}, listener);
}

bool Clock::removePostClockListener(ClockListener* listener) {
    return remove({postClockListeners, postClockLock, postClockTicker, postClockCount, "removePostClockListener"},
                  listener);
}

bool Clock::calledFromOwnTick(const ListRef& list) {
    // The list lock is not recursive: taking it again from inside its own walk would never return.
    if (list.ticker.load() != std::this_thread::get_id()) return false;
    logError() << "Clock::" << list.name << " called from a clock tick of the same list, ignored";
    return true;
}

void Clock::fire(ListRef list, int64_t cycleId, int32_t phase) {
    // Audio thread: it must never wait, so it only try-locks; while the editor changes the list
    // this one tick is skipped. The walk only reads the list, so nothing here allocates.
    if (list.count.load(std::memory_order_acquire) == 0) return;
    if (calledFromOwnTick(list)) return;
    if (!list.lock.tryLock()) return;
    struct Unlock {
        MutexOLD& mutex;
        ~Unlock() { mutex.unlock(); }
    } unlock{list.lock};
    TickerMark mark(list.ticker);
    for (size_t i = 0; i < list.listeners.size(); ++i)
        if (ClockListener* listener = list.listeners[i]; listener->ticks()) listener->clockTick(cycleId, phase);
}

void Clock::add(ListRef list, ClockListener* listener) {
    if (listener == nullptr || calledFromOwnTick(list)) return;
    ListLock lock(list.lock);
    try {
        list.listeners.push_back(listener);
        list.count.store(list.listeners.size(), std::memory_order_release);
    } catch (const std::bad_alloc&) {
        logError() << "Clock::" << list.name << " out of memory";
    }
}

bool Clock::remove(ListRef list, ClockListener* listener) {
    if (listener == nullptr || calledFromOwnTick(list)) return false;
    ListLock lock(list.lock);
    auto found = std::find(list.listeners.begin(), list.listeners.end(), listener);
    if (found == list.listeners.end()) return false;
    list.listeners.erase(found);
    list.count.store(list.listeners.size(), std::memory_order_release);
    return true;
}

}  // namespace quorel
