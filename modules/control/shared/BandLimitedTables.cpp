#include "modules/control/shared/BandLimitedTables.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include "base/PluginLog.h"
#include "engine/FileSystem.h"
#include "modules/shared/Angles.h"
#include "platform/cf/StandardFolders.h"
#include "platform/filemap/SharedFileMapping.h"

namespace quorel {

namespace {

const WaveSpectrumSpec specs[bandLimitedSetCount] = {
    {401, 2, 0.0, 0.0, 1, 0, 0, 0, 0, 1, 0, 0, bandLimitedSquare, "square"},
    {401, 1, 0.0, 0.0, 1, 0, 0, 0, 0, 2, 0, 0, bandLimitedSawtooth, "sawtooth"},
    {401, 2, 0.25, 0.0, 1, 0, 0, 0, 0, 0, 1, 0, bandLimitedTriangle, "triangle"},
};

double frac(double v) { return v - std::floor(v); }

// What table t adds to table t-1: amplitude * sin(start + k * step) for every sample k, with the
// sines and cosines of start and step from the maths library. Everything else a set's samples
// come from is plain IEEE arithmetic, so these values decide the samples to the bit.
struct HarmonicTerm {
    double amplitude;
    double sinStart, cosStart;
    double sinStep, cosStep;
};

HarmonicTerm harmonicTerm(const WaveSpectrum& spectrum, int32_t t) {
    const bool present = t < spectrum.count;
    const double amplitude = present ? spectrum.amplitudes[static_cast<size_t>(t)] : 0.0;
    const double start = math::twoPi * (present ? spectrum.phases[static_cast<size_t>(t)] : 0.0);
    const double step = math::twoPi * (t + 1) / bandLimitedTableSize;
    return {amplitude, std::sin(start), std::cos(start), std::sin(step), std::cos(step)};
}

// Rotates one (sine, cosine) pair by the step instead of calling sin per sample.
void addHarmonic(double* samples, int32_t size, const HarmonicTerm& term) {
    double s = term.sinStart;
    double c = term.cosStart;
    for (int32_t k = 0; k < size; ++k) {
        samples[k] += term.amplitude * s;
        const double next = s * term.cosStep + c * term.sinStep;
        c = c * term.cosStep - s * term.sinStep;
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

void fillWaveTableSet(const WaveSpectrum& spectrum, double* samples) {
    const int32_t size = bandLimitedTableSize;
    std::fill(samples, samples + bandLimitedSetSamples, 0.0);
    for (int32_t t = 0; t < bandLimitedTableCount; ++t) {
        double* table = samples + static_cast<size_t>(t) * size;
        if (t > 0) std::copy(table - size, table, table);
        addHarmonic(table, size, harmonicTerm(spectrum, t));
    }
}

// ---------------------------------------------------------------------------------------------
// The cache file: a header of one page (so that the samples start on a page of their own), then
// the three sets one after the other, in this machine's byte order.

namespace {

constexpr char cacheMagic[8] = {'D', 'o', 'r', 'v', 'e', 'l', 'B', 'L'};
// Raised whenever the way the samples are made or laid out changes: a file of another version is
// made again.
constexpr uint32_t cacheVersion = 1;
constexpr size_t cacheHeaderBytes = 4096;
constexpr size_t setBytes = bandLimitedSetSamples * sizeof(double);
constexpr size_t contentBytes = bandLimitedSetCount * setBytes;
constexpr int lockWaitMs = 2000;  // a few builds' time: a process that holds it longer is stuck

struct CacheHeader {
    char magic[8];
    uint32_t version;
    uint32_t headerBytes;
    uint32_t setCount;
    uint32_t tableCount;
    uint32_t tableSize;
    uint32_t sampleBytes;
    uint64_t contentBytes;
    uint32_t recipe;    // checksum of every set's harmonic terms
    uint32_t checksum;  // of the content
};
static_assert(sizeof(CacheHeader) <= cacheHeaderBytes);

uint32_t checksumOf(uint32_t running, const void* bytes, size_t length) {
    return static_cast<uint32_t>(crc32_z(running, static_cast<const Bytef*>(bytes), length));
}

// The harmonic terms of the three sets as this process computes them: a file made from other
// terms (another maths library) would not be what this process makes, so it is not taken.
uint32_t recipeChecksum(const std::array<WaveSpectrum, bandLimitedSetCount>& spectra) {
    uint32_t sum = checksumOf(0, nullptr, 0);
    for (const WaveSpectrum& spectrum : spectra)
        for (int32_t t = 0; t < bandLimitedTableCount; ++t) {
            const HarmonicTerm term = harmonicTerm(spectrum, t);
            sum = checksumOf(sum, &term, sizeof term);
        }
    return sum;
}

CacheHeader expectedHeader(uint32_t recipe) {
    CacheHeader header{};
    std::memcpy(header.magic, cacheMagic, sizeof cacheMagic);
    header.version = cacheVersion;
    header.headerBytes = cacheHeaderBytes;
    header.setCount = bandLimitedSetCount;
    header.tableCount = bandLimitedTableCount;
    header.tableSize = bandLimitedTableSize;
    header.sampleBytes = sizeof(double);
    header.contentBytes = contentBytes;
    header.recipe = recipe;
    return header;
}

// Why the file's header does not describe these tables; empty when it does.
std::string headerFault(const CacheHeader& found, const CacheHeader& expected) {
    if (std::memcmp(found.magic, expected.magic, sizeof found.magic) != 0) return "not a file of these tables";
    if (found.version != expected.version) return "format version " + std::to_string(found.version);
    if (found.headerBytes != expected.headerBytes || found.setCount != expected.setCount ||
        found.tableCount != expected.tableCount || found.tableSize != expected.tableSize ||
        found.sampleBytes != expected.sampleBytes || found.contentBytes != expected.contentBytes)
        return "sizes unlike these tables'";
    if (found.recipe != expected.recipe) return "made from other harmonic terms";
    return {};
}

// The content's checksum through plain reads, which bring no page into this process.
bool contentChecksum(const filemap::ReadOnlyFile& file, uint32_t& sum) {
    std::vector<uint8_t> buffer(1u << 20);
    sum = checksumOf(0, nullptr, 0);
    for (size_t done = 0; done < contentBytes; done += buffer.size()) {
        const size_t length = std::min(buffer.size(), contentBytes - done);
        if (!file.read(cacheHeaderBytes + done, buffer.data(), length)) return false;
        sum = checksumOf(sum, buffer.data(), length);
    }
    return true;
}

}  // namespace

BandLimitedSets::~BandLimitedSets() = default;

const WaveTableSet* BandLimitedSets::set(int32_t index) const {
    return index >= 0 && index < bandLimitedSetCount ? &sets[static_cast<size_t>(index)] : nullptr;
}

void BandLimitedSets::point(const double* samples) {
    for (size_t i = 0; i < sets.size(); ++i)
        sets[i] = {bandLimitedTableCount, bandLimitedTableSize, samples + i * bandLimitedSetSamples};
}

void BandLimitedSets::prepareToRead(int32_t index) const {
    if (mapping == nullptr || index < 0 || index >= bandLimitedSetCount) return;
    if (prepared[static_cast<size_t>(index)].exchange(true)) return;
    mapping->populate(cacheHeaderBytes + static_cast<size_t>(index) * setBytes, setBytes);
}

std::string bandLimitedCacheFolder() {
    const std::string base = cf::xdgBaseFolder("XDG_CACHE_HOME", ".cache");
    return base.empty() ? std::string() : base + "/Quorel/Dorvel";
}

struct BandLimitedSetsMaker {
    static std::shared_ptr<BandLimitedSets> make() { return std::shared_ptr<BandLimitedSets>(new BandLimitedSets); }

    // The file's sets when it passes every check; else null, with why it failed (empty: no file).
    static std::shared_ptr<BandLimitedSets> mapChecked(const std::string& path, uint32_t recipe, std::string& why) {
        filemap::ReadOnlyFile file;
        if (!file.open(path, why)) return nullptr;
        const CacheHeader expected = expectedHeader(recipe);
        CacheHeader found{};
        if (file.size() < sizeof found || !file.read(0, &found, sizeof found)) {
            why = "truncated";
            return nullptr;
        }
        why = headerFault(found, expected);
        if (!why.empty()) return nullptr;
        if (file.size() != cacheHeaderBytes + contentBytes) {
            why = file.size() < cacheHeaderBytes + contentBytes ? "truncated" : "longer than its sizes";
            return nullptr;
        }
        uint32_t sum = 0;
        if (!contentChecksum(file, sum)) {
            why = "unreadable";
            return nullptr;
        }
        if (sum != found.checksum) {
            why = "checksum mismatch";
            return nullptr;
        }
        std::unique_ptr<filemap::SharedMapping> mapping = filemap::SharedMapping::map(file, why);
        if (mapping == nullptr) {
            why = "cannot be mapped: " + why;
            return nullptr;
        }
        std::shared_ptr<BandLimitedSets> sets = make();
        sets->point(reinterpret_cast<const double*>(mapping->data() + cacheHeaderBytes));
        sets->mapping = std::move(mapping);
        return sets;
    }

    // The sets made in this process's memory, laid out as the file is, header included.
    static std::shared_ptr<BandLimitedSets> build(const std::array<WaveSpectrum, bandLimitedSetCount>& spectra,
                                                  uint32_t recipe) {
        std::shared_ptr<BandLimitedSets> made = make();
        made->built.assign((cacheHeaderBytes + contentBytes) / sizeof(double), 0.0);
        double* samples = made->built.data() + cacheHeaderBytes / sizeof(double);
        for (size_t i = 0; i < spectra.size(); ++i) fillWaveTableSet(spectra[i], samples + i * bandLimitedSetSamples);
        made->point(samples);
        CacheHeader header = expectedHeader(recipe);
        header.checksum = checksumOf(checksumOf(0, nullptr, 0), samples, contentBytes);
        std::memcpy(made->built.data(), &header, sizeof header);
        return made;
    }

    static std::string_view fileImage(const BandLimitedSets& sets) {
        return {reinterpret_cast<const char*>(sets.built.data()), sets.built.size() * sizeof(double)};
    }
};

std::shared_ptr<const BandLimitedSets> loadBandLimitedSets(const std::string& cacheFolder) {
    using Maker = BandLimitedSetsMaker;
    std::array<WaveSpectrum, bandLimitedSetCount> spectra;
    for (int32_t i = 0; i < bandLimitedSetCount; ++i) spectra[static_cast<size_t>(i)] = makeWaveSpectrum(specs[i]);
    const uint32_t recipe = recipeChecksum(spectra);

    const std::string path = cacheFolder.empty() ? std::string() : cacheFolder + "/" + bandLimitedCacheName;
    std::string unusable;  // why the file there was not taken (empty: there was none)
    std::string unkept;    // why none can be kept there (empty: it can)
    filemap::FileLock lock;
    if (path.empty()) {
        unkept = "no cache folder";
    } else {
        if (auto sets = Maker::mapChecked(path, recipe, unusable)) return sets;
        if (!createFolder(cacheFolder, true)) {
            unkept = "the folder cannot be made";
        } else if (lock.acquire(path + ".lock", lockWaitMs)) {
            // Another process may have made it while this one waited.
            if (auto sets = Maker::mapChecked(path, recipe, unusable)) return sets;
        }
        // Without the lock (a folder that takes no new file, a stuck holder) the write still
        // replaces the file whole or not at all.
    }

    std::shared_ptr<BandLimitedSets> made = Maker::build(spectra, recipe);
    if (unkept.empty()) {
        if (writeFileReplacing(path, Maker::fileImage(*made), unkept)) {
            std::string why;
            if (auto sets = Maker::mapChecked(path, recipe, why)) {
                if (unusable.empty())
                    logInfo() << "Band-limited wave tables made and kept in " << path;
                else
                    logError() << "Band-limited wave tables: " << path << " was unusable (" << unusable
                               << "); made again and kept";
                return sets;  // this process's own copy goes: it reads the shared pages
            }
            unkept = "written but not readable back: " + why;
        }
    }
    LogLine line('E');
    line << "Band-limited wave tables cannot be kept in " << (path.empty() ? std::string("a cache file") : path) << " ("
         << unkept << ")";
    if (!unusable.empty()) line << ", which held an unusable file (" << unusable << ")";
    line << "; made in this process's memory";
    return made;
}

namespace {

std::mutex sharedSetsGuard;
std::shared_ptr<const BandLimitedSets> sharedSets;  // the process's hold; empty while absent

}  // namespace

std::shared_ptr<const BandLimitedSets> acquireBandLimitedSets() {
    std::lock_guard<std::mutex> hold(sharedSetsGuard);
    if (!sharedSets) sharedSets = loadBandLimitedSets(bandLimitedCacheFolder());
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
