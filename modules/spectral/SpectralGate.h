#pragma once
// Passes the bins whose value lies between two bounds (inclusive, in either order) and sets the
// others to 0. The magnitude twin gates magnitudes from 0 to 1 and applies new bounds from the
// next block; the frequency twin gates frequencies up to the Nyquist frequency and ramps new
// bounds over the bins of the block that first reads them.

#include <atomic>
#include <cstdint>

#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class SpectralGate : public SpectralTwin {
public:
    static constexpr int32_t idBound1 = 0;
    static constexpr int32_t idBound2 = 1;

    ~SpectralGate() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    explicit SpectralGate(SpectralKind kind);

    std::atomic<double> bound1{0.0};  // the parameters, written by parameter changes
    std::atomic<double> bound2{0.0};
    float applied1 = 0.0f;  // the bounds of the previous block (audio thread)
    float applied2 = 0.0f;
};

class MagnitudeGate : public SpectralGate {
public:
    MagnitudeGate();
};

class FrequencyGate : public SpectralGate {
public:
    FrequencyGate();
    void dspInfoChanged() override;
    void initialize() override;

private:
    void followSampleRate();
};

}  // namespace quorel
