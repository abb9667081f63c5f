/*
 * Routes MIDI by a control signal that is sampled anew for each event, so the choice can change
 * within a block. process() walks the inputs in turn and consults the counts behind held() to let
 * releases follow the notes they belong to. It appends only within the capacity that
 * reserveEvents() set up beforehand.
 */
#include "modules/control/MIDIInputSelector.h"

#include <cstdio>

#include "base/Translation.h"
#include "core/DSPInfo.h"

namespace quorel {

// "Input to use [1, n]" and n MIDI inputs -> one MIDI output.
MIDIInputSelector::MIDIInputSelector(unsigned n) : inputCount(n > 0 ? n : 8) {
    char id[64];
    std::snprintf(id, sizeof id, "com.quorel.MIDIInputSelector_%u", inputCount);
    typeId = id;
    typeName = "MIDI Input Selector";
    NamedObject::setName("MIDI Input Selector");
    numSampleIn = 1;
    numMidiIn = inputCount;
    numMidiOut = 1;
    sounding.assign(static_cast<size_t>(inputCount) * 16 * 128, 0);
}

MIDIInputSelector::~MIDIInputSelector() = default;

void MIDIInputSelector::nameChannels() {
    char label[64];
    for (ChannelInfo& port : inputPorts) {
        if (port.kind == portSample) {
            std::snprintf(label, 31, "%s [1, %u]", translate("Input to use").c_str(), inputCount);
        } else if (port.kind == portMIDI) {
            std::snprintf(label, 31, "%s%u", translate("Input ").c_str(), port.indexInKind + 1);
        } else {
            continue;
        }
        port.name = label;
    }
}

void MIDIInputSelector::reserveEvents() {
    if (dspInfo == nullptr) return;
    // For 8 inputs and a block of 512 samples this makes room for 512 + 2048 = 2560 events.
    for (auto& list : midiOutputs) list.reserve(static_cast<size_t>(inputCount) * 64 + 4 * dspInfo->blockSize);
}

void MIDIInputSelector::initialize() { reserveEvents(); }

void MIDIInputSelector::dspInfoChanged() { reserveEvents(); }

void MIDIInputSelector::process() {
    if (sampleInputs.empty() || midiOutputs.empty() || midiInputs.size() < inputCount || portBlockSize == 0) return;
    const double* control = sampleInputs[0];
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (uint32_t i = 0; i < inputCount; ++i) {
        for (const MIDIEvent& event : midiInputs[i]) {
            int32_t t = event.sampleOffset;
            if (t < 0) t = 0;
            // An offset outside the block is moved to its nearest sample, which keeps the read of
            // control[t] in range.
            if (static_cast<uint32_t>(t) >= portBlockSize) t = static_cast<int32_t>(portBlockSize) - 1;
            const double x = control[t];
            // The range is tested before the cast because converting NaN, a negative or a huge
            // double to an integer is undefined. A control of 2.7 truncates to 2 and chooses i =
            // 1.
            const bool chosen = x >= 1.0 && x < static_cast<double>(inputCount) + 1.0 && static_cast<uint32_t>(x) == i + 1;
            const uint8_t kind = event.status & 0xF0;
            const bool noteOn = kind == 0x90 && event.data2 > 0;
            const bool noteOff = kind == 0x80 || (kind == 0x90 && event.data2 == 0);
            bool passes = chosen;
            if (noteOff && held(i, event.status, event.data1) > 0) passes = true;
            // A full output skips the event before the counts change, so held() counts only notes
            // that were really sent.
            if (!passes || out.size() >= out.capacity()) continue;
            if (noteOn && held(i, event.status, event.data1) < 255) ++held(i, event.status, event.data1);
            if (noteOff && held(i, event.status, event.data1) > 0) --held(i, event.status, event.data1);
            MIDIEvent copy = event;
            copy.sampleOffset = t;
            out.push_back(copy);
        }
    }
}

}  // namespace quorel
