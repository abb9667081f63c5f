#pragma once
// Spectra reduced to their loudest partial: Spectral To Loudest Freq/Amp outputs the frequency
// and magnitude of the block's loudest bin as signals; Spectral To MIDI keeps one note sounding
// on MIDI channel 1 for the loudest bin above a threshold, optionally with its deviation from
// the tempered pitch in cents.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class SpectralToFreqAmp : public Dorvel {
public:
    SpectralToFreqAmp();
    ~SpectralToFreqAmp() override;
    void nameChannels() override;
    void process() override;
};

class SpectralToMIDI : public Dorvel {
public:
    static constexpr int32_t idThreshold = 0;
    static constexpr int32_t idMicrotonal = 1;

    SpectralToMIDI();
    ~SpectralToMIDI() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;
    // Processing stops, the mode leaves Processing or the settings change: the sounding note is
    // released in the next block the module writes.
    void stop() override;
    void setMode(uint32_t newMode, bool notify) override;
    void dspInfoChanged() override;

    int32_t getCurrentNote() const { return currentNote; }

private:
    void noteEvent(uint8_t note, uint8_t velocity, int32_t offset, float cents);

    std::atomic<double> detectionThreshold{0.0};
    std::atomic<bool> addMicrotonal{false};
    std::atomic<bool> releasePending{false};
    int32_t currentNote = -1;
    float currentCents = 0.0f;
};

}  // namespace quorel
