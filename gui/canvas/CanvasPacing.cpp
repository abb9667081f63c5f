/*
 * Adds up clock time in a caller-held record and reports when a period is full, reading a
 * replaceable clock held in a function static.
 */
#include "gui/canvas/CanvasPacing.h"

#include <utility>

namespace quorel {

ElapsedTime makePacer(double ratePerSecond, double nowSeconds) {
    ElapsedTime pacer;
    pacer.period = 1.0 / (ratePerSecond > 0.0 ? ratePerSecond : 30.0);
    pacer.last = nowSeconds;
    return pacer;
}

bool pacerDue(ElapsedTime& pacer, double nowSeconds) {
    pacer.now = nowSeconds < pacer.last ? pacer.last : nowSeconds;
    pacer.delta = pacer.now - pacer.last;
    pacer.last = pacer.now;
    if (pacer.delta > pacer.period) pacer.delta = pacer.period;
    pacer.accumulated += pacer.delta;
    if (pacer.accumulated >= pacer.period) {
        // The surplus is dropped, not carried over: at 30 per second (33.3 ms), ticks 20 ms apart
        // pass on every second one, every 40 ms.
        pacer.accumulated = 0.0;
        return true;
    }
    return false;
}

}  // namespace quorel

namespace quorel {

namespace {
std::function<double()>& clockFunction() {
    static std::function<double()> clock;
    return clock;
}
}  // namespace

void setCanvasClock(std::function<double()> clock) { clockFunction() = std::move(clock); }

double canvasClockSeconds() {
    const auto& clock = clockFunction();
    return clock ? clock() : monotonicSeconds();
}

}  // namespace quorel
