#pragma once
// The process-wide OSC message monitor: while monitoring is on, the receive thread and the
// client add one text line per message to three lists (incoming, reached no handler, outgoing),
// each under its own lock; the monitor window takes the lines on its GUI tick.

#include <atomic>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "engine/Mutex.h"

namespace quorel {

class OSCMonitor : public Singleton<OSCMonitor> {
public:
    // The most lines a list keeps between two takes; older lines go first.
    static constexpr size_t maxLines = 1000;

    void setMonitoring(bool on) { monitoring.store(on, std::memory_order_relaxed); }
    bool isMonitoring() const { return monitoring.load(std::memory_order_relaxed); }

    void addIncoming(const std::string& line) { add(incoming, line); }
    void addNotProcessed(const std::string& line) { add(notProcessed, line); }
    void addOutgoing(const std::string& line) { add(outgoing, line); }

    // The lines gathered since the last take, oldest first; the lists are emptied.
    std::vector<std::string> takeIncoming() { return take(incoming); }
    std::vector<std::string> takeNotProcessed() { return take(notProcessed); }
    std::vector<std::string> takeOutgoing() { return take(outgoing); }

    // Whether a line is wanted: the monitor exists and is on. Never creates it.
    static OSCMonitor* ifMonitoring() {
        OSCMonitor* monitor = existingInstance();
        return monitor != nullptr && monitor->isMonitoring() ? monitor : nullptr;
    }

private:
    friend class Singleton<OSCMonitor>;
    OSCMonitor() = default;

    struct Lines {
        explicit Lines(const char* name) : lock(name) {}
        MutexOLD lock;
        std::vector<std::string> lines;
    };
    void add(Lines& list, const std::string& line);
    std::vector<std::string> take(Lines& list);

    std::atomic<bool> monitoring{false};
    Lines incoming{"OSCMMI"};
    Lines notProcessed{"OSCMMNO"};
    Lines outgoing{"OSCMMO"};
};

}  // namespace quorel
