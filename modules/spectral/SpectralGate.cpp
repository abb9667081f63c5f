/*
 * Sets spectral bins outside two bounds to 0, for magnitudes or frequencies. parameterChanged puts
 * the ranged parameter values into two atomics, and process reads them once per block, keeping the
 * pair of the previous block in applied1 and applied2. The magnitude branch works with that older
 * pair, while the frequency branch moves from it to the new one across the bins. The frequency
 * twin also fits its range to the sample rate from both initialize and dspInfoChanged.
 */
#include "modules/spectral/SpectralGate.h"

#include <cstdio>

#include "core/DSPInfo.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Inclusive, whatever the order of the bounds; a bin that is no number passes.
inline float gated(float x, float c1, float c2) {
    // Sorting for each bin matters during a ramp, where the two bounds may cross. With 0.8 and
    // 0.2, a value of 0.2 passes and 0.9 becomes 0.
    const float lo = c1 < c2 ? c1 : c2;
    const float hi = c1 < c2 ? c2 : c1;
    return x < lo || x > hi ? 0.0f : x;
}

Parameter* makeBound(ParameterSource* owner, int32_t id, const char* name, double value, double max,
                     const char* unit) {
    return new Parameter(owner, id, translate(name), controlSlider, true, value, 0.0, max, 0.01, unit, 3,
                         Parameter::curveLinear, "");
}

}  // namespace

// Ports: one input and one output of the twin's kind. Parameters: 0 "Bound 1", 1 "Bound 2".
SpectralGate::SpectralGate(SpectralKind kind) : SpectralTwin(kind) {
    setTwinPorts(1, 1);
    const bool magnitudes = onMagnitudes();
    // 96000 is only the starting range for frequencies; followSampleRate replaces it once the DSP
    // settings are known.
    const double max = magnitudes ? 1.0 : 96000.0;
    const char* unit = magnitudes ? "" : "Hz";
    parameters.emplace(idBound1, makeBound(this, idBound1, "Bound 1", 0.0, max, unit));
    parameters.emplace(idBound2, makeBound(this, idBound2, "Bound 2", max, max, unit));
}

MagnitudeGate::MagnitudeGate() : SpectralGate(SpectralKind::magnitude) {
    typeId = "com.quorel.MagnitudeGate";
    typeName = "Magnitude Gate";
    NamedObject::setName(typeName);
}

FrequencyGate::FrequencyGate() : SpectralGate(SpectralKind::frequency) {
    typeId = "com.quorel.FrequencyGate";
    typeName = "Frequency Gate";
    NamedObject::setName(typeName);
}

SpectralGate::~SpectralGate() = default;

void SpectralGate::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // Bounds from outside the range (a layout, OSC, automation) are held inside it.
    if (id == idBound1 || id == -1) bound1.store(rangedDoubleOf(getParameter(idBound1), 0.0), std::memory_order_relaxed);
    if (id == idBound2 || id == -1) bound2.store(rangedDoubleOf(getParameter(idBound2), 0.0), std::memory_order_relaxed);
}

void SpectralGate::process() {
    if (!framesReady()) return;
    const double new1 = bound1.load(std::memory_order_relaxed);
    const double new2 = bound2.load(std::memory_order_relaxed);
    const float* const* in = twinInput(0);
    float* const* out = twinOutput(0);
    const uint32_t h = bins();
    if (onMagnitudes()) {
        for (uint32_t i = 0; i < frames(); ++i)
            for (uint32_t k = 0; k < h; ++k) out[i][k] = gated(in[i][k], applied1, applied2);
    } else {
        const double count = static_cast<float>(h);
        // With 512 bins and a bound going from 0 to 1024 Hz, the step is 2: bin 0 is tested
        // against 0 and bin 511 against 1022. The next block uses 1024 for all its bins if nothing
        // changes again.
        const float d1 = static_cast<float>((new1 - applied1) / count);
        const float d2 = static_cast<float>((new2 - applied2) / count);
        for (uint32_t i = 0; i < frames(); ++i) {
            // The ramp restarts for each frame, so all frames of the block are gated alike.
            float c1 = applied1;
            float c2 = applied2;
            for (uint32_t k = 0; k < h; ++k) {
                out[i][k] = gated(in[i][k], c1, c2);
                c1 += d1;
                c2 += d2;
            }
        }
    }
    // Updated only after the loops, because both branches still need the old pair.
    applied1 = static_cast<float>(new1);
    applied2 = static_cast<float>(new2);
}

void FrequencyGate::initialize() { followSampleRate(); }

void FrequencyGate::dspInfoChanged() { followSampleRate(); }

// Both maxima become the Nyquist frequency, which "Bound 2" takes as its default and is
// lowered to; "Bound 1" keeps its value.
void FrequencyGate::followSampleRate() {
    if (dspInfo == nullptr) return;
    const double nyquist = dspInfo->sampleRate * 0.5;
    Parameter* first = getParameter(idBound1);
    Parameter* second = getParameter(idBound2);
    if (first == nullptr || second == nullptr) return;
    // The maxima are set before bound2 is read back, so rangedDoubleOf works with the new range.
    first->setHardMax(nyquist);
    second->setHardMax(nyquist);
    char text[64];
    std::snprintf(text, sizeof text, "%f", nyquist);
    second->setDefaultText(text);
    // A fall from 48000 to 44100 lowers a value of 24000 to 22050; a rise in the sample rate
    // leaves the value where it was.
    if (doubleOf(second, 0.0) > nyquist) second->setValue(nyquist);
    // Stored directly, so process gets the bound without depending on setValue to report a change.
    bound2.store(rangedDoubleOf(second, 0.0), std::memory_order_relaxed);
}

}  // namespace quorel
