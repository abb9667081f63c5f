#pragma once
// What a placeholder module needs of the device manager: the maps from the uid of a module that
// waits for a missing MIDI device to the name of that device. When a device of that name
// appears, the device manager replaces the waiting module. The device manager implements this
// and installs a provider that returns it (creating it on first use).

#include <string>

namespace quorel {

class PortNameMaps {
public:
    virtual ~PortNameMaps() = default;
    virtual void rememberInputPortName(const std::string& uid, const std::string& deviceName) = 0;
    virtual void rememberOutputPortName(const std::string& uid, const std::string& deviceName) = 0;
    virtual void forgetInputPortName(const std::string& uid) = 0;
    virtual void forgetOutputPortName(const std::string& uid) = 0;
};

// Returns the process-wide maps, creating their owner on its first call; null once it is gone.
using PortNameMapsProvider = PortNameMaps* (*)();

// Installs (or, with null, removes) the provider.
void setPortNameMapsProvider(PortNameMapsProvider provider);

// Makes sure the maps exist and returns them; null when no provider is installed.
PortNameMaps* ensurePortNameMaps();

}  // namespace quorel
