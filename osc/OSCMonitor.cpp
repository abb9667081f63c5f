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
    ScopedLock hold(list.lock);
    // Nobody takes the lines while no window ticks: the list stays bounded.
    if (list.lines.size() >= maxLines) list.lines.erase(list.lines.begin());
    list.lines.push_back(line);
}

std::vector<std::string> OSCMonitor::take(Lines& list) {
    ScopedLock hold(list.lock);
    std::vector<std::string> lines;
    lines.swap(list.lines);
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
