#pragma once
// What joins a plug-in's stand-in in the host's process to the plug-in's own process: one
// anonymous shared memory block (never named in the file system, so nothing of it outlives the
// two processes), wake-ups between them, and the child process itself.
//
// Two kinds of wake-up: a word in the shared block for the audio thread's hand-over (a futex:
// no lock, no allocation, one system call each way) and an event descriptor for the main
// thread's messages, which a main loop can wait on among its other sources.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorel::bridge {

// An anonymous shared mapping; pages are only backed once touched.
class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock() { release(); }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // A new block of `bytes` (zero-filled). False with the reason in error.
    bool create(size_t bytes, std::string& error);
    // Maps the block behind a descriptor handed over by the other process (takes it over).
    bool attach(int descriptor, size_t bytes, std::string& error);
    void release();

    void* data() const { return base; }
    size_t size() const { return length; }
    int descriptor() const { return fd; }
    // Gives the pages of [offset, offset + bytes) back to the system; they read as zero again.
    void discard(size_t offset, size_t bytes);

private:
    int fd = -1;
    void* base = nullptr;
    size_t length = 0;
};

// Blocks while *word == expected, up to timeoutNanos (< 0: without limit). True when woken or the
// word differs, false on the time limit. Safe on the audio thread.
bool waitWord(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNanos);
void wakeWord(std::atomic<uint32_t>& word);

// Gives the thread's CPU to another thread that waits for it, if any (sched_yield).
void yieldCpu();

// A number for the calling thread that no other thread of the process gets, also after it ends
// (a new thread may get an ended one's pthread_t). Safe on the audio thread once the thread has
// asked.
uint64_t threadNumber();

// Watches until done() or the clock (monotonicNanos) passes `until`, without sleeping; true when
// done. Between looks the thread yields its CPU: the kernel likes to run the two sides of a
// hand-over on one CPU, and the other side then runs at once. Safe on the audio thread.
template <typename Done>
bool watchUntil(Done done, int64_t until);

// A counting event descriptor (eventfd).
class EventSignal {
public:
    EventSignal() = default;
    ~EventSignal() { release(); }
    EventSignal(const EventSignal&) = delete;
    EventSignal& operator=(const EventSignal&) = delete;

    bool create(std::string& error);
    void adopt(int descriptor) {
        release();
        fd = descriptor;
    }
    void release();
    int descriptor() const { return fd; }
    void raise();
    // Takes what was raised; false when nothing was.
    bool take();

private:
    int fd = -1;
};

// What waitEither saw.
enum class WaitResult { signalled, otherEnded, timedOut };

// Waits up to timeoutNanos for the signal, or for the process behind processDescriptor (a pidfd,
// -1: none) to end.
WaitResult waitEither(const EventSignal& signal, int processDescriptor, int64_t timeoutNanos);

// A descriptor that becomes readable when the process ends (pidfd); -1 where the kernel has none.
int openProcessDescriptor(pid_t pid);
// Whether the process behind the descriptor has ended (no wait).
bool processEnded(int processDescriptor);

// A child process started from a program with a set of descriptors handed to it at fixed numbers
// (handed[i] becomes descriptor firstHandedDescriptor + i in the child), with the given
// environment entries set or replaced.
class ChildProcess {
public:
    static constexpr int firstHandedDescriptor = 3;

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::string& program, const std::vector<std::string>& arguments, const std::vector<int>& handed,
               const std::vector<std::pair<std::string, std::string>>& environment, std::string& error);
    // Read from other threads (a watcher, the audio thread) while the owner starts and ends the
    // child: the two numbers are atomic.
    pid_t pid() const { return child.load(); }
    int processDescriptor() const { return pidfd.load(); }
    bool running() const { return pid() > 0 && !processEnded(processDescriptor()); }
    // Waits up to timeoutNanos for the child to end, then ends it with SIGKILL; reaps it either
    // way. Nothing of the child remains afterwards (no zombie). The wait status (-1 when unknown:
    // no child, or the host reaped it first).
    int finish(int64_t timeoutNanos);
    void kill();

private:
    int reap();
    std::atomic<pid_t> child{-1};
    std::atomic<int> pidfd{-1};
};

// The process's state letter as /proc says it ('R', 'S', 'T' stopped by a signal, 't' stopped by
// a debugger, 'Z', ...); 0 when there is no such process. Reads /proc without allocating: safe on
// the audio thread.
char processState(pid_t pid);
inline bool stoppedByADebugger(pid_t pid) { return processState(pid) == 't'; }

// How a child ended, from its wait status: "killed by signal 9 (Killed)", "exit status 1".
std::string describeEnd(int status);

// Monotonic nanoseconds.
int64_t monotonicNanos();

template <typename Done>
bool watchUntil(Done done, int64_t until) {
    for (;;) {
        for (int look = 0; look < 64; ++look) {
            if (done()) return true;
            __builtin_ia32_pause();
        }
        if (monotonicNanos() >= until) return done();
        yieldCpu();
    }
}

}  // namespace quorel::bridge
