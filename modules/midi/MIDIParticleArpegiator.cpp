/*
 * Turns a table of wanted velocities into note events by comparing it, once a block, with the
 * velocities last sent. requestNote and clearRequests only write the table; process alone emits
 * events and, after initialize, updates the record of what was sent. Because only the difference
 * counts, a note requested and cleared between two blocks produces nothing.
 */
#include "modules/midi/MIDIParticleArpegiator.h"

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/midi/shared/MIDIFileSchedule.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI out 1.
// 0 "Num Particles"          0 .. 127, 64, step 1
// 1 "Flow"                   0 .. 100, 50, particles launched per second
// 2 "Gravity"                -10 .. 0, -5
// 3 "Show Balls"             check box, on
// 4 "Spectrum Colors/Blue"   check box, on
// 5 "Fountain/Waterfall"     check box, off (waterfall)
// 6 "Point Size"             0 .. 10, 5

namespace {

Parameter* makeSlider(ParameterSource* owner, int32_t id, const char* name, double value, double min, double max,
                      double step, uint16_t decimals) {
    return new Parameter(owner, id, translate(name), controlSlider, true, value, min, max, step, "", decimals,
                         Parameter::curveLinear, "");
}

}  // namespace

// process reads none of these parameters; the notes it sends depend on the request table alone.
MIDIParticleArpegiator::MIDIParticleArpegiator() {
    typeId = "com.quorel.MidiParticleArpegiator";
    typeName = "MIDI Particle Arpegiator";
    NamedObject::setName(translate("MIDI Particle Arpegiator"));
    numMidiOut = 1;
    parameters.emplace(idNumParticles, makeSlider(this, idNumParticles, "Num Particles", 64.0, 0.0, 127.0, 1.0, 0));
    parameters.emplace(idFlow, makeSlider(this, idFlow, "Flow", 50.0, 0.0, 100.0, 0.01, 3));
    parameters.emplace(idGravity, makeSlider(this, idGravity, "Gravity", -5.0, -10.0, 0.0, 0.01, 3));
    parameters.emplace(idShowBalls, makeCheckBox(this, idShowBalls, "Show Balls", true));
    parameters.emplace(idSpectrumColours, makeCheckBox(this, idSpectrumColours, "Spectrum Colors/Blue", true));
    parameters.emplace(idFountain, makeCheckBox(this, idFountain, "Fountain/Waterfall", false));
    parameters.emplace(idPointSize, makeSlider(this, idPointSize, "Point Size", 5.0, 0.0, 10.0, 0.01, 3));
}

void MIDIParticleArpegiator::initialize() {
    // Requests and sent velocities both start at 0, so the first block sends nothing until a note
    // is requested.
    for (auto& r : noteRequest) r.store(0, std::memory_order_relaxed);
    noteSent.fill(0);
    dspInfoChanged();
}

void MIDIParticleArpegiator::dspInfoChanged() {
    // Every note can change in one block.
    if (!midiOutputs.empty()) midiOutputs[0].reserve(2 * noteCount);
}

void MIDIParticleArpegiator::requestNote(int32_t note, uint8_t velocity) {
    // A note outside 0..127 is ignored. The velocity keeps its low seven bits, so 200 is stored as
    // 72 and 128 as 0, which means silence. Relaxed order is enough, as no other data is published
    // with the byte.
    if (note >= 0 && note < noteCount) noteRequest[note].store(velocity & 0x7F, std::memory_order_relaxed);
}

uint8_t MIDIParticleArpegiator::requestedVelocity(int32_t note) const {
    return note >= 0 && note < noteCount ? noteRequest[note].load(std::memory_order_relaxed) : 0;
}

void MIDIParticleArpegiator::clearRequests() {
    for (auto& r : noteRequest) r.store(0, std::memory_order_relaxed);
}

void MIDIParticleArpegiator::process() {
    if (midiOutputs.empty()) return;
    std::vector<MIDIEvent>& out = midiOutputs[0];
    for (int32_t i = 0; i < noteCount; ++i) {
        // Loaded once into a local, so the comparison, the event and the record agree even if the
        // request changes meanwhile.
        const uint8_t wanted = noteRequest[i].load(std::memory_order_relaxed);
        if (wanted == noteSent[i]) continue;
        MIDIEvent event;
        // A change from 64 to 100 is sent as another note-on, with no note-off between them; only
        // 0 ends the note.
        event.status = wanted != 0 ? 0x90 : 0x80;
        event.data1 = static_cast<uint8_t>(i);
        event.data2 = wanted;
        // A full list keeps the change for the next block.
        if (!midifile::appendBounded(out, event)) return;
        noteSent[i] = wanted;
    }
}

}  // namespace quorel
