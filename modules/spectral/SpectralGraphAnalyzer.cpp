/*
 * Forwards the magnitude inputs to the outputs with the same index while raising a peak curve per
 * bin in the matching graph. process() reads the frozen flag once per block, so a block is wholly
 * live or wholly held. While frozen, neither process() nor clearGraphs() alters the peaks. A
 * change of DSP settings hides the bins and shows them again through initialize().
 */
#include "modules/spectral/SpectralGraphAnalyzer.h"

#include <algorithm>
#include <cstdio>

namespace quorel {

namespace {

// Keeps the count within 1 to 4: 0 becomes 1 and 9 becomes 4. The constructor uses it for graphs
// and ports alike, so graph(c) pairs with port c in process().
int32_t channelCount(int32_t channels) { return std::clamp(channels, 1, 4); }

}  // namespace

// Ports: magnitude inputs and outputs 1 to n.
SpectralGraphAnalyzer::SpectralGraphAnalyzer(int32_t channels)
    : SpectralUsingGraph(channelCount(channels), channelCount(channels), channelCount(channels), 1.0) {
    char id[64];
    std::snprintf(id, sizeof id, "com.quorel.SpectralGraphAnalyzer_%d", numGraphs);
    typeId = id;
    typeName = "Spectral Graph Analyzer";
    NamedObject::setName(typeName);
    numMagIn = static_cast<uint32_t>(numGraphs);
    numMagOut = static_cast<uint32_t>(numGraphs);
}

SpectralGraphAnalyzer::~SpectralGraphAnalyzer() = default;

void SpectralGraphAnalyzer::initialize() {
    SpectralUsingGraph::initialize();
    showBins("Mag for ");
}

void SpectralGraphAnalyzer::dspInfoChanged() {
    SpectralUsingGraph::dspInfoChanged();
    hideBins();
    initialize();
}

void SpectralGraphAnalyzer::clearGraphs() {
    if (isFrozen()) return;
    SpectralUsingGraph::clearGraphs();
}

void SpectralGraphAnalyzer::process() {
    if (!buffersReady || !graphsReady() || portFrames == 0) return;
    const uint32_t bins = std::min<uint32_t>(portBins, static_cast<uint32_t>(numBins));
    const bool holding = isFrozen();
    for (int32_t c = 0; c < numGraphs; ++c) {
        std::atomic<float>* peaks = graph(c);
        const float* const* in = magnitudeInputFrames(static_cast<uint32_t>(c));
        float* const* out = magnitudeOutputFrames(static_cast<uint32_t>(c));
        for (uint32_t f = 0; f < portFrames; ++f)
            for (uint32_t j = 0; j < bins; ++j) {
                if (holding) {
                    out[f][j] = peaks[j].load(std::memory_order_relaxed);
                    continue;
                }
                const float x = in[f][j];
                // From a peak of 0.4, inputs 0.3, 0.7 and 0.5 leave 0.7 stored. A NaN fails the
                // comparison and never becomes a peak.
                if (x > peaks[j].load(std::memory_order_relaxed)) peaks[j].store(x, std::memory_order_relaxed);
                out[f][j] = x;
            }
    }
    changed.store(false, std::memory_order_relaxed);
}

}  // namespace quorel
