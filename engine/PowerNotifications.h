#pragma once
// Sleep and wake of the computer: logged, and the HID device list rebuilt after wake-up. The
// system's power change is never delayed or refused.

#include <cstdint>

#include "platform/power/SystemPower.h"

namespace quorel {

// Main thread (where the system delivers it; tests call it directly).
void onPowerNotification(uint32_t messageType, intptr_t argument);

// Start-up and exit: registration with the system (may fail silently).
void registerPowerNotifications();
void deregisterPowerNotifications();
bool powerNotificationsRegistered();

// The HID subsystem installs the rebuild of its device list run after wake-up: when its manager
// has been started, close the old devices, rebuild and start the new ones, tell the listeners,
// then close and destroy the old devices. Null (no HID) does nothing.
using HIDWakeRebuild = void (*)();
void setHIDWakeRebuild(HIDWakeRebuild rebuild);

}  // namespace quorel
