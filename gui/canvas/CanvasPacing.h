#pragma once
// The frame pacing of the patch canvas: paints nothing forces and hover processing happen at
// most at their rate preference. Pure arithmetic on the monotonic clock's seconds.

#include "core/IdleListenerList.h"

namespace quorel {

// A pacer of the rate (per second); a rate of 0 or less, or none, gives 30 (a period of 1/0
// would pace nothing).
ElapsedTime makePacer(double ratePerSecond, double nowSeconds);

// One tick at the clock time: a reading earlier than the last counts as no time, a step longer
// than a period as one period. True (and the sum starts again) once a period has accumulated.
bool pacerDue(ElapsedTime& pacer, double nowSeconds);

}  // namespace quorel
