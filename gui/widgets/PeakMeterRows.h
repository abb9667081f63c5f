#pragma once
// The row arithmetic of the peak meter, apart from the toolkit: the lit picture from the bottom
// up to the level on a cube-root scale, the unlit picture above it, and one lit row at the peak.
// Pictures are rows of bytes in one pixel layout, held in buffers of the meter's own.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorel {

struct MeterPicture {
    int width = 0;
    int height = 0;
    size_t bytesPerRow = 0;
    std::vector<uint8_t> pixels;  // height rows of bytesPerRow
    const uint8_t* row(int index) const { return pixels.data() + static_cast<size_t>(index) * bytesPerRow; }
};

// A negative or NaN amplitude counts as silence; at 1 and above the meter is full.
inline double meterAmplitude(float amplitude) {
    return amplitude > 0.0f ? std::fmin(static_cast<double>(amplitude), 1.0) : 0.0;
}
inline double meterFraction(float amplitude) { return std::pow(meterAmplitude(amplitude), 0.333333333333); }

// The number of unlit rows at the top for the level.
inline int meterUnlitRows(float level, int height) { return static_cast<int>((1.0 - meterFraction(level)) * height); }

// The row of the peak marker; height (no marker) for a peak of 0.
inline int meterPeakRow(float peak, int height) { return static_cast<int>((1.0 - meterFraction(peak)) * height); }

// The peak row of the last composition: owners hold a peak over many repaints while the level
// moves, so its power is worked out once per peak.
struct MeterPeakCache {
    float peak = 0.0f;
    int row = -1;  // -1: nothing cached yet
};

// Rewrites every row of destination that all three pictures have, over the bytes they share:
// unlit rows above the level, lit rows from there down, and the lit peak row when it lies above
// the bottom row.
inline void composeMeterRows(uint8_t* destination, size_t destinationBytesPerRow, int destinationHeight,
                             const MeterPicture& lit, const MeterPicture& unlit, float level, float peak,
                             MeterPeakCache* cache = nullptr) {
    const int rows = std::min(destinationHeight, std::min(lit.height, unlit.height));
    const size_t bytes = std::min(destinationBytesPerRow, std::min(lit.bytesPerRow, unlit.bytesPerRow));
    const int height = unlit.height;
    const int unlitRows = std::max(0, std::min(meterUnlitRows(level, height), rows));
    // Copies rows [first, end) of a picture; one copy when both sides are whole, equal rows.
    auto copyRows = [&](const MeterPicture& from, int first, int end) {
        if (first >= end) return;
        uint8_t* to = destination + static_cast<size_t>(first) * destinationBytesPerRow;
        if (destinationBytesPerRow == bytes && from.bytesPerRow == bytes) {
            std::memcpy(to, from.row(first), bytes * static_cast<size_t>(end - first));
            return;
        }
        for (int row = first; row < end; ++row, to += destinationBytesPerRow) std::memcpy(to, from.row(row), bytes);
    };
    copyRows(unlit, 0, unlitRows);
    copyRows(lit, unlitRows, rows);
    // A peak on or below the level lies on a lit row already.
    if (!(meterAmplitude(peak) > meterAmplitude(level))) return;
    int peakRow = 0;
    if (cache != nullptr && cache->row >= 0 && cache->peak == peak) {
        peakRow = cache->row;
    } else {
        peakRow = meterPeakRow(peak, height);
        if (cache != nullptr) *cache = {peak, peakRow};
    }
    if (peakRow >= 0 && peakRow < height - 1 && peakRow < rows) copyRows(lit, peakRow, peakRow + 1);
}

}  // namespace quorel
