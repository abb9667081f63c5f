/*
 * Rewrites one property of each MIDI event and passes the event on in its place. The process()
 * methods all work alike: copy the incoming event, change the copy's status or data bytes if the
 * event qualifies, and append it to the only output. The note, CC and channel remappers share one
 * class, where the field set at construction decides both the list of choices and the byte to
 * replace, and the target travels from parameterChanged() to process() in an atomic. The basic
 * channel remapper takes its target from a sample input instead, and the last class has only a
 * direction, fixed when it is made.
 */
#include "modules/midi/MIDISingleRemappers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/ControllerNames.h"
#include "modules/midi/shared/MIDIValues.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Note, CC and Channel Remapper: MIDI in 1; MIDI out 1
// 0 "Remap To"  choice, 0: "%s Note: %3d" 0 .. 127 / " CC#%3d : %s" 0 .. 127 / "1" .. "16"
// Basic Channel Remapper: sample in "MIDI Channel [0, 15]", MIDI in 1; MIDI out 1; no window
// Note On To Note Off, Note Off To Note On: MIDI in 1; MIDI out 1; no window

MIDISingleRemapper::MIDISingleRemapper(Field which, const char* id, const char* name) : field(which) {
    typeId = id;
    typeName = name;
    NamedObject::setName(name);
    numMidiIn = 1;
    numMidiOut = 1;
    // The choice's index is also the value written into the event, so the list has to cover
    // exactly the legal range: 0..15 for a channel, 0..127 for a data byte.
    const int count = field == Field::channel ? 16 : 128;
    std::vector<std::string> choices;
    for (int v = 0; v < count; ++v) {
        char text[96];
        if (field == Field::note) {
            choices.push_back(midi::noteText("%s Note: %3d", static_cast<uint32_t>(v)));
            continue;
        }
        // Channels are shown from 1 but stored from 0: the text "16" belongs to value 15, the
        // number the status byte carries. snprintf cuts a controller name that is too long for the
        // buffer.
        if (field == Field::controller)
            std::snprintf(text, sizeof text, " CC#%3d : %s", v, controllerNames[v]);
        else
            std::snprintf(text, sizeof text, "%d", v + 1);
        choices.emplace_back(text);
    }
    auto* parameter = new Parameter(this, idRemapTo, translate("Remap To"), controlChoice, true, 0.0, 0.0,
                                    static_cast<double>(count - 1), 1.0, "", 0, Parameter::curveLinear, "");
    parameter->setChoices(choices);
    parameters.emplace(idRemapTo, parameter);
}

MIDISingleRemapper::~MIDISingleRemapper() = default;

// A target outside the parameter's range (a hand-edited layout, OSC) is held to it.
void MIDISingleRemapper::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != -1 && id != idRemapTo) return;
    // process() relies on these limits. A channel above 15 would spill into the upper half of the
    // status byte and change the kind of message, and a data byte above 127 is not valid MIDI.
    remapTo.store(std::clamp(intOf(getParameter(idRemapTo)), 0, field == Field::channel ? 15 : 127),
                  std::memory_order_relaxed);
}

void MIDISingleRemapper::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    // Read once, so all events of a block get the same target even if the parameter changes
    // meanwhile.
    const auto target = static_cast<uint8_t>(remapTo.load(std::memory_order_relaxed));
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        MIDIEvent copy = event;
        const uint8_t kind = midi::kindOf(event);
        switch (field) {
            case Field::note:
                // Note-ons and note-offs are rewritten alike, so that a note still ends on the
                // number it started with. Other kinds, poly aftertouch among them, keep their
                // data1.
                if (kind == midi::noteOff || kind == midi::noteOn) copy.data1 = target;
                break;
            case Field::controller:
                if (kind == midi::controlChange) copy.data1 = target;
                break;
            case Field::channel:
                // The upper four bits hold the kind and the lower four the channel: 0x93 with
                // target 5 becomes 0x95.
                copy.status = static_cast<uint8_t>((event.status & 0xF0) | target);
                break;
        }
        out.push_back(copy);
    }
}

MIDINoteRemapper::MIDINoteRemapper() : MIDISingleRemapper(Field::note, "com.quorel.MIDINoteRemapper", "Note Remapper") {}

MIDICCRemapper::MIDICCRemapper() : MIDISingleRemapper(Field::controller, "com.quorel.MIDICCRemapper", "CC Remapper") {}

MIDIChannelRemapper::MIDIChannelRemapper()
    : MIDISingleRemapper(Field::channel, "com.quorel.MidiChannelRemapper", "Channel Remapper") {}

MIDIBasicChannelRemapper::MIDIBasicChannelRemapper() {
    typeId = "com.quorel.MIDIBasicChannelRemapper";
    typeName = "Basic Channel Remapper";
    NamedObject::setName("Basic Channel Remapper");
    numSampleIn = 1;
    numMidiIn = 1;
    numMidiOut = 1;
    uiKind = uiNone;
    // There is no parameter to randomize or to store in a preset, so these two flags are cleared
    // and the others left as they are.
    flags &= ~(flagRandomizeParameters | flagPresets);
}

MIDIBasicChannelRemapper::~MIDIBasicChannelRemapper() = default;

void MIDIBasicChannelRemapper::nameChannels() {
    midi::namePort(inputPorts, portSample, 0, translate("MIDI Channel [0, 15]"));
}

// A channel value outside 0..15 is held to it; one that is not a number, or an event outside the
// block, leaves the event's own channel.
void MIDIBasicChannelRemapper::process() {
    if (midiInputs.empty() || midiOutputs.empty() || sampleInputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        MIDIEvent copy = event;
        // The sample is taken at the event's own offset, so two events in one block can go to
        // different channels.
        const double c = midi::sampleAt(sampleInputs[0], portBlockSize, event.sampleOffset);
        const int32_t channel = midi::truncateClamped(c, 0, 15, midi::channelOf(event));
        // The channel is within 0..15 here, so the OR cannot touch the kind in the upper bits.
        copy.status = static_cast<uint8_t>((event.status & 0xF0) | channel);
        out.push_back(copy);
    }
}

MIDINoteOffToNoteOn::MIDINoteOffToNoteOn(int toNoteOff) : noteOnToNoteOff(toNoteOff) {
    typeId = noteOnToNoteOff != 0 ? "com.quorel.MIDINoteOnToNoteOff" : "com.quorel.MIDINoteOffToNoteOn";
    typeName = noteOnToNoteOff != 0 ? "Note On To Note Off" : "Note Off To Note On";
    NamedObject::setName(typeName);
    numMidiIn = 1;
    numMidiOut = 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
}

MIDINoteOffToNoteOn::~MIDINoteOffToNoteOn() = default;

void MIDINoteOffToNoteOn::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        MIDIEvent copy = event;
        const uint8_t kind = midi::kindOf(event);
        const uint8_t channel = midi::channelOf(event);
        if (noteOnToNoteOff != 0) {
            // A note-on with velocity 0 already counts as a note-off in MIDI, so it passes
            // unchanged. Otherwise only the status changes and the velocity stays: 0x92 60 100
            // becomes 0x82 60 100.
            if (kind == midi::noteOn && event.data2 != 0) copy.status = static_cast<uint8_t>(midi::noteOff | channel);
        } else if (kind == midi::noteOff || (kind == midi::noteOn && event.data2 == 0)) {
            // Both forms of note-off arrive here, the message of its own and the note-on with
            // velocity 0, and both leave as a note-on on the same channel.
            copy.status = static_cast<uint8_t>(midi::noteOn | channel);
            // A velocity of 0 would still be read as a note-off, so it is raised to the smallest
            // one that sounds: 0x80 60 0 becomes 0x90 60 1, while a release velocity of 64 is
            // kept.
            if (copy.data2 == 0) copy.data2 = 1;
        }
        out.push_back(copy);
    }
}

}  // namespace quorel
