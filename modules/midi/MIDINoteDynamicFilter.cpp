/*
 * Splits incoming notes between two outputs by keeping one selected note and a list of the other
 * held ones. For each block process() copies the mode, lets reselect() act on a pending mode
 * change, then feeds the events in order to noteOn() and noteOff(). All three rank notes through
 * compare(), which depends on that copied mode. A note that changes sides is released on one
 * output and started on the other, and the selected note and the list are updated in the same
 * step, so the state and what sounds must be changed together.
 */
#include "modules/midi/MIDINoteDynamicFilter.h"

#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out "Filtered note", "Other notes"
// 0 "Filter mode"  choice "Lowest Note" / "Highest Note" / "Quietest Note" / "Loudest Note"
//
// Held entries carry 1 in the spare byte: the mark of a note moved to, or sounding on,
// "Other notes".

namespace {

constexpr uint8_t heldMark = 1;

// The note ended at an offset: its own status and note, velocity 0, the rest of its record.
MIDIEvent releaseOf(const MIDIEvent& note, int32_t offset) {
    MIDIEvent release = note;
    release.data2 = 0;
    release.sampleOffset = offset;
    return release;
}

// The same note moved to another offset; velocity and detune stay, so a note that changes outputs
// sounds there as it was played.
MIDIEvent startOf(const MIDIEvent& note, int32_t offset) {
    MIDIEvent start = note;
    start.sampleOffset = offset;
    return start;
}

// Velocity, spare byte and offset count as well as the key, so two strikes of one key are the same
// note only when their records agree in all of these.
bool sameNote(const MIDIEvent& a, const MIDIEvent& b) {
    return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           a.sampleOffset == b.sampleOffset && a.detune == b.detune && a.reserved1 == b.reserved1;
}

}  // namespace

MIDINoteDynamicFilter::MIDINoteDynamicFilter() : idle(*this, {}, "Note Filter (Dynamic)") {
    typeId = "com.quorel.MIDINoteDynamicFilter";
    typeName = "Note Filter (Dynamic)";
    NamedObject::setName("Note Filter (Dynamic)");
    numMidiIn = 1;
    numMidiOut = 2;
    // Room for the full list is made here, so that hold() can append on the audio thread without
    // allocating.
    otherHeldNotes.reserve(heldCapacity);
    static const char* const modes[] = {"Lowest Note", "Highest Note", "Quietest Note", "Loudest Note"};
    parameters.emplace(idFilterMode, makeChoice(this, idFilterMode, "Filter mode", modes));
}

MIDINoteDynamicFilter::~MIDINoteDynamicFilter() = default;

void MIDINoteDynamicFilter::initialize() { idle.listen(getContext()); }

void MIDINoteDynamicFilter::nameChannels() { midi::nameTwoOutputs(outputPorts, "Filtered note", "Other notes"); }

// An id of -1 is treated like a change of the mode itself and also requests a new selection.
void MIDINoteDynamicFilter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != -1 && id != idFilterMode) return;
    filterMode.store(intOf(getParameter(idFilterMode)), std::memory_order_relaxed);
    modeChanged.store(true, std::memory_order_release);
}

// The two pitch modes rank by key, the two loudness modes by velocity.
int32_t MIDINoteDynamicFilter::rankOf(const MIDIEvent& note) const {
    return midi::keyOf(mode == lowestNote || mode == highestNote ? note.data1 : note.data2);
}

// The sign is turned for the lowest and quietest modes, so that above 0 means better in each mode.
// In lowest mode key 55 against key 60 gives a difference of -5 and a result of 5.
int32_t MIDINoteDynamicFilter::compare(const MIDIEvent& a, const MIDIEvent& b) const {
    const int32_t difference = rankOf(a) - rankOf(b);
    return mode == highestNote || mode == loudestNote ? difference : -difference;
}

// The first of the best ranked; the list is not empty.
size_t MIDINoteDynamicFilter::bestHeld() const {
    // Only a strictly better entry replaces the best so far: in loudest mode the velocities 80,
    // 100, 100 give index 1.
    size_t best = 0;
    for (size_t k = 1; k < otherHeldNotes.size(); ++k)
        if (compare(otherHeldNotes[k], otherHeldNotes[best]) > 0) best = k;
    return best;
}

void MIDINoteDynamicFilter::hold(const MIDIEvent& note) {
    // Appending past the reserved room would reallocate on the audio thread, so the note is
    // counted as refused instead.
    if (otherHeldNotes.size() == heldCapacity) {
        idle.countRefused();
        return;
    }
    otherHeldNotes.push_back(note);
    otherHeldNotes.back().data3 = heldMark;
}

// Runs ahead of the block's events, so what it sends goes out at offset 0 and the outputs stay in
// time order.
void MIDINoteDynamicFilter::reselect() {
    std::vector<MIDIEvent>& filtered = midiOutputs[0];
    std::vector<MIDIEvent>& other = midiOutputs[1];
    if (otherHeldNotes.empty()) {
        if (hasSelectedNote) {
            // The note is forgotten: its own note-off will go to "Other notes".
            filtered.push_back(releaseOf(selectedNote, 0));
            hasSelectedNote = false;
        }
        return;
    }
    const size_t best = bestHeld();
    // A copy, not a reference: the entry is erased below while its values are still needed.
    const MIDIEvent promoted = otherHeldNotes[best];
    if (hasSelectedNote) {
        if (sameNote(promoted, selectedNote)) return;
        // The swap takes place whichever of the two ranks better.
        filtered.push_back(releaseOf(selectedNote, 0));
        other.push_back(releaseOf(promoted, 0));
        selectedNote.sampleOffset = 0;
        selectedNote.data3 = heldMark;
        other.push_back(startOf(selectedNote, 0));
        // Erased before the old selection is held: this frees a slot, so hold() has room even when
        // the list was full.
        otherHeldNotes.erase(otherHeldNotes.begin() + static_cast<std::ptrdiff_t>(best));
        hold(selectedNote);
    } else {
        other.push_back(releaseOf(promoted, 0));
        otherHeldNotes.erase(otherHeldNotes.begin() + static_cast<std::ptrdiff_t>(best));
        hasSelectedNote = true;
    }
    selectedNote = promoted;
    selectedNote.sampleOffset = 0;
    filtered.push_back(startOf(selectedNote, 0));
}

void MIDINoteDynamicFilter::noteOn(const MIDIEvent& event) {
    if (!hasSelectedNote) {
        selectedNote = event;
        hasSelectedNote = true;
        midiOutputs[0].push_back(event);
        return;
    }
    // In lowest mode with 60 selected, an incoming 55 gives 5: "Filtered note" gets the release of
    // 60 and the start of 55, "Other notes" the start of 60. An incoming 64 gives -4 and goes to
    // "Other notes" alone.
    const int32_t order = compare(event, selectedNote);
    if (order > 0) {
        selectedNote.sampleOffset = event.sampleOffset;
        midiOutputs[0].push_back(releaseOf(selectedNote, event.sampleOffset));
        selectedNote.data3 = heldMark;
        midiOutputs[1].push_back(startOf(selectedNote, event.sampleOffset));
        hold(selectedNote);
        selectedNote = event;
        midiOutputs[0].push_back(event);
    } else if (order < 0) {
        hold(event);
        midiOutputs[1].push_back(event);
    }
    // A tie is dropped: it reaches neither output and is not held.
}

void MIDINoteDynamicFilter::noteOff(const MIDIEvent& event) {
    const uint8_t note = midi::keyOf(event.data1);
    if (hasSelectedNote && note == midi::keyOf(selectedNote.data1) && event.detune == selectedNote.detune) {
        // The channel is not compared.
        const int32_t t = event.sampleOffset;
        selectedNote.sampleOffset = t;
        midiOutputs[0].push_back(releaseOf(selectedNote, t));
        if (otherHeldNotes.empty()) {
            hasSelectedNote = false;
            return;
        }
        // The best held note takes over at the offset of the note-off. In lowest mode, when 55
        // ends with 64 and 60 held, 60 is released on "Other notes" and started on "Filtered
        // note", and 64 stays in the list.
        const size_t best = bestHeld();
        MIDIEvent promoted = otherHeldNotes[best];
        // The mark belongs to notes on "Other notes", so it is cleared before the note moves
        // across.
        promoted.data3 = 0;
        midiOutputs[1].push_back(releaseOf(promoted, t));
        selectedNote = startOf(promoted, t);
        midiOutputs[0].push_back(selectedNote);
        otherHeldNotes.erase(otherHeldNotes.begin() + static_cast<std::ptrdiff_t>(best));
        return;
    }
    // Searches from the newest entry back and stops after one erase, so a key held twice loses one
    // entry per note-off. The test lowers k after comparing it, which ends the loop at 0 without
    // wrapping the unsigned index.
    for (size_t k = otherHeldNotes.size(); k-- > 0;) {
        const MIDIEvent& held = otherHeldNotes[k];
        if (midi::channelOf(held) == midi::channelOf(event) && midi::keyOf(held.data1) == note &&
            held.detune == event.detune) {
            otherHeldNotes.erase(otherHeldNotes.begin() + static_cast<std::ptrdiff_t>(k));
            break;
        }
    }
    midiOutputs[1].push_back(event);
}

void MIDINoteDynamicFilter::process() {
    // Leaving here does not take the mode change flag, so the new selection waits for a block with
    // both outputs.
    if (midiInputs.empty() || midiOutputs.size() < 2) return;
    mode = filterMode.load(std::memory_order_relaxed);
    if (modeChanged.exchange(false, std::memory_order_acquire)) reselect();
    for (const MIDIEvent& event : midiInputs[0]) {
        if (midi::isNoteOn(event))
            noteOn(event);
        else if (midi::isNoteOff(event))
            noteOff(event);
    }
}

}  // namespace quorel
