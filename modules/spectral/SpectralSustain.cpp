/*
 * Two control inputs are boiled down to one gate and one reset decision per block, and the
 * spectrum is then passed or held frame by frame. Holding relies on two pieces of state: the
 * magnitudes left in the output frames by the previous block, and a table of the frequencies that
 * belonged to them. The reset acts on the output frames before the gate is looked at, so a hold
 * can restart within the same block. If the table could not be allocated, the gate is treated as
 * closed.
 */
#include "modules/spectral/SpectralSustain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: sample inputs "Sustain Gate Input" and "Reset Trigger Input", frequency input 1,
// magnitude input 1; frequency output 1, magnitude output 1.
SpectralSustain::SpectralSustain() {
    typeId = "com.quorel.SpectralSustain";
    typeName = "Spectral Sustain";
    NamedObject::setName(typeName);
    numSampleIn = 2;
    numFreqIn = numMagIn = numFreqOut = numMagOut = 1;
    parameters.emplace(idMagnitudeMultiplier,
                       new Parameter(this, idMagnitudeMultiplier, translate("Magnitude multiplier"), controlSlider, true,
                                     0.965, 0.0, 1.0, 0.01, "x", 3, Parameter::curveLinear, ""));
    parameters.emplace(idFrequencyMultiplier,
                       new Parameter(this, idFrequencyMultiplier, translate("Frequency multiplier"), controlSlider, true,
                                     1.0, 0.0, 2.0, 0.01, "x", 3, Parameter::curveLinear, ""));
}

SpectralSustain::~SpectralSustain() = default;

void SpectralSustain::nameChannels() {
    if (inputPorts.size() < 2) return;
    inputPorts[0].name = translate("Sustain Gate Input");
    inputPorts[1].name = translate("Reset Trigger Input");
}

void SpectralSustain::allocate() {
    heldFrequencies.clear();
    try {
        // One row of bins per frame, starting at zero. A settings change comes through here too,
        // so frequencies held under the old layout are dropped.
        heldFrequencies.assign(static_cast<size_t>(portFrames) * portBins, 0.0f);
    } catch (const std::bad_alloc&) {
        heldFrequencies.clear();
        logError() << "SpectralSustain: no memory for the held frequencies; the spectrum passes through";
    }
}

void SpectralSustain::initialize() { allocate(); }
void SpectralSustain::dspInfoChanged() { allocate(); }

void SpectralSustain::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idMagnitudeMultiplier || id == -1)
        magnitudeMultiplier.store(rangedDoubleOf(getParameter(idMagnitudeMultiplier), 0.965));
    if (id == idFrequencyMultiplier || id == -1)
        frequencyMultiplier.store(rangedDoubleOf(getParameter(idFrequencyMultiplier), 1.0));
}

void SpectralSustain::process() {
    bool gate = true;
    bool reset = false;
    if (portBlockSize > 0) {
        const double* gateIn = sampleInput(0);
        const double* resetIn = sampleInput(1);
        // The gate needs the whole block: a single sample other than exactly 1 closes it for all
        // frames. The reset needs only one such sample. A sample that is not a number counts as 1
        // for both, and an empty block leaves the gate open without a reset.
        gate = std::all_of(gateIn, gateIn + portBlockSize, [](double x) { return x == 1.0 || std::isnan(x); });
        reset = std::any_of(resetIn, resetIn + portBlockSize, [](double x) { return x == 1.0 || std::isnan(x); });
    }
    if (!buffersReady || portFrames == 0) return;
    // Without the held table a held spectrum has no frequencies: it passes through instead.
    if (heldFrequencies.size() != static_cast<size_t>(portFrames) * portBins) gate = false;
    const float mm = static_cast<float>(magnitudeMultiplier.load(std::memory_order_relaxed));
    const float fm = static_cast<float>(frequencyMultiplier.load(std::memory_order_relaxed));
    const size_t bytes = static_cast<size_t>(portBins) * sizeof(float);
    for (uint32_t f = 0; f < portFrames; ++f) {
        const float* magnitudeIn = magnitudeInputFrames(0)[f];
        const float* frequencyIn = frequencyInputFrames(0)[f];
        float* magnitudeOut = magnitudeOutputFrames(0)[f];
        float* frequencyOut = frequencyOutputFrames(0)[f];
        // Clearing the outputs removes the magnitudes the hold below compares with, so in a held
        // block any input above 0 becomes the new maximum at once. With the gate closed the copy
        // overwrites the zeros.
        if (reset) {
            std::fill_n(magnitudeOut, portBins, 0.0f);
            std::fill_n(frequencyOut, portBins, 0.0f);
        }
        if (!gate) {
            std::memcpy(frequencyOut, frequencyIn, bytes);
            std::memcpy(magnitudeOut, magnitudeIn, bytes);
            continue;
        }
        float* held = heldFrequencies.data() + static_cast<size_t>(f) * portBins;
        for (uint32_t j = 0; j < portBins; ++j) {
            const float g = magnitudeIn[j];
            const float h = magnitudeOut[j];
            // A bin held at 0.8 with an input of 0.5 and a multiplier of 0.965 falls to 0.772, so
            // an input of 0.78 takes it over in the next block. An equal input, or one that is not
            // a number, does not take over and the held value decays.
            if (g > h) {
                magnitudeOut[j] = g;
                // The frequency is kept without the multiplier, which is applied anew on output. A
                // held 440 Hz at 0.5 therefore stays at 220 Hz instead of halving in each block,
                // and a moved slider acts on held bins too.
                held[j] = frequencyIn[j];
                frequencyOut[j] = frequencyIn[j] * fm;
            } else {
                magnitudeOut[j] = h * mm;
                frequencyOut[j] = held[j] * fm;
            }
        }
    }
}

}  // namespace quorel
