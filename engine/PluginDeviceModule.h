#pragma once
// The engine's side of the module that stands for the host's pins: what its factory gives it
// and what the device manager's play and stop ask of it. The plug-in shell's device module
// derives from it and installs a maker, through which the factory creates it.

#include <cstdint>
#include <string>

#include "core/Dorvel.h"

namespace quorel {

class PluginDeviceFactory;

// What the factory hands a new device.
struct PluginDeviceSetup {
    int32_t descriptorIndex = 0;
    int32_t descriptorKind = 0;
    std::string deviceName;
    bool latencyVariant = false;  // two extra sample inputs for latency and tail time
    int32_t hostInputs = 0;       // audio channels of the host connection
    int32_t hostOutputs = 0;
    double cpuOverloadThreshold = 1.0;  // the device manager's, copied at creation
};

class PluginDeviceModule : public Dorvel {
public:
    explicit PluginDeviceModule(const PluginDeviceSetup& setup);
    // No longer bound to its instance at the device manager.
    ~PluginDeviceModule() override;

    // The operations below come after the module's in the virtual table.
    // Processing starts: the host's audio callback drives the patch from now on.
    virtual void onPlay() = 0;
    // Processing stops; true once the audio callback has left the graph, false when the
    // device was not playing.
    virtual bool onStop() = 0;
    // Re-creates the pins after the host's channel counts changed, keeping the cables that fit.
    virtual void rebuildPorts() {}
    // Idle side, on the instance's thread: the wiring may have changed since the audio callback's
    // compiled pull was worked out; works it out again when it has.
    virtual void refreshSchedule() {}

    int32_t getDescriptorIndex() const { return descriptorIndex; }
    int32_t getDescriptorKind() const { return descriptorKind; }
    const std::string& getDeviceName() const { return deviceName; }
    bool isLatencyVariant() const { return latencyVariant; }
    int32_t getHostInputs() const { return hostInputs; }
    int32_t getHostOutputs() const { return hostOutputs; }
    double getCPUOverloadThreshold() const { return cpuOverloadThreshold; }

private:
    // The factory sets type, ports, flags and parameters.
    friend class PluginDeviceFactory;

    int32_t descriptorIndex;
    int32_t descriptorKind;
    int32_t hostInputs;
    int32_t hostOutputs;
    std::string deviceName;
    bool latencyVariant;
    double cpuOverloadThreshold;
};

// Creates the shell's device module; installed by the plug-in shell.
using PluginDeviceMaker = PluginDeviceModule* (*)(const PluginDeviceSetup& setup);
void setPluginDeviceMaker(PluginDeviceMaker maker);
PluginDeviceMaker pluginDeviceMaker();

}  // namespace quorel
