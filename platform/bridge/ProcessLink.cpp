/*
 * Turns Linux calls (memfd, futex, eventfd, pidfd, posix_spawn) into the link between two
 * processes. The descriptors of a block and of signals can go to ChildProcess::start(), which puts
 * them at fixed numbers in the child, where attach() and adopt() can take them over. From then on
 * a futex word inside the block or a raised signal wakes the other side, and waitEither() also
 * returns when the watched process ends. finish() waits for the child, kills it if needed and
 * leaves the rest to reap(). Failures come back as return values, with a reason in error where the
 * call has one.
 */
#include "platform/bridge/ProcessLink.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

extern char** environ;

namespace quorel::bridge {

// CLOCK_MONOTONIC does not jump when the wall clock is set, so a deadline made by adding to this
// number stays good. 2 s and 5 ns give 2000000005.
int64_t monotonicNanos() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// ---- Shared block ------------------------------------------------------------------------------

bool SharedBlock::create(size_t bytes, std::string& error) {
    release();
    const int descriptor = ::memfd_create("dorvel-bridge", MFD_CLOEXEC);
    if (descriptor < 0) {
        error = std::string("no shared memory (memfd_create): ") + std::strerror(errno);
        return false;
    }
    if (::ftruncate(descriptor, static_cast<off_t>(bytes)) != 0) {
        error = std::string("shared memory cannot be sized: ") + std::strerror(errno);
        ::close(descriptor);
        return false;
    }
    // The file has its size before it is mapped, since touching a page past its end would raise
    // SIGBUS. From here the descriptor belongs to attach(), which closes it on failure.
    return attach(descriptor, bytes, error);
}

bool SharedBlock::attach(int descriptor, size_t bytes, std::string& error) {
    release();
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (mapped == MAP_FAILED) {
        error = std::string("shared memory cannot be mapped: ") + std::strerror(errno);
        ::close(descriptor);
        return false;
    }
    // Nothing is stored until the mapping stands, so a failed attach() leaves the block empty.
    fd = descriptor;
    base = mapped;
    length = bytes;
    return true;
}

// Resetting the fields makes a second call do nothing, so create(), attach() and the destructor
// can all call it at any time. No descriptor is -1, because 0 is a valid one.
void SharedBlock::release() {
    if (base != nullptr) ::munmap(base, length);
    if (fd >= 0) ::close(fd);
    base = nullptr;
    fd = -1;
    length = 0;
}

void SharedBlock::discard(size_t offset, size_t bytes) {
    if (base == nullptr || offset >= length) return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // Only whole pages inside the range go: the start rounds up and the end rounds down, so
    // neighbours sharing a page keep their bytes. With 4096-byte pages, offset 100 and 10000 bytes
    // give 4096 to 8192, while offset 5000 and 1000 bytes give nothing. MADV_REMOVE frees the
    // shared memory itself, so the other process reads zeros there too.
    const size_t start = (offset + page - 1) / page * page;
    const size_t end = std::min(length, offset + bytes) / page * page;
    if (end > start) ::madvise(static_cast<char*>(base) + start, end - start, MADV_REMOVE);
}

// ---- Words -------------------------------------------------------------------------------------

bool waitWord(std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutNanos) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    timespec limit{};
    timespec* limitPointer = nullptr;
    // FUTEX_WAIT takes a duration here, not a point in time: 1500000000 becomes 1 s and 500000000
    // ns. A null pointer waits without limit.
    if (timeoutNanos >= 0) {
        limit.tv_sec = static_cast<time_t>(timeoutNanos / 1000000000);
        limit.tv_nsec = static_cast<long>(timeoutNanos % 1000000000);
        limitPointer = &limit;
    }
    // Not the private form: the word is shared between processes.
    const long result = ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, expected, limitPointer,
                                  nullptr, 0);
    // Everything but the time limit counts as true: a wake, a word that already differed (EAGAIN)
    // and an interrupting signal (EINTR). So true does not prove that the word changed, and the
    // caller has to read it again.
    return !(result != 0 && errno == ETIMEDOUT);
}

void yieldCpu() { ::sched_yield(); }

uint64_t threadNumber() {
    static std::atomic<uint64_t> numbered{0};
    // A thread's own storage starts out anew with each thread.
    thread_local uint64_t number = 0;
    // Zero means not numbered yet, so the numbers start at 1. Relaxed order is enough, as the
    // counter only has to give distinct values and publishes no other data.
    if (number == 0) number = numbered.fetch_add(1, std::memory_order_relaxed) + 1;
    return number;
}

// Wakes at most one waiter and leaves the word as it is. The new value has to be stored before
// this call, or the woken side finds the old one and goes back to sleep.
void wakeWord(std::atomic<uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// ---- Event signal ------------------------------------------------------------------------------

bool EventSignal::create(std::string& error) {
    release();
    fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) error = std::string("no event descriptor: ") + std::strerror(errno);
    return fd >= 0;
}

void EventSignal::release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Adds one to the descriptor's counter. Only an interrupted write is tried again; on a full
// counter the non-blocking write fails at once, and the descriptor is readable then anyway.
void EventSignal::raise() {
    const uint64_t one = 1;
    while (::write(fd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

// One read takes the whole count and sets it back to zero: after three raises the first call gives
// true and the next false. With nothing raised the non-blocking read fails instead of waiting.
bool EventSignal::take() {
    uint64_t count = 0;
    ssize_t got;
    while ((got = ::read(fd, &count, sizeof(count))) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof(count)) && count > 0;
}

WaitResult waitEither(const EventSignal& signal, int processDescriptor, int64_t timeoutNanos) {
    pollfd watched[2] = {{signal.descriptor(), POLLIN, 0}, {processDescriptor, POLLIN, 0}};
    const nfds_t count = processDescriptor >= 0 ? 2 : 1;
    const int64_t deadline = monotonicNanos() + timeoutNanos;
    for (;;) {
        const int64_t left = deadline - monotonicNanos();
        // Rounded up to whole milliseconds, so that the last part of one is slept through rather
        // than spun away: 1500000 ns left gives 2. The time left is worked out anew after each
        // interruption, so signals do not lengthen the wait.
        const int milliseconds = left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
        const int ready = ::poll(watched, count, milliseconds);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return WaitResult::timedOut;
        // The signal is looked at first, so something raised just before the process ended is
        // still reported. It is not taken here; until take() is called the next wait returns at
        // once.
        if (watched[0].revents & POLLIN) return WaitResult::signalled;
        if (count == 2 && watched[1].revents != 0) return WaitResult::otherEnded;
        return WaitResult::timedOut;
    }
}

int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool processEnded(int processDescriptor) {
    // Without a descriptor the end cannot be seen, so the process counts as still there.
    if (processDescriptor < 0) return false;
    pollfd watched{processDescriptor, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

// ---- Child process -----------------------------------------------------------------------------

namespace {

// The kernel's parent-death signal follows the thread that started the child, not the process:
// a host that makes the plug-in on a thread that ends later would end the child with it. So the
// children start from one thread of the bridge's own, which lives as long as the process.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* spawner = new Spawner;  // never destroyed: its thread outlives every caller
        return *spawner;
    }

    int run(const std::function<int()>& call) {
        std::unique_lock<std::mutex> held(lock);
        // There is one slot for a job and its answer. A second caller waits until the first has
        // fetched its result, not just until its job is done, or it could pick up the wrong
        // answer.
        changed.wait(held, [&] { return job == nullptr && !answered; });
        job = &call;
        changed.notify_all();
        changed.wait(held, [&] { return answered; });
        answered = false;
        const int got = result;
        changed.notify_all();
        return got;
    }

private:
    Spawner() { std::thread([this] { serve(); }).detach(); }

    void serve() {
        std::unique_lock<std::mutex> held(lock);
        for (;;) {
            changed.wait(held, [&] { return job != nullptr; });
            // The pointer leads into the caller's frame, which stays valid because run() does not
            // return before the answer. The call itself runs without the lock.
            const std::function<int()>* call = job;
            held.unlock();
            const int got = (*call)();
            held.lock();
            job = nullptr;
            result = got;
            answered = true;
            // Callers waiting for the slot and the caller waiting for its answer share one
            // condition, so all are woken and test their own.
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    const std::function<int()>* job = nullptr;
    bool answered = false;
    int result = 0;
};

}  // namespace

// A child still running gets no time here: it is killed and reaped. For an orderly end, finish()
// is called with a time first.
ChildProcess::~ChildProcess() { finish(0); }

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<int>& handed,
                         const std::vector<std::pair<std::string, std::string>>& environment, std::string& error) {
    // The descriptors first move above every target number, so that no dup2 of the hand-over
    // meets a source at its own target (which would leave its close-on-exec flag set).
    std::vector<int> lifted;
    for (int descriptor : handed) {
        // Takes the lowest free number from 100 up. The copies close by themselves at exec, while
        // dup2 clears that flag on the targets, so three handed descriptors arrive as 3, 4 and 5.
        const int high = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 100);
        if (high < 0) {
            for (int d : lifted) ::close(d);
            error = std::string("descriptor cannot be handed over: ") + std::strerror(errno);
            return false;
        }
        lifted.push_back(high);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (size_t i = 0; i < lifted.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, lifted[i], firstHandedDescriptor + static_cast<int>(i));

    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        // The comparison includes the equals sign, so setting HOME replaces "HOME=/x" but keeps
        // "HOMEDIR=/y".
        for (const auto& [name, value] : environment) replaced |= text.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) entries.push_back(text);
    }
    for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once the vector is complete: growing it moves the strings, and short
    // ones keep their characters inside the object.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argumentCopies;
    argumentCopies.push_back(program);
    argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentCopies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The host's signal mask and dispositions are its own: the child starts with defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t started = -1;
    const int result = Spawner::instance().run(
        [&] { return ::posix_spawn(&started, program.c_str(), &actions, &attributes, argv.data(), envp.data()); });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int d : lifted) ::close(d);
    // posix_spawn returns the error number itself and does not report through errno.
    if (result != 0) {
        error = "the program " + program + " does not start: " + std::strerror(result);
        return false;
    }
    // The descriptor is stored before the number, so a thread that sees the new pid() also finds
    // its processDescriptor().
    pidfd = openProcessDescriptor(started);
    child = started;
    return true;
}

void ChildProcess::kill() {
    const pid_t pid = child;
    if (pid > 0 && !processEnded(pidfd)) ::kill(pid, SIGKILL);
}

int ChildProcess::finish(int64_t timeoutNanos) {
    if (child <= 0) return -1;
    if (pidfd >= 0) {
        pollfd watched{pidfd, POLLIN, 0};
        int milliseconds = static_cast<int>(timeoutNanos / 1000000);
        while (::poll(&watched, 1, milliseconds) < 0 && errno == EINTR) {
        }
        // No event after the wait means that the time ran out with the child still running. A
        // limit under a millisecond, such as 0, is just one look.
        if (watched.revents == 0) ::kill(child, SIGKILL);
    } else {
        const int64_t deadline = monotonicNanos() + timeoutNanos;
        while (::waitpid(child, nullptr, WNOHANG) == 0 && monotonicNanos() < deadline) ::usleep(1000);
        ::kill(child, SIGKILL);
    }
    return reap();
}

int ChildProcess::reap() {
    // A host that reaps every child itself may have taken it already (ECHILD).
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    // The number goes before the descriptor closes: a reader never polls a number the process has
    // already given to another file.
    const int descriptor = pidfd.exchange(-1);
    // Without a number a further finish(), such as the destructor's, returns -1 at once.
    child = -1;
    if (descriptor >= 0) ::close(descriptor);
    return got > 0 ? status : -1;
}

char processState(pid_t pid) {
    if (pid <= 0) return 0;
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    char text[512];
    const ssize_t got = ::read(descriptor, text, sizeof(text) - 1);
    ::close(descriptor);
    if (got <= 0) return 0;
    text[got] = 0;
    // The state letter follows the name, which is in parentheses and may hold any character.
    const char* close = std::strrchr(text, ')');
    // For "12 (a) b) S 1" the last parenthesis is the one after b, and the letter stands two
    // characters further on.
    return close != nullptr && close + 2 < text + got ? close[2] : 0;
}

std::string describeEnd(int status) {
    if (status < 0) return "how, is not known";
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "wait status " + std::to_string(status);
}

}  // namespace quorel::bridge
