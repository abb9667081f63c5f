/*
 * Sorts MIDI events between two outputs by a set of check boxes: an event whose switch is on goes
 * to the first output, otherwise to the second. The two modules differ in how they find the
 * switch, one by the kind of message and the other by the exact system status byte. In both,
 * parameterChanged copies the boxes into an array of atomics through followSwitches, and process()
 * reads that array for each event.
 */
#include "modules/midi/MIDIMessageFilters.h"

#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Both: MIDI in 1; MIDI out "Filtered Output", "Rejected Output"; check boxes, all on, names
// not translated.

namespace {

// The position is both the parameter id and the index that process() computes, so the order cannot
// change on one side alone.
const char* const messageSwitches[MIDIMessageFilter::switchCount] = {
    "Note On", "Note Off", "Poly Key Pressure", "CCs", "Program Changes", "Channel Pressure", "Pitch Bend",
    "Misc Sysex"};

// id: name, status byte
struct SystemSwitch {
    const char* name;
    uint8_t status;
};
// The position is the parameter id, and systemSwitchOf below must lead to the same one: "Clock" is
// entry 4, and status 0xF8 finds 4 at index 8. 0xF0 and 0xF7 have no entry there and give -1.
const SystemSwitch systemSwitches[MIDIMiscSysexFilter::switchCount] = {
    {"MTC Quarter Frame", 0xF1}, {"Song Position", 0xF2}, {"Song Select", 0xF3}, {"Tune Request", 0xF6},
    {"Clock", 0xF8},             {"Start", 0xFA},         {"Continue", 0xFB},    {"Stop", 0xFC},
    {"Active Sensing", 0xFE},    {"Reset", 0xFF},         {"0xF4", 0xF4},        {"0xF5", 0xF5},
    {"0xF9", 0xF9},              {"0xFD", 0xFD}};

// The switch of a system status byte, -1 for none; indexed by status - 0xF0.
constexpr int8_t systemSwitchOf[16] = {-1, 0, 1, 2, 10, 11, 3, -1, 4, 12, 5, 6, 7, 13, 8, 9};

Parameter* makeSwitch(Dorvel& owner, uint32_t k, const char* name) {
    return new Parameter(&owner, static_cast<int32_t>(k), name, true, controlCheckBox, true, Parameter::curveLinear);
}

template <size_t N>
void followSwitches(Dorvel& owner, int32_t id, Parameter* parameter, std::atomic<bool> (&mirror)[N]) {
    // An id of -1 reads every switch again through the owner. N comes from the array itself, so
    // the range check below fits either module.
    if (id == -1) {
        for (size_t k = 0; k < N; ++k)
            mirror[k].store(boolOf(owner.getParameter(static_cast<int32_t>(k)), true), std::memory_order_relaxed);
    } else if (id >= 0 && id < static_cast<int32_t>(N)) {
        mirror[id].store(boolOf(parameter, true), std::memory_order_relaxed);
    }
}

}  // namespace

MIDIMessageFilter::MIDIMessageFilter() {
    typeId = "com.quorel.MIDIMessageFilter";
    typeName = "Message Filter";
    NamedObject::setName("Message Filter");
    numMidiIn = 1;
    numMidiOut = 2;
    // Matches the default of the check boxes, so events pass as the boxes show even before the
    // first parameterChanged.
    for (auto& on : kindEnabled) on.store(true, std::memory_order_relaxed);
    for (uint32_t k = 0; k < switchCount; ++k) parameters.emplace(k, makeSwitch(*this, k, messageSwitches[k]));
}

MIDIMessageFilter::~MIDIMessageFilter() = default;

void MIDIMessageFilter::nameChannels() { midi::nameTwoOutputs(outputPorts); }

void MIDIMessageFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    followSwitches(*this, id, parameter, kindEnabled);
}

void MIDIMessageFilter::process() {
    if (midiInputs.empty() || midiOutputs.size() < 2) return;
    for (const MIDIEvent& event : midiInputs[0]) {
        const uint8_t kind = midi::kindOf(event);
        if (kind < 0x80) continue;  // a data byte where the status should be
        // 0x80 .. 0xF0 in steps of 16 give 0 .. 7; a note-on with velocity 0 is a note-off.
        uint32_t k = (kind >> 4) - 8;
        // The list has Note On first, while 0x80 is note-off, so these two swap. Status 0x83 gives
        // 1, 0x95 gives 0 with velocity 100 and 1 with velocity 0. Other kinds keep their number:
        // 0xE0 gives 6, "Pitch Bend".
        if (k == 0)
            k = 1;
        else if (k == 1)
            k = midi::isNoteOn(event) ? 0 : 1;
        midiOutputs[kindEnabled[k].load(std::memory_order_relaxed) ? 0 : 1].push_back(event);
    }
}

MIDIMiscSysexFilter::MIDIMiscSysexFilter() {
    typeId = "com.quorel.MIDIMiscSysexFilter";
    typeName = "Misc Sysex Filter";
    NamedObject::setName("Misc Sysex Filter");
    numMidiIn = 1;
    numMidiOut = 2;
    for (auto& on : statusEnabled) on.store(true, std::memory_order_relaxed);
    for (uint32_t k = 0; k < switchCount; ++k) parameters.emplace(k, makeSwitch(*this, k, systemSwitches[k].name));
}

MIDIMiscSysexFilter::~MIDIMiscSysexFilter() = default;

void MIDIMiscSysexFilter::nameChannels() { midi::nameTwoOutputs(outputPorts); }

void MIDIMiscSysexFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    followSwitches(*this, id, parameter, statusEnabled);
}

void MIDIMiscSysexFilter::process() {
    if (midiInputs.empty() || midiOutputs.size() < 2) return;
    for (const MIDIEvent& event : midiInputs[0]) {
        // Channel messages get -1 as well and so always go to the rejected output. The test k >= 0
        // has to come first in the next line, as it guards the array index.
        const int32_t k = event.status >= 0xF0 ? systemSwitchOf[event.status - 0xF0] : -1;
        const bool pass = k >= 0 && statusEnabled[k].load(std::memory_order_relaxed);
        midiOutputs[pass ? 0 : 1].push_back(event);
    }
}

}  // namespace quorel
