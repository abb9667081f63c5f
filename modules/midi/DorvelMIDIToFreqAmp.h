#pragma once
// The Note Extractor: a monophonic voice taken from a MIDI stream as four audio-rate signals,
// the frequency (Hz) of the sounding note times the pitch-wheel factor, its amplitude from the
// note-on velocity, a gate while a note sounds and a one-sample trigger at each (re)attack.
// "Stealing Mode" decides which held note sounds, "Glide Time" slides between notes and
// "Smooth amplitude changes" ramps the amplitude over the fade length of the settings.
// Muting or bypassing the module makes the first block afterwards begin with All Notes Off.
//
// Threads: the settings reach the audio thread as atomics; a new stealing mode is taken up at
// the next block start (which also forgets the current note). The note state, the newest list
// (room for newestCapacity entries made with the module, the oldest dropped when full) and the
// ramps are the audio thread's.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/Dorvel.h"
#include "modules/shared/SteadyBlocks.h"

namespace quorel {

class DorvelMIDIToFreqAmp : public Dorvel {
public:
    static constexpr int32_t idStealingMode = 0;
    static constexpr int32_t idGlideTime = 1;
    static constexpr int32_t idWheelRange = 2;
    static constexpr int32_t idAlwaysRetrig = 3;
    static constexpr int32_t idSmoothAmplitude = 4;

    enum StealingMode : int32_t { alwaysSteal = 0, useLowest = 1, useHighest = 2, useNewest = 3 };

    static constexpr size_t newestCapacity = 256;
    // 7.943 in single precision, widened: the lowest frequency of the output's range.
    static constexpr double restingFrequency = 7.942999839782715;

    DorvelMIDIToFreqAmp();
    ~DorvelMIDIToFreqAmp() override;

    void nameChannels() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void setMode(uint32_t newMode, bool notify) override;
    void process() override;
    void start() override;
    void stop() override;

    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

private:
    static int32_t noNoteOf(int32_t mode) { return mode == useHighest ? -1 : 129; }
    void resetVoice();
    void updateGlideLength();
    void handle(const MIDIEvent& event);
    void noteOn(int32_t note, int32_t velocity, float detune);
    void noteOff(int32_t note);
    void retarget(int32_t note);
    void fill(double* const out[4], uint32_t start, uint32_t length);
    using Filled = SteadyBlocks<4>;
    // Whether the four blocks hold what a whole block's fill would write now (see process).
    bool blocksHold(const Filled::Blocks& out) const;

    // Written by the parameter side, read at block start.
    std::atomic<int32_t> requestedMode{alwaysSteal};
    std::atomic<int32_t> glideLength{0};
    std::atomic<double> wheelRange{1200.0};
    std::atomic<bool> alwaysRetrig{false};
    std::atomic<bool> smoothAmplitude{true};
    std::atomic<bool> resetPending{false};

    // Audio thread only.
    int32_t mode = alwaysSteal;
    int32_t blockGlide = 0;
    double blockWheelRange = 1200.0;
    double wheelFactor = 1.0;
    double frequency = restingFrequency, targetFrequency = 0.0, frequencyStep = 0.0;
    bool frequencyRising = false;
    double amplitude = 0.0, targetAmplitude = 0.0, amplitudeStep = 0.0;
    bool amplitudeRising = false;
    int32_t currentNote = 129;
    std::array<bool, 128> held{};
    std::array<float, 128> detunes{};
    double gate = 0.0;
    double pendingTrigger = 0.0;
    std::array<int32_t, newestCapacity> newest{};
    size_t newestCount = 0;
    Filled filled;  // the last whole block filled in steady processing
};

}  // namespace quorel
