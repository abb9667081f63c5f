#pragma once
// A spectral source drawn by hand: every frame carries the graph's value per bin as magnitude,
// and the bin's frequency where the value is not zero. The graph can also be taken from the
// first frame of a phase-vocoder file of the media pool ("PVOC File").

#include <cstdint>
#include <string>

#include "engine/MediaPoolInterface.h"
#include "modules/spectral/shared/SpectralUsingGraph.h"

namespace quorel {

class SpectralGraph : public SpectralUsingGraph, public MediaPoolUser {
public:
    static constexpr int32_t idFile = 608192;
    static constexpr int32_t idShortcut = 608193;

    SpectralGraph();
    ~SpectralGraph() override;

    void initialize() override;
    void dspInfoChanged() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void process() override;

    float getRangeMin() const override { return 0.0f; }
    float getRangeMax() const override { return 1.0f; }
    float getMaxValue() const override { return 1.0f; }
    float getMinValue() const override { return 0.0f; }

    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;

private:
    // The first frame of the chosen file into the graph; nothing when no such file is pooled.
    void reloadFromFile();

    bool registered = false;
};

}  // namespace quorel
