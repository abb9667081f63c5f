#pragma once
// The name that parameters, parameter sources and modules carry, and the listener interface
// that hears every rename through the process-wide name-change broadcaster.

#include <string>

namespace quorel {

class NamedObject {
public:
    NamedObject() = default;
    explicit NamedObject(const std::string& initialName) : name(initialName) {}
    virtual ~NamedObject() = default;

    virtual std::string getName() const { return name; }
    // Replaces the name and tells every name-change listener; the same name again does nothing.
    virtual void setName(const std::string& newName);

protected:
    std::string name;
};

class NameChangeListener {
public:
    NameChangeListener() = default;
    NameChangeListener(const NameChangeListener&) = delete;
    NameChangeListener& operator=(const NameChangeListener&) = delete;
    // Leaves the broadcaster, so that no rename reaches a listener that is gone.
    virtual ~NameChangeListener();

    virtual void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) = 0;
};

}  // namespace quorel
