#include "osc/OSCMonitor.h"

#include <algorithm>

#include "core/IdleListenerList.h"

namespace quorel {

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
    // Cut outside the lock: a long blob argument costs the network thread, not the GUI.
    std::string kept = line.size() > maxLineLength ? line.substr(0, maxLineLength) + " ..." : line;
    ScopedLock hold(list.lock);
    if (list.lines.size() >= maxLines) {
        list.lines.pop_front();
        ++list.dropped;
    }
    list.lines.push_back(std::move(kept));
}

std::vector<std::string> OSCMonitor::take(Lines& list) {
    std::deque<std::string> taken;
    size_t dropped = 0;
    {
        ScopedLock hold(list.lock);
        taken.swap(list.lines);
        std::swap(dropped, list.dropped);
    }
    std::vector<std::string> lines;
    lines.reserve(taken.size() + 1);
    if (dropped > 0) lines.push_back("... " + std::to_string(dropped) + " older messages were dropped");
    for (std::string& line : taken) lines.push_back(std::move(line));
    return lines;
}

void OSCMonitor::onGuiIdle(double) {
    if (!isEnabled()) return;
    const std::pair<Lines*, OSCMonitorWindow::Area> order[] = {{&notProcessed, OSCMonitorWindow::notProcessedArea},
                                                               {&incoming, OSCMonitorWindow::incomingArea},
                                                               {&outgoing, OSCMonitorWindow::outgoingArea}};
    for (const auto& [list, area] : order) {
        std::vector<std::string> lines = take(*list);
        if (lines.empty()) continue;
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        for (OSCMonitorWindow* window : windows) window->appendLines(area, text, lines.size());
    }
}

}  // namespace quorel
