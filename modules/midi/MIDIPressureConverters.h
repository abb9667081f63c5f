#pragma once
// The CC Creator and Extractor's scheme in 7 bits for other kinds:
// - the Aftertouch Creator sends poly aftertouch (note number, value, trigger) and the Channel
//   Pressure Creator channel pressure (value, trigger), on channel 1, by default only when a
//   value changes; a value outside 0..127 after conversion creates nothing;
// - the Aftertouch, Channel Pressure and Channel Extractors put out the note number and value,
//   the pressure, or the channel of every message of their kind on any channel.
// Each has an audio-rate form (argument 0) and a discrete form (argument 1).
//
// Threads: "Auto-detect value changes in inputs" reaches the audio thread as an atomic; a change
// asks the audio thread to forget the values last sent before its next block.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class MIDIPressureCreator : public Dorvel {
public:
    static constexpr int32_t idAutoDetect = 0;

    ~MIDIPressureCreator() override;

    void initialize() override;
    void dspInfoChanged() override;
    void nameChannels() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

protected:
    // perNote: poly aftertouch with a note number input; else channel pressure.
    MIDIPressureCreator(bool perNote, int discreteForm);

private:
    void resetLastSent();
    bool offer(double number, double value, bool fires, int32_t offset);

    bool perNote;
    int discreteForm = 0;
    std::atomic<bool> autoDetect{true};
    std::atomic<bool> resetRequested{false};
    std::atomic<int32_t> maxMessagesPerBlock{1};
    // Audio thread only: per note number (channel pressure uses entry 0).
    int32_t lastSentValues[128];
};

class MIDIAftertouchCreator : public MIDIPressureCreator {
public:
    explicit MIDIAftertouchCreator(int discreteForm = 0);
};

class MIDIChannelPressureCreator : public MIDIPressureCreator {
public:
    explicit MIDIChannelPressureCreator(int discreteForm = 0);
};

class MIDIKindExtractor : public Dorvel {
public:
    enum class Kind { aftertouch, channelPressure, channel };

    ~MIDIKindExtractor() override;

    void nameChannels() override;
    void process() override;

protected:
    MIDIKindExtractor(Kind kind, int discreteForm);

private:
    // The output values of a message of the kind (false: not taken).
    bool valuesOf(const MIDIEvent& event, double values[2]) const;

    Kind kind;
    int discreteForm = 0;
    uint32_t outputCount = 1;
    // Audio thread only.
    double held[2] = {};
};

class MIDIAftertouchExtractor : public MIDIKindExtractor {
public:
    explicit MIDIAftertouchExtractor(int discreteForm = 0);
};

class MIDIChannelPressureExtractor : public MIDIKindExtractor {
public:
    explicit MIDIChannelPressureExtractor(int discreteForm = 0);
};

class MIDIChannelExtractor : public MIDIKindExtractor {
public:
    explicit MIDIChannelExtractor(int discreteForm = 0);
};

}  // namespace quorel
