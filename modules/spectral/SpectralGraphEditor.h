#pragma once
// Magnitude EQ: multiplies every bin's magnitude by a gain drawn per bin (graph 0, saved) and
// keeps the largest input magnitude of every bin since its panel last looked (graph 1, never
// saved), for the panel's curves.

#include <cstdint>

#include "modules/spectral/shared/SpectralUsingGraph.h"

namespace quorel {

class SpectralGraphEditor : public SpectralUsingGraph {
public:
    SpectralGraphEditor();
    ~SpectralGraphEditor() override;

    void initialize() override;
    void dspInfoChanged() override;
    void process() override;
    // The peaks only: the gain curve stays.
    void clearGraphs() override;

    float getRangeMin() const override { return 0.0f; }
    float getRangeMax() const override { return 1.0f; }
    float getMaxValue() const override { return 1.0f; }
    float getMinValue() const override { return 0.0f; }
};

}  // namespace quorel
