#include "modules/midi/MIDIOutputSelector.h"

#include <algorithm>
#include <cstdio>

#include "core/MIDIMessages.h"

namespace quorel {

// Ports: sample in "Output to use [1, N]" (not translated), MIDI in 1; MIDI out N

MIDIOutputSelector::MIDIOutputSelector(unsigned int outputs) : numOutputs(std::clamp(outputs, 1u, 128u)) {
    char text[64];
    std::snprintf(text, sizeof text, "com.quorel.MIDIOutputSelector_%u", numOutputs);
    typeId = text;
    typeName = "MIDIOutput Selector";
    NamedObject::setName("MIDIOutput Selector");
    numSampleIn = 1;
    numMidiIn = 1;
    numMidiOut = numOutputs;
}

MIDIOutputSelector::~MIDIOutputSelector() = default;

void MIDIOutputSelector::nameChannels() {
    char text[64];
    std::snprintf(text, sizeof text, "Output to use [1, %u]", numOutputs);
    midi::namePort(inputPorts, portSample, 0, text);
}

void MIDIOutputSelector::process() {
    if (midiInputs.empty() || midiOutputs.size() < numOutputs || sampleInputs.empty()) return;
    const double* selector = sampleInputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        if (event.sampleOffset < 0 || static_cast<uint32_t>(event.sampleOffset) >= portBlockSize) continue;
        const double x = selector[event.sampleOffset];
        // Checked before the conversion: a huge or non-finite value has no integer.
        if (!(x >= 1.0 && x < numOutputs + 1.0)) continue;
        midiOutputs[static_cast<uint32_t>(x) - 1].push_back(event);
    }
}

}  // namespace quorel
