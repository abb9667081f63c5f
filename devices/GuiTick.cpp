/*
 * Keeps a listener's membership in the host GUI timer's idle list, asking for the timer on each
 * call.
 */
#include "devices/GuiTick.h"

#include <algorithm>

#include "core/IdleListenerList.h"
#include "engine/HostGUITimerInterface.h"

namespace quorel {

bool listenToGuiTick(GuiIdleListener* listener, bool on) {
    HostGUITimerInterface* timer = ensureHostGUITimer();
    IdleListenerList* list = timer != nullptr ? timer->getGuiIdleListeners() : nullptr;
    if (list == nullptr) return false;
    auto at = std::find(list->listeners.begin(), list->listeners.end(), listener);
    // Joining twice adds no duplicate and removing an absent listener changes nothing; both still
    // return true.
    if (on && at == list->listeners.end()) list->listeners.push_back(listener);
    if (!on && at != list->listeners.end()) list->listeners.erase(at);
    return true;
}

}  // namespace quorel
