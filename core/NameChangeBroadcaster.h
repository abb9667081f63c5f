#pragma once
// The process-wide list of name-change listeners. Main thread only: it has no lock.

#include <string>
#include <vector>

#include "core/NamedObject.h"
#include "core/Singleton.h"

namespace quorel {

class NameChangeBroadcaster : public Singleton<NameChangeBroadcaster> {
public:
    NameChangeBroadcaster() = default;
    ~NameChangeBroadcaster() override = default;

    // Appends; a null listener is ignored and duplicates are kept.
    void addListener(NameChangeListener* listener);
    // Erases the first occurrence; an absent listener changes nothing.
    void removeListener(NameChangeListener* listener);
    // Erases every occurrence; the listener's own destructor calls it.
    void forgetListener(NameChangeListener* listener);

    // Tells every listener in registration order. A listener may add or remove listeners
    // (itself included) from inside nameChanged: removed ones are not told any more.
    void broadcast(NamedObject* object, const std::string& oldName, const std::string& newName);

    const std::vector<NameChangeListener*>& getListeners() const { return listeners; }

private:
    std::vector<NameChangeListener*> listeners;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<NameChangeBroadcaster>;

}  // namespace quorel
