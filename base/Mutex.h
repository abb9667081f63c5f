#pragma once
// Named POSIX mutexes and conditions. Failures are logged and reported as false, never thrown.

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace quorel {

class MutexOLD {
public:
    explicit MutexOLD(const std::string& name, bool recursive = false);
    virtual ~MutexOLD();
    MutexOLD(const MutexOLD&) = delete;
    MutexOLD& operator=(const MutexOLD&) = delete;

    virtual bool isInitialized() const { return initialized; }
    virtual bool lock();
    virtual bool tryLock();  // false without a log line when held elsewhere
    virtual bool unlock();

    const std::string& getName() const { return name; }
    // Whether the calling thread holds the lock now: a thread that must wait for the lock's
    // other holders (the audio thread's block) knows it need not wait for itself. Only the
    // caller itself ever stores its own id, so a relaxed load that finds it is current.
    bool heldByCaller() const { return pthread_equal(owner.load(std::memory_order_relaxed), pthread_self()) != 0; }

protected:
    // The holder's bookkeeping, kept by the holder only; others only compare the owner. Inline:
    // the audio thread takes and gives back a few of these locks every block.
    void noteTaken() {
        if (depth++ == 0) owner.store(pthread_self(), std::memory_order_relaxed);
    }
    void noteReleased() {
        if (--depth == 0) owner.store(0, std::memory_order_relaxed);
    }
    std::string name;
    bool initialized = false;
    pthread_mutex_t mutex;
    std::atomic<pthread_t> owner{0};
    int depth = 0;
};

// A mutex that owns a condition variable. Waiters hold this object's own lock.
class Condition : public MutexOLD {
public:
    explicit Condition(const std::string& name);
    ~Condition() override;

    virtual bool wait();
    virtual bool timedWait(uint32_t milliseconds);            // false when the time ran out
    virtual bool timedWaitNanoseconds(uint32_t nanoseconds);  // false when the time ran out
    virtual void signal();
    virtual void broadcast();

private:
    bool waitRelative(uint64_t nanoseconds);
    pthread_cond_t condition;
    bool conditionInitialized = false;
};

// Scoped lock for idle-side code (never on the audio thread, which only try-locks).
class ScopedLock {
public:
    explicit ScopedLock(MutexOLD& m) : mutex(m) { locked = mutex.lock(); }
    ~ScopedLock() { if (locked) mutex.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;
    bool isLocked() const { return locked; }

private:
    MutexOLD& mutex;
    bool locked;
};

}  // namespace quorel
