#pragma once
// Second-order recursive filter with eight responses (low, high and band pass, notch, peaking
// band, both shelves, allpass). Frequency, bandwidth and gain come from audio-rate inputs and are
// read once per block (every sample in the one-sample form).
//
// Threads: the Filter Type arrives on whichever thread changed it and is only published through
// an atomic; the audio thread adopts it at the start of its next block or sample, so the type,
// the coefficients and the history are written by the audio thread alone.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"
#include "platform/vdsp/LaneKernels.h"

namespace quorel {

class Filter : public Dorvel {
public:
    static constexpr int32_t idFilterType = 0;
    static constexpr int32_t typeCount = 8;

    // Normalised by a0: the lanes' own, so that they read a filter's section in place.
    using Coefficients = vdsp::BiquadCoefficients;

    Filter();
    ~Filter() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void start() override;
    void stop() override;
    void setMode(uint32_t newMode, bool notify) override;
    void processDiscrete() override;  // the one-sample step
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    // The lane kernel: the steady blocks of several filters side by side.
    static void processLanes(Dorvel* const* members, size_t count);

    // f in Hz, bandwidth in octaves, gain in dB, samplePeriod in seconds.
    static Coefficients design(int32_t type, double frequency, double bandwidth, double gain, double samplePeriod);

    // The type the audio thread will use from its next block on.
    int32_t getFilterType() const { return requestedType.load(std::memory_order_relaxed) & typeMask; }
    const Coefficients& getCoefficients() const { return section.coefficients; }

private:
    static constexpr int32_t typeMask = 0xFF;
    static constexpr int32_t adoptWithoutClear = 0x100;  // the loading pass keeps the history

    // Audio thread: takes over a new type and a pending clear.
    void adoptRequests();
    void clearHistory();
    void resetControls();
    struct Controls {
        double frequency, bandwidth, gain;
    };
    // Control values with their clamps; the block's, with the cable defaults.
    static Controls clamp(double frequency, double bandwidth, double gain);
    Controls blockControls() const;
    bool designCurrent(const Controls& c) const;
    void useControls(const Controls& c);
    void noteControlCables();
    // Whether process would find nothing to adopt and its design current this block, and so
    // would run its loop alone.
    bool steadyBlock();

    // What a steady block reads, from the requests to the wiring epoch, in two cache lines.
    alignas(64) std::atomic<int32_t> requestedType{0};
    std::atomic<bool> clearRequested{false};
    int32_t type = 0;
    // The coefficients and the history, as the lanes take them in place.
    vdsp::BiquadSection section;
    double lastFrequency = 0.0, lastGain = 0.0, lastBandwidth = 0.0;
    int32_t designedType = 0;  // the type the coefficients were designed for
    bool designValid = false;
    // Whether the bandwidth and gain inputs have cables, as of the wiring epoch cablesEpoch.
    bool bandwidthCabled = false;
    bool gainCabled = false;
    uint64_t cablesEpoch = UINT64_MAX;
};

}  // namespace quorel
