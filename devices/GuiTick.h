#pragma once
// Joining the host GUI timer's tick from the device services (main thread).

#include "core/GuiIdleListener.h"

namespace quorel {

// Adds (on) or removes the listener; false when no timer list exists yet (tests drive the
// listener by hand then).
bool listenToGuiTick(GuiIdleListener* listener, bool on);

}  // namespace quorel
