/*
 * Converts between numbers and pitch bend or program change messages, with one base class per
 * direction; the bend flag chooses the message and discreteForm the kind of port. The creators
 * pass an input through convert() and, on a trigger or a changed value, through send(), which
 * records lastSent for the next comparison. The extractors decode through valueOf(), and their
 * audio-rate form holds the last value across blocks. Parameter changes reach process() through
 * atomics.
 */
#include "modules/midi/MIDIBendProgramConverters.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIValues.h"
#include "modules/midi/shared/ValueMessages.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Pitchbend Creator: in "Normalized Value [-1,1]", "Trigger"; Program Change Creator: in
// "Program Change Number [0,127]", "Trigger"; sample or discrete; MIDI out 1;
// 0 "Auto-detect value changes in inputs" check box, on.
// Pitchbend Extractor: out "Normalized Value [-1,1]"; Program Change Extractor: out
// "Program Number [0, 127]"; sample or discrete; MIDI in 1; no window, no presets.

MIDIBendProgramCreator::MIDIBendProgramCreator(bool pitchBend, int form)
    : bend(pitchBend), discreteForm(form == 0 ? 0 : 1) {
    if (discreteForm == 0)
        numSampleIn = 2;
    else
        numDiscreteIn = 2;
    numMidiOut = 1;
    flags &= ~flagRandomizeParameters;
    parameters.emplace(idAutoDetect, makeCheckBox(this, idAutoDetect, "Auto-detect value changes in inputs", true));
}

MIDIBendProgramCreator::~MIDIBendProgramCreator() = default;

// The cap is derived from the DSP settings, so dspInfoChanged() runs this again to keep it in step
// with them.
void MIDIBendProgramCreator::initialize() { limit.store(midi::messageCap(getDSPInfo()), std::memory_order_relaxed); }

void MIDIBendProgramCreator::dspInfoChanged() { initialize(); }

void MIDIBendProgramCreator::nameChannels() {
    const int32_t kind = discreteForm == 0 ? portSample : portDiscrete;
    midi::namePort(inputPorts, kind, 0, translate(bend ? "Normalized Value [-1,1]" : "Program Change Number [0,127]"));
    midi::namePort(inputPorts, kind, 1, translate("Trigger"));
}

void MIDIBendProgramCreator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != -1 && id != idAutoDetect) return;
    autoDetect.store(boolOf(getParameter(idAutoDetect), true), std::memory_order_relaxed);
    // The program number is sent again at the next chance; a bend keeps its last value.
    if (!bend) forgetLastSent.store(true, std::memory_order_release);
}

// Writes value only when it returns true. Results are never negative, which leaves -1 free in
// lastSent to mean that nothing counts as sent.
bool MIDIBendProgramCreator::convert(double x, int32_t& value) const {
    if (std::isnan(x)) return false;
    if (bend) {
        // Scales around the centre: -1 gives 0, 0 gives 8192 and 0.5 gives 4096 + 8192 = 12288. An
        // input of 1 would give 16384, one more than 14 bits can hold, so the result stops at
        // 16383.
        value = std::min(midi::truncateClamped(x * 8192.0, -8192, 8192, 0) + 8192, 16383);
        return true;
    }
    // The port announces 0..127; anything beyond is held there, so no table downstream overruns.
    value = midi::truncateClamped(x, 0, 127, 0);
    return true;
}

void MIDIBendProgramCreator::send(int32_t value, int32_t offset) {
    // A bend travels as two 7-bit halves, the low one first: 12288 goes out as 0 and 96, since 96
    // * 128 = 12288.
    if (bend)
        midiOutputs[0].push_back(midi::makeEvent(midi::pitchBend, static_cast<uint8_t>(value & 0x7F),
                                                 static_cast<uint8_t>(value >> 7), offset));
    else
        midiOutputs[0].push_back(midi::makeEvent(midi::programChange, static_cast<uint8_t>(value), 0, offset));
    lastSent = value;
}

void MIDIBendProgramCreator::process() {
    if (midiOutputs.empty()) return;
    // No converted value equals -1, so with auto-detect on the next valid input is sent even if it
    // has not changed. The exchange takes the request once and leaves lastSent to be written by
    // the audio thread alone.
    if (forgetLastSent.exchange(false, std::memory_order_acquire)) lastSent = -1;
    const bool detect = autoDetect.load(std::memory_order_relaxed);
    if (discreteForm == 0) {
        if (sampleInputs.size() < 2 || sampleInputs[0] == nullptr || sampleInputs[1] == nullptr) return;
        const double* x = sampleInputs[0];
        const double* t = sampleInputs[1];
        // The pitch bend sends while no more than the cap went out in this block: cap + 1 at most.
        const int32_t cap = bend ? limit.load(std::memory_order_relaxed) : INT32_MAX;
        int32_t sent = 0;
        // Once the cap ends the loop, the remaining samples of the block are not looked at.
        // lastSent still holds the last value that went out, so auto-detect compares the next
        // block's input with that and sends a change that was passed over, if it still stands.
        for (uint32_t i = 0; i < portBlockSize && sent <= cap; ++i) {
            int32_t c = 0;
            if (!convert(x[i], c)) continue;
            if (!midi::triggerFires(t[i]) && !(detect && c != lastSent)) continue;
            send(c, static_cast<int32_t>(i));
            ++sent;
        }
        return;
    }
    if (discreteInputs.size() < 2 || discreteInputLatches.size() < 2) return;
    mergeDiscreteInputs();
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        midi::latchInputs(slice, discreteInputs, discreteInputLatches, 1);
        // Without a value so far there is nothing to convert, so even a trigger sends nothing.
        if (discreteInputLatches[0].kind == DiscreteEvent::noEventKind) continue;
        const double trigger = midi::stepValue(slice, discreteInputs, 1, 0.0);
        int32_t c = 0;
        if (!convert(discreteInputLatches[0].value, c)) continue;
        if (!midi::triggerFires(trigger) && !(detect && c != lastSent)) continue;
        send(c, midi::offsetInBlock(slice.sampleOffset, portBlockSize));
    }
}

MIDIPitchbendCreator::MIDIPitchbendCreator(int form) : MIDIBendProgramCreator(true, form) {
    typeId = form == 0 ? "com.quorel.MIDIPitchbendCreator" : "com.quorel.discrete.MIDIPitchbendCreator";
    typeName = "Pitchbend Creator";
    NamedObject::setName("Pitchbend Creator");
}

MIDIProgramChangeCreator::MIDIProgramChangeCreator(int form) : MIDIBendProgramCreator(false, form) {
    typeId = form == 0 ? "com.quorel.MIDIProgramChangeCreator" : "com.quorel.discrete.MIDIProgramChangeCreator";
    typeName = "Program Change Creator";
    NamedObject::setName("Program Change Creator");
}

MIDIBendProgramExtractor::MIDIBendProgramExtractor(bool pitchBend, int form)
    : bend(pitchBend), discreteForm(form == 0 ? 0 : 1) {
    numMidiIn = 1;
    if (discreteForm == 0)
        numSampleOut = 1;
    else
        numDiscreteOut = 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

MIDIBendProgramExtractor::~MIDIBendProgramExtractor() = default;

void MIDIBendProgramExtractor::nameChannels() {
    midi::namePort(outputPorts, discreteForm == 0 ? portSample : portDiscrete, 0,
                   translate(bend ? "Normalized Value [-1,1]" : "Program Number [0, 127]"));
}

// Returns false and leaves value untouched for any other kind of message; process() relies on this
// when it passes held directly.
bool MIDIBendProgramExtractor::valueOf(const MIDIEvent& event, double& value) const {
    if (midi::kindOf(event) != (bend ? midi::pitchBend : midi::programChange)) return false;
    if (!bend) {
        value = midi::keyOf(event.data1);
        return true;
    }
    const int32_t d = (midi::keyOf(event.data2) << 7) | midi::keyOf(event.data1);
    // The factor is 2 / 16383, so 0 gives -1 and 16383 gives 1. The midpoint 8191.5 falls between
    // two codes, so both neighbours are set to exactly 0; 8192 would otherwise give about 0.00006.
    value = d == 8191 || d == 8192 ? 0.0 : d * 0.00012207776353537203 - 1.0;
    return true;
}

void MIDIBendProgramExtractor::process() {
    if (midiInputs.empty()) return;
    if (discreteForm != 0) {
        if (discreteOutputs.empty()) return;
        for (const MIDIEvent& event : midiInputs[0]) {
            double value = 0.0;
            // A negative sample offset is raised to 0 before the cast, as it would otherwise turn
            // into a huge unsigned position.
            if (valueOf(event, value))
                discreteOutputs[0].push_back(
                    DiscreteEvent::makeValue(static_cast<uint32_t>(std::max(event.sampleOffset, 0)), value));
        }
        return;
    }
    if (m_sampleOut.empty() || m_sampleOut[0] == nullptr) return;
    double* out = m_sampleOut[0];
    // The first callback updates held and the second writes it over a run of samples. held
    // outlives the block, so a block without messages repeats the last value, which is 0 until a
    // first message arrives.
    midi::walkBlock(
        midiInputs[0], portBlockSize, [&](const MIDIEvent& event, size_t) { valueOf(event, held); },
        [&](uint32_t start, uint32_t length) { std::fill(out + start, out + start + length, held); });
}

MIDIPitchbendExtractor::MIDIPitchbendExtractor(int form) : MIDIBendProgramExtractor(true, form) {
    typeId = form == 0 ? "com.quorel.MIDIPitchbendExtractor" : "com.quorel.discrete.MIDIPitchbendExtractor";
    typeName = "Pitchbend Extractor";
    NamedObject::setName("Pitchbend Extractor");
}

MIDIProgramChangeExtractor::MIDIProgramChangeExtractor(int form) : MIDIBendProgramExtractor(false, form) {
    typeId = form == 0 ? "com.quorel.MIDIProgramChangeExtractor" : "com.quorel.discrete.MIDIProgramChangeExtractor";
    typeName = "Program Change Extractor";
    NamedObject::setName("Program Change Extractor");
}

}  // namespace quorel
