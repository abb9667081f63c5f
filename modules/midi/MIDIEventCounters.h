#pragma once
// Three analysis modules that pass their MIDI through unchanged (the output "MIDI Passthrough")
// and derive one signal from it, at audio rate or as discrete value events:
// - the Voice Counter: notes held over all channels (a note with its detune; a second note-on
//   of a held note counts once, All Notes Off and All Sound Off empty their channel);
// - the Time Delta: samples between the two latest channel messages (system messages neither
//   count nor reset);
// - MIDI Activity: a 1.0 at every MIDI event.
//
// Threads: all state is the audio thread's; start and stop reset the time delta.

#include <cstdint>

#include "core/Dorvel.h"
#include "core/MIDINoteMonitor.h"

namespace quorel {

class MIDIEventCounter : public Dorvel {
public:
    ~MIDIEventCounter() override;

    void nameChannels() override;

protected:
    MIDIEventCounter(const char* suffix, const char* name, const char* outputName, int discreteForm);
    // The input copied to the MIDI output; false when the ports are missing.
    bool passThrough();
    // The value at an event: a discrete event, or nothing at audio rate (runs fill the output).
    void emit(const MIDIEvent& event, double value);
    void fill(uint32_t start, uint32_t length, double value);

    int discreteForm = 0;

private:
    const char* outputName;
};

class MIDIVoiceCounter : public MIDIEventCounter {
public:
    explicit MIDIVoiceCounter(int discreteForm = 0);
    void process() override;

private:
    MIDINoteMonitor held{16};
    double count = 0.0;
};

class MIDITimeDelta : public MIDIEventCounter {
public:
    explicit MIDITimeDelta(int discreteForm = 0);
    void process() override;
    void start() override;
    void stop() override;

private:
    uint64_t lastDelta = 0;
    uint64_t running = 0;
    bool waiting = true;
};

class MIDIActivity : public MIDIEventCounter {
public:
    explicit MIDIActivity(int discreteForm = 0);
    void process() override;
};

}  // namespace quorel
