#pragma once
// A list of GUI idle listeners told at a limited rate, ticked by its owner on every idle or
// timer tick (main thread only; no lock).

#include <memory>
#include <vector>

#include "core/GuiIdleListener.h"

namespace quorel {

// Rate limiter; all times in seconds of the monotonic clock.
struct ElapsedTime {
    double period = 0.0;       // seconds between notifications = 1 / rate
    double last = 0.0;         // clock time of the previous tick
    double accumulated = 0.0;  // seconds since the last notification
    double delta = 0.0;        // seconds of the last tick
    double now = 0.0;          // clock time of the last tick
};

// The monotonic host clock in seconds.
double monotonicSeconds();

// The pacing step. True when a notification is due, with elapsedSeconds = the time it stands
// for (at least one period, less than two). A clock reading before the last counts as no time,
// and a stall counts as one period at most.
bool rectifyTick(ElapsedTime& pacing, double nowSeconds, double& elapsedSeconds);

class IdleListenerList {
public:
    explicit IdleListenerList(double ratePerSecond);

    // Advances the limiter to the clock now; tells firstListener, then every listener, once a
    // period has accumulated. A stall counts as one period at most.
    void tick();
    // The same at a given clock time (seconds), for owners that already read the clock.
    void tickAt(double nowSeconds);
    // Tells firstListener, then every listener, now. A listener may add or remove listeners
    // (itself included) during its call: those removed before their turn are not called, those
    // added are told from the next walk on, and nobody else is skipped.
    void notifyAll(double elapsedMilliseconds);

    std::vector<GuiIdleListener*> listeners;  // not owned, told in list order
    std::unique_ptr<ElapsedTime> timing;
    GuiIdleListener* firstListener = nullptr;  // told before the list when set

private:
    std::vector<GuiIdleListener*> walk;  // the copy a notification walks
};

// Appends pointer unless it is null; duplicates are not checked.
template <typename T, typename U>
void appendIfNotNull(std::vector<T*>& list, U* pointer) {
    if (pointer != nullptr) list.push_back(pointer);
}

}  // namespace quorel
