/*
 * Registers a listener with the settings' own clock or, failing that, with the engine instance,
 * and remembers which one took it. attach registers once, afterChange moves the registration and
 * detach ends it, all through join and leave. The remembered clock is not owned, so it must still
 * be alive when leave runs.
 */
#include "modules/shared/TerminalClock.h"

#include "core/Clock.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"

namespace quorel {

namespace {

Clock* ownClockOf(DSPInfo* settings) { return settings != nullptr ? settings->clock : nullptr; }

}  // namespace

void TerminalClock::join(ClockListener* listener, DorvelContext* instance, Clock* clock) {
    if (clock != nullptr) {
        if (beforeBlocks)
            clock->addPreClockListener(listener);
        else
            clock->addPostClockListener(listener);
    } else if (instance != nullptr) {
        if (beforeBlocks)
            instance->addPreClockListener(listener);
        else
            instance->addPostClockListener(listener);
    } else {
        // With neither a clock nor an instance, attached stays false, so a later attach can try
        // again.
        return;
    }
    attached = true;
    attachedClock = clock;
}

void TerminalClock::leave(ClockListener* listener, DorvelContext* instance) {
    if (!attached) return;
    // The remembered clock decides, not the current settings, which may already name another one.
    if (attachedClock != nullptr) {
        if (beforeBlocks)
            attachedClock->removePreClockListener(listener);
        else
            attachedClock->removePostClockListener(listener);
    } else if (instance != nullptr) {
        if (beforeBlocks)
            instance->removePreClockListener(listener);
        else
            instance->removePostClockListener(listener);
    }
    attached = false;
    attachedClock = nullptr;
}

void TerminalClock::attach(ClockListener* listener, DorvelContext* instance, DSPInfo* settings) {
    if (attached) return;  // a second initialisation must not tick the module twice per block
    join(listener, instance, ownClockOf(settings));
}

void TerminalClock::beforeChange(DSPInfo* settings) { ownClock = ownClockOf(settings) != nullptr; }

void TerminalClock::afterChange(ClockListener* listener, DorvelContext* instance, DSPInfo* settings) {
    if (!attached) return;
    Clock* target = ownClockOf(settings);
    // Two null pointers also match: the listener then stays on the instance.
    if (target == attachedClock) return;
    // leave must come first, because join overwrites attachedClock, the only record of where to
    // unregister.
    leave(listener, instance);
    join(listener, instance, target);
}

void TerminalClock::detach(ClockListener* listener, DorvelContext* instance, DSPInfo* settings) {
    (void)settings;
    leave(listener, instance);
}

}  // namespace quorel
