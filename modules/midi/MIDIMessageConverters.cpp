/*
 * Builds MIDI messages from numeric inputs and splits messages back into numbers. Both creators
 * turn their inputs into bytes at each step, compare them with the bytes kept in last, and send on
 * a trigger or, with auto-detect on, on a difference. The extractor works the other way and keeps
 * the latest message so that its sample outputs stay filled between events. Two of the classes
 * serve both a sample and a discrete form, chosen at construction, and their process() takes a
 * separate path for each.
 */
#include "modules/midi/MIDIMessageConverters.h"

#include <algorithm>
#include <cstdio>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIValues.h"
#include "modules/midi/shared/ValueMessages.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Message Creator: in "MIDI data0 [0,255]", "MIDI data1 [0,127]", "MIDI data2 [0,127]", "Trigger"
// (sample or discrete); MIDI out 1; 0 "Auto-detect value changes in inputs" check box, on.
// Message Extractor: MIDI in 1; out the same three names (sample or discrete); no window.
// SysEx Message Creator: sample in "SysEx byte 01" .. N, "Trigger"; MIDI out 1 (system exclusive);
// 0 "Auto-detect value changes in inputs" check box, on; 1 "F0 and F7 are automatically added" label.

namespace {

// Used for the creator's inputs and the extractor's outputs alike, so the order must stay status,
// first data byte, second data byte.
const char* const byteNames[] = {"MIDI data0 [0,255]", "MIDI data1 [0,127]", "MIDI data2 [0,127]"};

// The three bytes of the inputs: truncated toward zero and held to the ranges the ports announce.
void bytesOf(double x0, double x1, double x2, uint8_t (&b)[3]) {
    // For example, inputs 300.7, -3.0 and 64.9 give 255, 0 and 64.
    b[0] = static_cast<uint8_t>(midi::truncateClamped(x0, 0, 255, 0));
    b[1] = static_cast<uint8_t>(midi::truncateClamped(x1, 0, 127, 0));
    b[2] = static_cast<uint8_t>(midi::truncateClamped(x2, 0, 127, 0));
}

bool sameBytes(const uint8_t (&a)[3], const uint8_t (&b)[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

}  // namespace

// The form decides the port kind and the starting bytes. In the discrete form last is filled with
// 0xFF, which a data byte held to 127 can never equal, so the first full set of values counts as a
// change. The sample form starts from zeros, so inputs resting at zero send nothing until one
// changes or the trigger fires.
MIDIMessageCreator::MIDIMessageCreator(int form) : discrete(form != 0) {
    typeId = discrete ? "com.quorel.discrete.MIDIMessageCreator" : "com.quorel.MIDIMessageCreator";
    typeName = "Message Creator";
    NamedObject::setName("Message Creator");
    if (discrete)
        numDiscreteIn = 4;
    else
        numSampleIn = 4;
    numMidiOut = 1;
    flags &= ~flagRandomizeParameters;
    parameters.emplace(idAutoDetect, makeCheckBox(this, idAutoDetect, "Auto-detect value changes in inputs", true));
    // The discrete form sends at the first moment all three inputs have values.
    if (discrete) std::fill(std::begin(last), std::end(last), 0xFF);
}

MIDIMessageCreator::~MIDIMessageCreator() = default;

// The cap is derived from the DSP settings, so dspInfoChanged computes it again. It is stored as
// an atomic because process() reads it on the audio thread.
void MIDIMessageCreator::initialize() { limit.store(midi::messageCap(getDSPInfo()), std::memory_order_relaxed); }

void MIDIMessageCreator::dspInfoChanged() { initialize(); }

void MIDIMessageCreator::nameChannels() {
    const int32_t kind = discrete ? portDiscrete : portSample;
    for (uint32_t k = 0; k < 3; ++k) midi::namePort(inputPorts, kind, k, translate(byteNames[k]));
    // The trigger is the fourth port, index 3, which is where both paths of process() read it.
    midi::namePort(inputPorts, kind, 3, translate("Trigger"));
}

void MIDIMessageCreator::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idAutoDetect)
        autoDetect.store(boolOf(getParameter(idAutoDetect), true), std::memory_order_relaxed);
}

void MIDIMessageCreator::process() {
    if (midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    const bool detect = autoDetect.load(std::memory_order_relaxed);
    if (!discrete) {
        if (sampleInputs.size() < 4) return;
        const double* x0 = sampleInputs[0];
        const double* x1 = sampleInputs[1];
        const double* x2 = sampleInputs[2];
        const double* t = sampleInputs[3];
        const int32_t cap = limit.load(std::memory_order_relaxed);
        int32_t sent = 0;
        for (uint32_t i = 0; i < portBlockSize; ++i) {
            uint8_t b[3];
            bytesOf(x0[i], x1[i], x2[i], b);
            // The trigger is tested as a level, not as an edge: held at 1.0 with a cap of 3, it
            // sends at samples 0, 1 and 2 and then nothing more in this block.
            const bool trigger = midi::triggerFires(t[i]);
            // Besides the cap, the capacity test keeps push_back from reallocating on the audio
            // thread. A message that finds no room is dropped.
            if ((trigger || (detect && !sameBytes(b, last))) && sent < cap && out.size() < out.capacity()) {
                out.push_back(midi::makeEvent(b[0], b[1], b[2], static_cast<int32_t>(i)));
                ++sent;
            }
            // The bytes are remembered whether or not a message went out. A dropped change is not
            // sent later, and turning auto-detect on does not report differences from before.
            std::copy(std::begin(b), std::end(b), std::begin(last));
        }
        return;
    }
    if (discreteInputs.size() < 4 || discreteInputLatches.size() < 4) return;
    mergeDiscreteInputs();
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        // Only the three byte inputs are latched, so values that arrive at different moments still
        // combine into one message. The trigger is read from the slice alone, with 0.0 as its
        // default.
        midi::latchInputs(slice, discreteInputs, discreteInputLatches, 3);
        const double trigger = midi::stepValue(slice, discreteInputs, 3, 0.0);
        // Until each of the three inputs has had a value there is no complete message. Triggers in
        // that time are passed over, and last keeps its starting bytes.
        if (discreteInputLatches[0].kind == DiscreteEvent::noEventKind ||
            discreteInputLatches[1].kind == DiscreteEvent::noEventKind ||
            discreteInputLatches[2].kind == DiscreteEvent::noEventKind)
            continue;
        uint8_t b[3];
        bytesOf(discreteInputLatches[0].value, discreteInputLatches[1].value, discreteInputLatches[2].value, b);
        // This path has no per-block message cap; the room in the output list is the only limit.
        if ((midi::triggerFires(trigger) || (detect && !sameBytes(b, last))) && out.size() < out.capacity())
            out.push_back(midi::makeEvent(b[0], b[1], b[2], midi::offsetInBlock(slice.sampleOffset, portBlockSize)));
        std::copy(std::begin(b), std::end(b), std::begin(last));
    }
}

MIDIMessageExtractor::MIDIMessageExtractor(int form) : discrete(form != 0) {
    typeId = discrete ? "com.quorel.discrete.MIDIMessageExtractor" : "com.quorel.MIDIMessageExtractor";
    typeName = "Message Extractor";
    NamedObject::setName("Message Extractor");
    numMidiIn = 1;
    if (discrete)
        numDiscreteOut = 3;
    else
        numSampleOut = 3;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

MIDIMessageExtractor::~MIDIMessageExtractor() = default;

void MIDIMessageExtractor::nameChannels() {
    for (uint32_t k = 0; k < 3; ++k)
        midi::namePort(outputPorts, discrete ? portDiscrete : portSample, k, translate(byteNames[k]));
}

void MIDIMessageExtractor::process() {
    if (midiInputs.empty()) return;
    if (discrete) {
        if (discreteOutputs.size() < 3) return;
        for (const MIDIEvent& event : midiInputs[0]) {
            // A negative offset is raised to 0 before the conversion, since -1 would become a huge
            // unsigned number. All three outputs get an event at the same offset, so the bytes of
            // one message stay aligned.
            const auto offset = static_cast<uint32_t>(std::max(event.sampleOffset, 0));
            discreteOutputs[0].push_back(DiscreteEvent::makeValue(offset, event.status));
            discreteOutputs[1].push_back(DiscreteEvent::makeValue(offset, event.data1));
            discreteOutputs[2].push_back(DiscreteEvent::makeValue(offset, event.data2));
        }
        return;
    }
    if (m_sampleOut.size() < 3) return;
    // The first function takes each message into held, the second fills the stretches of samples
    // with it. held is a member, so a block without messages repeats the last one: after 0x90, 60,
    // 100 the outputs stay at 144, 60 and 100.
    midi::walkBlock(
        midiInputs[0], portBlockSize,
        [&](const MIDIEvent& event, size_t) {
            held[0] = event.status;
            held[1] = event.data1;
            held[2] = event.data2;
        },
        [&](uint32_t start, uint32_t length) {
            for (uint32_t k = 0; k < 3; ++k) std::fill(m_sampleOut[k] + start, m_sampleOut[k] + start + length, held[k]);
        });
}

MIDISysExMessageCreator::MIDISysExMessageCreator(int bytes, int)
    : count(bytes == 16 || bytes == 32 ? static_cast<uint32_t>(bytes) : 8u) {
    // count is 8 unless 16 or 32 was asked for, and the id uses the checked value: a request for
    // 12 bytes ends in "_8".
    char text[64];
    std::snprintf(text, sizeof text, "com.quorel.MIDISysExMessageCreator_%u", count);
    typeId = text;
    typeName = "SysEx Message Creator";
    NamedObject::setName("SysEx Message Creator");
    // One port more than the bytes: the trigger sits at index count, after the last byte input.
    numSampleIn = count + 1;
    numMidiOut = 1;
    flags &= ~flagRandomizeParameters;
    parameters.emplace(idAutoDetect, makeCheckBox(this, idAutoDetect, "Auto-detect value changes in inputs", true));
    parameters.emplace(idNote, new Parameter(this, idNote, translate("F0 and F7 are automatically added"), "",
                                             controlValueDisplay, true, "", Parameter::curveLinear));
    // The room is reserved here so that process(), which checks the capacity before adding, need
    // not allocate.
    sysExOut.reserve(recordRoom);
}

MIDISysExMessageCreator::~MIDISysExMessageCreator() = default;

void MIDISysExMessageCreator::nameChannels() {
    for (uint32_t k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%02u", translate("SysEx byte ").c_str(), k + 1);
        midi::namePort(inputPorts, portSample, k, name);
    }
    midi::namePort(inputPorts, portSample, count, translate("Trigger"));
}

// The note is a label: changing it marks nothing modified.
void MIDISysExMessageCreator::parameterChanged(int32_t id, Parameter* parameter) {
    if (id == idNote) return;
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idAutoDetect)
        autoDetect.store(boolOf(getParameter(idAutoDetect), true), std::memory_order_relaxed);
}

void MIDISysExMessageCreator::process() {
    // Cleared before the port check, so that an early return does not leave the previous block's
    // records in place.
    sysExOut.clear();
    if (sampleInputs.size() < count + 1) return;
    const bool detect = autoDetect.load(std::memory_order_relaxed);
    // Inputs without a cable take no part in either the comparison or the message. With cables on
    // bytes 1, 2 and 5 only, a record has five bytes: F0, the three values and F7.
    bool cabled[32] = {};
    for (const ChannelInfo& port : inputPorts)
        if (port.kind == portSample && port.indexInKind < count) cabled[port.indexInKind] = port.connectionCount > 0;
    const double* trigger = sampleInputs[count];
    for (uint32_t i = 0; i < portBlockSize; ++i) {
        bool changed = false;
        for (uint32_t j = 0; j < count; ++j) {
            if (!cabled[j]) continue;
            // The upper limit is 127 because a byte with its high bit set is a status byte in MIDI
            // and cannot stand inside the system exclusive data.
            const auto v = static_cast<uint8_t>(midi::truncateClamped(sampleInputs[j][i], 0, 127, 0));
            if (v != last[j] && detect) changed = true;
            // Updated even with auto-detect off, so that turning it on does not report an old
            // difference.
            last[j] = v;
        }
        // Unlike in the Message Creator, the trigger must be exactly 1.0; 1.5 sends nothing. Held
        // at 1.0, it adds a record at every sample while there is room.
        if (!changed && trigger[i] != 1.0) continue;
        // The loop goes on when the records are full, because last must keep following the inputs
        // to the end of the block.
        if (sysExOut.size() >= sysExOut.capacity()) continue;
        SysExRecord record;
        uint8_t length = 0;
        // The longest record is 34 bytes, 32 values and the two frame bytes. A trigger with no
        // byte input cabled gives just F0 and F7.
        record.data[length++] = 0xF0;
        for (uint32_t j = 0; j < count; ++j)
            if (cabled[j]) record.data[length++] = last[j];
        record.data[length++] = 0xF7;
        record.length = length;
        sysExOut.push_back(record);
    }
}

}  // namespace quorel
