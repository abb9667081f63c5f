#pragma once
// Scales a spectrum by "Scale": the magnitude twin is a spectral gain; the frequency twin ("Pitch
// Scaler") transposes, multiplying the frequencies and moving each bin to the output bin of its
// new position, holding the previous output bin where a source bin has no magnitude.

#include <atomic>
#include <cstdint>

#include "core/Dorvel.h"

namespace quorel {

class SpectralScaler : public Dorvel {
public:
    static constexpr int32_t idScale = 0;

    ~SpectralScaler() override;

    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    SpectralScaler();
    bool framesReady() const { return buffersReady && portFrames > 0 && portBins > 0; }
    float currentScale() const { return static_cast<float>(scale.load(std::memory_order_relaxed)); }

private:
    std::atomic<double> scale{0.0};
};

class MagnitudeScaler : public SpectralScaler {
public:
    MagnitudeScaler();
    void process() override;
};

class FrequencyScaler : public SpectralScaler {
public:
    FrequencyScaler();
    void process() override;
};

}  // namespace quorel
