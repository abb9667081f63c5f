#pragma once
// A repeating timer on the process's default GLib main context, for hosts whose main thread
// iterates that context (GTK and Qt hosts on Linux do). GLib is looked up in the process, never
// loaded: a host without it runs no GLib loop, and the timer then does not start.

#include <cstdint>

namespace quorel::mainloop {

class MainLoopTimer {
public:
    // Called on whichever thread iterates the default context.
    using Callback = void (*)();

    MainLoopTimer() = default;
    MainLoopTimer(const MainLoopTimer&) = delete;
    MainLoopTimer& operator=(const MainLoopTimer&) = delete;
    ~MainLoopTimer() { stop(); }

    // False where GLib is not in the process (or the timer runs already).
    bool start(uint32_t intervalMilliseconds, Callback callback);
    // After it returns the callback is not started again; one running on another thread may finish.
    void stop();
    bool isRunning() const { return source != nullptr; }

    // Whether GLib is in the process now.
    static bool available();

private:
    void* source = nullptr;
};

}  // namespace quorel::mainloop
