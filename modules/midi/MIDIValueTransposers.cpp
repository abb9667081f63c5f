/*
 * Shifts the number byte, and for two of the three kinds the value byte, of matching messages by
 * an offset. One base class does the work; the small classes at the end only choose a kind, a form
 * and a type id. In the parameter forms parameterChanged stores the offsets in atomics, while the
 * Basic forms read them from sample inputs inside process; the wrap switches are parameters in
 * both. Each byte to be shifted goes through shifted, which either yields a 7-bit result or tells
 * process to drop the message.
 */
#include "modules/midi/MIDIValueTransposers.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIValues.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// MIDI in 1; MIDI out 1. Offsets -127 .. 127, step 1, 0; switches on.
// CC and Aftertouch Transposer: 0 "Offset for Number", 1 "Wrap Around", 2 "Offset for Value",
//                               3 "Wrap Around"
// PC Transposer:                0 "Offset", 1 "Wrap Around"
// Basic CC and Aftertouch:      sample in "Number transpose [-127, 127]",
//                               "Value transpose [-127, 127]"; 0 "Wrap Around Number",
//                               1 "Wrap Around Value"
// Basic PC:                     sample in "Number transpose [-127, 127]"; 0 "Wrap Around"

namespace {

Parameter* makeOffset(ParameterSource* owner, int32_t id, const char* name) {
    return new Parameter(owner, id, translate(name), controlSlider, true, 0.0, -127.0, 127.0, 1.0, "", 0,
                         Parameter::curveLinear, "");
}

// One step of 128 brings every sum of a byte and an offset back into 0..127; false: dropped.
bool shifted(int32_t byte, int32_t offset, bool wrap, uint8_t& out) {
    int32_t n = byte + offset;
    if (wrap) {
        // With wrapping, 120 + 20 = 140 becomes 12 and 5 - 10 = -5 becomes 123; without it both
        // sums fail the range test below.
        if (n >= 128) n -= 128;
        if (n < 0) n += 128;
    }
    if (n < 0 || n > 127) return false;
    out = static_cast<uint8_t>(n);
    return true;
}

}  // namespace

// The kind and the form decide the ids and ports below. A program change has no value byte, so it
// gets one offset and one switch.
MIDIValueTransposer::MIDIValueTransposer(Kind which, bool basicForm, const char* id, const char* name)
    : kind(which), basic(basicForm) {
    typeId = id;
    typeName = name;
    NamedObject::setName(name);
    numMidiIn = 1;
    numMidiOut = 1;
    // The switches have other ids here than in the parameter forms, where id 0 is an offset;
    // numberWrapId and valueWrapId give the right one for each form.
    if (basic) {
        numSampleIn = hasValue() ? 2 : 1;
        if (hasValue()) {
            parameters.emplace(0, makeCheckBox(this, 0, "Wrap Around Number", true));
            parameters.emplace(1, makeCheckBox(this, 1, "Wrap Around Value", true));
        } else {
            parameters.emplace(0, makeCheckBox(this, 0, "Wrap Around", true));
        }
        return;
    }
    parameters.emplace(0, makeOffset(this, 0, hasValue() ? "Offset for Number" : "Offset"));
    parameters.emplace(1, makeCheckBox(this, 1, "Wrap Around", true));
    if (hasValue()) {
        parameters.emplace(2, makeOffset(this, 2, "Offset for Value"));
        parameters.emplace(3, makeCheckBox(this, 3, "Wrap Around", true));
    }
}

MIDIValueTransposer::~MIDIValueTransposer() = default;

void MIDIValueTransposer::nameChannels() {
    if (!basic) return;
    midi::namePort(inputPorts, portSample, 0, translate("Number transpose [-127, 127]"));
    if (hasValue()) midi::namePort(inputPorts, portSample, 1, translate("Value transpose [-127, 127]"));
}

void MIDIValueTransposer::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Offsets outside the range (a hand-edited layout, OSC) are held to it.
    if (!basic && (id == -1 || id == 0))
        numberOffset.store(std::clamp(intOf(getParameter(0)), -127, 127), std::memory_order_relaxed);
    if (!basic && hasValue() && (id == -1 || id == 2))
        valueOffset.store(std::clamp(intOf(getParameter(2)), -127, 127), std::memory_order_relaxed);
    if (id == -1 || id == numberWrapId()) numberWrapAround.store(boolOf(getParameter(numberWrapId()), true));
    // hasValue is needed besides the id test: for program changes valueWrapId is -1, the same
    // number that asks for all parameters, and there is no such switch to read.
    if (hasValue() && (id == -1 || id == valueWrapId()))
        valueWrapAround.store(boolOf(getParameter(valueWrapId()), true));
}

void MIDIValueTransposer::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    const uint8_t handled = kind == Kind::controller   ? midi::controlChange
                            : kind == Kind::aftertouch ? midi::polyPressure
                                                       : midi::programChange;
    // The switches are read once per block, the offsets again for each message, so an offset edit
    // can take hold within a block.
    const bool numberWrap = numberWrapAround.load(std::memory_order_relaxed);
    const bool valueWrap = valueWrapAround.load(std::memory_order_relaxed);
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        if (midi::kindOf(event) != handled) {
            out.push_back(event);
            continue;
        }
        int32_t byNumber = numberOffset.load(std::memory_order_relaxed);
        int32_t byValue = valueOffset.load(std::memory_order_relaxed);
        if (basic) {
            auto at = [&](uint32_t port) {
                return port < sampleInputs.size() ? midi::sampleAt(sampleInputs[port], portBlockSize, event.sampleOffset)
                                                  : NAN;
            };
            // The sample inputs replace the stored offsets, which parameterChanged leaves at 0 in
            // the Basic forms.
            byNumber = midi::truncateClamped(at(0), -127, 127, 0);
            byValue = hasValue() ? midi::truncateClamped(at(1), -127, 127, 0) : 0;
        }
        MIDIEvent copy = event;
        // Either byte can drop the whole message. Controller 100 with value 120 and offsets 10 and
        // 20 becomes controller 110 with value 12, or is dropped if the value may not wrap.
        if (!shifted(midi::keyOf(event.data1), byNumber, numberWrap, copy.data1)) continue;
        if (hasValue() && !shifted(midi::keyOf(event.data2), byValue, valueWrap, copy.data2)) continue;
        out.push_back(copy);
    }
}

MIDICCTransposer::MIDICCTransposer()
    : MIDIValueTransposer(Kind::controller, false, "com.quorel.MIDICCTransposer", "CC Transposer") {}

// The name shown is that of the parameter form; the type id sets the two apart.
BasicMIDICCTransposer::BasicMIDICCTransposer()
    : MIDIValueTransposer(Kind::controller, true, "com.quorel.BasicMIDICCTransposer", "CC Transposer") {}

MIDIAftertouchTransposer::MIDIAftertouchTransposer()
    : MIDIValueTransposer(Kind::aftertouch, false, "com.quorel.MIDIAftertouchTransposer", "Aftertouch Transposer") {}

BasicMIDIAftertouchTransposer::BasicMIDIAftertouchTransposer()
    : MIDIValueTransposer(Kind::aftertouch, true, "com.quorel.BasicMIDIAftertouchTransposer", "Aftertouch Transposer") {}

MIDIPCTransposer::MIDIPCTransposer()
    : MIDIValueTransposer(Kind::program, false, "com.quorel.MIDIPCTransposer", "PC Transposer") {}

MIDIBasicPCTransposer::MIDIBasicPCTransposer()
    : MIDIValueTransposer(Kind::program, true, "com.quorel.MIDIBasicPCTransposer", "PC Transposer") {}

}  // namespace quorel
