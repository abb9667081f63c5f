#include "modules/control/shared/BandLimitedTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "modules/shared/Angles.h"

namespace quorel {

namespace {

const WaveSpectrumSpec specs[bandLimitedSetCount] = {
    {401, 2, 0.0, 0.0, 1, 0, 0, 0, 0, 1, 0, 0, bandLimitedSquare, "square"},
    {401, 1, 0.0, 0.0, 1, 0, 0, 0, 0, 2, 0, 0, bandLimitedSawtooth, "sawtooth"},
    {401, 2, 0.25, 0.0, 1, 0, 0, 0, 0, 0, 1, 0, bandLimitedTriangle, "triangle"},
};

double frac(double v) { return v - std::floor(v); }

// Adds amplitude * sin(start + k * step) to every sample, rotating one (sine, cosine) pair
// instead of calling sin per sample.
void addHarmonic(double* samples, int32_t size, double amplitude, double start, double step) {
    const double sinStep = std::sin(step);
    const double cosStep = std::cos(step);
    double s = std::sin(start);
    double c = std::cos(start);
    for (int32_t k = 0; k < size; ++k) {
        samples[k] += amplitude * s;
        const double next = s * cosStep + c * sinStep;
        c = c * cosStep - s * sinStep;
        s = next;
    }
}

}  // namespace

const WaveSpectrumSpec& waveSpectrumSpec(int32_t index) { return specs[index]; }

WaveSpectrum makeWaveSpectrum(const WaveSpectrumSpec& spec) {
    WaveSpectrum spectrum;
    const int32_t count = spec.harmonicCount > 0 ? spec.harmonicCount : 0;
    spectrum.count = count;
    spectrum.amplitudes.assign(count, 0.0);
    spectrum.phases.assign(count, 0.0);
    for (int32_t i = 0; i < count; ++i) spectrum.phases[i] = frac(spec.phase + i * spec.phaseStep);
    const int32_t step = spec.harmonicStep > 0 ? spec.harmonicStep : 1;
    for (int32_t r = 1; r <= count; r += step) {
        // The powers are whole numbers first, as the series is defined over integers.
        const double r2 = static_cast<double>(r * r);
        const double r3 = static_cast<double>(r * r * r);
        const double numerator = spec.a0 + spec.a1 * r + spec.a2 * r2 + spec.a3 * r3;
        const double denominator = spec.b0 + spec.b1 * r + spec.b2 * r2 + spec.b3 * r3;
        spectrum.amplitudes[r - 1] = numerator / denominator;
    }
    return spectrum;
}

WaveTableSet makeWaveTableSet(const WaveSpectrum& spectrum) {
    WaveTableSet set;
    set.numTables = bandLimitedTableCount;
    set.tableSize = bandLimitedTableSize;
    const int32_t size = set.tableSize;
    set.samples.assign(static_cast<size_t>(set.numTables) * size, 0.0);
    for (int32_t t = 0; t < set.numTables; ++t) {
        double* table = set.samples.data() + static_cast<size_t>(t) * size;
        if (t > 0) std::copy(table - size, table, table);
        const int32_t harmonic = t + 1;
        const bool present = t < spectrum.count;
        const double amplitude = present ? spectrum.amplitudes[t] : 0.0;
        const double phase = present ? spectrum.phases[t] : 0.0;
        addHarmonic(table, size, amplitude, math::twoPi * phase, math::twoPi * harmonic / size);
    }
    return set;
}

const WaveTableSet* BandLimitedSets::set(int32_t index) const {
    return index >= 0 && index < bandLimitedSetCount ? &sets[static_cast<size_t>(index)] : nullptr;
}

namespace {

std::mutex sharedSetsGuard;
std::shared_ptr<const BandLimitedSets> sharedSets;  // the process's hold; empty while absent

}  // namespace

std::shared_ptr<const BandLimitedSets> acquireBandLimitedSets() {
    std::lock_guard<std::mutex> hold(sharedSetsGuard);
    if (!sharedSets) {
        auto built = std::make_shared<BandLimitedSets>();
        for (int32_t i = 0; i < bandLimitedSetCount; ++i)
            built->sets[static_cast<size_t>(i)] = makeWaveTableSet(makeWaveSpectrum(specs[i]));
        sharedSets = std::move(built);
    }
    return sharedSets;
}

void releaseBandLimitedSets() {
    std::shared_ptr<const BandLimitedSets> dropped;
    {
        std::lock_guard<std::mutex> hold(sharedSetsGuard);
        dropped.swap(sharedSets);
    }
    // Freed here, outside the guard, when no oscillator holds the sets any more.
}

}  // namespace quorel
