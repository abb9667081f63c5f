/*
 * Wraps pthread mutexes and condition variables, logs their failures, and records beside each
 * mutex which thread holds it and how deep. The mutex itself protects that record: it is written
 * after a lock succeeds, taken back before the unlock, and set aside for the length of a wait.
 * Lock and unlock calls on a mutex that failed to initialize report EINVAL without reaching
 * pthread.
 */
#include "base/Mutex.h"

#include <cerrno>
#include <ctime>

#include "base/PluginLog.h"

namespace quorel {

namespace {

bool reportMutexFailure(const char* call, int error, const std::string& name) {
    if (error == EINVAL)
        logError() << call << " failed with EINVAL";
    else
        logError() << call << " failed with " << error << " for " << name;
    return false;
}

}  // namespace

MutexOLD::MutexOLD(const std::string& debugName, bool recursive) : name(debugName) {
    int error;
    if (recursive) {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        error = pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    } else {
        error = pthread_mutex_init(&mutex, nullptr);
    }
    initialized = error == 0;
    if (!initialized) logError() << "pthread_mutex_init failed with " << error << " for " << name;
}

MutexOLD::~MutexOLD() {
    if (initialized) pthread_mutex_destroy(&mutex);
}

bool MutexOLD::lock() {
    if (!initialized) return reportMutexFailure("pthread_mutex_lock", EINVAL, name);
    int error = pthread_mutex_lock(&mutex);
    // Noted only once the mutex is held, since depth is a plain int that the mutex protects.
    if (error == 0) noteTaken();
    return error == 0 || reportMutexFailure("pthread_mutex_lock", error, name);
}

bool MutexOLD::tryLock() {
    if (!initialized) return reportMutexFailure("pthread_mutex_trylock", EINVAL, name);
    int error = pthread_mutex_trylock(&mutex);
    if (error == EBUSY) return false;
    if (error == 0) noteTaken();
    return error == 0 || reportMutexFailure("pthread_mutex_trylock", error, name);
}

bool MutexOLD::unlock() {
    if (!initialized) return reportMutexFailure("pthread_mutex_unlock", EINVAL, name);
    // The record goes first: after the unlock another thread may take the mutex at once, and a
    // late store of 0 would wipe out its id. A caller that is not the holder leaves the record
    // alone.
    if (heldByCaller()) noteReleased();
    int error = pthread_mutex_unlock(&mutex);
    return error == 0 || reportMutexFailure("pthread_mutex_unlock", error, name);
}

Condition::Condition(const std::string& debugName) : MutexOLD(debugName, false) {
    // Timed waits measure against the monotonic clock, so a wall-clock jump cannot stretch them.
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    int error = pthread_cond_init(&condition, &attributes);
    pthread_condattr_destroy(&attributes);
    conditionInitialized = error == 0;
    if (!conditionInitialized) logError() << "pthread_cond_init failed with " << error << " for " << name;
}

Condition::~Condition() {
    // Runs before the base destructor, so the condition goes before its mutex. No thread may still
    // be waiting on it.
    if (conditionInitialized) pthread_cond_destroy(&condition);
}

namespace {

// A wait gives the mutex up inside pthread and takes it back before it returns.
class WaitBookkeeping {
public:
    WaitBookkeeping(std::atomic<pthread_t>& holder, int& heldDepth)
        : owner(holder), depth(heldDepth), kept(heldDepth) {
        // The old depth is already saved in kept. Clearing must happen while the mutex is still
        // held, because the next thread to lock it starts counting from 0.
        depth = 0;
        owner.store(0, std::memory_order_relaxed);
    }
    // Runs with the mutex taken back, after a timeout too, so depth can be restored without a
    // race.
    ~WaitBookkeeping() {
        depth = kept;
        if (kept > 0) owner.store(pthread_self(), std::memory_order_relaxed);
    }
    WaitBookkeeping(const WaitBookkeeping&) = delete;
    WaitBookkeeping& operator=(const WaitBookkeeping&) = delete;

private:
    std::atomic<pthread_t>& owner;
    int& depth;
    int kept;
};

}  // namespace

bool Condition::wait() {
    const WaitBookkeeping held(owner, depth);
    int error = conditionInitialized ? pthread_cond_wait(&condition, &mutex) : EINVAL;
    // A wakeup can be spurious, so true does not prove that the awaited state has come; callers
    // need to check it again.
    if (error == 0) return true;
    logError() << "pthread_cond_wait failed with " << error << " for " << name;
    return false;
}

bool Condition::waitRelative(uint64_t nanoseconds) {
    // The relative timeout becomes an absolute monotonic deadline.
    int error = EINVAL;
    const WaitBookkeeping held(owner, depth);
    if (conditionInitialized) {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        // tv_nsec must stay below 1000000000, so the excess carries into the seconds: 900000000 +
        // 250000000 adds 1 second and leaves 150000000.
        uint64_t total = static_cast<uint64_t>(deadline.tv_nsec) + nanoseconds;
        deadline.tv_sec += static_cast<time_t>(total / 1000000000ull);
        deadline.tv_nsec = static_cast<long>(total % 1000000000ull);
        error = pthread_cond_timedwait(&condition, &mutex, &deadline);
    }
    if (error == 0) return true;
    if (error != ETIMEDOUT)
        logError() << "pthread_cond_timedwait_relative_np failed with " << error << " for " << name;
    return false;
}

bool Condition::timedWait(uint32_t milliseconds) {
    // 1500 ms become 1 * 1000000000 + 500 * 1000000 ns; widening before multiplying keeps the
    // products from wrapping at 32 bits.
    return waitRelative(static_cast<uint64_t>(milliseconds / 1000) * 1000000000ull +
                        static_cast<uint64_t>(milliseconds % 1000) * 1000000ull);
}

bool Condition::timedWaitNanoseconds(uint32_t nanoseconds) { return waitRelative(nanoseconds); }

// Does not take the mutex itself: unless the caller changes the awaited state under the lock, a
// waiter about to sleep can miss the wakeup.
void Condition::signal() {
    int error = conditionInitialized ? pthread_cond_signal(&condition) : EINVAL;
    if (error != 0) logError() << "pthread_cond_signal failed with " << error << " for " << name;
}

void Condition::broadcast() {
    int error = conditionInitialized ? pthread_cond_broadcast(&condition) : EINVAL;
    if (error != 0) logError() << "pthread_cond_broadcast failed with " << error << " for " << name;
}

}  // namespace quorel
