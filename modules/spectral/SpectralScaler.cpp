#include "modules/spectral/SpectralScaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/shared/Parameters.h"

namespace quorel {

// Parameter 0 "Scale", 0 to 2 x, default 1.
SpectralScaler::SpectralScaler() {
    parameters.emplace(idScale, new Parameter(this, idScale, translate("Scale"), controlSlider, true, 1.0, 0.0, 2.0,
                                              0.01, "x", 3, Parameter::curveLinear, ""));
}

SpectralScaler::~SpectralScaler() = default;

void SpectralScaler::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // A factor from outside the range is held inside it.
    if (id == idScale || id == -1) scale.store(rangedDoubleOf(getParameter(idScale), 1.0), std::memory_order_relaxed);
}

// Ports: magnitude input 1, magnitude output 1.
MagnitudeScaler::MagnitudeScaler() {
    typeId = "com.quorel.MagnitudeScaler";
    typeName = "Magnitude Scaler";
    NamedObject::setName(typeName);
    numMagIn = 1;
    numMagOut = 1;
}

void MagnitudeScaler::process() {
    if (!framesReady()) return;
    const float s = currentScale();
    const float* const* in = magnitudeInputFrames(0);
    float* const* out = magnitudeOutputFrames(0);
    for (uint32_t i = 0; i < portFrames; ++i)
        for (uint32_t k = 0; k < portBins; ++k) out[i][k] = s * in[i][k];
}

// Ports: frequency input 1, magnitude input 1; frequency output 1, magnitude output 1.
FrequencyScaler::FrequencyScaler() {
    typeId = "com.quorel.PitchScaler";
    typeName = "Pitch Scaler";
    NamedObject::setName(typeName);
    numFreqIn = 1;
    numMagIn = 1;
    numFreqOut = 1;
    numMagOut = 1;
}

void FrequencyScaler::process() {
    if (!framesReady()) return;
    const float s = currentScale();
    const float r = s > 0.0f ? 1.0f / s : 10000.0f;
    const uint32_t m = portBins;
    for (uint32_t i = 0; i < portFrames; ++i) {
        const float* frequencyIn = frequencyInputFrames(0)[i];
        const float* magnitudeIn = magnitudeInputFrames(0)[i];
        float* frequencyOut = frequencyOutputFrames(0)[i];
        float* magnitudeOut = magnitudeOutputFrames(0)[i];
        for (uint32_t j = 0; j < m; ++j) {
            frequencyOut[j] = 0.0f;
            magnitudeOut[j] = 0.0f;
            const float position = static_cast<float>(j) * r;
            // Only a product inside the bins names a source bin (no number never does); an
            // output bin without a source stays silent and holds nothing.
            if (!(position >= 0.0f && position < static_cast<float>(m))) continue;
            const uint32_t q = std::min(static_cast<uint32_t>(position), m - 1);
            const float magnitude = magnitudeIn[q];
            if (magnitude > 0.0f) {
                magnitudeOut[j] = magnitude;
                frequencyOut[j] = s * frequencyIn[q];
            }
            if (j > 0 && frequencyOut[j] == 0.0f) {
                frequencyOut[j] = frequencyOut[j - 1];
                magnitudeOut[j] = magnitudeOut[j - 1];
            }
        }
    }
}

}  // namespace quorel
