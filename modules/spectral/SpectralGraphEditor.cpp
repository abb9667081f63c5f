#include "modules/spectral/SpectralGraphEditor.h"

#include <algorithm>

namespace quorel {

// Ports: magnitude input 1, magnitude output 1.
SpectralGraphEditor::SpectralGraphEditor() : SpectralUsingGraph(2, 1, 1, 1.0) {
    typeId = "com.quorel.SpectralGraphEditor";
    typeName = "Magnitude EQ";
    NamedObject::setName(typeName);
    numMagIn = 1;
    numMagOut = 1;
}

SpectralGraphEditor::~SpectralGraphEditor() = default;

void SpectralGraphEditor::initialize() {
    SpectralUsingGraph::initialize();
    showBins("Mag for ");
}

// The gain curve comes back from what the reset saved (mapped onto the new bins), so the EQ
// never falls silent until a gain is touched again.
void SpectralGraphEditor::dspInfoChanged() {
    SpectralUsingGraph::dspInfoChanged();
    hideBins();
    initialize();
    postLoad();
}

void SpectralGraphEditor::clearGraphs() {
    if (graphsReady())
        for (int32_t k = 0; k < numBins; ++k) graph(1)[k].store(0.0f, std::memory_order_relaxed);
    changed.store(true, std::memory_order_relaxed);
}

void SpectralGraphEditor::process() {
    if (!buffersReady || !graphsReady() || portFrames == 0) return;
    const uint32_t bins = std::min<uint32_t>(portBins, static_cast<uint32_t>(numBins));
    const std::atomic<float>* gains = graph(0);
    std::atomic<float>* peaks = graph(1);
    const float* const* in = magnitudeInputFrames(0);
    float* const* out = magnitudeOutputFrames(0);
    for (uint32_t f = 0; f < portFrames; ++f)
        for (uint32_t j = 0; j < bins; ++j) {
            const float x = in[f][j];
            if (x > peaks[j].load(std::memory_order_relaxed)) peaks[j].store(x, std::memory_order_relaxed);
            out[f][j] = x * gains[j].load(std::memory_order_relaxed);
        }
    changed.store(false, std::memory_order_relaxed);
}

}  // namespace quorel
