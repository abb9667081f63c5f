/*
 * Sends each incoming MIDI event to one of two outputs by a test against the sample input: output
 * 0 for a pass, output 1 otherwise. The constructors set up the ports and process() does the
 * sorting for a block. The comparison filter also has two choice parameters, which
 * parameterChanged() copies into atomics; process() loads them and hands them to passes() with the
 * sample value found at the event's offset.
 */
#include "modules/midi/MIDIGateFilters.h"

#include <cmath>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIValues.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// MIDI Gate: sample in "Gate Signal", MIDI in 1; MIDI out "Filtered Output", "Rejected Output";
// no window.
// Comparison Filter: sample in "Value to use for comparison", MIDI in 1; MIDI out as the gate
// 0 "Comparison value"     choice "Number" / "Value" / "Channel"
// 1 "Comparison operator"  choice "Less than" / "Less than or equal" / "Greater than" /
//                          "Greater than or equal" / "Equal" / "Different"

MIDIGate::MIDIGate() {
    typeId = "com.quorel.MIDIGate";
    typeName = "MIDI Gate";
    NamedObject::setName("MIDI Gate");
    numSampleIn = 1;
    numMidiIn = 1;
    numMidiOut = 2;
    uiKind = uiNone;
}

MIDIGate::~MIDIGate() = default;

void MIDIGate::nameChannels() {
    midi::namePort(inputPorts, portSample, 0, translate("Gate Signal"));
    midi::nameTwoOutputs(outputPorts);
}

void MIDIGate::process() {
    // Without a gate signal port nothing is sent to either output, not even to the rejected one.
    if (midiInputs.empty() || midiOutputs.size() < 2 || sampleInputs.empty()) return;
    for (const MIDIEvent& event : midiInputs[0]) {
        // The comparison is exact, so 0.999 or NaN counts as closed. Events are judged one by one:
        // a note-on and its note-off go to different outputs when the gate changes between them.
        const bool open = midi::sampleAt(sampleInputs[0], portBlockSize, event.sampleOffset) == 1.0;
        midiOutputs[open ? 0 : 1].push_back(event);
    }
}

MIDIComparisonFilter::MIDIComparisonFilter() {
    typeId = "com.quorel.MIDIComparisonFilter";
    typeName = "Comparison Filter";
    NamedObject::setName("Comparison Filter");
    numSampleIn = 1;
    numMidiIn = 1;
    numMidiOut = 2;
    // A name's position is the number passes() tests as field, and the same holds for the
    // operators below, so a new order here needs the same change there.
    static const char* const fields[] = {"Number", "Value", "Channel"};
    static const char* const operators[] = {"Less than", "Less than or equal", "Greater than",
                                            "Greater than or equal", "Equal", "Different"};
    parameters.emplace(idField, makeChoice(this, idField, "Comparison value", fields));
    parameters.emplace(idOperator, makeChoice(this, idOperator, "Comparison operator", operators));
}

MIDIComparisonFilter::~MIDIComparisonFilter() = default;

void MIDIComparisonFilter::nameChannels() {
    midi::namePort(inputPorts, portSample, 0, translate("Value to use for comparison"));
    midi::nameTwoOutputs(outputPorts);
}

void MIDIComparisonFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 refreshes both mirrors from the stored parameters.
    if (id == -1 || id == idField) compareField.store(intOf(getParameter(idField)), std::memory_order_relaxed);
    if (id == -1 || id == idOperator)
        compareOperator.store(intOf(getParameter(idOperator)), std::memory_order_relaxed);
}

// Reduces the message to one number and compares it with x. The early returns reject a message
// whatever the operator, even under "Different".
bool MIDIComparisonFilter::passes(const MIDIEvent& event, double x, int32_t field, int32_t op) const {
    if (!std::isfinite(x) || op < 0 || op > 5) return false;
    const uint8_t kind = midi::kindOf(event);
    int32_t d = -1;
    // Without a status of 0x80 or above the number stays -1 and is still compared: with x = 0,
    // "Less than" passes it.
    if (kind < 0x80) {
        d = -1;
    } else if (field == 2) {
        d = midi::channelOf(event);
    } else if (field == 0) {
        if (kind > midi::programChange) return false;  // channel pressure, pitch bend, system
        d = midi::keyOf(event.data1);
    } else if (field == 1) {
        if (kind == midi::programChange || kind == midi::systemMessage) return false;
        // Channel pressure has its value in the first data byte. Pitch bend joins both, data2
        // being the high part: data1 0 and data2 64 give 64 * 128 + 0 = 8192.
        if (kind == midi::channelPressure)
            d = midi::keyOf(event.data1);
        else if (kind == midi::pitchBend)
            d = event.data2 * 128 + event.data1;
        else
            d = midi::keyOf(event.data2);
    }
    // Compared as double, so x keeps its fraction: at 60.5, "Less than" passes 60 and "Equal"
    // passes nothing.
    const double v = d;
    switch (op) {
        case 0: return v < x;
        case 1: return v <= x;
        case 2: return v > x;
        case 3: return v >= x;
        case 4: return v == x;
        default: return v != x;
    }
}

void MIDIComparisonFilter::process() {
    if (midiInputs.empty() || midiOutputs.size() < 2 || sampleInputs.empty()) return;
    // Loaded once, so that one field and one operator hold for the whole block.
    const int32_t field = compareField.load(std::memory_order_relaxed);
    const int32_t op = compareOperator.load(std::memory_order_relaxed);
    for (const MIDIEvent& event : midiInputs[0]) {
        const double x = midi::sampleAt(sampleInputs[0], portBlockSize, event.sampleOffset);
        midiOutputs[passes(event, x, field, op) ? 0 : 1].push_back(event);
    }
}

}  // namespace quorel
