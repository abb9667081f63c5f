#include "modules/control/MIDIStack.h"

#include <vector>

#include "core/DSPInfo.h"
#include "core/Parameter.h"

namespace quorel {

// Inputs:  sample "Pop Trigger Input", "Push Trigger Input"; MIDI "Event Input"
// Outputs: sample "Empty Stack Trigger Output"; MIDI "Event Output"
// 0 "Stack Type"  choice "FIFO" / "LIFO"
//
// Triggers are samples of exactly 1.0. The events' own data is all in the record, which is
// stored whole.

MIDIStack::MIDIStack() : stack("com.quorel.MIDIStack") {
    typeId = "com.quorel.MIDIStack";
    typeName = "Stack";
    NamedObject::setName("MIDI Stack");
    numSampleIn = 2;
    numMidiIn = 1;
    numSampleOut = 1;
    numMidiOut = 1;
    parameters.emplace(stacks::idStackType, stacks::makeStackTypeParameter(this));
}

MIDIStack::~MIDIStack() = default;

bool MIDIStack::init(DorvelContext* instance, DSPInfo* settings) {
    const bool ok = Dorvel::init(instance, settings);
    reserveEvents();
    stack.listen(getContext());
    return ok;
}

// At most one pop per sample: room for a block of them is made here, off the audio thread.
void MIDIStack::reserveEvents() {
    if (!midiOutputs.empty() && getDSPInfo() != nullptr) midiOutputs[0].reserve(getDSPInfo()->blockSize);
}

void MIDIStack::dspInfoChanged() { reserveEvents(); }

void MIDIStack::nameChannels() {
    stacks::namePorts(inputPorts, portSample, {"Pop Trigger Input", "Push Trigger Input"});
    stacks::namePorts(inputPorts, portMIDI, {"Event Input"});
    stacks::namePorts(outputPorts, portSample, {"Empty Stack Trigger Output"});
    stacks::namePorts(outputPorts, portMIDI, {"Event Output"});
}

void MIDIStack::process() {
    if (sampleInputs.size() < 2 || m_sampleOut.empty() || midiInputs.empty() || midiOutputs.empty()) return;
    const double* pop = sampleInput(0);
    const double* push = sampleInput(1);
    double* emptied = sampleOutput(0);
    const std::vector<MIDIEvent>& in = midiInputs[0];
    std::vector<MIDIEvent>& out = midiOutputs[0];
    const bool atFront = isLIFO();
    size_t next = 0;  // the input is ordered by sample offset: each event is looked at once
    const uint32_t n = portBlockSize;
    for (uint32_t i = 0; i < n; ++i) {
        emptied[i] = 0.0;
        const auto offset = static_cast<int32_t>(i);
        if (pop[i] == 1.0 && !stack.empty() && out.size() < out.capacity()) {
            MIDIEvent event = stack.popFront();
            event.sampleOffset = offset;
            out.push_back(event);
            if (stack.empty()) emptied[i] = 1.0;
        }
        if (push[i] != 1.0) continue;
        while (next < in.size() && in[next].sampleOffset < offset) ++next;
        for (; next < in.size() && in[next].sampleOffset == offset; ++next) stack.push(in[next], atFront);
    }
}

void MIDIStack::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    stacks::followStackType(id, *this, lifo);
}

}  // namespace quorel
