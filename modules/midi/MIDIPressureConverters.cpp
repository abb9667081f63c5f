/*
 * Converts between control values and MIDI pressure messages, with an extractor for the channel
 * number as well. The creators pass candidate values from their sample or discrete inputs through
 * offer, which decides whether a message is due and remembers the last value sent. The extractors
 * work the other way: valuesOf decodes an event, and process either emits discrete values or holds
 * the result on sample outputs. The derived classes choose the variant and set the names, while
 * the two base classes do the work.
 */
#include "modules/midi/MIDIPressureConverters.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIValues.h"
#include "modules/midi/shared/ValueMessages.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Aftertouch Creator: in "Aftertouch Note Number [0,127]", "Aftertouch Normalized Value [0,1]",
// "Trigger"; Channel Pressure Creator: in "Channel Pressure Normalized Value [0,1]", "Trigger";
// MIDI out 1; 0 "Auto-detect value changes in inputs" check box, on.
// Aftertouch Extractor: out "Note Number [0, 127]", "Normalized Value Output [0, 1]";
// Channel Pressure Extractor: out "Normalized Value Output [0, 1]"; Channel Extractor: out
// "Channel Number [0, 15]"; MIDI in 1; no window, no presets.

MIDIPressureCreator::MIDIPressureCreator(bool note, int form) : perNote(note), discreteForm(form == 0 ? 0 : 1) {
    // The per-note form has the note number as an extra first input, which shifts value and
    // trigger up by one port. Any form other than 0 is discrete.
    const uint32_t inputs = perNote ? 3 : 2;
    if (discreteForm == 0)
        numSampleIn = inputs;
    else
        numDiscreteIn = inputs;
    numMidiOut = 1;
    flags &= ~flagRandomizeParameters;
    std::fill(std::begin(lastSentValues), std::end(lastSentValues), 0);
    resetLastSent();
    parameters.emplace(idAutoDetect, makeCheckBox(this, idAutoDetect, "Auto-detect value changes in inputs", true));
}

MIDIPressureCreator::~MIDIPressureCreator() = default;

// The discrete aftertouch creator sends its first value whatever it is; the others start from 0.
void MIDIPressureCreator::resetLastSent() {
    // With -1 in the table even a first value of 0 counts as a change and is sent. With 0 in the
    // table, a first value of 0 stays silent until the trigger fires.
    std::fill(std::begin(lastSentValues), std::end(lastSentValues), perNote && discreteForm != 0 ? -1 : 0);
}

void MIDIPressureCreator::initialize() {
    // The channel pressure creator keeps its last value through initialisation.
    if (perNote) resetLastSent();
    // A request still pending is dropped here. The per-note form has just been reset, and for
    // channel pressure the request would otherwise wipe the value kept above at the next block.
    resetRequested.store(false, std::memory_order_relaxed);
    maxMessagesPerBlock.store(midi::messageCap(getDSPInfo()), std::memory_order_relaxed);
}

void MIDIPressureCreator::dspInfoChanged() {
    maxMessagesPerBlock.store(midi::messageCap(getDSPInfo()), std::memory_order_relaxed);
}

void MIDIPressureCreator::nameChannels() {
    const int32_t kind = discreteForm == 0 ? portSample : portDiscrete;
    if (perNote) {
        midi::namePort(inputPorts, kind, 0, translate("Aftertouch Note Number [0,127]"));
        midi::namePort(inputPorts, kind, 1, translate("Aftertouch Normalized Value [0,1]"));
        midi::namePort(inputPorts, kind, 2, translate("Trigger"));
    } else {
        midi::namePort(inputPorts, kind, 0, translate("Channel Pressure Normalized Value [0,1]"));
        midi::namePort(inputPorts, kind, 1, translate("Trigger"));
    }
}

void MIDIPressureCreator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != -1 && id != idAutoDetect) return;
    autoDetect.store(boolOf(getParameter(idAutoDetect), true));
    // The table is left to process, which resets it at its next block. The release order pairs
    // with the acquire there, so a block that sees the request also sees the new autoDetect. After
    // the reset an unchanged input can be sent again: a value held at 90 differs from the 0 in the
    // table.
    resetRequested.store(true, std::memory_order_release);
}

// Returns true only when a message was sent, which the sample loop counts against its cap. The
// comparison is made on the seven-bit value, so input movements too small to change it send
// nothing unless the trigger fires.
bool MIDIPressureCreator::offer(double number, double value, bool fires, int32_t offset) {
    int32_t v = 0;
    if (!midi::sevenBitWithin(value, v)) return false;
    int32_t n = 0;
    if (perNote) {
        // The fallback of -1 lies outside the clamped range, so it marks a number that could not
        // be used. For channel pressure n stays 0 and the first table entry serves as the single
        // memory.
        n = midi::truncateClamped(number, 0, 127, -1);
        if (n < 0) return false;
    }
    if (!fires && !(autoDetect.load(std::memory_order_relaxed) && v != lastSentValues[n])) return false;
    // Polyphonic pressure carries the note in the first data byte and the pressure in the second.
    // Channel pressure has one data byte, so its value goes first and the second is 0.
    if (perNote)
        midiOutputs[0].push_back(midi::makeEvent(midi::polyPressure, static_cast<uint8_t>(n), static_cast<uint8_t>(v), offset));
    else
        midiOutputs[0].push_back(midi::makeEvent(midi::channelPressure, static_cast<uint8_t>(v), 0, offset));
    // Updated on triggered messages too, so auto-detect compares with what was really sent last.
    lastSentValues[n] = v;
    return true;
}

void MIDIPressureCreator::process() {
    if (midiOutputs.empty()) return;
    // The exchange reads and clears the request in one step, so one that arrives just afterwards
    // is kept for the next block.
    if (resetRequested.exchange(false, std::memory_order_acquire)) resetLastSent();
    const uint32_t valuePort = perNote ? 1 : 0;
    const uint32_t triggerPort = perNote ? 2 : 1;
    if (discreteForm == 0) {
        if (sampleInputs.size() <= triggerPort) return;
        const double* number = sampleInputs[0];
        const double* value = sampleInputs[valuePort];
        const double* trigger = sampleInputs[triggerPort];
        if (number == nullptr || value == nullptr || trigger == nullptr) return;
        // Once the cap is reached, the remaining samples are not examined. A changed value was not
        // recorded as sent, so auto-detect finds it in the next block if it still differs.
        const int32_t cap = maxMessagesPerBlock.load(std::memory_order_relaxed);
        int32_t sent = 0;
        for (uint32_t i = 0; i < portBlockSize && sent < cap; ++i)
            if (offer(number[i], value[i], midi::triggerFires(trigger[i]), static_cast<int32_t>(i))) ++sent;
        return;
    }
    if (discreteInputs.size() <= triggerPort || discreteInputLatches.size() <= triggerPort) return;
    mergeDiscreteInputs();
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        // Covers the ports up to the value and leaves out the trigger, which is read from the
        // slice itself with 0.0 as its default. A latched trigger would fire again at every later
        // slice.
        midi::latchInputs(slice, discreteInputs, discreteInputLatches, valuePort + 1);
        // Nothing is offered until each needed input has received an event: a pressure value that
        // arrives before the first note number has no note to go to.
        bool known = true;
        for (uint32_t port = 0; port <= valuePort; ++port)
            known = known && discreteInputLatches[port].kind != DiscreteEvent::noEventKind;
        if (!known) continue;
        const double trigger = midi::stepValue(slice, discreteInputs, triggerPort, 0.0);
        offer(discreteInputLatches[0].value, discreteInputLatches[valuePort].value, midi::triggerFires(trigger),
              midi::offsetInBlock(slice.sampleOffset, portBlockSize));
    }
}

// The type id differs between the sample and the discrete form, while the displayed name is the
// same for both.
MIDIAftertouchCreator::MIDIAftertouchCreator(int form) : MIDIPressureCreator(true, form) {
    typeId = form == 0 ? "com.quorel.MIDIAftertouchCreator" : "com.quorel.discrete.MIDIAftertouchCreator";
    typeName = "Aftertouch Creator";
    NamedObject::setName("Aftertouch Creator");
}

MIDIChannelPressureCreator::MIDIChannelPressureCreator(int form) : MIDIPressureCreator(false, form) {
    typeId = form == 0 ? "com.quorel.MIDIChannelPressureCreator" : "com.quorel.discrete.MIDIChannelPressureCreator";
    typeName = "Channel Pressure Creator";
    NamedObject::setName("Channel Pressure Creator");
}

MIDIKindExtractor::MIDIKindExtractor(Kind which, int form) : kind(which), discreteForm(form == 0 ? 0 : 1) {
    outputCount = kind == Kind::aftertouch ? 2 : 1;
    numMidiIn = 1;
    if (discreteForm == 0)
        numSampleOut = outputCount;
    else
        numDiscreteOut = outputCount;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

MIDIKindExtractor::~MIDIKindExtractor() = default;

void MIDIKindExtractor::nameChannels() {
    const int32_t port = discreteForm == 0 ? portSample : portDiscrete;
    switch (kind) {
        case Kind::aftertouch:
            midi::namePort(outputPorts, port, 0, translate("Note Number [0, 127]"));
            midi::namePort(outputPorts, port, 1, translate("Normalized Value Output [0, 1]"));
            break;
        case Kind::channelPressure:
            midi::namePort(outputPorts, port, 0, translate("Normalized Value Output [0, 1]"));
            break;
        case Kind::channel:
            midi::namePort(outputPorts, port, 0, translate("Channel Number [0, 15]"));
            break;
    }
}

// Returns false and leaves values untouched when the event is of another kind; the sample form
// relies on this to keep its held output. A pressure byte of 127 gives 1.0 and 64 gives about
// 0.504.
bool MIDIKindExtractor::valuesOf(const MIDIEvent& event, double values[2]) const {
    switch (kind) {
        case Kind::aftertouch:
            if (midi::kindOf(event) != midi::polyPressure) return false;
            values[0] = midi::keyOf(event.data1);
            values[1] = midi::keyOf(event.data2) / 127.0;
            return true;
        case Kind::channelPressure:
            if (midi::kindOf(event) != midi::channelPressure) return false;
            values[0] = midi::keyOf(event.data1) / 127.0;
            return true;
        case Kind::channel:
            break;
    }
    // The channel extractor refuses no event, whatever its kind.
    values[0] = midi::channelOf(event);
    return true;
}

void MIDIKindExtractor::process() {
    if (midiInputs.empty()) return;
    if (discreteForm != 0) {
        if (discreteOutputs.size() < outputCount) return;
        for (const MIDIEvent& event : midiInputs[0]) {
            double values[2] = {};
            if (!valuesOf(event, values)) continue;
            // A negative offset becomes 0 before the conversion, since -1 would turn into a huge
            // unsigned position. Both aftertouch outputs use the same offset, which keeps note and
            // value paired.
            const auto offset = static_cast<uint32_t>(std::max(event.sampleOffset, 0));
            for (uint32_t o = 0; o < outputCount; ++o)
                discreteOutputs[o].push_back(DiscreteEvent::makeValue(offset, values[o]));
        }
        return;
    }
    if (m_sampleOut.size() < outputCount) return;
    for (uint32_t o = 0; o < outputCount; ++o)
        if (m_sampleOut[o] == nullptr) return;
    // The first callback updates held at an event, the second fills the stretch that follows. With
    // an event at offset 100, samples 0 to 99 still carry the earlier value. held is a member, so
    // a block without events repeats the last one.
    midi::walkBlock(
        midiInputs[0], portBlockSize, [&](const MIDIEvent& event, size_t) { valuesOf(event, held); },
        [&](uint32_t start, uint32_t length) {
            for (uint32_t o = 0; o < outputCount; ++o)
                std::fill(m_sampleOut[o] + start, m_sampleOut[o] + start + length, held[o]);
        });
}

MIDIAftertouchExtractor::MIDIAftertouchExtractor(int form) : MIDIKindExtractor(Kind::aftertouch, form) {
    typeId = form == 0 ? "com.quorel.MIDIAftertouchExtractor" : "com.quorel.discrete.MIDIAftertouchExtractor";
    typeName = "Aftertouch Extractor";
    NamedObject::setName("Aftertouch Extractor");
}

MIDIChannelPressureExtractor::MIDIChannelPressureExtractor(int form) : MIDIKindExtractor(Kind::channelPressure, form) {
    typeId =
        form == 0 ? "com.quorel.MIDIChannelPressureExtractor" : "com.quorel.discrete.MIDIChannelPressureExtractor";
    typeName = "Channel Pressure Extractor";
    NamedObject::setName("Channel Pressure Extractor");
}

// Has a single output, which changes with the channel of whatever message comes in, notes and
// controllers included.
MIDIChannelExtractor::MIDIChannelExtractor(int form) : MIDIKindExtractor(Kind::channel, form) {
    typeId = form == 0 ? "com.quorel.MIDIChannelExtractor" : "com.quorel.discrete.MIDIChannelExtractor";
    typeName = "Channel Extractor";
    NamedObject::setName("Channel Extractor");
}

}  // namespace quorel
