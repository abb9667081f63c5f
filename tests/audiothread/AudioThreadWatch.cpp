// Replacements of the global operator new and delete, of pthread_mutex_lock and of the sleeps,
// that count while the thread is marked as the audio thread. Everything else passes straight to
// malloc and free or to the C library's own functions, so the counting costs nothing outside
// the marked spans and never allocates itself.

#include "tests/audiothread/AudioThreadWatch.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace quorel::test::audiothread {
namespace {

// Kept per thread, so what other threads of the test binary do meanwhile never reaches the marked
// thread's counts. It is a plain flag and no depth counter: spans on one thread must not be
// nested, since the inner one's end would stop the counting for the outer one too.
thread_local bool counting = false;
// Running totals that are never reset; a span finds its own share by subtracting the snapshot it
// took at its start.
thread_local AudioThreadCounts counted;

// Counts before it asks malloc, so a failed request counts too. A size of 0 becomes 1 because
// malloc(0) may return null, which would be taken for exhausted memory here.
void* allocate(size_t size) {
    if (counting) ++counted.allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// Rounds the size up to a multiple of the alignment, as aligned_alloc may demand: 100 bytes at
// alignment 64 give 163 / 64 = 2, so 128 bytes. A size of 0 rounds to 0 and takes one whole
// alignment unit instead.
void* allocateAligned(size_t size, std::align_val_t alignment) {
    if (counting) ++counted.allocations;
    const size_t a = static_cast<size_t>(alignment);
    const size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded)) return p;
    throw std::bad_alloc();
}

// Serves plain and aligned blocks alike, since free accepts what malloc and aligned_alloc return.
// Deleting null releases nothing and is not counted.
void release(void* p) {
    if (p == nullptr) return;
    if (counting) ++counted.releases;
    std::free(p);
}

}  // namespace

OnAudioThread::OnAudioThread() : before(counted) { counting = true; }

OnAudioThread::~OnAudioThread() { counting = false; }

// May be called while the span is still open, and must be called on the thread that opened it,
// because the totals it reads belong to the calling thread.
AudioThreadCounts OnAudioThread::counts() const {
    return {counted.allocations - before.allocations, counted.releases - before.releases,
            counted.blockingLocks - before.blockingLocks, counted.sleeps - before.sleeps};
}

namespace {

// The C library's own function of that name, looked up once (no lock, no allocation: a race
// only looks it up twice).
template <class F>
F next(F& cached, const char* name) {
    // RTLD_NEXT searches the objects after this one; a plain lookup could find the replacement
    // itself, which would then call itself without end.
    if (cached == nullptr) cached = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return cached;
}

void countLock() {
    if (counting) ++counted.blockingLocks;
}

void countSleep() {
    if (counting) ++counted.sleeps;
}

}  // namespace

}  // namespace quorel::test::audiothread

namespace watch = quorel::test::audiothread;

namespace {
// Constant-initialised to null, so a lock taken before main, during other static initialisation,
// already finds a valid state and triggers the lookup.
int (*realMutexLock)(pthread_mutex_t*) = nullptr;
int (*realNanosleep)(const timespec*, timespec*) = nullptr;
int (*realClockNanosleep)(clockid_t, int, const timespec*, timespec*) = nullptr;
int (*realUsleep)(useconds_t) = nullptr;
}  // namespace

// Counts each call, even when the mutex is free and nothing waits. pthread_mutex_trylock is not
// replaced, which is why a try-lock leaves the count alone.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    watch::countLock();
    return watch::next(realMutexLock, "pthread_mutex_lock")(mutex);
}

extern "C" int nanosleep(const timespec* duration, timespec* remaining) {
    watch::countSleep();
    return watch::next(realNanosleep, "nanosleep")(duration, remaining);
}

extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* remaining) {
    watch::countSleep();
    return watch::next(realClockNanosleep, "clock_nanosleep")(clock, flags, until, remaining);
}

extern "C" int usleep(useconds_t microseconds) {
    watch::countSleep();
    return watch::next(realUsleep, "usleep")(microseconds);
}

using quorel::test::audiothread::allocate;
using quorel::test::audiothread::allocateAligned;
using quorel::test::audiothread::release;

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// The exception has to be caught here: leaving a noexcept function, it would end the program
// instead of giving the caller null.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
    return operator new(size, alignment, tag);
}

// This and the forms below ignore size, alignment and tag, as free needs none of them.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
