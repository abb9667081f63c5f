/*
 * Lets each sleep request through and, on wake-up, calls the rebuild function if one is installed.
 * That pointer is atomic, so it may be set from another thread; the registration flag is a plain
 * bool, so registering and deregistering belong on one thread.
 */
#include "engine/PowerNotifications.h"

#include <atomic>

#include "base/PluginLog.h"

namespace quorel {

namespace {
std::atomic<HIDWakeRebuild> g_hidRebuild{nullptr};
bool g_registered = false;
}  // namespace

void setHIDWakeRebuild(HIDWakeRebuild rebuild) { g_hidRebuild.store(rebuild, std::memory_order_release); }

void onPowerNotification(uint32_t messageType, intptr_t argument) {
    switch (messageType) {
        case powerMessageCanSystemSleep:
            allowPowerChange(argument);
            break;
        case powerMessageSystemWillSleep:
            logInfo() << "kIOMessageSystemWillSleep";
            allowPowerChange(argument);
            break;
        case powerMessageSystemHasPoweredOn:
            logInfo() << "kIOMessageSystemHasPoweredOn";
            // Loaded once into a local, so a concurrent reset to null cannot fall between the test
            // and the call.
            if (HIDWakeRebuild rebuild = g_hidRebuild.load(std::memory_order_acquire)) rebuild();
            break;
        default:
            break;
    }
}

void registerPowerNotifications() {
    // A failed registration leaves the flag false, so a later call tries again.
    if (!g_registered) g_registered = registerSystemPower(&onPowerNotification);
}

void deregisterPowerNotifications() {
    if (!g_registered) return;
    deregisterSystemPower();
    g_registered = false;
}

bool powerNotificationsRegistered() { return g_registered; }

}  // namespace quorel
