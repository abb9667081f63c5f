#pragma once
// Delays every bin of a spectral stream (magnitude and frequency together) by its own time, up to
// five seconds: one per-bin graph value in milliseconds. Two variants: "Bin Delay" holds rings of
// a power-of-two frame count; the legacy "Bin Delay (wrong)" holds exactly five seconds of frames
// and so reads through a mask that is in general not all ones, as patches made with it expect.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "modules/spectral/shared/SpectralUsingGraph.h"

namespace quorel {

class SpectralBinDelay : public SpectralUsingGraph {
public:
    static constexpr float maximumDelayMs = 5000.0f;

    explicit SpectralBinDelay(bool powerOfTwo);
    ~SpectralBinDelay() override;

    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void setBinValue(int32_t index, float value) override;
    void start() override;
    void process() override;

    float getRangeMin() const override { return 0.0f; }
    float getRangeMax() const override { return maximumDelayMs; }
    float getMaxValue() const override { return maximumDelayMs; }
    float getMinValue() const override { return 0.0f; }

    uint32_t getRingFrames() const { return ringFrames; }
    float getFramesPerMs() const { return framesPerMs; }

private:
    struct Free {
        void operator()(float* block) const { std::free(block); }
    };
    void setDelay(int32_t bin, float ms);
    void releaseRings();

    bool powerOfTwoRing;
    uint32_t ringFrames = 0;
    uint32_t ringMask = 0;
    int64_t writePosition = 0;
    float framesPerMs = 0.0f;
    std::unique_ptr<std::atomic<float>[]> binDelayFrames;  // numBins, written by parameter changes
    // ringFrames frames of numBins floats each, zeroed (calloc: untouched pages stay unmapped).
    std::unique_ptr<float, Free> magnitudeRing;
    std::unique_ptr<float, Free> frequencyRing;
};

}  // namespace quorel
