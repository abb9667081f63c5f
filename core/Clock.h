#pragma once
// Ticks registered listeners at the start (pre-clock) and the end (post-clock) of every block.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "core/ClockListener.h"

namespace quorel {

class Clock {
public:
    Clock();
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // Audio thread. Each walk holds its list's lock throughout (a blocking lock, not a try-lock).
    void firePreClock(int64_t cycleId);
    void firePostClock(int64_t cycleId);

    // Editing or idle side. A listener may be registered more than once; removal erases the
    // first occurrence and answers whether there was one.
    void addPreClockListener(ClockListener* listener);
    bool removePreClockListener(ClockListener* listener);
    void addPostClockListener(ClockListener* listener);
    bool removePostClockListener(ClockListener* listener);

private:
    struct ListRef;
    static bool calledFromOwnTick(const ListRef& list);
    void fire(ListRef list, int64_t cycleId, int32_t phase);
    void add(ListRef list, ClockListener* listener);
    bool remove(ListRef list, ClockListener* listener);

    std::vector<ClockListener*> postClockListeners;  // not owned
    std::vector<ClockListener*> preClockListeners;   // not owned
    MutexOLD preClockLock;
    MutexOLD postClockLock;

    // The thread walking each list, so that a listener changing the list it is ticked from
    // gets an error instead of locking itself out forever.
    std::atomic<std::thread::id> preClockTicker{};
    std::atomic<std::thread::id> postClockTicker{};
    // Each list's length, written under its lock: a tick of an empty list takes no lock.
    std::atomic<size_t> preClockCount{0};
    std::atomic<size_t> postClockCount{0};
};

}  // namespace quorel
