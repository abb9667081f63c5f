#include "modules/control/shared/SteadyTone.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/vdsp/BlockKernels.h"
#include "platform/vdsp/LaneSet.h"

// Sample by sample the phase is one chain of sums, each waiting for the one before. Within one
// binade [2^e, 2^(e+1)) of the phase every sum rounds alike: a phase on the binade's grid plus
// the increment rounds to the phase plus the increment rounded to that grid, whatever the phase,
// unless the increment lies halfway between two grid points. So while the sums stay below
// 2^(e+1) (for the upper half of the table that is 512, the wrap), the sample j after phase p
// lies at p + j * r exactly, r being one sum's rise: a tile of such samples is independent sums
// and table readings. The binade's changes, the wrap and the block's end take the sums one by one.

namespace quorel {

namespace {

constexpr double tableLength = 512.0;
constexpr uint32_t tile = 8;

// A tile's phases, amplitudes or readings, and its table entries.
using Tile = vdsp::Lanes<tile>::Samples;
using TileEntries = vdsp::Lanes<tile>::Entries;

// One sum of the phase as sample by sample: a phase below 1024 wraps by one table.
inline double advance(double p, double increment) {
    const double next = p + increment;
    return next < tableLength ? next : next - tableLength;
}

// The linear reading at a position in [0, 512).
inline double readAt(const WaveTableReadings& table, double position) {
    const auto k = static_cast<int32_t>(position);
    return table.value[k] + (position - k) * table.difference[k];
}

// The top 2^(e+1) of the binade [2^e, 2^(e+1)) holding p: while q = advance(p, increment) lies
// below it, every further sum from a phase of the binade rises by exactly q - p until it reaches
// the top. 0 where that does not hold: q wrapped, p is too small for half a grid step to be a
// normal number, or the increment lies halfway between two grid points (the rounding then
// follows the phase's last bit). With q in p's binade, q - p and the increment less it are exact.
inline double runTop(double p, double q, double increment) {
    if (!(p >= 0x1p-960) || q < p) return 0.0;
    uint64_t bits = 0;
    std::memcpy(&bits, &p, sizeof bits);
    bits = (bits & 0x7ff0000000000000u) + (uint64_t{1} << 52);
    double top = 0.0;
    std::memcpy(&top, &bits, sizeof top);
    const double halfGrid = top * 0x1p-54;
    return std::fabs(increment - (q - p)) == halfGrid ? 0.0 : top;
}

// A tile's readings whose entries lie apart: each entry's value and difference come in one load
// of its pair; the pairs of the even samples and those of the odd ones, side by side, then give
// the values and the differences by one interleaving each. The entries' numbers are read from
// memory one by one rather than taken out of the register lane by lane, which would keep the
// shuffling unit from the interleaving.
template <size_t width>
[[gnu::always_inline]] inline void pairedReadings(const WaveTablePair* pairs,
                                                  const typename vdsp::Lanes<width>::Entries& k,
                                                  const typename vdsp::Lanes<width>::Samples& t,
                                                  typename vdsp::Lanes<width>::Samples& readings) {
    using Samples = typename vdsp::Lanes<width>::Samples;
    typedef double Pair __attribute__((vector_size(2 * sizeof(double))));
    // Each pair's place in doubles, so that no lane's address needs a shift of its own.
    const typename vdsp::Lanes<width>::Entries places = k + k;
    int32_t at[width];
    std::memcpy(at, &places, sizeof at);
    if constexpr (width > 2) asm("" : "+m"(at));
    const double* const first = &pairs[0].value;
    auto pair = [&](size_t e) {
        Pair entry;
        std::memcpy(&entry, first + at[e], sizeof entry);
        return entry;
    };
    Samples even, odd;
    if constexpr (width == 2) {
        even = pair(0);
        odd = pair(1);
    } else if constexpr (width == 4) {
        even = __builtin_shufflevector(pair(0), pair(2), 0, 1, 2, 3);
        odd = __builtin_shufflevector(pair(1), pair(3), 0, 1, 2, 3);
    } else {
        static_assert(width == 8);
        typedef double Half __attribute__((vector_size(4 * sizeof(double))));
        const Half lowEven = __builtin_shufflevector(pair(0), pair(2), 0, 1, 2, 3);
        const Half highEven = __builtin_shufflevector(pair(4), pair(6), 0, 1, 2, 3);
        const Half lowOdd = __builtin_shufflevector(pair(1), pair(3), 0, 1, 2, 3);
        const Half highOdd = __builtin_shufflevector(pair(5), pair(7), 0, 1, 2, 3);
        even = __builtin_shufflevector(lowEven, highEven, 0, 1, 2, 3, 4, 5, 6, 7);
        odd = __builtin_shufflevector(lowOdd, highOdd, 0, 1, 2, 3, 4, 5, 6, 7);
    }
    Samples values, differences;
    if constexpr (width == 2) {
        values = __builtin_shufflevector(even, odd, 0, 2);
        differences = __builtin_shufflevector(even, odd, 1, 3);
    } else if constexpr (width == 4) {
        values = __builtin_shufflevector(even, odd, 0, 4, 2, 6);
        differences = __builtin_shufflevector(even, odd, 1, 5, 3, 7);
    } else {
        values = __builtin_shufflevector(even, odd, 0, 8, 2, 10, 4, 12, 6, 14);
        differences = __builtin_shufflevector(even, odd, 1, 9, 3, 11, 5, 13, 7, 15);
    }
    readings = values + t * differences;
}

// The whole parts of positions in [0, 512), as the entries converted back give them. Four lanes
// take one rounding toward zero: GCC makes the conversion back of four entries two halves and a
// merge. (Clang checks the operands against the template's own instruction set, which has no
// register of four, and converts in one instruction itself.)
template <size_t width>
[[gnu::always_inline]] inline void wholeParts(const typename vdsp::Lanes<width>::Samples& positions,
                                              const typename vdsp::Lanes<width>::Entries& k,
                                              typename vdsp::Lanes<width>::Samples& whole) {
#if !defined(__clang__)
    if constexpr (width == 4) {
        asm("vroundpd $3, %1, %0" : "=x"(whole) : "x"(positions));
        return;
    }
#endif
    (void)positions;
    whole = __builtin_convertvector(k, typename vdsp::Lanes<width>::Samples);
}

// The readings at a tile of positions in [0, 512): the conversions a tile at a time, the
// entries one by one.
inline void readTile(const WaveTableReadings& table, const Tile& position, Tile& readings) {
    const TileEntries k = __builtin_convertvector(position, TileEntries);
    const Tile t = position - __builtin_convertvector(k, Tile);
    const double* v = table.value;
    const double* d = table.difference;
    const Tile value = {v[k[0]], v[k[1]], v[k[2]], v[k[3]], v[k[4]], v[k[5]], v[k[6]], v[k[7]]};
    const Tile difference = {d[k[0]], d[k[1]], d[k[2]], d[k[3]], d[k[4]], d[k[5]], d[k[6]], d[k[7]]};
    readings = value + t * difference;
}

// The amplitudes are loaded before the output is stored: the output may be their own block.
inline void storeTile(double* out, const Tile& readings, const double* a) {
    Tile amplitudes;
    std::memcpy(&amplitudes, a, sizeof amplitudes);
    const Tile samples = readings * amplitudes;
    std::memcpy(out, &samples, sizeof samples);
}

// A tile of sums one by one, the readings side by side. Returns the phase after the tile.
inline double sequentialTile(const WaveTableReadings& table, double p, double increment, const double* a,
                             double* out) {
    double x[tile];
    for (uint32_t j = 0; j < tile; ++j) x[j] = p = advance(p, increment);
    // Built from the registers the sums are in: stored and loaded again, they would wait for
    // the stores to leave.
    const Tile phases = {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]};
    Tile readings;
    readTile(table, phases, readings);
    storeTile(out, readings, a);
    return p;
}

}  // namespace

double steadyToneBlock(const WaveTableReadings& table, double p, double increment, const double* a, double* out,
                       uint32_t n) {
    uint32_t i = 0;
    // Below this increment a tile can fit inside the upper half of the table.
    if (!(increment * tile < tableLength / 2)) {
        for (; i + tile <= n; i += tile) p = sequentialTile(table, p, increment, a + i, out + i);
    } else {
        const Tile ordinals = {1, 2, 3, 4, 5, 6, 7, 8};
        while (i + tile <= n) {
            const double q = advance(p, increment);
            const double top = runTop(p, q, increment);
            const double r = q - p;
            // Also fails where q left the binade: then p + r is the top or more already.
            if (top == 0.0 || !(p + r * tile < top)) {
                p = sequentialTile(table, p, increment, a + i, out + i);
                i += tile;
                continue;
            }
            // Exact multiples of r, each below the top less p; from tile to tile only the
            // phase's own sum waits for the one before.
            const Tile steps = r * ordinals;
            const double stride = r * tile;
            do {
                const Tile phases = p + steps;
                // The phases only rise: with the first and the last in one entry, all are.
                const auto k = static_cast<int32_t>(phases[0]);
                Tile readings;
                if (k == static_cast<int32_t>(phases[tile - 1]))
                    readings = table.value[k] + (phases - static_cast<double>(k)) * table.difference[k];
                else
                    readTile(table, phases, readings);
                storeTile(out + i, readings, a + i);
                p += stride;
                i += tile;
            } while (i + tile <= n && p + stride < top);
        }
    }
#pragma GCC unroll 4
    for (; i < n; ++i) {
        p = advance(p, increment);
        out[i] = readAt(table, p) * a[i];
    }
    return p;
}

// ---------------------------------------------------------------------------------------------
// Voices side by side. A fast voice never keeps a tile inside one binade, so alone it waits on
// its chain of sums from sample to sample; in the lanes each register holds one sample of width
// voices, and groups of such registers sum apart from one another, so the chains overlap. The
// sums go to a small block of rows (sample by voice); turned by a transposition, a row of width
// samples of one voice is read as a tile.

namespace {

// One step of a width by width transposition: rows i and i + s swap their alternate runs of s.
// Entry e of the row that keeps the first run (or of the other, high) as the two rows' entries
// number them, 0 to 2 * width - 1.
template <size_t width, size_t s, bool high>
constexpr int runEntry(size_t e) {
    const size_t base = e / (2 * s) * 2 * s;
    const size_t within = e % (2 * s);
    if (high) return static_cast<int>(within < s ? base + s + within : width + base + within);
    return static_cast<int>(within < s ? base + within : width + base + within - s);
}

template <size_t width, size_t s, size_t... e>
[[gnu::always_inline]] inline void exchangeRuns(typename vdsp::Lanes<width>::Samples* rows, std::index_sequence<e...>) {
    for (size_t i = 0; i < width; ++i) {
        if ((i / s) % 2 != 0) continue;
        const auto a = rows[i];
        const auto b = rows[i + s];
        rows[i] = __builtin_shufflevector(a, b, runEntry<width, s, false>(e)...);
        rows[i + s] = __builtin_shufflevector(a, b, runEntry<width, s, true>(e)...);
    }
}

template <size_t width>
[[gnu::always_inline]] inline void transpose(typename vdsp::Lanes<width>::Samples* rows) {
    constexpr auto entries = std::make_index_sequence<width>{};
    exchangeRuns<width, 1>(rows, entries);
    if constexpr (width >= 4) exchangeRuns<width, 2>(rows, entries);
    if constexpr (width >= 8) exchangeRuns<width, 4>(rows, entries);
}

// A tile's sums for groups registers of voices: length samples, each row one sample of each.
template <size_t width, size_t groups>
[[gnu::always_inline]] inline void sumRows(typename vdsp::Lanes<width>::Samples* p,
                                           const typename vdsp::Lanes<width>::Samples* increment,
                                           typename vdsp::Lanes<width>::Samples (*rows)[width], uint32_t length) {
    using Samples = typename vdsp::Lanes<width>::Samples;
    const Samples top = Samples{} + tableLength;
    auto sum = [&](uint32_t j) __attribute__((always_inline)) {
        for (size_t g = 0; g < groups; ++g) {
            const Samples next = p[g] + increment[g];
            p[g] = next < top ? next : next - top;
            rows[g][j] = p[g];
        }
    };
    // A whole tile (all but a block's last, short one) in a loop the compiler lays out flat.
    if (length == width) {
        for (uint32_t j = 0; j < width; ++j) sum(j);
        return;
    }
    for (uint32_t j = 0; j < length; ++j) sum(j);
}

// What the readings take of a voice, worked out once for the block rather than tile by tile.
struct ReadLane {
    const WaveTablePair* pairs;
    const WaveTableReadings* table;
    const double* amplitude;
    double* out;
};

// Whether an amplitude block holds 1 in every sample (its bits): then a voice's samples are its
// readings, a product with 1 being the number itself. Voices mostly share one amplitude block (a
// constant's), which is checked once: no voice writes a block another one reads, so a block
// checked before the voices that read it play stays as it was for each of them.
struct UnitAmplitude {
    uint32_t n;
    const double* block = nullptr;
    bool unit = false;
    bool operator()(const double* amplitude) {
        if (amplitude != block) {
            block = amplitude;
            // An envelope's block mostly fails at its first sample.
            unit = n != 0 && std::bit_cast<uint64_t>(amplitude[0]) == std::bit_cast<uint64_t>(1.0) &&
                   vdsp::everySampleIs(amplitude, n, 1.0);
        }
        return unit;
    }
};

// The readings of a tile of length samples from its rows, into each voice's output at `at`. The
// entries of a tile whose phases span entries are loaded one by one: the processor's gathers are
// slower here (a trial of these lanes with gathers, block 64, half the voices at 0.5 Hz, half from
// 100 Hz to 15 kHz, per voice and block: AVX-512 91 ns against 64 one by one, AVX2 191 against 76).
// unit: every voice's amplitude is 1 throughout.
template <size_t width, bool unit>
[[gnu::always_inline]] inline void readRows(const ReadLane* voices, size_t count,
                                            const typename vdsp::Lanes<width>::Samples (*rows)[width], uint32_t at,
                                            uint32_t length) {
    using Samples = typename vdsp::Lanes<width>::Samples;
    using Entries = typename vdsp::Lanes<width>::Entries;
    for (size_t g = 0; g * width < count; ++g) {
        const ReadLane* const group = voices + g * width;
        const size_t lanes = std::min(width, count - g * width);
        if (length != width) {
            for (uint32_t j = 0; j < length; ++j)
                for (size_t v = 0; v < lanes; ++v)
                    group[v].out[at + j] = readAt(*group[v].table, rows[g][j][v]) * group[v].amplitude[at + j];
            continue;
        }
        Samples tile[width];
        for (size_t r = 0; r < width; ++r) tile[r] = rows[g][r];
        transpose<width>(tile);
        auto read = [&](size_t v) __attribute__((always_inline)) {
            const ReadLane& voice = group[v];
            const Entries k = __builtin_convertvector(tile[v], Entries);
            Samples whole;
            wholeParts<width>(tile[v], k, whole);
            const Samples t = tile[v] - whole;
            // Every tile reads its entries apart, also a slow voice's within one entry: a slow
            // voice comes here only in the few blocks that cross a binade of its phase, and a
            // check of every tile would cost the fast ones more than it saves.
            Samples readings;
            pairedReadings<width>(voice.pairs, k, t, readings);
            if constexpr (unit) {
                std::memcpy(voice.out + at, &readings, sizeof readings);
                return;
            }
            Samples amplitudes;
            std::memcpy(&amplitudes, voice.amplitude + at, sizeof amplitudes);
            const Samples samples = readings * amplitudes;
            std::memcpy(voice.out + at, &samples, sizeof samples);
        };
        // A full register of voices (all but a lane group's last, short one) laid out flat.
        if (lanes == width) {
            for (size_t v = 0; v < width; ++v) read(v);
            continue;
        }
        for (size_t v = 0; v < lanes; ++v) read(v);
    }
}

// Up to width * groups voices, a tile of width samples at a time. The next tile's sums are
// issued before this tile's readings, so that their chain runs while the readings do.
template <size_t width, size_t groups>
[[gnu::always_inline]] inline void laneGroup(SteadyVoice* voices, size_t count, uint32_t n, UnitAmplitude& unitOf) {
    using Samples = typename vdsp::Lanes<width>::Samples;
    Samples p[groups];
    Samples increment[groups];
    for (size_t g = 0; g < groups; ++g) p[g] = increment[g] = Samples{};
    for (size_t v = 0; v < count; ++v) {
        p[v / width][v % width] = voices[v].phase;
        increment[v / width][v % width] = voices[v].increment;
    }
    ReadLane lanes[width * groups];
    bool unit = true;
    for (size_t v = 0; v < count; ++v) {
        lanes[v] = {voices[v].table->pairs, voices[v].table, voices[v].amplitude, voices[v].out};
        unit = unitOf(voices[v].amplitude) && unit;
    }
    Samples rows[2][groups][width];
    constexpr auto across = static_cast<uint32_t>(width);
    if (n != 0) sumRows<width, groups>(p, increment, rows[0], std::min(across, n));
    // The tiles' loop built twice: where every voice plays at 1, without the products.
    auto play = [&](auto allUnit) __attribute__((always_inline)) {
        for (uint32_t at = 0, t = 0; at < n; at += across, ++t) {
            if (at + across < n)
                sumRows<width, groups>(p, increment, rows[(t + 1) % 2], std::min(across, n - at - across));
            readRows<width, decltype(allUnit)::value>(lanes, count, rows[t % 2], at, std::min(across, n - at));
        }
    };
    if (unit)
        play(std::true_type{});
    else
        play(std::false_type{});
    for (size_t v = 0; v < count; ++v) voices[v].phase = p[v / width][v % width];
}

// A voice's block tile by tile from phase p, each tile's phases p + steps rising by stride: the
// readings read(phases, readings) gives times the amplitudes, into the voice's output, and the
// phase after the block. Every rise from p is an exact multiple of the sum's rise (see
// playWithinBinade), so four tiles' rises go on apart, each by four strides: no tile's phases
// wait on the tile before. unit: the voice's amplitude is 1 throughout.
template <size_t width, bool unit, typename Read>
[[gnu::always_inline]] inline void playTiles(SteadyVoice& voice, uint32_t n, double p,
                                             const typename vdsp::Lanes<width>::Samples& steps, double stride,
                                             Read read) {
    using Samples = typename vdsp::Lanes<width>::Samples;
    // Held apart from the voice: a store into the output could be the voice's own fields as far
    // as the compiler knows, and each tile would load them again after the one before stored.
    const double* const amplitude = voice.amplitude;
    double* const out = voice.out;
    constexpr uint32_t chains = 4;
    Samples rises[chains];
    for (uint32_t c = 0; c < chains; ++c) rises[c] = steps + stride * static_cast<double>(c);
    const double across = stride * static_cast<double>(chains);
    auto play = [&](uint32_t i, const Samples& rise) __attribute__((always_inline)) {
        Samples readings;
        read(p + rise, readings);
        if constexpr (unit) {
            std::memcpy(out + i, &readings, sizeof readings);
            return;
        }
        Samples amplitudes;
        std::memcpy(&amplitudes, amplitude + i, sizeof amplitudes);
        const Samples samples = readings * amplitudes;
        std::memcpy(out + i, &samples, sizeof samples);
    };
    uint32_t i = 0;
    for (; i + chains * width <= n; i += chains * width)
        for (uint32_t c = 0; c < chains; ++c) {
            play(i + c * static_cast<uint32_t>(width), rises[c]);
            rises[c] += across;
        }
    for (uint32_t c = 0; i < n; i += static_cast<uint32_t>(width), ++c) play(i, rises[c]);
    voice.phase = p + stride * static_cast<double>(n / width);
}

// A voice whose whole block stays inside one binade of its phase below the binade's top (a slow
// one's, nearly always): every sample is an exact sum p + j * r, so the block is a row of
// independent sums and readings in the voice's own lanes, with no sum waiting on another. False,
// with nothing written, for any other block.
template <size_t width>
[[gnu::always_inline]] inline bool playWithinBinade(SteadyVoice& voice, uint32_t n, UnitAmplitude& unitOf) {
    using Samples = typename vdsp::Lanes<width>::Samples;
    using Entries = typename vdsp::Lanes<width>::Entries;
    // A block rising by half the table or more leaves any binade below the wrap.
    if (n == 0 || n % width != 0 || !(voice.increment * n < tableLength / 2)) return false;
    const double p = voice.phase;
    const double q = advance(p, voice.increment);
    const double top = runTop(p, q, voice.increment);
    const double r = q - p;
    // r * n is exact wherever the sum stays below the top (see steadyToneBlock's tiles).
    if (top == 0.0 || !(p + r * n < top)) return false;
    const bool unit = unitOf(voice.amplitude);
    Samples ordinals;
    for (size_t j = 0; j < width; ++j) ordinals[j] = static_cast<double>(j + 1);
    const Samples steps = r * ordinals;
    const double stride = r * static_cast<double>(width);
    const WaveTablePair* pairs = voice.table->pairs;
    // The phases only rise: where the block's first and last lie in one entry, so do all, and
    // that entry's value and difference serve the whole block (the readings are the tiles' own).
    const auto entry = static_cast<int32_t>(p + r);
    if (entry == static_cast<int32_t>(p + r * n)) {
        const double value = pairs[entry].value;
        const double difference = pairs[entry].difference;
        const Samples start = Samples{} + static_cast<double>(entry);
        const auto inOneEntry = [&](const Samples& phases, Samples& readings) __attribute__((always_inline)) {
            readings = value + (phases - start) * difference;
        };
        if (unit)
            playTiles<width, true>(voice, n, p, steps, stride, inOneEntry);
        else
            playTiles<width, false>(voice, n, p, steps, stride, inOneEntry);
        return true;
    }
    const auto acrossEntries = [&](const Samples& phases, Samples& readings) __attribute__((always_inline)) {
        const Entries k = __builtin_convertvector(phases, Entries);
        Samples whole;
        wholeParts<width>(phases, k, whole);
        const Samples t = phases - whole;
        // With the first and the last phase of the tile in one entry, all are.
        if (k[0] == k[width - 1])
            readings = pairs[k[0]].value + t * pairs[k[0]].difference;
        else
            pairedReadings<width>(pairs, k, t, readings);
    };
    if (unit)
        playTiles<width, true>(voice, n, p, steps, stride, acrossEntries);
    else
        playTiles<width, false>(voice, n, p, steps, stride, acrossEntries);
    return true;
}

// Groups of sums keep the adder busy while each waits on its own. A few voices wait on their
// chains whatever the lanes do: they play their blocks alone.
template <size_t width>
[[gnu::always_inline]] inline void chainedLanesOf(SteadyVoice* voices, size_t count, uint32_t n,
                                                  UnitAmplitude& unitOf) {
    // Eight groups measured no faster.
    constexpr size_t groups = 4;
    constexpr size_t most = width * groups;
    constexpr size_t few = 8;
    for (size_t v = 0; v < count; v += most) {
        const size_t taken = std::min(most, count - v);
        if (taken >= few) {
            laneGroup<width, groups>(voices + v, taken, n, unitOf);
            continue;
        }
        for (size_t w = v; w < count; ++w) {
            SteadyVoice& voice = voices[w];
            voice.phase = steadyToneBlock(*voice.table, voice.phase, voice.increment, voice.amplitude, voice.out, n);
        }
    }
}

// Voices whose block lies inside one binade need no chain at all and play theirs first; the
// others go through the chained lanes.
template <size_t width>
[[gnu::always_inline]] inline void lanesOf(SteadyVoice* voices, size_t count, uint32_t n) {
    constexpr size_t chunk = 32;
    UnitAmplitude unitOf{n};
    for (size_t from = 0; from < count; from += chunk) {
        SteadyVoice* const these = voices + from;
        const size_t taken = std::min(chunk, count - from);
        SteadyVoice chained[chunk];
        uint8_t place[chunk];
        size_t left = 0;
        for (size_t v = 0; v < taken; ++v)
            if (!playWithinBinade<width>(these[v], n, unitOf)) {
                place[left] = static_cast<uint8_t>(v);
                chained[left++] = these[v];
            }
        // Where none played alone, the voices go to the lanes as they are.
        if (left == taken) {
            chainedLanesOf<width>(these, taken, n, unitOf);
            continue;
        }
        chainedLanesOf<width>(chained, left, n, unitOf);
        for (size_t v = 0; v < left; ++v) these[place[v]].phase = chained[v].phase;
    }
}

void lanesBaseline(SteadyVoice* voices, size_t count, uint32_t n) { lanesOf<2>(voices, count, n); }

#if !defined(__SANITIZE_THREAD__)
[[gnu::target("avx2")]] void lanesAVX2(SteadyVoice* voices, size_t count, uint32_t n) {
    lanesOf<4>(voices, count, n);
}

[[gnu::target("avx512f")]] void lanesAVX512(SteadyVoice* voices, size_t count, uint32_t n) {
    lanesOf<8>(voices, count, n);
}
#endif

}  // namespace

void steadyToneLanes(SteadyVoice* voices, size_t count, uint32_t n) {
    switch (vdsp::laneSetUpTo(vdsp::LaneSet::avx512)) {
#if !defined(__SANITIZE_THREAD__)
        case vdsp::LaneSet::avx512: lanesAVX512(voices, count, n); return;
        case vdsp::LaneSet::avx2: lanesAVX2(voices, count, n); return;
#endif
        default: lanesBaseline(voices, count, n); return;
    }
}

}  // namespace quorel
