/*
 * Reads and writes the three whole-number preferences of a ReWire device. Reading and applying
 * share the same helpers, so a value out of range is replaced the same way on both paths.
 */
#include "devices/ReWireDeviceSettings.h"

#include "core/PreferenceKeys.h"
#include "core/Preferences.h"

namespace quorel {

namespace {

// Replaces and does not move to the nearest limit: with 16 channels, both 0 and 20 give 16. A
// device without channels gives 0 for any value.
int32_t heldAudio(int32_t value, int32_t channelCount) {
    return value < 1 || value > channelCount ? channelCount : value;
}

// Too large a value means no MIDI at all: 300 becomes 0, not 256.
int32_t heldMIDI(int32_t value) { return value < 0 || value > 256 ? 0 : value; }

int32_t stored(const std::string& deviceName, const char* setting, int32_t fallback) {
    // Holds the fallback beforehand, so it stands if the read stores nothing.
    int32_t value = fallback;
    readConfigInt(reWireDeviceKey(deviceName, setting), &value);
    return value;
}

}  // namespace

ReWireDeviceSettings readReWireDeviceSettings(const std::string& deviceName, int32_t channelCount) {
    ReWireDeviceSettings settings;
    settings.audioChannels = heldAudio(stored(deviceName, pref::reWireDeviceAudioChannels, channelCount), channelCount);
    settings.midiChannels = heldMIDI(stored(deviceName, pref::reWireDeviceMIDIChannels, 2));
    const int32_t autoLaunch = stored(deviceName, pref::reWireDeviceAutoLaunch, 1);
    settings.autoLaunch = autoLaunch < 0 || autoLaunch > 1 ? 1 : autoLaunch;
    return settings;
}

ReWireDeviceSettings applyReWireDeviceSettings(const std::string& deviceName, int32_t channelCount,
                                               std::optional<int32_t> audioChannels,
                                               std::optional<int32_t> midiChannels, bool autoLaunch) {
    ReWireDeviceSettings settings;
    // The stored value is read even when the field has one, and before anything is written below.
    settings.audioChannels = heldAudio(
        audioChannels.value_or(stored(deviceName, pref::reWireDeviceAudioChannels, channelCount)), channelCount);
    settings.midiChannels = heldMIDI(midiChannels.value_or(stored(deviceName, pref::reWireDeviceMIDIChannels, 2)));
    settings.autoLaunch = autoLaunch ? 1 : 0;
    writeConfigInt(reWireDeviceKey(deviceName, pref::reWireDeviceAudioChannels), settings.audioChannels);
    writeConfigInt(reWireDeviceKey(deviceName, pref::reWireDeviceMIDIChannels), settings.midiChannels);
    writeConfigInt(reWireDeviceKey(deviceName, pref::reWireDeviceAutoLaunch), settings.autoLaunch);
    return settings;
}

}  // namespace quorel
