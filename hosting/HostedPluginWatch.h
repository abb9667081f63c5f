#pragma once
// What the log says about the calls into one hosted plug-in, so that a plug-in that takes the
// host down names itself there: a line just before each of the rare calls made off the audio
// thread (load, open, resume, state, editor, close), so the last line before a crash names it;
// and, from the idle side, a line for a process call that has not returned after a while.
//
// Threads: entering() and checkProcess() on the idle side. The audio thread only marks the
// start and the end of its calls, one atomic store each: no allocation, no lock, no log.

#include <atomic>
#include <cstdint>
#include <string>

namespace quorel {

class NamedObject;

class HostedPluginWatch {
public:
    // How long one process call may run before the idle side names the plug-in.
    static constexpr double stuckProcessSeconds = 5.0;

    // The module's name is read for every line, so that a renamed module shows as renamed;
    // the path is the plug-in's file (or what stands for it).
    HostedPluginWatch(const NamedObject& module, std::string path);

    // Just before the call: Entering plug-in "<name>" (<path>): <call>
    void entering(const char* call) const;

    // Audio thread, around one block's calls into the plug-in.
    void processEntered() noexcept { processStart.store(nextStart(), std::memory_order_release); }
    void processLeft() noexcept { processStart.store(0, std::memory_order_release); }

    // Idle side: logs a process call that has run stuckProcessSeconds or longer, once per call.
    void checkProcess();
    void checkProcessAt(uint64_t nowNanos);

    // Marks one block's calls from construction to destruction.
    class InProcess {
    public:
        explicit InProcess(HostedPluginWatch& watched) noexcept : watch(watched) { watch.processEntered(); }
        ~InProcess() { watch.processLeft(); }
        InProcess(const InProcess&) = delete;
        InProcess& operator=(const InProcess&) = delete;

    private:
        HostedPluginWatch& watch;
    };

private:
    // The clock's last tick, but later than the previous call's start: the idle side tells one
    // call from the next by its start, and several calls may begin within one tick.
    uint64_t nextStart() noexcept;

    const NamedObject& module;
    std::string path;
    // coarseHostTimeNanos() at the start of the running process call; 0 while none runs.
    std::atomic<uint64_t> processStart{0};
    // The start of the call already logged, so that one stuck call gives one line.
    std::atomic<uint64_t> reportedStart{0};
    uint64_t lastStart = 0;  // the audio thread's own
};

}  // namespace quorel
