#pragma once
// The per-device ReWire settings of the preferences ("ReWireDevices.<name>.AudioChannels",
// ".MIDIChannels", ".AutoLaunch"): read with their defaults and limits, and written from the
// configuration window's fields. Main thread.

#include <cstdint>
#include <optional>
#include <string>

namespace quorel {

struct ReWireDeviceSettings {
    int32_t audioChannels = 0;  // audio outputs of the device's module, 1 .. the device's channels
    int32_t midiChannels = 2;   // MIDI inputs and outputs, 0 .. 256
    int32_t autoLaunch = 1;     // 0 or 1: the panel application starts and quits with the module
};

ReWireDeviceSettings readReWireDeviceSettings(const std::string& deviceName, int32_t channelCount);

// Writes what the fields hold: a field that did not parse keeps the stored value, and values
// outside the limits become the limit's replacement. Returns what was written.
ReWireDeviceSettings applyReWireDeviceSettings(const std::string& deviceName, int32_t channelCount,
                                               std::optional<int32_t> audioChannels,
                                               std::optional<int32_t> midiChannels, bool autoLaunch);

}  // namespace quorel
