#pragma once
// Keeps a module attached to the clock that runs its blocks: the clock of its own DSP settings
// when they carry one, else the engine instance's clock. Output-less modules listen to the end
// of each block; modules that align to the sample clock listen to its start.

#include "core/ClockListener.h"

namespace quorel {

class Clock;
class DorvelContext;
class DSPInfo;

class TerminalClock {
public:
    // preClock: ticked before the block's processing instead of after it.
    explicit TerminalClock(bool preClock = false) : beforeBlocks(preClock) {}

    // When the module is initialised.
    void attach(ClockListener* listener, DorvelContext* instance, DSPInfo* settings);
    // Before a DSP change: remembers whether the settings in use had their own clock.
    void beforeChange(DSPInfo* settings);
    // After a DSP change: moves the listener to the clock of the new settings, leaving the clock
    // it was on (which the change still keeps alive) so that no list holds it twice or stale.
    void afterChange(ClockListener* listener, DorvelContext* instance, DSPInfo* settings);
    // Before the module goes away: leaves the clock it is on.
    void detach(ClockListener* listener, DorvelContext* instance, DSPInfo* settings);

    bool hadOwnClock() const { return ownClock; }

private:
    void leave(ClockListener* listener, DorvelContext* instance);
    void join(ClockListener* listener, DorvelContext* instance, Clock* clock);

    bool beforeBlocks = false;
    bool ownClock = false;
    bool attached = false;            // detach does nothing for a module that was never initialised
    Clock* attachedClock = nullptr;   // null while on the instance clock; not owned
};

}  // namespace quorel
