/*
 * Replaces the key of each note-on with a random one and remembers the choice per incoming key, so
 * that the matching note-off can be rewritten the same way. parameterChanged() reduces the two
 * sliders to a low note and a span, which process() reads once per block. The remembered keys
 * outlast blocks and range changes, so a note still ends on the key it was started with.
 */
#include "modules/midi/MIDINoteShuffler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/SharedRandom.h"
#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1; MIDI out 1
// 0 "Lowest Note"   slider 0 .. 127, 0
// 1 "Highest Note"  slider 0 .. 127, 127

namespace {

constexpr uint8_t noNote = 255;

Parameter* makeNote(ParameterSource* owner, int32_t id, const char* name, double value) {
    return new Parameter(owner, id, translate(name), controlSlider, true, value, 0.0, 127.0, 1.0, "", 0,
                         Parameter::curveLinear, "");
}

}  // namespace

MIDINoteShuffler::MIDINoteShuffler() {
    typeId = "com.quorel.MidiNoteShuffler";
    typeName = "Note Shuffler";
    NamedObject::setName("Note Shuffler");
    numMidiIn = 1;
    numMidiOut = 1;
    // Filling by bytes works because the entries are single bytes; 255 lies outside the keys 0 to
    // 127 and so can mean "none".
    std::memset(noteMap, noNote, sizeof noteMap);
    parameters.emplace(idLowest, makeNote(this, idLowest, "Lowest Note", 0.0));
    parameters.emplace(idHighest, makeNote(this, idHighest, "Highest Note", 127.0));
}

MIDINoteShuffler::~MIDINoteShuffler() = default;

void MIDINoteShuffler::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id != -1 && id != idLowest && id != idHighest) return;
    // A stored value outside the note range is held to it.
    const int32_t low = std::clamp(intOf(getParameter(idLowest)), 0, 127);
    const int32_t high = std::clamp(intOf(getParameter(idHighest), 127), 0, 127);
    // Sliders at 72 and 60 give a span of 12 and a low note of 60, the same as 60 and 72.
    shuffleSpan.store(std::abs(static_cast<double>(high) - low), std::memory_order_relaxed);
    shuffleLow.store(std::min(low, high), std::memory_order_relaxed);
}

void MIDINoteShuffler::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    const int32_t low = shuffleLow.load(std::memory_order_relaxed);
    const double span = shuffleSpan.load(std::memory_order_relaxed);
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (const MIDIEvent& event : midiInputs[0]) {
        MIDIEvent copy = event;
        const uint8_t incoming = midi::keyOf(event.data1);
        if (midi::isNoteOn(event)) {
            const double r = sharedRandom() * (1.0 / sharedRandomMax);
            // Truncated before the low note is added: a draw of 0.5 with low 60 and span 12 gives
            // 66.
            const auto note = static_cast<uint8_t>(static_cast<int32_t>(r * span) + low);
            // Indexed by the incoming key alone, so the channels share an entry.
            noteMap[incoming] = note;
            copy.data1 = note;
        } else if (midi::isNoteOff(event) && noteMap[incoming] != noNote) {
            // The entry is kept after use, so a repeated note-off goes to the same key again.
            copy.data1 = noteMap[incoming];
        }
        // A note-off of a note that never started here passes as it came.
        out.push_back(copy);
    }
}

}  // namespace quorel
