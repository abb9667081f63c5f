#pragma once
// Moves one half of a spectral frame sideways and up or down: "Horizontal Shift" rotates the bins
// by a fraction of the bin count, "Vertical Shift" adds an offset to every value, which is then
// held inside the valid range of that half (0 to 1 for magnitudes, 0 to the Nyquist frequency for
// frequencies).

#include <atomic>
#include <cstdint>

#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class SpectralShifter : public SpectralTwin {
public:
    static constexpr int32_t idHorizontalShift = 0;
    static constexpr int32_t idVerticalShift = 1;

    ~SpectralShifter() override;

    void dspInfoChanged() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    float getBinOffset() const { return binOffset.load(std::memory_order_relaxed); }
    float getVerticalOffset() const { return verticalOffset.load(std::memory_order_relaxed); }

protected:
    explicit SpectralShifter(SpectralKind kind);

private:
    void takeHorizontal();
    void takeVertical();

    std::atomic<float> binOffset{0.0f};       // bins, -bins() to bins()
    std::atomic<float> verticalOffset{0.0f};  // a magnitude, or Hz
};

class MagnitudeShifter : public SpectralShifter {
public:
    MagnitudeShifter();
};

class FrequencyShifter : public SpectralShifter {
public:
    FrequencyShifter();
};

}  // namespace quorel
