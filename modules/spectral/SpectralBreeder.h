#pragma once
// Mixes two spectral streams of one kind into one: each output bin is a weighted mix of the two
// input bins, with one weight ("Breed Ratio") or a fresh random weight per bin ("Crazy Genetics").

#include <atomic>
#include <cstdint>

#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class SpectralBreeder : public SpectralTwin {
public:
    static constexpr int32_t idBreedRatio = 0;
    static constexpr int32_t idCrazyGenetics = 1;

    ~SpectralBreeder() override;

    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

protected:
    explicit SpectralBreeder(SpectralKind kind);

private:
    std::atomic<double> ratio{0.0};
    std::atomic<bool> crazy{false};
};

class MagnitudeBreeder : public SpectralBreeder {
public:
    MagnitudeBreeder();
};

class FrequencyBreeder : public SpectralBreeder {
public:
    FrequencyBreeder();
};

}  // namespace quorel
