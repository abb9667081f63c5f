/*
 * Spreads the events of one MIDI input over many outputs. The first class reads its mode once per
 * block and hands each event to one of three routes: straight by channel, to the output chosen by
 * the last program change, or to a slot tied to the sounding note. Parameter changes and start()
 * leave requests in atomic flags, and process() acts on them before it looks at the block's
 * events. The note and CC splitters keep no state and share splitByNumber(), differing only in the
 * kinds of message they let through.
 */
#include "modules/midi/MIDISplitters.h"

#include <cstdio>
#include <cstring>

#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// MIDI Splitter: MIDI in 1; MIDI out 16
// 0 "Split By"  choice "Channel" / "Program Change" / "Note"
// 1 "Close Notes on Program Changes"  on
// 2 "Close Sustain Pedal on Program Changes"  off
//
// Note Splitter: MIDI in 1; MIDI out 128 "%s Note:%3d"
// CC Splitter:   MIDI in 1; MIDI out 128 " CC#%3d"

MIDISplitter::MIDISplitter() : MIDINoteMonitor(16), idle(*this, {}, "MIDI Splitter") {
    typeId = "com.quorel.MidiSplitter";
    typeName = "MIDI Splitter";
    NamedObject::setName("MIDI Splitter");
    numMidiIn = 1;
    numMidiOut = outputCount;
    // Entries are single bytes, so filling the array with -1 bytes makes each entry -1.
    std::memset(noteToSlot, -1, sizeof noteToSlot);
    for (int16_t& note : slotToNote) note = -1;
    static const char* const modes[] = {"Channel", "Program Change", "Note"};
    parameters.emplace(idSplitBy, makeChoice(this, idSplitBy, "Split By", modes));
    parameters.emplace(idCloseNotes, makeCheckBox(this, idCloseNotes, "Close Notes on Program Changes", true));
    parameters.emplace(idCloseSustain,
                       makeCheckBox(this, idCloseSustain, "Close Sustain Pedal on Program Changes", false));
}

MIDISplitter::~MIDISplitter() = default;

void MIDISplitter::initialize() {
    std::memset(slotInUse, 0, sizeof slotInUse);
    sustainMask = 0;
    idle.listen(getContext());
}

// The release here pairs with the acquire in process(). Several starts before the next block lead
// to one round of note-offs.
void MIDISplitter::start() { startRequested.store(true, std::memory_order_release); }

void MIDISplitter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idSplitBy) {
        // exchange() returns the old mode in the same step, so the request is raised only on the
        // way from program change to another mode, not when the same value is set again.
        const int32_t mode = intOf(getParameter(idSplitBy));
        // Leaving the program-change mode forgets its notes without sending anything.
        if (splitMode.exchange(mode, std::memory_order_relaxed) == byProgramChange && mode != byProgramChange)
            forgetRequested.store(true, std::memory_order_release);
    }
    if (id == -1 || id == idCloseNotes)
        closeNotesOnProgramChange.store(boolOf(getParameter(idCloseNotes), true), std::memory_order_relaxed);
    if (id == -1 || id == idCloseSustain) {
        const bool on = boolOf(getParameter(idCloseSustain));
        closeSustainOnProgramChange.store(on, std::memory_order_relaxed);
        // The pedal set is followed only while this setting is on. Without the request, pedals
        // noted before it was switched off would still be in the set when it comes on again. A
        // refresh of all parameters (id -1) does not raise it.
        if (id == idCloseSustain && !on) sustainClearRequested.store(true, std::memory_order_release);
    }
}

void MIDISplitter::sendPendingNoteOffs() {
    for (uint32_t slot = 0; slot < outputCount; ++slot) {
        if (!slotInUse[slot]) continue;
        // A slot without a note falls back to note 0, since -1 cast to a byte would be 255, which
        // is not a valid data byte.
        const auto note = static_cast<uint8_t>(slotToNote[slot] < 0 ? 0 : slotToNote[slot]);
        // The slot is both the output and the channel: note 60 in slot 3 ends as 0x83 60 0 on
        // output 3.
        midiOutputs[slot].push_back(midi::makeEvent(static_cast<uint8_t>(midi::noteOff | slot), note, 0, 0));
        slotInUse[slot] = false;
    }
    // Both maps have to be emptied along with slotInUse. A note left in noteToSlot would send its
    // next note-on to a slot that now counts as free and may be given to another note.
    std::memset(noteToSlot, -1, sizeof noteToSlot);
    for (int16_t& note : slotToNote) note = -1;
}

void MIDISplitter::process() {
    // Returning before the requests are taken leaves them pending for the next block that has its
    // ports. Past this point outputs 0 to 15 can be indexed without a check.
    if (midiInputs.empty() || midiOutputs.size() < outputCount) return;
    if (forgetRequested.exchange(false, std::memory_order_acquire)) clearAll();
    if (sustainClearRequested.exchange(false, std::memory_order_acquire)) sustainMask = 0;
    // After a start the notes placed on outputs are ended first; the block's own events follow.
    if (startRequested.exchange(false, std::memory_order_acquire)) sendPendingNoteOffs();
    const int32_t mode = splitMode.load(std::memory_order_relaxed);
    for (const MIDIEvent& event : midiInputs[0]) {
        if (mode == byProgramChange)
            splitByProgramChange(event);
        else if (mode == byNote)
            splitByNote(event);
        else
            midiOutputs[midi::channelOf(event)].push_back(event);
    }
    if (const uint64_t refusedNotes = takeRefused(); refusedNotes > 0) idle.countRefused(refusedNotes);
}

void MIDISplitter::splitByProgramChange(const MIDIEvent& event) {
    const uint32_t channel = midi::channelOf(event);
    if (closeSustainOnProgramChange.load(std::memory_order_relaxed)) midi::followPedal(sustainMask, event);
    // Program 3 selects output 3 and is used up by that. Program 20 has no output, so it goes on
    // to the current one like any other event.
    if (midi::kindOf(event) == midi::programChange && event.data1 < outputCount) {
        // Fetched before currentOutput changes, because the closing messages belong to the output
        // being left.
        std::vector<MIDIEvent>& out = midiOutputs[static_cast<size_t>(currentOutput)];
        const int32_t t = event.sampleOffset;
        if (closeNotesOnProgramChange.load(std::memory_order_relaxed)) {
            midi::appendController(out, channel, midi::allNotesOff, 0, t);
            midi::appendController(out, channel, midi::allSoundOff, 0, t);
            // The two controllers above go out on the program change's own channel only, while
            // notes on this output may have come from any channel, so each one is closed.
            for (uint32_t c = 0; c < midi::channelCount; ++c) closeNotes(out, t, c);
        }
        if (closeSustainOnProgramChange.load(std::memory_order_relaxed)) {
            midi::appendPedalReleases(out, sustainMask, t);
            // Emptied once the releases are out, so that the next program change does not send
            // them again.
            sustainMask = 0;
        }
        currentOutput = event.data1;
        return;
    }
    midiOutputs[static_cast<size_t>(currentOutput)].push_back(event);
    // Only events passed on are tracked, so the closing above deals with notes that were really
    // sent.
    trackEvent(event);
}

void MIDISplitter::splitByNote(const MIDIEvent& event) {
    const uint8_t key = midi::keyOf(event.data1);
    const uint8_t kind = midi::kindOf(event);
    if (midi::isNoteOn(event)) {
        // A note that already has a slot keeps it when it is struck again, so one note number
        // never holds two outputs.
        int32_t slot = noteToSlot[key];
        if (slot < 0) {
            // Takes the lowest free slot. Notes 60 and 64 get slots 0 and 1; once 60 has ended, 67
            // gets slot 0 while 64 stays where it is.
            for (uint32_t k = 0; k < outputCount && slot < 0; ++k)
                if (!slotInUse[k]) slot = static_cast<int32_t>(k);
            if (slot < 0) return;  // sixteen notes sound already
            slotInUse[slot] = true;
            slotToNote[slot] = key;
            noteToSlot[key] = static_cast<int8_t>(slot);
        }
        MIDIEvent copy = event;
        copy.status = static_cast<uint8_t>(midi::noteOn | slot);
        midiOutputs[static_cast<size_t>(slot)].push_back(copy);
    } else if (midi::isNoteOff(event)) {
        const int32_t slot = noteToSlot[key];
        // A note that found no free slot was never entered in the map, so its note-off is dropped
        // as its note-on was.
        if (slot < 0) return;
        if (slotInUse[slot]) {
            slotInUse[slot] = false;
            slotToNote[slot] = -1;
        }
        // The slot is free from here on, so a later note-on in the same block can take it. That
        // note-on is appended after this note-off, so the order on the output stays right.
        noteToSlot[key] = -1;
        MIDIEvent copy = event;
        // The kind is taken from the event, so the note-off leaves in the form it came in, with
        // only the channel changed.
        copy.status = static_cast<uint8_t>(kind | slot);
        midiOutputs[static_cast<size_t>(slot)].push_back(copy);
    } else if (kind != midi::systemMessage) {
        // Messages such as pitch bend or controllers belong to no single slot, so every output
        // gets a copy on its own channel. System messages are dropped: the lower half of their
        // status is part of the type, not a channel.
        for (uint32_t k = 0; k < outputCount; ++k) {
            MIDIEvent copy = event;
            copy.status = static_cast<uint8_t>(kind | k);
            midiOutputs[k].push_back(copy);
        }
    }
}

namespace {

// Keeps the events of one kind, each on the output of its first data byte.
void splitByNumber(const std::vector<std::vector<MIDIEvent>>& inputs, std::vector<std::vector<MIDIEvent>>& outputs,
                   bool (*kept)(uint8_t kind)) {
    if (inputs.empty() || outputs.size() < midi::keyCount) return;
    // The event itself is not altered: controller 7 on any channel goes to output 7 and keeps that
    // channel.
    for (const MIDIEvent& event : inputs[0])
        if (kept(midi::kindOf(event))) outputs[midi::keyOf(event.data1)].push_back(event);
}

}  // namespace

MIDINoteSplitter::MIDINoteSplitter() {
    typeId = "com.quorel.MIDINoteSplitter";
    typeName = "Note Splitter";
    NamedObject::setName("Note Splitter");
    numMidiIn = 1;
    numMidiOut = midi::keyCount;
}

MIDINoteSplitter::~MIDINoteSplitter() = default;

void MIDINoteSplitter::nameChannels() {
    for (uint32_t k = 0; k < midi::keyCount; ++k)
        midi::namePort(outputPorts, portMIDI, k, midi::noteText("%s Note:%3d", k));
}

void MIDINoteSplitter::process() {
    // A note's start and end carry the same number and so meet on one output. The lambda captures
    // nothing, which lets it convert to the plain function pointer that splitByNumber() takes.
    splitByNumber(midiInputs, midiOutputs, [](uint8_t kind) { return kind == midi::noteOff || kind == midi::noteOn; });
}

MIDICCSplitter::MIDICCSplitter() {
    typeId = "com.quorel.MIDICCSplitter";
    typeName = "CC Splitter";
    NamedObject::setName("CC Splitter");
    numMidiIn = 1;
    numMidiOut = midi::keyCount;
}

MIDICCSplitter::~MIDICCSplitter() = default;

void MIDICCSplitter::nameChannels() {
    for (uint32_t k = 0; k < midi::keyCount; ++k) {
        // The longest text, " CC#127", needs 7 characters and the terminator.
        char text[16];
        std::snprintf(text, sizeof text, " CC#%3d", static_cast<int>(k));
        midi::namePort(outputPorts, portMIDI, k, text);
    }
}

void MIDICCSplitter::process() {
    splitByNumber(midiInputs, midiOutputs, [](uint8_t kind) { return kind == midi::controlChange; });
}

}  // namespace quorel
