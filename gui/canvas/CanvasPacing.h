#pragma once
// The frame pacing of the patch canvas: paints nothing forces and hover processing happen at
// most at their rate preference. Pure arithmetic on the monotonic clock's seconds.

#include <functional>

#include "core/IdleListenerList.h"

namespace quorel {

// A pacer of the rate (per second); a rate of 0 or less, or none, gives 30 (a period of 1/0
// would pace nothing).
ElapsedTime makePacer(double ratePerSecond, double nowSeconds);

// One tick at the clock time: a reading earlier than the last counts as no time, a step longer
// than a period as one period. True (and the sum starts again) once a period has accumulated.
bool pacerDue(ElapsedTime& pacer, double nowSeconds);

// The clock the canvas's limiters read (seconds). The monotonic clock unless a test installs
// its own; an empty function puts the monotonic clock back.
void setCanvasClock(std::function<double()> clock);
double canvasClockSeconds();

// At most one check passes per period; a long pause lets exactly one through.
class FrameLimiter {
public:
    FrameLimiter() = default;
    explicit FrameLimiter(double ratePerSecond) : timing(makePacer(ratePerSecond, canvasClockSeconds())) {}
    bool check() { return pacerDue(timing, canvasClockSeconds()); }
    const ElapsedTime& state() const { return timing; }

private:
    ElapsedTime timing = makePacer(30, 0.0);
};

}  // namespace quorel
