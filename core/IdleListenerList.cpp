#include "core/IdleListenerList.h"

#include <algorithm>

#include "plugin/PluginLog.h"

namespace quorel {

double monotonicSeconds() { return static_cast<double>(hostTimeNanos()) * 1e-9; }

IdleListenerList::IdleListenerList(double ratePerSecond) : timing(std::make_unique<ElapsedTime>()) {
    timing->period = 1.0 / ratePerSecond;
    timing->last = monotonicSeconds();
}

void IdleListenerList::tick() { tickAt(monotonicSeconds()); }

void IdleListenerList::tickAt(double nowSeconds) {
    ElapsedTime& t = *timing;
    if (nowSeconds < t.last) nowSeconds = t.last;
    t.now = nowSeconds;
    t.delta = nowSeconds - t.last;
    t.last = nowSeconds;
    if (t.delta > t.period) t.delta = t.period;

    const double sum = t.accumulated + t.delta;
    if (sum < t.period) {
        t.accumulated = sum;
        return;
    }
    t.accumulated = 0.0;
    notifyAll(sum * 1000.0);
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
