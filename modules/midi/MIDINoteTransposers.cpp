/*
 * Rewrites number, detune and velocity of notes on their way from MIDI input to output, and passes
 * other events on in order. The shared process asks the derived class for its offsets through
 * offsetsAt: one class loads atomics that parameterChanged fills, the other reads its sample
 * inputs. The outcome of a note-on is stored under its incoming key. The matching note-off looks
 * there first and is computed afresh only when nothing is found.
 */
#include "modules/midi/MIDINoteTransposers.h"

#include <algorithm>
#include <cmath>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIValues.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Note Transposer: MIDI in 1; MIDI out 1
// 0 "Note Transpose"        -127 .. 127, step 1, "semitones", 0
// 1 "Note Detune"           -50 .. 50, step 0.01, "cents", precision 3, 0
// 2 "Note Wrap Around"      check box, on
// 3 "Velocity Transpose"    -127 .. 127, step 1, 0
// 4 "Velocity Wrap Around"  check box, off
//
// Basic form: sample in "Note Number transpose in semitones [-127, 127]",
// "Detune transpose in cents [-50.0, 50.0]", "Velocity value transpose [-127, 127]"; MIDI in 1;
// MIDI out 1
// 0 "Note Wrap Around"      check box, on
// 1 "Velocity Wrap Around"  check box, off

namespace {

// The range is symmetric around a default of 0, so 50.0 gives a slider from -50.0 to 50.0. An
// empty unit bypasses the translation.
Parameter* makeOffset(ParameterSource* owner, int32_t id, const char* name, double range, double step,
                      const char* unit, uint16_t precision) {
    return new Parameter(owner, id, translate(name), controlSlider, true, 0.0, -range, range, step,
                         unit[0] != '\0' ? translate(unit) : std::string(), precision, Parameter::curveLinear, "");
}

}  // namespace

NoteTransposerBase::NoteTransposerBase(const char* id, const char* name) : idle(*this, {}, "Note Transposer") {
    typeId = id;
    typeName = name;
    NamedObject::setName(name);
    numMidiIn = 1;
    numMidiOut = 1;
}

NoteTransposerBase::~NoteTransposerBase() = default;

void NoteTransposerBase::initialize() { idle.listen(getContext()); }

// At most one semitone is carried out of the detune; wrapping is one step of 128, which brings
// every note the steps can make back into 0..127.
bool NoteTransposerBase::transpose(uint8_t note, float detune, const Offsets& offsets, midi::NoteKey& out) const {
    // Both detunes are summed before the carry: a note at 30 cents with an offset of 40 gives 70,
    // sent as one semitone up and -30 cents. Exactly 50 or -50 stays on its own semitone.
    const float s = offsets.cents + detune;
    int32_t base = note;
    float cents = s;
    if (s > 50.0f) {
        base += 1;
        cents = s - 100.0f;
    } else if (!(s >= -50.0f)) {
        base -= 1;
        cents = s + 100.0f;
    }
    // The sum lies between 0 - 1 - 127 = -128 and 127 + 1 + 127 = 255, so a single step of 128 is
    // enough. With wrapping on, note 120 moved by 12 gives 132 and leaves as 4.
    int32_t n = base + offsets.semitones;
    if (noteWrapAround.load(std::memory_order_relaxed)) {
        if (n >= 128) n -= 128;
        if (n < 0) n += 128;
    }
    // With wrapping off the result can still be out of range; out is then left unwritten and the
    // caller has to drop the note.
    if (n < 0 || n > 127) return false;
    out.note = static_cast<uint8_t>(n);
    out.detune = cents;
    return true;
}

void NoteTransposerBase::process() {
    if (midiInputs.empty() || midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    // Loaded once, so the notes of a block share one velocity rule; transpose reads the note
    // switch anew for each note.
    const bool velocityWrap = velocityWrapAround.load(std::memory_order_relaxed);
    uint64_t refused = 0;
    for (const MIDIEvent& event : midiInputs[0]) {
        const uint8_t kind = midi::kindOf(event);
        if (kind != midi::noteOff && kind != midi::noteOn) {
            out.push_back(event);
            continue;
        }
        // Built from the incoming event and not from copy, because the note-off arrives with the
        // incoming number and detune.
        const midi::NoteKey key{midi::keyOf(event.data1), event.detune};
        MIDIEvent copy = event;
        midi::NoteKey sent;
        if (midi::isNoteOn(event)) {
            const Offsets offsets = offsetsAt(event.sampleOffset);
            if (!transpose(key.note, key.detune, offsets, sent)) {
                // This table is only asked whether a key is present, so the key doubles as the
                // stored value. If the insert fails, the note is dropped all the same and counted.
                if (!suppressedNotes.insert(key, key)) ++refused;
                continue;
            }
            if (!transposedNotes.insert(key, sent)) ++refused;
            copy.data1 = sent.note;
            copy.detune = sent.detune;
            int32_t w = midi::keyOf(event.data2) + offsets.velocity;
            if (velocityWrap) {
                if (w >= 128) w -= 128;
                if (w < 0) w += 128;
                // A result of 0 leaves the incoming velocity in place, because MIDI reads a
                // note-on of velocity 0 as a note-off. Velocity 100 moved by 40 gives 140 and is
                // sent as 12; moved by 28 it lands on 0 and is sent as 100.
                if (w >= 1 && w <= 127) copy.data2 = static_cast<uint8_t>(w);
            } else {
                // The lower bound is 1 for the same reason: 20 moved by -40 is sent as 1.
                copy.data2 = static_cast<uint8_t>(std::clamp(w, 1, 127));
            }
            out.push_back(copy);
            continue;
        }
        // A note-off whose note-on was dropped is dropped as well; erase tests for the entry and
        // removes it in one call.
        if (suppressedNotes.erase(key)) continue;
        if (const midi::NoteKeyTable::Entry* entry = transposedNotes.find(key)) {
            // Copied out before the erase, after which the entry must not be read. Without an
            // entry the note-off takes the offsets of its own time, and is dropped if they move it
            // out of range.
            sent = entry->sent;
            transposedNotes.erase(key);
        } else if (!transpose(key.note, key.detune, offsetsAt(event.sampleOffset), sent)) {
            continue;
        }
        copy.data1 = sent.note;
        copy.detune = sent.detune;
        out.push_back(copy);
    }
    if (refused > 0) idle.countRefused(refused);
}

MIDITranspose::MIDITranspose() : NoteTransposerBase("com.quorel.MIDITranspose", "Note Transposer") {
    parameters.emplace(idNoteTranspose, makeOffset(this, idNoteTranspose, "Note Transpose", 127.0, 1.0, "semitones", 0));
    parameters.emplace(idNoteDetune, makeOffset(this, idNoteDetune, "Note Detune", 50.0, 0.01, "cents", 3));
    parameters.emplace(idNoteWrap, makeCheckBox(this, idNoteWrap, "Note Wrap Around", true));
    parameters.emplace(idVelocityTranspose,
                       makeOffset(this, idVelocityTranspose, "Velocity Transpose", 127.0, 1.0, "", 0));
    parameters.emplace(idVelocityWrap, makeCheckBox(this, idVelocityWrap, "Velocity Wrap Around", false));
}

void MIDITranspose::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Stored values outside the ranges (a hand-edited layout, OSC) are held to them.
    if (id == -1 || id == idNoteTranspose)
        noteTranspose.store(std::clamp(intOf(getParameter(idNoteTranspose)), -127, 127), std::memory_order_relaxed);
    if (id == -1 || id == idNoteDetune)
        noteDetune.store(midi::clampedFloat(doubleOf(getParameter(idNoteDetune), 0.0), -50.0f, 50.0f, 0.0f),
                         std::memory_order_relaxed);
    if (id == -1 || id == idNoteWrap) noteWrapAround.store(boolOf(getParameter(idNoteWrap), true));
    if (id == -1 || id == idVelocityTranspose)
        velocityTranspose.store(std::clamp(intOf(getParameter(idVelocityTranspose)), -127, 127),
                                std::memory_order_relaxed);
    if (id == -1 || id == idVelocityWrap) velocityWrapAround.store(boolOf(getParameter(idVelocityWrap)));
}

// The position in the block is ignored. The three loads are independent, so an event can meet a
// new transpose together with an old detune.
NoteTransposerBase::Offsets MIDITranspose::offsetsAt(int32_t) const {
    return {noteTranspose.load(std::memory_order_relaxed),
            static_cast<float>(noteDetune.load(std::memory_order_relaxed)),
            velocityTranspose.load(std::memory_order_relaxed)};
}

BasicMIDINoteTranspose::BasicMIDINoteTranspose()
    : NoteTransposerBase("com.quorel.BasicMIDINoteTranspose", "Note Transposer") {
    numSampleIn = 3;
    parameters.emplace(idNoteWrap, makeCheckBox(this, idNoteWrap, "Note Wrap Around", true));
    parameters.emplace(idVelocityWrap, makeCheckBox(this, idVelocityWrap, "Velocity Wrap Around", false));
}

void BasicMIDINoteTranspose::nameChannels() {
    midi::namePort(inputPorts, portSample, 0, translate("Note Number transpose in semitones [-127, 127]"));
    midi::namePort(inputPorts, portSample, 1, translate("Detune transpose in cents [-50.0, 50.0]"));
    midi::namePort(inputPorts, portSample, 2, translate("Velocity value transpose [-127, 127]"));
}

void BasicMIDINoteTranspose::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idNoteWrap) noteWrapAround.store(boolOf(getParameter(idNoteWrap), true));
    if (id == -1 || id == idVelocityWrap) velocityWrapAround.store(boolOf(getParameter(idVelocityWrap)));
}

// An event outside the block, or an input that is not a number, reads as no offset.
NoteTransposerBase::Offsets BasicMIDINoteTranspose::offsetsAt(int32_t offset) const {
    // A missing port yields NAN and so takes the same path as an input that is not a number: the
    // last argument of each clamp supplies the 0.
    auto at = [&](uint32_t port) {
        return port < sampleInputs.size() ? midi::sampleAt(sampleInputs[port], portBlockSize, offset) : NAN;
    };
    return {midi::truncateClamped(at(0), -127, 127, 0), midi::clampedFloat(at(1), -50.0f, 50.0f, 0.0f),
            midi::truncateClamped(at(2), -127, 127, 0)};
}

}  // namespace quorel
