/*
 * Blends two spectral inputs bin by bin into one output. parameterChanged puts the ratio and the
 * random switch into relaxed atomics, and process picks them up without locking. With the switch
 * off, one weight serves the whole block; with it on, each bin draws its own and the ratio is
 * ignored.
 */
#include "modules/spectral/SpectralBreeder.h"

#include "base/SharedRandom.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: two inputs and one output of the twin's kind.
// Parameters: 0 "Breed Ratio" (0 to 1, default 0.5), 1 "Crazy Genetics" (default off).
SpectralBreeder::SpectralBreeder(SpectralKind kind) : SpectralTwin(kind) {
    setTwinPorts(2, 1);
    parameters.emplace(idBreedRatio, new Parameter(this, idBreedRatio, translate("Breed Ratio"), controlSlider, true,
                                                   0.5, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, ""));
    parameters.emplace(idCrazyGenetics, makeCheckBox(this, idCrazyGenetics, "Crazy Genetics", false));
}

MagnitudeBreeder::MagnitudeBreeder() : SpectralBreeder(SpectralKind::magnitude) {
    typeId = "com.quorel.MagnitudeBreeder";
    typeName = "Magnitude Breeder";
    NamedObject::setName(typeName);
}

FrequencyBreeder::FrequencyBreeder() : SpectralBreeder(SpectralKind::frequency) {
    typeId = "com.quorel.FrequencyBreeder";
    typeName = "Frequency Breeder";
    NamedObject::setName(typeName);
}

SpectralBreeder::~SpectralBreeder() = default;

void SpectralBreeder::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // An id of -1 refreshes both values, any other id just its own.
    if (id == idBreedRatio || id == -1)
        ratio.store(rangedDoubleOf(getParameter(idBreedRatio), 0.5), std::memory_order_relaxed);
    if (id == idCrazyGenetics || id == -1) crazy.store(boolOf(getParameter(idCrazyGenetics)), std::memory_order_relaxed);
}

void SpectralBreeder::process() {
    if (!framesReady()) return;
    const float* const* x = twinInput(0);
    const float* const* y = twinInput(1);
    float* const* z = twinOutput(0);
    const uint32_t h = bins();
    // Read once, so a block is never split between the two ways of mixing.
    if (!crazy.load(std::memory_order_relaxed)) {
        const float w = static_cast<float>(ratio.load(std::memory_order_relaxed));
        const float rest = 1.0f - w;
        // A ratio of 1 gives the first input, 0 the second. With 0.25, x = 0.8 and y = 0.4 the
        // result is 0.3 + 0.2 = 0.5.
        for (uint32_t i = 0; i < frames(); ++i)
            for (uint32_t k = 0; k < h; ++k) z[i][k] = rest * y[i][k] + w * x[i][k];
        return;
    }
    // One draw per bin, frames in order and bins in order; the generator is lock-free.
    constexpr double toUnit = 1.0 / 2147483647.0;
    for (uint32_t i = 0; i < frames(); ++i) {
        for (uint32_t k = 0; k < h; ++k) {
            // A draw of 0 gives weight 0 and one of 2147483647 gives weight 1.
            const float r = static_cast<float>(sharedRandom() * toUnit);
            // The two branches differ only in rounding: for magnitudes the second input's share
            // and the sum are computed in double, for frequencies everything is float. Merging
            // them could change the last bits of the output.
            if (onMagnitudes()) {
                const float weighted = r * x[i][k];
                z[i][k] = static_cast<float>(static_cast<double>(y[i][k]) * (1.0 - r) + weighted);
            } else {
                z[i][k] = y[i][k] * (1.0f - r) + r * x[i][k];
            }
        }
    }
}

}  // namespace quorel
