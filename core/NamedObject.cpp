#include "core/NamedObject.h"

#include "core/NameChangeBroadcaster.h"

namespace quorel {

void NamedObject::setName(const std::string& newName) {
    if (newName == name) return;
    std::string oldName = name;
    name = newName;
    // After the exit handler retired the broadcaster, renames tell nobody.
    if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::instance())
        broadcaster->broadcast(this, oldName, newName);
}

NameChangeListener::~NameChangeListener() {
    if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::existingInstance())
        broadcaster->forgetListener(this);
}

}  // namespace quorel
