#pragma once
// Maps the velocity of every note-on linearly from 1..127 onto a window between "Lowest
// Velocity" and "Highest Velocity" (in either order), then multiplies it by "Main Attenuation".
// A note-on whose result truncates to 0 is dropped, and so is its note-off, found by note number
// and detune whatever the channel. Everything else passes unchanged.
//
// The dropped notes are kept in storage made with the module, room for noteCapacity keys; a
// dropped note-on beyond that is not remembered (the idle side logs it) and its note-off passes.
// Threads: the window reaches the audio thread as atomics; the table is the audio thread's.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/midi/shared/NoteKeyTable.h"
#include "modules/shared/IdleHandOver.h"

namespace quorel {

class MIDIVelocityScaler : public Dorvel {
public:
    static constexpr int32_t idLowest = 0;
    static constexpr int32_t idHighest = 1;
    static constexpr int32_t idAttenuation = 2;
    static constexpr size_t noteCapacity = 2048;

    MIDIVelocityScaler();
    ~MIDIVelocityScaler() override;

    void initialize() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    size_t suppressedCount() const { return suppressedNotes.size(); }

private:
    std::atomic<int32_t> windowLow{0};
    std::atomic<float> windowWidth{127.0f};
    std::atomic<double> mainAttenuation{1.0};
    midi::NoteKeyTable suppressedNotes{noteCapacity};
    IdleHandOver idle;
};

}  // namespace quorel
