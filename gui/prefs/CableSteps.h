#pragma once
// The curve resolution of every cable on every canvas: the number of straight segments a cable
// is drawn with, and its reciprocal (the parameter step along the curve). One segment makes
// cables straight lines, and their hit tests the straight-line form. GUI thread only.

#include <cstdint>

namespace quorel {

inline constexpr const char* cableStepsKey = "GL.cableSteps";
// The cable styles of the user-interface preferences.
inline constexpr int32_t cableStyleLines = 1;
inline constexpr int32_t cableStyleCurves = 30;
inline constexpr int32_t defaultCableSteps = cableStyleCurves;
// Counts beyond this would cost every frame a million evaluations per cable; a stored count
// outside 1..maximumCableSteps is a damaged preference and falls back to the default.
inline constexpr int32_t maximumCableSteps = 1000;

int32_t cableSteps();
float cableStepsReciprocal();

// Reads "GL.cableSteps" (default 30) into the process-wide count; at start-up.
void loadCableSteps();
// The preferences' cable style (cableStyleLines or cableStyleCurves, or any count in range):
// stored in "GL.cableSteps" and made the process-wide count. The caller refreshes the canvas.
void setCableSteps(int32_t steps);

}  // namespace quorel
