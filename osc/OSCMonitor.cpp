#include "osc/OSCMonitor.h"

namespace quorel {

void OSCMonitor::add(Lines& list, const std::string& line) {
    if (!isMonitoring()) return;
    ScopedLock hold(list.lock);
    // Nobody takes the lines while no window shows them: the list stays bounded.
    if (list.lines.size() >= maxLines) list.lines.erase(list.lines.begin());
    list.lines.push_back(line);
}

std::vector<std::string> OSCMonitor::take(Lines& list) {
    ScopedLock hold(list.lock);
    std::vector<std::string> lines;
    lines.swap(list.lines);
    return lines;
}

}  // namespace quorel
