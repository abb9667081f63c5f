#include "base/PluginLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace quorel {

namespace {

// Lines go to a plain descriptor: one write() per line keeps concurrent writers from
// interleaving within a line, without a lock that the audio thread would have to take.
std::atomic<int> g_logDescriptor{-1};
// Lines being written right now. A closer unpublishes the descriptor first and then waits for
// this to drop to 0, so no line reaches a closed descriptor (or a file that reused its number).
std::atomic<int> g_activeWriters{0};
// The last log this build opened, kept open once closed: its lock says, until the process ends,
// that a writer of this process still counts on the file.
int g_heldLog = -1;

void retireDescriptor(int fd) {
    int expected = fd;
    g_logDescriptor.compare_exchange_strong(expected, -1, std::memory_order_seq_cst);
    while (g_activeWriters.load(std::memory_order_seq_cst) != 0) sched_yield();
}

// False on a write error (the log's own lines do not report them).
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::string asctimeNow() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[79];
    strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return text;
}

std::string buildDate() {
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day; the log drops it.
    std::string date = __DATE__;
    if (date.size() > 4 && date[4] == ' ') date.erase(4, 1);
    return date;
}

// The one lock byte of a log file. Every writer (each build in a process, each process of the host,
// a plug-in's own process) holds it shared from its opening to the end of its process; only an
// opener that gets it exclusively, so no one else writes there, begins the file afresh. Locks of
// open file descriptions, so two builds in one process see each other's lock too.
bool lockLogByte(int fd, short type, bool wait) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    int result;
    do result = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

// The last session's lines into the kept file, which a complete copy replaces at once (a crash or
// a full disk midway leaves the one kept before). False when they could not all be copied.
bool keepPreviousSession(const std::string& logPath, const std::string& keptPath) {
    const int in = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat status {};
    const bool known = ::fstat(in, &status) == 0;
    if (!known || status.st_size == 0) {
        ::close(in);
        return known;  // an empty file has nothing to keep: the kept file stays as it is
    }
    const std::string partial = keptPath + ".partial";
    const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool copied = out >= 0;
    char buffer[1 << 16];
    for (off_t left = status.st_size; copied && left > 0;) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        copied = count > 0 && writeAll(out, buffer, static_cast<size_t>(count));
        left -= count;
    }
    ::close(in);
    if (out < 0) return false;
    copied = ::close(out) == 0 && copied;
    if (copied && ::rename(partial.c_str(), keptPath.c_str()) == 0) return true;
    ::unlink(partial.c_str());
    return false;
}

// A closed log's descriptor: the one kept before it (closed too by now) goes.
void holdUntilExit(int fd) {
    if (g_heldLog >= 0 && g_heldLog != fd) ::close(g_heldLog);
    g_heldLog = fd;
}

}  // namespace

uint64_t hostTimeNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t coarseHostTimeNanos() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

int processLogDescriptor() { return g_logDescriptor.load(std::memory_order_acquire); }

LogLine::LogLine(char level) {
    buffer[0] = level;
    buffer[1] = ':';
    length = 2;
    appendUnsigned(static_cast<unsigned long long>(pthread_self()));
    *this << ':';
    appendUnsigned(static_cast<unsigned long long>(static_cast<double>(hostTimeNanos()) * 0.001));
    *this << ':';
}

LogLine::LogLine(char level, int targetDescriptor) : LogLine(level) { target = targetDescriptor; }

LogLine::~LogLine() {
    // The newline always fits: appends stop one byte short of the capacity.
    buffer[length++] = '\n';
    if (target >= 0) {
        writeAll(target, buffer, length);
        return;
    }
    g_activeWriters.fetch_add(1, std::memory_order_seq_cst);
    int fd = g_logDescriptor.load(std::memory_order_seq_cst);
    if (fd >= 0) writeAll(fd, buffer, length);
    g_activeWriters.fetch_sub(1, std::memory_order_seq_cst);
}

LogLine& LogLine::operator<<(std::string_view text) {
    size_t room = capacity - 1 - length;
    size_t count = text.size() < room ? text.size() : room;
    // A text with line breaks stays one log line: each break becomes a blank.
    for (size_t i = 0; i < count; ++i) {
        char c = text[i];
        buffer[length++] = (c == '\n' || c == '\r') ? ' ' : c;
    }
    return *this;
}

LogLine& LogLine::appendSigned(long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return *this << std::string_view(digits, static_cast<size_t>(result.ptr - digits));
}

LogLine& LogLine::appendUnsigned(unsigned long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return *this << std::string_view(digits, static_cast<size_t>(result.ptr - digits));
}

LogLine& LogLine::operator<<(double value) {
    // Shortest text that reads back to the same value, independent of the locale.
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return *this << std::string_view(digits, static_cast<size_t>(result.ptr - digits));
}

LogLine& LogLine::operator<<(const void* pointer) {
    char digits[24] = {'0', 'x'};
    auto result = std::to_chars(digits + 2, digits + sizeof digits, reinterpret_cast<uintptr_t>(pointer), 16);
    return *this << std::string_view(digits, static_cast<size_t>(result.ptr - digits));
}

std::string PluginLog::choosePath(const std::vector<std::string>& userDataFolders,
                                  const std::string& hostProcessName) {
    if (!userDataFolders.empty() && !userDataFolders.front().empty())
        return userDataFolders.front() + "/dorvelplugin" + "VST" + hostProcessName + ".log";
    std::fputs("log location fallback\n", stdout);
    std::fflush(stdout);
    return "dorvelplugin.log";
}

std::string PluginLog::keptPath(const std::string& logPath) {
    constexpr std::string_view suffix = ".log";
    const std::string_view path(logPath);
    const std::string_view stem = path.ends_with(suffix) ? path.substr(0, path.size() - suffix.size()) : path;
    return std::string(stem) + ".previous.log";
}

std::string PluginLog::hostProcessName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

PluginLog::PluginLog(const std::string& logPath, const std::string& hostName) : path(logPath) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;  // a failed log drops every line; start-up goes on

    // A plug-in in its own process under the bridge writes on in the host's log, which the
    // stand-in in the host's process began.
    const bool bridged = std::getenv("DORVEL_BRIDGE_CHILD") != nullptr;
    if (!bridged && lockLogByte(fd, F_WRLCK, false)) {
        // The last session's lines, the ones a user needs after a crash, are kept once before they
        // go. A file that cannot be kept or emptied keeps its old lines above this run's.
        if (keepPreviousSession(path, keptPath(path))) {
            [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
        }
    } else {
        // Waits only while another opener truncates and writes its header.
        lockLogByte(fd, F_RDLCK, true);
    }
    // The header goes in before the log is published, so no other thread's line splits it.
    const std::string hyphens(79, '-');
    LogLine('I', fd) << "g_pluginStream:" << static_cast<const void*>(this);
    LogLine('I', fd) << path << " opened on: " << asctimeNow();
    LogLine('I', fd) << hyphens;
    if (!hostName.empty()) LogLine('I', fd) << "Host path: " << hostName;
    LogLine('I', fd) << "Quorel Dorvel 0.9767" << " ( built: " << buildDate() << " ) log file";
    LogLine('I', fd) << hyphens;
    // Shared from now on (an exclusive lock turns shared at once, with no moment unlocked).
    lockLogByte(fd, F_RDLCK, false);
    g_logDescriptor.store(fd, std::memory_order_seq_cst);
}

PluginLog::~PluginLog() {
    if (fd >= 0) {
        retireDescriptor(fd);
        holdUntilExit(fd);
    }
}

void PluginLog::close() {
    if (fd < 0) return;
    // Unpublished first: the closing lines are the last ones, whatever other threads still log.
    retireDescriptor(fd);
    LogLine('I', fd) << std::string(78, '-');
    LogLine('I', fd) << path << " closed on: " << asctimeNow();
    // Every line reached the kernel with its own write, so a host that crashes loses none. The
    // write-back to the disk starts now, without waiting for it: an exit does not wait on the disk.
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    holdUntilExit(fd);
    fd = -1;
}

void closeLogFile(PluginLog* log) {
    if (log) log->close();
}

}  // namespace quorel
