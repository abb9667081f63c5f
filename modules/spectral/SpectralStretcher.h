#pragma once
// Coarsens one half of a spectral frame: "Stretch" sets how many bins serve as anchors, and the
// bins between two anchors are rebuilt on the straight line between them. The magnitude twin
// uses segments of a whole number of bins, the frequency twin of a fractional width.

#include <atomic>
#include <cstdint>

#include "modules/spectral/shared/SpectralTwin.h"

namespace quorel {

class SpectralStretcher : public SpectralTwin {
public:
    static constexpr int32_t idStretch = 0;

    ~SpectralStretcher() override;

    void dspInfoChanged() override;
    void process() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;

    int32_t getSegments() const { return static_cast<int32_t>(segmentsAndWidth.load(std::memory_order_relaxed) >> 32); }
    int32_t getWidth() const { return static_cast<int32_t>(segmentsAndWidth.load(std::memory_order_relaxed)); }

protected:
    explicit SpectralStretcher(SpectralKind kind);

private:
    void takeStretch();
    void stretchMagnitudes(const float* in, float* out, int32_t m, int32_t s, int32_t w) const;
    void stretchFrequencies(const float* in, float* out, int32_t m, int32_t s) const;

    // The segment count S (high half) and the whole-bin width W (low half), made together so
    // that a block never reads an S and a W of two different settings.
    std::atomic<uint64_t> segmentsAndWidth{0};
};

class MagnitudeStretcher : public SpectralStretcher {
public:
    MagnitudeStretcher();
};

class FrequencyStretcher : public SpectralStretcher {
public:
    FrequencyStretcher();
};

}  // namespace quorel
