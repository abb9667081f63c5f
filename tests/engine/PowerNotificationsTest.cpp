/*
 * Sends power messages straight to the notification handler and checks the log lines and the HID
 * rebuild hook, then checks registration where there is no system source.
 */
#include "engine/PowerNotifications.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

int g_rebuilds = 0;

TEST(PowerNotifications, SleepAndWakeAreLoggedAndWakeRebuildsTheHIDList) {
    test::LogCapture capture;
    // The query whether the system can sleep leaves no log line.
    onPowerNotification(powerMessageCanSystemSleep, 7);
    EXPECT_TRUE(capture.texts().empty());

    onPowerNotification(powerMessageSystemWillSleep, 7);
    onPowerNotification(powerMessageSystemHasPoweredOn, 0);  // no HID subsystem: only the line
    setHIDWakeRebuild([] { ++g_rebuilds; });
    onPowerNotification(powerMessageSystemHasPoweredOn, 0);
    onPowerNotification(0x12345, 0);
    // The hook is global and would otherwise stay set for later tests.
    setHIDWakeRebuild(nullptr);

    // Two wakes but one rebuild, as the first came before the hook was set. The unknown message
    // 0x12345 adds neither a rebuild nor a line.
    EXPECT_EQ(g_rebuilds, 1);
    EXPECT_EQ(capture.texts("I:"), (std::vector<std::string>{"kIOMessageSystemWillSleep", "kIOMessageSystemHasPoweredOn",
                                                            "kIOMessageSystemHasPoweredOn"}));
    EXPECT_EQ(capture.texts().size(), 3u);
}

TEST(PowerNotifications, RegistrationWithoutASystemSourceFailsQuietly) {
    registerPowerNotifications();
    EXPECT_FALSE(powerNotificationsRegistered());
    deregisterPowerNotifications();  // nothing to deregister
    EXPECT_FALSE(powerNotificationsRegistered());
}

}  // namespace
}  // namespace quorel
