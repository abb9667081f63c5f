#pragma once
// Process-wide sets of single-cycle tables for band-limited square, sawtooth and triangle
// waves: table t of a set holds harmonics 1 to t+1, so a reader picks the richest table whose
// top harmonic stays below half the sample rate. Made once a process, on first use, and never
// changed: oscillators of every instance read them from their audio threads without locks.
//
// Every process would make the same 37.5 MiB, so the first to need them writes them to a file in
// the user's cache folder and every process (each bridged plug-in's own, later hosts) maps that
// file read-only and shared: one copy of the pages among them all. A file that fails its check is
// made again; where none can be kept, the sets live in the process's own memory.

#include <array>
#include <atomic>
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
    // numTables * tableSize samples, held by the BandLimitedSets the set belongs to. Table t
    // starts at t * tableSize; sample k lies at phase k / tableSize of the cycle.
    const double* samples = nullptr;

    const double* table(int32_t t) const { return samples + static_cast<size_t>(t) * tableSize; }
};

// Indices of the three sets (and of their descriptions).
enum BandLimitedSetIndex : int32_t { bandLimitedSquare = 0, bandLimitedSawtooth = 1, bandLimitedTriangle = 2 };
inline constexpr int32_t bandLimitedSetCount = 3;
inline constexpr int32_t bandLimitedTableCount = 400;
inline constexpr int32_t bandLimitedTableSize = 4096;

inline constexpr size_t bandLimitedSetSamples = static_cast<size_t>(bandLimitedTableCount) * bandLimitedTableSize;

const WaveSpectrumSpec& waveSpectrumSpec(int32_t index);
WaveSpectrum makeWaveSpectrum(const WaveSpectrumSpec& spec);
// Fills the bandLimitedSetSamples samples of a set from its spectrum.
void fillWaveTableSet(const WaveSpectrum& spectrum, double* samples);

namespace filemap {
class SharedMapping;
}

// The three sets, indexed by BandLimitedSetIndex; never changed once made.
class BandLimitedSets {
public:
    ~BandLimitedSets();
    BandLimitedSets(const BandLimitedSets&) = delete;
    BandLimitedSets& operator=(const BandLimitedSets&) = delete;

    // Null for an unknown index.
    const WaveTableSet* set(int32_t index) const;
    // Whether the samples are the cache file's shared pages rather than this process's memory.
    bool isMapped() const { return mapping != nullptr; }
    // Off the audio thread, ahead of its reads: brings the file's pages of one set into this
    // process (once), so that the audio thread takes no page fault on them. Pages of a set no
    // oscillator plays never count in the process's memory.
    void prepareToRead(int32_t index) const;

private:
    friend struct BandLimitedSetsMaker;  // loadBandLimitedSets' steps
    BandLimitedSets() = default;
    void point(const double* samples);

    std::array<WaveTableSet, bandLimitedSetCount> sets;
    std::vector<double> built;  // when made in this process's memory
    std::unique_ptr<filemap::SharedMapping> mapping;
    mutable std::array<std::atomic<bool>, bandLimitedSetCount> prepared{};
};

// The cache file's name, in $XDG_CACHE_HOME/Quorel/Dorvel (default ~/.cache/Quorel/Dorvel).
inline constexpr const char* bandLimitedCacheName = "bandlimited_x64.cache";
std::string bandLimitedCacheFolder();

// The sets from the cache file in the folder when it passes its check, else made and written
// there (under a lock beside it, so that processes starting together make them once), else made
// in memory. A file that failed its check, and a folder where none can be kept, get one log line.
// Not for the audio thread.
std::shared_ptr<const BandLimitedSets> loadBandLimitedSets(const std::string& cacheFolder);

// The process's shared sets (thread-safe: concurrent callers share one load), loaded from the
// user's cache folder when absent. Not for the audio thread.
std::shared_ptr<const BandLimitedSets> acquireBandLimitedSets();
// Drops the process's own hold (application exit): the memory goes with the last holder, and
// the next acquire builds the sets anew.
void releaseBandLimitedSets();

}  // namespace quorel
