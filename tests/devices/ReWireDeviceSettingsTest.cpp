// The per-device ReWire settings: defaults and limits when read, and what the configuration
// window's fields write.

#include <gtest/gtest.h>

#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "devices/ReWireDeviceSettings.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Checks that the ReWire settings of a device stay in range both when they are read from the
// preferences and when the window's fields are stored.
TEST(ReWireDeviceSettingsTest, ReadWithDefaultsAndLimits) {
    ScopedPreferences preferences;
    ReWireDeviceSettings fresh = readReWireDeviceSettings("Synth", 2);
    EXPECT_EQ(fresh.audioChannels, 2);
    EXPECT_EQ(fresh.midiChannels, 2);
    EXPECT_EQ(fresh.autoLaunch, 1);
    // The stored values are out of range for a device of two audio channels: 9 is held to 2, -1 to
    // 0 and 7 to 1.
    writeConfigInt(reWireDeviceKey("Synth", pref::reWireDeviceAudioChannels), 9);
    writeConfigInt(reWireDeviceKey("Synth", pref::reWireDeviceMIDIChannels), -1);
    writeConfigInt(reWireDeviceKey("Synth", pref::reWireDeviceAutoLaunch), 7);
    ReWireDeviceSettings held = readReWireDeviceSettings("Synth", 2);
    EXPECT_EQ(held.audioChannels, 2);
    EXPECT_EQ(held.midiChannels, 0);
    EXPECT_EQ(held.autoLaunch, 1);
}

TEST(ReWireDeviceSettingsTest, AppliedFieldsKeepTheStoredValueWhenTheyDoNotParse) {
    ScopedPreferences preferences;
    EXPECT_EQ(applyReWireDeviceSettings("Synth", 2, 5, 300, true).audioChannels, 2);
    EXPECT_EQ(applyReWireDeviceSettings("Synth", 4, 3, 16, false).audioChannels, 3);
    // Empty fields leave the 3 and 16 stored by the call before; the launch switch has no empty
    // state and is written as 0.
    const ReWireDeviceSettings kept = applyReWireDeviceSettings("Synth", 4, std::nullopt, std::nullopt, false);
    EXPECT_EQ(kept.audioChannels, 3);
    EXPECT_EQ(kept.midiChannels, 16);
    EXPECT_EQ(kept.autoLaunch, 0);
    EXPECT_EQ(applyReWireDeviceSettings("Synth", 4, -3, -3, false).midiChannels, 0);
}

}  // namespace
}  // namespace quorel::test
