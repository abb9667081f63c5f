#pragma once
// The system's power notifications (sleep and wake). This platform offers the plug-in no such
// notification: registration fails, nothing arrives, and there is nothing to deregister.

#include <cstdint>

namespace quorel {

// Message types of a power notification.
inline constexpr uint32_t powerMessageCanSystemSleep = 0xe0000270;
inline constexpr uint32_t powerMessageSystemWillSleep = 0xe0000280;
inline constexpr uint32_t powerMessageSystemHasPoweredOn = 0xe0000300;

using PowerCallback = void (*)(uint32_t messageType, intptr_t argument);

// True when notifications will reach the callback on the main thread.
bool registerSystemPower(PowerCallback callback);
void deregisterSystemPower();
// Lets the pending power change go ahead.
void allowPowerChange(intptr_t argument);

}  // namespace quorel
