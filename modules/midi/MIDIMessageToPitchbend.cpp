/*
 * Looks up one data byte of each matching message in a table of 128 bends and sends the entry out
 * as a pitch bend on the same channel and at the same offset. The parameters are the editable side
 * of the table: parameterChanged copies them through storeEntry into atomics, and process reads
 * only those. The source index selects both the message kind and the byte, through two arrays that
 * run parallel to the list of names.
 */
#include "modules/midi/MIDIMessageToPitchbend.h"

#include <algorithm>
#include <cstdio>

#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out 1
// 0           "Source"         choice, 0 "Note Number"
// 1 .. 128    "Value for %3d"  integer slider -8192 .. 8191, k * 128 - 8192

namespace {

// The position in this list indexes sourceKind and sourceSecondByte as well, so all three must
// keep one order: 3, "CC Value", reads the second byte of a control change.
const char* const sources[] = {"Note Number", "Note Velocity",     "CC Number",      "CC Value",
                               "Aftertouch Number", "Aftertouch Value", "Program Change", "Channel Pressure"};

// The kind each source reads, and whether it reads the second data byte.
constexpr uint8_t sourceKind[8] = {midi::noteOn,       midi::noteOn,       midi::controlChange, midi::controlChange,
                                   midi::polyPressure, midi::polyPressure, midi::programChange, midi::channelPressure};
constexpr bool sourceSecondByte[8] = {false, true, false, true, false, true, false, false};

}  // namespace

// Fills the table along with the parameters, since the array has no initialiser of its own. The
// default is a straight line: entry 0 is -8192, entry 64 is 0 and entry 127 is 8128.
MIDIMessageRemapperToPitchbend::MIDIMessageRemapperToPitchbend() {
    typeId = "com.quorel.MIDIMessageRemapperToPitchbend";
    typeName = "Message To Pitchbend";
    NamedObject::setName("Message To Pitchbend");
    numMidiIn = 1;
    numMidiOut = 1;
    parameters.emplace(idSource, makeChoice(this, idSource, "Source", sources));
    for (int32_t k = 0; k < 128; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "Value for %3d", static_cast<int>(k));
        const int32_t bend = k * 128 - 8192;
        bendTable[k].store(static_cast<int16_t>(bend), std::memory_order_relaxed);
        const int32_t id = firstEntryId + k;
        parameters.emplace(id, new Parameter(this, id, name, bend, controlSlider, true, "", -8192, 8191,
                                             Parameter::curveIntegerSteps));
    }
}

MIDIMessageRemapperToPitchbend::~MIDIMessageRemapperToPitchbend() = default;

// An entry outside the bend range (a hand-edited layout, OSC) is held to it, so that the bend's
// data bytes stay 7-bit bytes.
void MIDIMessageRemapperToPitchbend::storeEntry(int32_t k) {
    // The fallback repeats the constructor's formula, and the two have to stay equal. Clamping
    // before the cast also keeps the value within 16 bits.
    const int32_t bend = std::clamp(intOf(getParameter(firstEntryId + k), k * 128 - 8192), -8192, 8191);
    bendTable[k].store(static_cast<int16_t>(bend), std::memory_order_relaxed);
}

// An id of -1 reloads the source and all 128 entries; otherwise just the one value that changed is
// stored.
void MIDIMessageRemapperToPitchbend::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idSource) source.store(intOf(getParameter(idSource)), std::memory_order_relaxed);
    if (id == -1) {
        for (int32_t k = 0; k < 128; ++k) storeEntry(k);
    } else if (id >= firstEntryId && id < firstEntryId + 128) {
        storeEntry(id - firstEntryId);
    }
}

void MIDIMessageRemapperToPitchbend::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    // Read once, so a whole block uses the same kind and byte, while table entries are read per
    // event.
    const int32_t from = source.load(std::memory_order_relaxed);
    // Guards the two eight-element arrays indexed next.
    if (from < 0 || from > 7) return;
    const uint8_t wanted = sourceKind[from];
    const bool second = sourceSecondByte[from];
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        uint8_t kind = midi::kindOf(event);
        // Note-offs are treated as note messages too, so a release also sends a bend.
        if (kind == midi::noteOff) kind = midi::noteOn;
        if (kind != wanted) continue;
        // Indexes a table of 128, so this must stay within 0 to 127.
        const uint8_t k = midi::keyOf(second ? event.data2 : event.data1);
        // Moves the signed entry to the 14-bit form of MIDI, where 8192 is the centre. Entry 0
        // becomes 8192 and is sent as low byte 0, high byte 64; 8191 becomes 16383, sent as 127
        // and 127.
        const int32_t w = bendTable[k].load(std::memory_order_relaxed) + 8192;
        out.push_back(midi::makeEvent(static_cast<uint8_t>(midi::pitchBend | midi::channelOf(event)),
                                      static_cast<uint8_t>(w & 0x7F), static_cast<uint8_t>(w >> 7), event.sampleOffset));
    }
}

}  // namespace quorel
