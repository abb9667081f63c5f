/*
 * Keeps a plain list of listener pointers, which it does not own, and passes each rename to them.
 * Registrations may repeat, so removal takes out one entry while forgetting takes out all.
 */
#include "core/NameChangeBroadcaster.h"

#include <algorithm>

namespace quorel {

void NameChangeBroadcaster::addListener(NameChangeListener* listener) {
    if (listener) listeners.push_back(listener);
}

void NameChangeBroadcaster::removeListener(NameChangeListener* listener) {
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
}

void NameChangeBroadcaster::forgetListener(NameChangeListener* listener) {
    std::erase(listeners, listener);
}

void NameChangeBroadcaster::broadcast(NamedObject* object, const std::string& oldName, const std::string& newName) {
    // Work on a copy: listeners may change the list while they are told.
    const std::vector<NameChangeListener*> snapshot = listeners;
    for (NameChangeListener* listener : snapshot) {
        // The live list decides: a listener removed earlier in this round may already be
        // destroyed, so its pointer is only compared.
        if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) continue;
        listener->nameChanged(object, oldName, newName);
    }
}

}  // namespace quorel

template class quorel::Singleton<quorel::NameChangeBroadcaster>;
