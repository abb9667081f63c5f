#pragma once
// The user-interface preferences' cable style: the curve resolution of every cable on every
// canvas (the process-wide cableSteps and cableStepSize of the start-up, plugin/DorvelApp.h).
// GUI thread only.

#include <cstdint>

#include "core/PreferenceKeys.h"

namespace quorel {

inline constexpr const char* cableStepsKey = pref::glCableSteps.name;
inline constexpr int32_t cableStyleLines = 1;
inline constexpr int32_t cableStyleCurves = 30;

// Stores the count (cableStyleLines, cableStyleCurves, or any count from 1 to the maximum) in
// "GL.cableSteps" and makes it the process-wide count; other counts are refused (logged). The
// caller refreshes the canvas.
void setCableSteps(int32_t steps);

}  // namespace quorel
