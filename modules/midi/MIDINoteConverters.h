#pragma once
// Between notes and values. A frequency in Hz becomes the nearest note number, with the rest of
// the pitch in the note's detune (cents) when "Add Microtonal info to notes" is on, and an
// amplitude in [0, 1] the velocity:
// - the Note Creator is a monophonic note with a gate: a gate of exactly 1.0 starts a note, any
//   other non-zero value keeps it, a trigger of 1.0 restarts it with the values of that sample,
//   a gate of 0 ends it;
// - Note Creator 2 keeps no note: a note-on trigger sends a note-on, a note-off trigger a note-off
//   for the note the current frequency maps to (audio-rate and discrete forms);
// - Note Extractor 2 puts out the frequency, amplitude and one-sample triggers of the latest note
//   message, whatever its channel (audio-rate and discrete forms).
// Note-offs are sent as note-ons with velocity 0 on channel 1.
//
// Threads: the switch reaches the audio thread as an atomic; note state is the audio thread's.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

namespace midi {

// The note number of a frequency (the nearest, k + 0.5 going up), -1 outside 0..127 or for a
// frequency that is not a positive number.
int32_t frequencyToNote(double frequency);
// The cents from the note's tabled frequency to the frequency.
float detuneOf(double frequency, int32_t note);
// 127 from 1.0 up; else a * 127 + 0.5 truncated; 0 for an amplitude below 0 or not a number.
uint8_t velocityOf(double amplitude);
// The frequency of a note with a detune in cents; a detune that is not a finite number counts as 0.
double noteFrequency(uint8_t note, float detune, bool singlePrecisionPower);

}  // namespace midi

class DorvelMIDINoteCreator : public Dorvel {
public:
    static constexpr int32_t idMicrotonal = 0;

    DorvelMIDINoteCreator();
    ~DorvelMIDINoteCreator() override;

    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

    bool sounding() const { return noteState != 0; }

private:
    // Starts the note of f and a when there is one: true when it did.
    bool startNote(double f, double a, int32_t offset);

    std::atomic<bool> microtonal{false};
    // Audio thread only.
    int32_t noteState = 0;
    uint8_t lastNote = 255;
    float lastDetune = 0.0f;
};

class MIDINoteCreator2 : public Dorvel {
public:
    static constexpr int32_t idMicrotonal = 0;

    explicit MIDINoteCreator2(int discreteForm = 0);
    ~MIDINoteCreator2() override;

    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

private:
    void send(double f, double a, bool on, int32_t offset);

    int discreteForm = 0;
    std::atomic<bool> microtonal{false};
};

class MIDINoteExtractor2 : public Dorvel {
public:
    explicit MIDINoteExtractor2(int discreteForm = 0);
    ~MIDINoteExtractor2() override;

    void nameChannels() override;
    void process() override;

private:
    int discreteForm = 0;
    // Audio thread only: the values held between note messages, and the triggers due at the
    // first sample of the next run.
    double heldFrequency = 0.0;
    double heldAmplitude = 0.0;
    double pendingNoteOn = 0.0;
    double pendingNoteOff = 0.0;
};

}  // namespace quorel
