#pragma once
// Turns a spectral stream back into audio with a bank of table oscillators, one per bin: every
// frame each bin loud enough plays its frequency at its magnitude for one FFT length, on one of
// six shared 65536-point wave tables (re-voicing the spectrum); frames are windowed, overlap-added
// and played out one hop late. Synthesis starts at a block start that is a multiple of the FFT
// size and stops (reset) when a block is not pulled.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/ClockListener.h"
#include "core/Dorvel.h"
#include "modules/shared/TerminalClock.h"

namespace quorel {

class SpectralResynthesizer : public Dorvel, public ClockListener {
public:
    static constexpr int32_t idWaveType = 0;
    static constexpr int32_t idWindowType = 1;
    // Bins at or below this magnitude are silent.
    static constexpr double magnitudeThreshold = 0.00004;

    SpectralResynthesizer();
    ~SpectralResynthesizer() override;

    void initialize() override;
    void resetStaticDSP() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void start() override;
    void channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) override;
    void clockTick(int64_t cycleId, int32_t phase) override;
    void process() override;

    // The phase step per sample of a frequency, in 1/65536 of a cycle.
    static uint16_t phaseIncrement(float frequency, double sampleRate);

private:
    void allocate();
    void reset();

    TerminalClock clockLink{true};
    std::atomic<int32_t> waveType{0};
    std::atomic<int32_t> windowType{3};
    uint32_t fftSize = 0;
    std::vector<uint16_t> phases;
    std::vector<float> workMagnitudes;
    std::vector<float> workFrequencies;
    std::vector<double> synthFrame;
    std::vector<double> overlapAdd;  // 2N: the upper half stays zero and shifts in
    std::vector<double> outputRing;
    uint32_t ringWrite = 0;
    uint32_t ringRead = 0;
    uint32_t framesSinceSync = 0;
    bool running = false;
    bool syncedThisBlock = false;
    bool hopDue = false;
    int64_t lastProcessedCycle = 0;
};

}  // namespace quorel
