#include "modules/control/shared/SteadyTone.h"

#include <cmath>
#include <cstring>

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

// A tile's phases, amplitudes or readings, as generic vectors.
typedef double Lanes __attribute__((vector_size(tile * sizeof(double))));
typedef int32_t Entries __attribute__((vector_size(tile * sizeof(int32_t))));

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

// The readings at a tile of positions in [0, 512): the conversions a tile at a time, the
// entries one by one.
inline void readTile(const WaveTableReadings& table, const Lanes& position, Lanes& readings) {
    const Entries k = __builtin_convertvector(position, Entries);
    const Lanes t = position - __builtin_convertvector(k, Lanes);
    const double* v = table.value;
    const double* d = table.difference;
    const Lanes value = {v[k[0]], v[k[1]], v[k[2]], v[k[3]], v[k[4]], v[k[5]], v[k[6]], v[k[7]]};
    const Lanes difference = {d[k[0]], d[k[1]], d[k[2]], d[k[3]], d[k[4]], d[k[5]], d[k[6]], d[k[7]]};
    readings = value + t * difference;
}

// The amplitudes are loaded before the output is stored: the output may be their own block.
inline void storeTile(double* out, const Lanes& readings, const double* a) {
    Lanes amplitudes;
    std::memcpy(&amplitudes, a, sizeof amplitudes);
    const Lanes samples = readings * amplitudes;
    std::memcpy(out, &samples, sizeof samples);
}

// A tile of sums one by one, the readings side by side. Returns the phase after the tile.
inline double sequentialTile(const WaveTableReadings& table, double p, double increment, const double* a,
                             double* out) {
    double x[tile];
    for (uint32_t j = 0; j < tile; ++j) x[j] = p = advance(p, increment);
    // Built from the registers the sums are in: stored and loaded again, they would wait for
    // the stores to leave.
    const Lanes phases = {x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7]};
    Lanes readings;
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
        const Lanes ordinals = {1, 2, 3, 4, 5, 6, 7, 8};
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
            const Lanes steps = r * ordinals;
            const double stride = r * tile;
            do {
                const Lanes phases = p + steps;
                // The phases only rise: with the first and the last in one entry, all are.
                const auto k = static_cast<int32_t>(phases[0]);
                Lanes readings;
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

}  // namespace quorel
