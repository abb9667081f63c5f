#pragma once
// Runs one engine block: the plug-in object (its copy-through path) and the plug-in device
// implement it; the block adapter and the direct path call it. Host audio thread only.

#include <cstdint>
#include <vector>

#include "core/TransportInfo.h"
#include "plugin/HostMidiEvent.h"

class AdapterListener {
public:
    virtual ~AdapterListener() = default;
    // sampleCount samples on every input and output channel; midiIn holds the block's host MIDI
    // (offsets within the block), midiOut receives what goes back to the host.
    virtual void duplexCallback(float** inputs, float** outputs, int32_t sampleCount,
                                const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                                const quorel::TransportInfo& transport) = 0;
    virtual void duplexCallbackDouble(double** inputs, double** outputs, int32_t sampleCount,
                                      const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                                      const quorel::TransportInfo& transport) = 0;
};
