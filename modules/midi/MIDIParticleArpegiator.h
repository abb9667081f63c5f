#pragma once
// The Particle Arpeggiator: plays the notes of a bouncing-particle simulation. Particle i stands
// for MIDI note i; the simulation (ParticleSimulation, stepped by the module's view on the GUI
// tick) writes the velocity each note should sound with into noteRequest, and every block turns
// the entries that changed into note-ons and note-offs on channel 1.
//
// Threads: the GUI thread writes noteRequest one whole byte at a time, without a lock; the audio
// thread reads it, so a change made during a block goes out in the next one.

#include <array>
#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIParticleArpegiator : public Dorvel {
public:
    static constexpr int32_t idNumParticles = 0;
    static constexpr int32_t idFlow = 1;
    static constexpr int32_t idGravity = 2;
    static constexpr int32_t idShowBalls = 3;
    static constexpr int32_t idSpectrumColours = 4;
    static constexpr int32_t idFountain = 5;
    static constexpr int32_t idPointSize = 6;

    static constexpr int32_t noteCount = 128;

    MIDIParticleArpegiator();

    void process() override;
    void initialize() override;
    void dspInfoChanged() override;

    // GUI thread: the velocity note should sound with, 0 for silence.
    void requestNote(int32_t note, uint8_t velocity);
    uint8_t requestedVelocity(int32_t note) const;
    // Every request back to 0: the next block ends the notes that sound. The view calls it when
    // it goes, so that closing the panel leaves no note hanging.
    void clearRequests();
    uint8_t sentVelocity(int32_t note) const { return note >= 0 && note < noteCount ? noteSent[note] : 0; }

private:
    std::array<std::atomic<uint8_t>, noteCount> noteRequest{};
    std::array<uint8_t, noteCount> noteSent{};  // audio thread
};

}  // namespace quorel
