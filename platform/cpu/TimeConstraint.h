#pragma once
// A periodic real-time budget for the calling thread: in every period it needs `computation`
// of processor time, done within `constraint` of the period's start. Host-time units (ns).

#include <cstdint>

namespace quorel {

struct TimeConstraint {
    uint32_t period = 0;
    uint32_t computation = 0;
    uint32_t constraint = 0;
    uint32_t preemptible = 0;  // non-zero: the work may be interrupted (always so on Linux)
};

// Applies the budget to the calling thread (deadline scheduling). False when the system
// refuses it (no privilege, inconsistent values); the thread keeps its scheduling then.
bool applyTimeConstraint(const TimeConstraint& values);

}  // namespace quorel
