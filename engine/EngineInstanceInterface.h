#pragma once
// What the device manager and the device factories need of an engine instance beyond the
// context that modules see: starting and stopping its modules, its per-block clock and the
// channel counts of its host connection. The engine instance implements it.

#include <cstdint>

#include "core/DorvelContext.h"

namespace quorel {

class Clock;

class EngineInstanceInterface : public DorvelContext {
public:
    // The operations below come after the context's in the virtual table.
    // Every module of the root group gets its start call (inside the play/stop lock).
    virtual void start() = 0;
    // Clears the root group's outputs, then every module gets its stop call.
    virtual void stop() = 0;
    // Ticked before and after every block; null before the instance is initialised.
    virtual Clock* getClock() = 0;
    virtual int32_t getNumHostInputs() const = 0;
    virtual int32_t getNumHostOutputs() const = 0;
    virtual int32_t getNumHostMidiInputs() const = 0;
    virtual int32_t getNumHostMidiOutputs() const = 0;
};

}  // namespace quorel
