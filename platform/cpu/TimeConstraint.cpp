#include "platform/cpu/TimeConstraint.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace quorel {

namespace {

// The kernel's record for sched_setattr; glibc 2.36 has no wrapper for it.
struct SchedulingAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};

constexpr uint32_t deadlinePolicy = 6;  // SCHED_DEADLINE

}  // namespace

bool applyTimeConstraint(const TimeConstraint& values) {
#ifdef SYS_sched_setattr
    SchedulingAttributes attributes;
    std::memset(&attributes, 0, sizeof attributes);
    attributes.size = sizeof attributes;
    attributes.policy = deadlinePolicy;
    attributes.runtime = values.computation;
    attributes.deadline = values.constraint;
    attributes.period = values.period;
    return syscall(SYS_sched_setattr, 0, &attributes, 0u) == 0;
#else
    (void)values;
    return false;
#endif
}

}  // namespace quorel
