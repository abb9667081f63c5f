/*
 * Registration fails without keeping the callback; the other calls do nothing.
 */
#include "platform/power/SystemPower.h"

namespace quorel {

bool registerSystemPower(PowerCallback) { return false; }

void deregisterSystemPower() {}

void allowPowerChange(intptr_t) {}

}  // namespace quorel
