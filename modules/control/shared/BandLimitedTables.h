#pragma once
// Process-wide sets of single-cycle tables for band-limited square, sawtooth and triangle
// waves: table t of a set holds harmonics 1 to t+1, so a reader picks the richest table whose
// top harmonic stays below half the sample rate. Built once, on first use, and never freed:
// oscillators of every instance read them from their audio threads without locks.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quorel {

// A harmonic series: harmonic r (1, 1+step, ...) has the amplitude
// (a0 + a1 r + a2 r^2 + a3 r^3) / (b0 + b1 r + b2 r^2 + b3 r^3).
struct WaveSpectrumSpec {
    int32_t harmonicCount;
    int32_t harmonicStep;
    double phase;      // cycles, of the first harmonic
    double phaseStep;  // cycles, from one harmonic to the next
    double a0, a1, a2, a3;
    double b0, b1, b2, b3;
    int32_t index;
    std::string name;
};

// Entry r-1 is harmonic r.
struct WaveSpectrum {
    int32_t count = 0;
    std::vector<double> amplitudes;
    std::vector<double> phases;  // cycles
};

struct WaveTableSet {
    int32_t numTables = 0;
    int32_t tableSize = 0;
    // Table t starts at t * tableSize; sample k lies at phase k / tableSize of the cycle.
    std::vector<double> samples;

    const double* table(int32_t t) const { return samples.data() + static_cast<size_t>(t) * tableSize; }
};

// Indices of the three sets (and of their descriptions).
enum BandLimitedSetIndex : int32_t { bandLimitedSquare = 0, bandLimitedSawtooth = 1, bandLimitedTriangle = 2 };
inline constexpr int32_t bandLimitedSetCount = 3;
inline constexpr int32_t bandLimitedTableCount = 400;
inline constexpr int32_t bandLimitedTableSize = 4096;

const WaveSpectrumSpec& waveSpectrumSpec(int32_t index);
WaveSpectrum makeWaveSpectrum(const WaveSpectrumSpec& spec);
WaveTableSet makeWaveTableSet(const WaveSpectrum& spectrum);

// The three sets, indexed by BandLimitedSetIndex; never changed once built.
struct BandLimitedSets {
    std::array<WaveTableSet, bandLimitedSetCount> sets;
    // Null for an unknown index.
    const WaveTableSet* set(int32_t index) const;
};

// The shared sets, built first when absent (thread-safe: concurrent callers share one build).
// Not for the audio thread: the first call allocates 37.5 MiB.
std::shared_ptr<const BandLimitedSets> acquireBandLimitedSets();
// Drops the process's own hold (application exit): the memory goes with the last holder, and
// the next acquire builds the sets anew.
void releaseBandLimitedSets();

}  // namespace quorel
