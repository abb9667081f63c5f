#pragma once
// The process-wide OSC message monitor: while monitoring is on, the receive thread and the
// client add one text line per message to three lists (reached no handler, incoming, outgoing),
// each under its own lock; on the GUI tick the lines go to every monitor window.

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/GuiIdleListener.h"
#include "core/Singleton.h"

namespace quorel {

class IdleListenerList;

// A monitor window: takes a batch of lines for one of its three areas, and shows the switch.
class OSCMonitorWindow {
public:
    enum Area { notProcessedArea = 0, incomingArea = 1, outgoingArea = 2 };
    virtual ~OSCMonitorWindow() = default;
    // text: the lines, each followed by "\n"; count: how many.
    virtual void appendLines(Area area, const std::string& text, size_t count) = 0;
    virtual void showMonitoring(bool on) = 0;
};

class OSCMonitor : public Singleton<OSCMonitor>, public GuiIdleListener {
public:
    // The most lines a list keeps between two ticks (the older half goes when it is full; the
    // next take starts with a line saying how many), and the longest line kept whole. Without a
    // tick (no editor, a host that stops idling) the network threads must not fill the memory.
    static constexpr size_t maxLines = 1000;
    static constexpr size_t maxLineLength = 2048;

    ~OSCMonitor() override;

    // The windows' switch: every window shows the new state.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled.load(std::memory_order_relaxed); }

    void addIncoming(const std::string& line) { add(incoming, line); }
    void addNotProcessed(const std::string& line) { add(notProcessed, line); }
    void addOutgoing(const std::string& line) { add(outgoing, line); }

    // The lines gathered since the last take, oldest first; the list is emptied. When lines were
    // dropped, the first line says how many.
    std::vector<std::string> takeIncoming() { return take(incoming); }
    std::vector<std::string> takeNotProcessed() { return take(notProcessed); }
    std::vector<std::string> takeOutgoing() { return take(outgoing); }

    void addWindow(OSCMonitorWindow* window);
    void removeWindow(OSCMonitorWindow* window);
    // GUI tick: while enabled, hands each list's lines to every window.
    void onGuiIdle(double elapsedMilliseconds) override;
    void registerWith(IdleListenerList& list);

    // The monitor when it exists and is on: only then is a line worth making. Never creates it.
    static OSCMonitor* ifMonitoring() {
        OSCMonitor* monitor = existingInstance();
        return monitor != nullptr && monitor->isEnabled() ? monitor : nullptr;
    }

private:
    friend class Singleton<OSCMonitor>;
    OSCMonitor() = default;

    // One list as a double buffer of reused strings: the producers fill `lines` (the first
    // `count` entries hold lines, the rest are spare strings keeping their room), the taker
    // swaps it with `taken` (GUI thread). Once both have grown an append neither allocates nor
    // reallocates: it copies the line into a spare string.
    struct Buffer {
        std::vector<std::string> lines;
        size_t count = 0;
    };
    struct Lines {
        explicit Lines(const char* name) : lock(name) { current.lines.reserve(50); }
        MutexOLD lock;
        Buffer current;
        size_t dropped = 0;
        Buffer taken;
        size_t takenDropped = 0;
    };
    void add(Lines& list, const std::string& line);
    // The lines since the last take in list.taken, valid until the next take of the list.
    void takeInto(Lines& list);
    std::vector<std::string> take(Lines& list);
    static std::string droppedLine(size_t dropped);

    std::vector<OSCMonitorWindow*> windows;  // GUI thread
    IdleListenerList* registeredList = nullptr;
    std::atomic<bool> enabled{false};
    Lines incoming{"OSCMMI"};
    Lines notProcessed{"OSCMMNO"};
    Lines outgoing{"OSCMMO"};
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<OSCMonitor>;

}  // namespace quorel
