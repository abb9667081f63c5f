#include "core/IdleListenerList.h"

#include <algorithm>

#include "base/PluginLog.h"

namespace quorel {

double monotonicSeconds() { return static_cast<double>(hostTimeNanos()) * 1e-9; }

IdleListenerList::IdleListenerList(double ratePerSecond) : timing(std::make_unique<ElapsedTime>()) {
    timing->period = 1.0 / ratePerSecond;
    timing->last = monotonicSeconds();
}

void IdleListenerList::tick() { tickAt(monotonicSeconds()); }

bool rectifyTick(ElapsedTime& pacing, double nowSeconds, double& elapsedSeconds) {
    if (nowSeconds < pacing.last) nowSeconds = pacing.last;
    pacing.now = nowSeconds;
    pacing.delta = nowSeconds - pacing.last;
    pacing.last = nowSeconds;
    // A stall of the main thread is reported as one period, never as a long jump.
    if (pacing.delta > pacing.period) pacing.delta = pacing.period;
    const double sum = pacing.accumulated + pacing.delta;
    if (sum < pacing.period) {
        pacing.accumulated = sum;
        return false;
    }
    pacing.accumulated = 0.0;
    elapsedSeconds = sum;
    return true;
}

void IdleListenerList::tickAt(double nowSeconds) {
    double elapsed = 0.0;
    if (rectifyTick(*timing, nowSeconds, elapsed)) notifyAll(elapsed * 1000.0);
}

void IdleListenerList::notifyAll(double elapsedMilliseconds) {
    if (firstListener != nullptr) firstListener->onGuiIdle(elapsedMilliseconds);
    // Walk a copy, calling only listeners still in the live list: one removed (and perhaps
    // deleted) by an earlier listener's call is never reached.
    walk.assign(listeners.begin(), listeners.end());
    for (GuiIdleListener* listener : walk)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->onGuiIdle(elapsedMilliseconds);
    walk.clear();
}

}  // namespace quorel
