#pragma once
// The plug-in device module as the plug-in object sees it (through the engine instance's
// pluginDeviceLink): its block callbacks (a whole block on the host's buffers for the direct path,
// pieces for the adapter), the host's resume and suspend, the 512 host parameters, latency and
// tail, and the host's channel counts.

#include <cstdint>

#include "plugin/AdapterListener.h"

namespace quorel {

class PluginDeviceInterface : public AdapterListener {
public:
    ~PluginDeviceInterface() override = default;
    // One engine block of sampleCount samples on every input and output channel of the host.
    virtual void duplexCallback(float** inputs, float** outputs, int32_t sampleCount,
                                const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                                const TransportInfo& transport) = 0;
    virtual void duplexCallbackDouble(double** inputs, double** outputs, int32_t sampleCount,
                                      const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                                      const TransportInfo& transport) = 0;
    virtual void hostResumed() = 0;
    virtual void hostSuspended() = 0;
    // Any thread the host uses; no lock.
    virtual void setHostParameter(int32_t index, float value) = 0;
    virtual float getHostParameter(int32_t index) = 0;
    virtual double getLatencyMs() = 0;
    virtual double getTailMs() = 0;
    // True when the device can serve that many host channels.
    virtual bool setNumInsOuts(int32_t inputs, int32_t outputs) = 0;
};

}  // namespace quorel
