#pragma once
// Base of every background thread: started detached, priority as a percentage of the
// policy's range. A started thread owns itself and deletes its object when run() returns.

#include <pthread.h>

#include <cstdint>

namespace quorel {

class ThreadDetached {
public:
    ThreadDetached() = default;
    virtual ~ThreadDetached() = default;
    ThreadDetached(const ThreadDetached&) = delete;
    ThreadDetached& operator=(const ThreadDetached&) = delete;

    virtual void onThreadExit() {}
    virtual void* run() = 0;

    void start();
    bool isStarted() const { return handle != pthread_t{}; }

    // minimum + ((maximum - minimum) * percent) / 100, the product as unsigned 32 bits.
    static int priorityFor(int minimum, int maximum, int32_t percent);

protected:
    int32_t priorityPercent = 0;
    bool roundRobin = false;
    pthread_t handle{};

private:
    static void* threadMain(void* self);
};

}  // namespace quorel
