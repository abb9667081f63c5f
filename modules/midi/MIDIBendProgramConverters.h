#pragma once
// Pitch bend and program change between MIDI and values (audio-rate and discrete forms):
// - the Pitchbend Creator sends 14-bit pitch bends of a value in [-1, 1] (0 is 8192), at most
//   one more than 1042 messages a second per block at audio rate; the Program Change Creator sends
//   the program number, the integer part of its input held to 0..127. Both send on channel 1 when
//   the trigger's integer part is 1 or, with auto-detect, when the value changes;
// - the extractors read the messages of every channel: bends as [-1, 1] (8191 and 8192 exactly 0),
//   programs as 0..127, held between messages at audio rate or as value events.
//
// Threads: the switch and the message cap reach the audio thread as atomics.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIBendProgramCreator : public Dorvel {
public:
    static constexpr int32_t idAutoDetect = 0;

    ~MIDIBendProgramCreator() override;

    void initialize() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

protected:
    MIDIBendProgramCreator(bool pitchBend, int discreteForm);

private:
    // The message's value for an input, false for no number.
    bool convert(double x, int32_t& value) const;
    void send(int32_t value, int32_t offset);

    bool bend = true;
    int discreteForm = 0;
    std::atomic<bool> autoDetect{true};
    std::atomic<bool> forgetLastSent{false};
    std::atomic<int32_t> limit{1};
    int32_t lastSent = -1;  // audio thread
};

class MIDIPitchbendCreator : public MIDIBendProgramCreator {
public:
    explicit MIDIPitchbendCreator(int discreteForm = 0);
};

class MIDIProgramChangeCreator : public MIDIBendProgramCreator {
public:
    explicit MIDIProgramChangeCreator(int discreteForm = 0);
};

class MIDIBendProgramExtractor : public Dorvel {
public:
    ~MIDIBendProgramExtractor() override;

    void nameChannels() override;
    void process() override;

protected:
    MIDIBendProgramExtractor(bool pitchBend, int discreteForm);

private:
    bool valueOf(const MIDIEvent& event, double& value) const;

    bool bend = true;
    int discreteForm = 0;
    double held = 0.0;  // audio thread
};

class MIDIPitchbendExtractor : public MIDIBendProgramExtractor {
public:
    explicit MIDIPitchbendExtractor(int discreteForm = 0);
};

class MIDIProgramChangeExtractor : public MIDIBendProgramExtractor {
public:
    explicit MIDIProgramChangeExtractor(int discreteForm = 0);
};

}  // namespace quorel
