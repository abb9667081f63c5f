#pragma once
// Passes one, two or four magnitude streams through and records per channel and bin the peak
// magnitude since the graphs were last cleared. With one channel it can freeze: it then outputs
// the held peak curve in place of its input.

#include <atomic>
#include <cstdint>

#include "modules/spectral/shared/SpectralUsingGraph.h"

namespace quorel {

class SpectralGraphAnalyzer : public SpectralUsingGraph {
public:
    explicit SpectralGraphAnalyzer(int32_t channels);
    ~SpectralGraphAnalyzer() override;

    void initialize() override;
    void dspInfoChanged() override;
    void process() override;
    // Nothing while frozen.
    void clearGraphs() override;
    void setFrozen(bool flag) override { frozen.store(flag, std::memory_order_relaxed); }
    bool isFrozen() const { return frozen.load(std::memory_order_relaxed); }

    float getRangeMin() const override { return 0.0f; }
    float getRangeMax() const override { return 1.0f; }
    float getMaxValue() const override { return 1.0f; }
    float getMinValue() const override { return 0.0f; }

private:
    std::atomic<bool> frozen{false};  // the panel's thread writes it, the audio thread reads it
};

}  // namespace quorel
