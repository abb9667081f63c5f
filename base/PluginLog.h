#pragma once
// The process-wide log file. Every subsystem writes its "I:" and "E:" lines through
// logInfo() / logError(); a line is level, thread id, ":", monotonic microseconds, ":", text.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quorel {

// One line of the log, built on the stack and written with a single write() when the
// object goes out of scope. No allocation and no lock, so the audio thread may log.
class LogLine {
public:
    explicit LogLine(char level);
    // A line for one file only, not the process log (the log's own closing lines).
    LogLine(char level, int targetDescriptor);
    ~LogLine();
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    LogLine& operator<<(std::string_view text);
    LogLine& operator<<(const char* text) { return *this << std::string_view(text ? text : "(null)"); }
    LogLine& operator<<(const std::string& text) { return *this << std::string_view(text); }
    LogLine& operator<<(char c) { return *this << std::string_view(&c, 1); }
    LogLine& operator<<(bool value) { return *this << (value ? "1" : "0"); }
    LogLine& operator<<(double value);
    LogLine& operator<<(float value) { return *this << static_cast<double>(value); }
    LogLine& operator<<(const void* pointer);  // hexadecimal with 0x, as iostreams write pointers

    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    LogLine& operator<<(T value) {
        if constexpr (std::is_signed_v<T>)
            return appendSigned(static_cast<long long>(value));
        else
            return appendUnsigned(static_cast<unsigned long long>(value));
    }

private:
    LogLine& appendSigned(long long value);
    LogLine& appendUnsigned(unsigned long long value);

    static constexpr size_t capacity = 2048;
    char buffer[capacity];
    size_t length = 0;
    int target = -1;  // -1: the process log
};

inline LogLine logInfo() { return LogLine('I'); }
inline LogLine logError() { return LogLine('E'); }

// Monotonic host time in nanoseconds (stands in for Mach absolute time).
uint64_t hostTimeNanos();
// The same clock as of the kernel's last tick (a few milliseconds behind at most, never ahead),
// read in a fraction of the time: for limits counted in seconds, read on every block.
uint64_t coarseHostTimeNanos();

// The log file record: owned by the application object from start-up to the exit handler.
class PluginLog {
public:
    // Opens the file for appending and writes the header. The file is emptied first only when no
    // other writer holds it: not another build in this process, nor one that closed its log in this
    // process, nor another process; its lines then go to the kept file (keptPath) first, replacing
    // the one kept before. A file that cannot be opened leaves the log in a failed state in which
    // every line is silently dropped.
    PluginLog(const std::string& path, const std::string& hostProcessName);
    ~PluginLog();

    // The file name rule: first user data folder + "/dorvelpluginVST" + host name + ".log",
    // else "dorvelplugin.log" in the working directory (announced on standard output).
    static std::string choosePath(const std::vector<std::string>& userDataFolders,
                                  const std::string& hostProcessName);
    // Where the previous session's log is kept: "dorvelpluginVSTHost.log" gives
    // "dorvelpluginVSTHost.previous.log" beside it.
    static std::string keptPath(const std::string& logPath);
    // The running process's own name, as the operating system reports it.
    static std::string hostProcessName();

    const std::string& getPath() const { return path; }
    bool isOpen() const { return fd >= 0; }

    // Writes the closing lines; later lines are dropped. The descriptor stays open, the file
    // locked, until the process ends (or this build opens and closes another log).
    void close();

private:
    std::string path;
    int fd = -1;
};

// The exit handler's last step: closing lines, flush, close.
void closeLogFile(PluginLog* log);

// The file descriptor every LogLine writes to; -1 while no log is open.
int processLogDescriptor();

}  // namespace quorel
