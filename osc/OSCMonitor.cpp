/*
 * Collects monitor text lines in three lists and hands them to the open windows in batches when
 * the GUI is idle. Writers append to a list's current buffer under its lock; the reader swaps that
 * buffer with the taken one and builds the text after releasing the lock. Strings stay allocated
 * across swaps, so count, not the vector's size, tells how many lines are valid.
 */
#include "osc/OSCMonitor.h"

#include <algorithm>

#include "core/IdleListenerList.h"

namespace quorel {

// The list holds a raw pointer to this monitor, so it must still exist here for the entry to be
// taken out.
OSCMonitor::~OSCMonitor() {
    if (registeredList == nullptr) return;
    auto& listeners = registeredList->listeners;
    auto found = std::find(listeners.begin(), listeners.end(), static_cast<GuiIdleListener*>(this));
    if (found != listeners.end()) listeners.erase(found);
}

void OSCMonitor::registerWith(IdleListenerList& list) {
    list.listeners.push_back(this);
    registeredList = &list;
}

void OSCMonitor::setEnabled(bool on) {
    enabled.store(on, std::memory_order_relaxed);
    for (OSCMonitorWindow* window : windows) window->showMonitoring(on);
}

void OSCMonitor::addWindow(OSCMonitorWindow* window) {
    if (window != nullptr) windows.push_back(window);
}

void OSCMonitor::removeWindow(OSCMonitorWindow* window) {
    auto found = std::find(windows.begin(), windows.end(), window);
    if (found != windows.end()) windows.erase(found);
}

void OSCMonitor::add(Lines& list, const std::string& line) {
    if (!isEnabled()) return;
    // A long blob argument is cut.
    const size_t length = std::min(line.size(), maxLineLength);
    ScopedLock hold(list.lock);
    Buffer& buffer = list.current;
    if (buffer.count >= maxLines) {
        // Half at a time, the older half: the append stays cheap while nobody takes the lines.
        const size_t half = maxLines / 2;
        std::rotate(buffer.lines.begin(), buffer.lines.begin() + half, buffer.lines.begin() + buffer.count);
        buffer.count -= half;
        list.dropped += half;
    }
    if (buffer.count == buffer.lines.size()) buffer.lines.emplace_back();
    std::string& kept = buffer.lines[buffer.count++];
    kept.assign(line.data(), length);
    if (length < line.size()) kept += " ...";
}

// The taken buffer is used without the lock, so two calls for one list must not overlap.
void OSCMonitor::takeInto(Lines& list) {
    // A string that once held a huge line gives its room back, outside the lock.
    for (std::string& spare : list.taken.lines)
        if (spare.capacity() > 512) std::string().swap(spare);
    list.taken.count = 0;
    ScopedLock hold(list.lock);
    std::swap(list.current, list.taken);
    list.takenDropped = list.dropped;
    list.dropped = 0;
}

std::string OSCMonitor::droppedLine(size_t dropped) {
    return "... " + std::to_string(dropped) + " older messages were dropped";
}

std::vector<std::string> OSCMonitor::take(Lines& list) {
    takeInto(list);
    std::vector<std::string> lines;
    if (list.takenDropped > 0) lines.push_back(droppedLine(list.takenDropped));
    lines.insert(lines.end(), list.taken.lines.begin(), list.taken.lines.begin() + list.taken.count);
    return lines;
}

void OSCMonitor::onGuiIdle(double) {
    // While disabled, lines already collected stay in their lists until monitoring is on again.
    if (!isEnabled()) return;
    const std::pair<Lines*, OSCMonitorWindow::Area> order[] = {{&notProcessed, OSCMonitorWindow::notProcessedArea},
                                                               {&incoming, OSCMonitorWindow::incomingArea},
                                                               {&outgoing, OSCMonitorWindow::outgoingArea}};
    for (const auto& [list, area] : order) {
        takeInto(*list);
        // The notice counts as a line: 3 lines taken after 5 drops give 4.
        const size_t count = list->taken.count + (list->takenDropped > 0 ? 1 : 0);
        if (count == 0) continue;
        std::string text = list->takenDropped > 0 ? droppedLine(list->takenDropped) + "\n" : std::string();
        for (size_t i = 0; i < list->taken.count; ++i) {
            text += list->taken.lines[i];
            text += '\n';
        }
        for (OSCMonitorWindow* window : windows) window->appendLines(area, text, count);
    }
}

}  // namespace quorel

template class quorel::Singleton<quorel::OSCMonitor>;
