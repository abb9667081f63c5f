#pragma once
// The edge logic the gate/trigger divider and sequencer share: a gate is a run of samples above
// 0; the module re-arms on a sample at or below 0 (or not a number) and acts on the first
// sample above 0 after re-arming. A reset fires on a sample equal to 1.0, or not a number.

namespace quorel::gate {

inline bool isHigh(double g) { return g > 0.0; }

inline bool isReset(double r) { return r == 1.0 || r != r; }

}  // namespace quorel::gate
