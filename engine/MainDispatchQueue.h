#pragma once
// Carries media-pool requests from threads that must not touch the pool (the OSC receive
// thread) to the main thread, where they run on the next GUI idle tick in posting order.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Mutex.h"
#include "core/GuiIdleListener.h"
#include "core/Singleton.h"

namespace quorel {

class IdleListenerList;

// Held by value; copied into and out of the queues.
struct DispatchEvent {
    static constexpr int32_t loadFile = 0;
    static constexpr int32_t unloadFile = 1;
    static constexpr size_t pathCapacity = 2048;

    DispatchEvent() = default;
    DispatchEvent(int32_t eventKind, std::string_view filePath) : kind(eventKind) { setPath(filePath); }

    // A path that does not fit (with its terminating zero) is refused with an error line and
    // leaves the path empty: a cut path would name another file.
    bool setPath(std::string_view filePath);

    int32_t kind = loadFile;
    char path[pathCapacity] = {};
};

// Made once per process: the exit handler ends it with retire(), never destroy().
class MainDispatchQueue : public Singleton<MainDispatchQueue>, public GuiIdleListener {
public:
    // The process uses instance(); a queue of its own is for tests.
    MainDispatchQueue();
    // Removes the queue from the list it was registered with.
    ~MainDispatchQueue() override;

    // Any thread: holds the add lock only for the copy.
    void push(const DispatchEvent& event);
    // Main thread: runs every event pushed before this tick; the elapsed time is ignored.
    void onGuiIdle(double elapsedMilliseconds) override;

    // Start-up: appends the queue to the host GUI timer's idle list.
    void registerWith(IdleListenerList& list);

private:
    void run(const DispatchEvent& event);

    bool running = false;
    std::vector<DispatchEvent> working;  // main thread only; keeps its capacity between ticks
    std::vector<DispatchEvent> pending;  // guarded by addLock
    MutexOLD addLock;
    IdleListenerList* registeredList = nullptr;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<MainDispatchQueue>;

}  // namespace quorel
