#pragma once
// The engine instance an object runs in, seen through its context interface. A virtual base
// of modules, sync sources and listeners and timers, so a module holds the pointer once.

namespace quorel {

class DorvelContext;

class Contextual {
public:
    Contextual() = default;
    virtual ~Contextual() = default;

    virtual DorvelContext* getContext() const { return context; }
    virtual void setContext(DorvelContext* instance) { context = instance; }

private:
    DorvelContext* context = nullptr;  // not owned; null until the object is initialised
};

}  // namespace quorel
