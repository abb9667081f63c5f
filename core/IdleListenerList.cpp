#include "core/IdleListenerList.h"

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
    const double elapsedMilliseconds = sum * 1000.0;
    if (firstListener != nullptr) firstListener->onGuiIdle(elapsedMilliseconds);
    // By index, re-checking the size: a listener may remove itself (a window closing) meanwhile.
    for (size_t i = 0; i < listeners.size(); ++i) listeners[i]->onGuiIdle(elapsedMilliseconds);
}

}  // namespace quorel
