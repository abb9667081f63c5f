#include "engine/ThreadDetached.h"

#include <sched.h>

#include <cerrno>

#include "base/PluginLog.h"

namespace quorel {

int ThreadDetached::priorityFor(int minimum, int maximum, int32_t percent) {
    uint32_t product = static_cast<uint32_t>(maximum - minimum) * static_cast<uint32_t>(percent);
    return minimum + static_cast<int>(product / 100u);
}

void* ThreadDetached::threadMain(void* self) {
    auto* thread = static_cast<ThreadDetached*>(self);
    void* result = thread->run();
    thread->onThreadExit();
    delete thread;
    return result;
}

void ThreadDetached::start() {
    if (isStarted()) return;

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        logError() << "pthread_attr_init failed";
        return;
    }
    int policy;
    if (pthread_attr_getschedpolicy(&attributes, &policy) != 0) {
        logError() << "pthread_attr_getschedpolicy failed";
        pthread_attr_destroy(&attributes);
        return;
    }
    // Linux's default policy has a single priority, so the percentage only means something
    // for round-robin threads; their priority is placed inside the round-robin range.
    if (roundRobin) {
        policy = SCHED_RR;
        pthread_attr_setschedpolicy(&attributes, SCHED_RR);
        pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    }
    int maximum = sched_get_priority_max(policy);
    int minimum = sched_get_priority_min(policy);
    if (maximum != minimum && maximum != -1 && minimum != -1) {
        sched_param parameters;
        if (pthread_attr_getschedparam(&attributes, &parameters) != 0)
            logError() << "pthread_attr_getschedparam failed";
        parameters.sched_priority = priorityFor(minimum, maximum, priorityPercent);
        if (pthread_attr_setschedparam(&attributes, &parameters) != 0)
            logError() << "pthread_attr_setschedparam failed";
    }
    if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) != 0) {
        logError() << "pthread_attr_setdetachstate failed";
        pthread_attr_destroy(&attributes);
        return;
    }

    // glibc stores the handle before the new thread runs; after a successful creation this
    // object may already be gone, so nothing touches it afterwards.
    int error = pthread_create(&handle, &attributes, &ThreadDetached::threadMain, this);
    if (error == EPERM && roundRobin) {
        // Without the privilege for real-time scheduling the thread still runs, at normal priority.
        logInfo() << "real-time scheduling refused, thread starts at normal priority";
        pthread_attr_setinheritsched(&attributes, PTHREAD_INHERIT_SCHED);
        error = pthread_create(&handle, &attributes, &ThreadDetached::threadMain, this);
    }
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        handle = pthread_t{};
        logError() << "pthread_create failed";
    }
}

}  // namespace quorel
