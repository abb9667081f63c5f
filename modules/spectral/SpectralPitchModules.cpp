/*
 * Reshapes spectral frames in three ways: trading magnitudes between loud and quiet bins, snapping
 * frequencies to notes, and blending two spectra. Where there are parameters, parameterChanged()
 * stores them in atomics and process() loads them once per block, so the frames of a block share
 * the same settings. The inverter also carries state from block to block: its lists, reserved
 * ahead of processing, and a running peak that sets the next block's threshold.
 */
#include "modules/spectral/SpectralPitchModules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "core/SystemProbe.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Builds a linear slider that starts at 0. The caller receives a raw pointer, which the
// constructors here hand straight to parameters.
Parameter* slider(ParameterSource* owner, int32_t id, const char* name, double value, double max, uint16_t precision) {
    return new Parameter(owner, id, translate(name), controlSlider, true, value, 0.0, max, 0.01, "", precision,
                         Parameter::curveLinear, "");
}

}  // namespace

// Subtracting 2.5 before the floor puts each note in the middle of its range. For 440 the product
// is 64, its logarithm times 17.3123 is 72, and 69.5 is floored to note 69. A low positive
// frequency gives a negative note, which wraps to a huge unsigned number: 1 Hz gives -36, far
// above 127 once converted. The range test comes first because converting a double that does not
// fit into int64_t is undefined.
uint32_t nearestNoteBits(float frequency) {
    const double y = std::floor(std::log(static_cast<double>(frequency) * 0.14545454545454545) * 17.312340490667548 - 2.5);
    if (!std::isfinite(y) || y < -9.2e18 || y > 9.2e18) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(y)));
}

// ---- Inverter ------------------------------------------------------------------------------

// Ports: frequency input 1, magnitude input 1; frequency output 1, magnitude output 1.
SpectralInverter::SpectralInverter() {
    typeId = "com.quorel.SpectralInverter";
    typeName = "Spectral Inverter";
    NamedObject::setName(typeName);
    numFreqIn = numMagIn = numFreqOut = numMagOut = 1;
    parameters.emplace(idInvertRatio, slider(this, idInvertRatio, "Invert ratio", 0.5, 1.0, 3));
    parameters.emplace(idMinimum, slider(this, idMinimum, "Min mag value", 0.001, 0.05, 6));
}

SpectralInverter::~SpectralInverter() = default;

// Room for every bin outside the audio thread: filling the lists never allocates.
void SpectralInverter::reserveLists() {
    for (auto* list : {&aboveAscending, &aboveDescending, &belowThreshold}) list->reserve(portBins);
}

void SpectralInverter::initialize() { reserveLists(); }
void SpectralInverter::dspInfoChanged() { reserveLists(); }

void SpectralInverter::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idInvertRatio || id == -1) {
        const double ratio = rangedDoubleOf(getParameter(idInvertRatio), 0.5);
        // The ratio applies to all bins of a frame, and the fraction is cut off: 512 bins at 0.3
        // give 153.
        invertCount.store(static_cast<int32_t>(static_cast<double>(portBins) * ratio), std::memory_order_relaxed);
    }
    if (id == idMinimum || id == -1) minRelative.store(rangedDoubleOf(getParameter(idMinimum), 0.001));
}

void SpectralInverter::process() {
    if (!buffersReady || portFrames == 0 || aboveAscending.capacity() < portBins) return;
    // Taken once per block from the peak reached in earlier blocks; a new peak found below counts
    // from the next block. A peak of 0.8 and a minimum of 0.001 give 0.0008. Before any signal the
    // threshold is 0, so every positive magnitude is above it.
    const float threshold = static_cast<float>(peakMagnitude * minRelative.load(std::memory_order_relaxed));
    const int32_t inverted = invertCount.load(std::memory_order_relaxed);
    // Ties keep bin order, as a stable sort would, without its buffer.
    const auto ascending = [](const Entry& a, const Entry& b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    };
    const auto descending = [](const Entry& a, const Entry& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    for (uint32_t f = 0; f < portFrames; ++f) {
        const float* in = magnitudeInputFrames(0)[f];
        float* out = magnitudeOutputFrames(0)[f];
        aboveAscending.clear();
        aboveDescending.clear();
        belowThreshold.clear();
        for (uint32_t j = 0; j < portBins; ++j) {
            const float m = in[j];
            const Entry entry{m, static_cast<int32_t>(j)};
            // A NaN fails this test and passes through with the quiet bins. In the sorted lists it
            // would break the ordering std::sort relies on.
            if (m > threshold) {
                aboveAscending.push_back(entry);
                aboveDescending.push_back(entry);
                if (m > peakMagnitude) peakMagnitude = m;
            } else {
                belowThreshold.push_back(entry);
            }
        }
        std::sort(aboveAscending.begin(), aboveAscending.end(), ascending);
        std::sort(aboveDescending.begin(), aboveDescending.end(), descending);
        const size_t above = aboveAscending.size();
        // The count was taken from all bins, so it can exceed the bins above the threshold: 256
        // wanted with 100 above gives 100.
        const size_t n = std::min(static_cast<size_t>(std::max(0, inverted)), above);
        for (size_t k = 0; k < n; ++k) {
            const int32_t q = aboveAscending[k].second;
            const int32_t l = aboveDescending[k].second;
            out[l] = in[q];
            out[q] = in[l];
        }
        // Writes the bins from rank n of the loudest-first list onwards with their own magnitudes.
        // With four bins above the threshold and n at 1, the loudest carries the quietest
        // magnitude and the other three are written here.
        for (size_t k = n; k < above; ++k) out[aboveDescending[k].second] = in[aboveDescending[k].second];
        for (const Entry& entry : belowThreshold) out[entry.second] = entry.first;
        std::memcpy(frequencyOutputFrames(0)[f], frequencyInputFrames(0)[f], static_cast<size_t>(portBins) * sizeof(float));
    }
}

// ---- Cherizer ------------------------------------------------------------------------------

SpectralCherizer::SpectralCherizer() {
    typeId = "com.quorel.SpectralCherizer";
    typeName = "Spectral Cherizer";
    NamedObject::setName(typeName);
    numFreqIn = numMagIn = numFreqOut = numMagOut = 1;
    flags &= ~(flagRandomizeParameters | flagPresets);
    uiKind = uiNone;
    // process() reads the note table, so a module created before the shared tables exist builds
    // them here.
    if (!sharedTablesBuilt()) buildSharedTables();
}

SpectralCherizer::~SpectralCherizer() = default;

void SpectralCherizer::process() {
    if (!buffersReady || portFrames == 0) return;
    for (uint32_t f = 0; f < portFrames; ++f) {
        std::memcpy(magnitudeOutputFrames(0)[f], magnitudeInputFrames(0)[f], static_cast<size_t>(portBins) * sizeof(float));
        const float* in = frequencyInputFrames(0)[f];
        float* out = frequencyOutputFrames(0)[f];
        for (uint32_t j = 0; j < portBins; ++j) {
            const uint32_t note = nearestNoteBits(in[j]);
            // Notes above 127 include the wrapped negative ones, so frequencies from about 7.9 to
            // 12,900 Hz are snapped, while positive ones outside that range pass unchanged. A
            // frequency of 0 gives note 0 and takes that table entry.
            out[j] = note <= 127 ? noteFrequencies[note] : in[j];
        }
    }
}

// ---- CrossFader ----------------------------------------------------------------------------

// Ports: frequency inputs 1 and 2, magnitude inputs 1 and 2; frequency output 1, magnitude output 1.
SpectralCrossFader::SpectralCrossFader() {
    typeId = "com.quorel.SpectralCrossFader";
    typeName = "Spectral CrossFader";
    NamedObject::setName(typeName);
    numFreqIn = numMagIn = 2;
    numFreqOut = numMagOut = 1;
    parameters.emplace(idFader, slider(this, idFader, "Fader", 0.5, 1.0, 3));
}

SpectralCrossFader::~SpectralCrossFader() = default;

void SpectralCrossFader::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idFader || id == -1) fader.store(rangedDoubleOf(getParameter(idFader), 0.5), std::memory_order_relaxed);
}

void SpectralCrossFader::process() {
    if (!buffersReady || portFrames == 0) return;
    const double a = fader.load(std::memory_order_relaxed);
    // Maps the fader to a quarter turn, so the squares of s and c add up to 1. At 0.5 both
    // magnitude gains are 0.707, while the frequencies are averaged: 100 and 200 Hz give 150.
    const float x = static_cast<float>(a * std::numbers::pi / 2.0);
    const float s = std::sin(x);
    const float c = std::cos(x);
    const float second = static_cast<float>(a);
    const float first = static_cast<float>(1.0 - a);
    for (uint32_t f = 0; f < portFrames; ++f) {
        const float* m1 = magnitudeInputFrames(0)[f];
        const float* m2 = magnitudeInputFrames(1)[f];
        const float* f1 = frequencyInputFrames(0)[f];
        const float* f2 = frequencyInputFrames(1)[f];
        float* magnitudes = magnitudeOutputFrames(0)[f];
        float* frequencies = frequencyOutputFrames(0)[f];
        for (uint32_t j = 0; j < portBins; ++j) {
            magnitudes[j] = s * m2[j] + c * m1[j];
            frequencies[j] = second * f2[j] + first * f1[j];
        }
    }
}

}  // namespace quorel
