/*
 * Forces every channel message that passes onto one current channel and lets chosen notes move
 * that channel instead of sounding. Parameter changes reach assignChannel, which keeps two
 * opposite tables, note to channel and channel to note. For each block, process() first takes the
 * requests left by stop() and parameterChanged, then looks each note up in the first table. A key
 * note that names another channel goes to switchTo, which ends or forgets what the old channel
 * holds before later events leave on the new one.
 */
#include "modules/midi/MIDIKeySwitch.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1, MIDI out 1
// 0 .. 15 "KS Channel %2d"                      choice of "%s Note:%3d" for notes 0 .. 127, then
//                                                "Not Used"; "Not Used"
// 16      "Close Notes On Key Switch"           check box, off
// 17      "Close Sustain Pedal On Key Switch"   check box, off
// 18      "Send All Notes Off On Key Switch"    check box, on

MIDIKeySwitch::MIDIKeySwitch() {
    typeId = "com.quorel.MIDIKeySwitch";
    typeName = "Key Switch";
    NamedObject::setName("Key Switch");
    numMidiIn = 1;
    numMidiOut = 1;
    // Zero is a real entry in both tables (channel index 0, note 0), so the "none" values must be
    // stored before anything is looked up.
    for (auto& entry : noteToChannel) entry.store(-1, std::memory_order_relaxed);
    for (auto& entry : channelToNote) entry.store(notUsed, std::memory_order_relaxed);
    // The position in this list is the stored value: entry 60 is note 60, and "Not Used" lands at
    // 128, which equals notUsed. Adding an entry before the notes would shift every assignment.
    std::vector<std::string> choices;
    for (uint32_t note = 0; note < 128; ++note) choices.push_back(midi::noteText("%s Note:%3d", note));
    choices.emplace_back("Not Used");
    for (int32_t id = 0; id < 16; ++id) {
        char name[32];
        std::snprintf(name, sizeof name, translate("KS Channel %2d").c_str(), id + 1);
        auto* parameter = new Parameter(this, id, name, controlChoice, true, notUsed, 0.0, 128.0, 1.0, "", 0,
                                        Parameter::curveLinear, "");
        parameter->setChoices(choices);
        parameters.emplace(id, parameter);
    }
    parameters.emplace(idCloseNotes, makeCheckBox(this, idCloseNotes, "Close Notes On Key Switch", false));
    parameters.emplace(idCloseSustain, makeCheckBox(this, idCloseSustain, "Close Sustain Pedal On Key Switch", false));
    parameters.emplace(idAllNotesOff, makeCheckBox(this, idAllNotesOff, "Send All Notes Off On Key Switch", true));
}

MIDIKeySwitch::~MIDIKeySwitch() = default;

void MIDIKeySwitch::assignChannel(int32_t index) {
    // The clamp keeps v in 0 .. 128. Past the notUsed test below, v is therefore 127 at most and
    // can index the 128 entries of noteToChannel.
    const int32_t v = std::clamp(intOf(getParameter(index), notUsed), 0, notUsed);
    const uint8_t old = channelToNote[static_cast<size_t>(index)].load(std::memory_order_relaxed);
    // The old note is freed only while it still points here. If index 5 has taken note 60 from
    // index 2, the entry may already read 5 when index 2 is handled, and clearing it would undo
    // the new owner's assignment.
    if (old != notUsed && noteToChannel[old].load(std::memory_order_relaxed) == index)
        noteToChannel[old].store(-1, std::memory_order_relaxed);
    if (v == notUsed) {
        channelToNote[static_cast<size_t>(index)].store(notUsed, std::memory_order_relaxed);
        return;
    }
    const int32_t other = noteToChannel[static_cast<size_t>(v)].load(std::memory_order_relaxed);
    if (other >= 0 && other != index) {
        // A note selects one channel: the other channel gives it up, through its own parameter.
        if (Parameter* taken = getParameter(other)) {
            setParameterValue(taken, static_cast<double>(notUsed));
            fireParameterUpdate(taken, true);
        }
    }
    noteToChannel[static_cast<size_t>(v)].store(static_cast<int8_t>(index), std::memory_order_relaxed);
    channelToNote[static_cast<size_t>(index)].store(static_cast<uint8_t>(v), std::memory_order_relaxed);
}

void MIDIKeySwitch::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1)
        for (int32_t index = 0; index < 16; ++index) assignChannel(index);
    else if (id >= 0 && id < 16)
        assignChannel(id);
    if (id == -1 || id == idCloseNotes) closeNotes.store(boolOf(getParameter(idCloseNotes)), std::memory_order_relaxed);
    if (id == -1 || id == idCloseSustain) {
        const bool on = boolOf(getParameter(idCloseSustain));
        closeSustain.store(on, std::memory_order_relaxed);
        // The sustain mask is a plain field of the audio thread, so this side only asks for it to
        // be cleared. Bits left from before the switch went off would otherwise cause a pedal
        // release after it is turned on again.
        if (!on && id != -1) clearSustain.store(true, std::memory_order_relaxed);
    }
    if (id == -1 || id == idAllNotesOff)
        sendAllNotesOff.store(boolOf(getParameter(idAllNotesOff), true), std::memory_order_relaxed);
}

void MIDIKeySwitch::stop() {
    Dorvel::stop();
    // Only a flag is raised, because the closing events need the output list that process() works
    // with.
    stopPending.store(true, std::memory_order_relaxed);
}

// Everything appended here goes to the previous channel at the key note's own offset. The caller
// pushes its later events afterwards, so they follow the closing ones in the list.
void MIDIKeySwitch::switchTo(uint8_t target, const MIDIEvent& keyNote, std::vector<MIDIEvent>& out) {
    const uint8_t previous = channel;
    channel = target;
    const int32_t at = keyNote.sampleOffset;
    if (closeNotes.load(std::memory_order_relaxed))
        tracker.closeNotes(out, at, previous);
    else
        tracker.clearChannel(previous);
    if (closeSustain.load(std::memory_order_relaxed)) {
        // One bit stands for each channel index: previous = 3 tests 0x08. The release goes out
        // only if the pedal was last seen down on that channel.
        if ((sustainMask & (1u << previous)) != 0) midi::appendController(out, previous, midi::sustainPedal, 0, at);
        sustainMask = 0;
    }
    if (sendAllNotesOff.load(std::memory_order_relaxed)) {
        // Copying the key note carries over its offset; the three message bytes are then replaced.
        // For previous = 2 the status becomes 0xB2.
        MIDIEvent off = keyNote;
        off.status = static_cast<uint8_t>(midi::controlChange | previous);
        off.data1 = midi::allNotesOff;
        off.data2 = 0;
        out.push_back(off);
    }
}

void MIDIKeySwitch::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    // exchange takes the request once. It runs before the event loop, so pedal messages of this
    // block are recorded afresh.
    if (clearSustain.exchange(false, std::memory_order_relaxed)) sustainMask = 0;
    if (stopPending.exchange(false, std::memory_order_relaxed)) {
        // The closing events first; this block's input is then processed as usual.
        midi::appendController(out, channel, midi::allNotesOff, 0, 0);
        if (closeNotes.load(std::memory_order_relaxed))
            tracker.closeNotes(out, 0, channel);
        else
            tracker.clearChannel(channel);
    }
    for (const MIDIEvent& event : midiInputs[0]) {
        const uint8_t kind = midi::kindOf(event);
        // A system status has no channel in its low four bits. Merging one in would make another
        // message: 0xF8 with channel index 3 would turn into 0xF3.
        if (kind == midi::systemMessage) continue;
        MIDIEvent sent = event;
        // The incoming channel is discarded: a note-on 0x90 leaves as 0x94 while the current index
        // is 4.
        sent.status = static_cast<uint8_t>(kind | channel);
        if (kind == midi::controlChange) {
            if (closeSustain.load(std::memory_order_relaxed) && midi::keyOf(event.data1) == midi::sustainPedal) {
                // A pedal value of 64 or more counts as down and 63 or less as up. The controller
                // itself is passed on in both cases.
                if (midi::keyOf(event.data2) >= 64)
                    sustainMask = static_cast<uint16_t>(sustainMask | (1u << channel));
                else
                    sustainMask = static_cast<uint16_t>(sustainMask & ~(1u << channel));
            }
            out.push_back(sent);
            continue;
        }
        if (midi::isNoteOn(event) || midi::isNoteOff(event)) {
            const int32_t target = channelOf(event.data1);
            if (target >= 0) {
                // Only a note-on switches. Its note-off, and a repeated key note for the channel
                // already selected, are swallowed without effect.
                if (midi::isNoteOn(event) && target != channel) switchTo(static_cast<uint8_t>(target), event, out);
                continue;
            }
            // The tracker gets the rewritten event, not the original, because closeNotes and
            // clearChannel are later called with the channel the note was sent on.
            tracker.trackEvent(sent);
        }
        out.push_back(sent);
    }
}

}  // namespace quorel
