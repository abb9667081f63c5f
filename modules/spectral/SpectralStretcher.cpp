/*
 * The stretch setting is reduced to a segment count and a whole-bin width, packed into one atomic
 * word and unpacked once per block. The block code fits both to its own bin count before using
 * them, then rebuilds each frame segment by segment, starting at an anchor bin and sloping toward
 * the next. Only the magnitude path uses the stored width; the frequency path derives a fractional
 * one from the segment count. New settings repack the word, since both numbers follow from the bin
 * count.
 */
#include "modules/spectral/SpectralStretcher.h"

#include <algorithm>
#include <cmath>

#include "core/DSPInfo.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: one input and one output of the twin's kind. Parameter 0 "Stretch", 0 to 1 x.
SpectralStretcher::SpectralStretcher(SpectralKind kind) : SpectralTwin(kind) {
    setTwinPorts(1, 1);
    parameters.emplace(idStretch, new Parameter(this, idStretch, translate("Stretch"), controlSlider, true, 1.0, 0.0,
                                                1.0, 0.01, "x", 3, Parameter::curveLinear, ""));
}

MagnitudeStretcher::MagnitudeStretcher() : SpectralStretcher(SpectralKind::magnitude) {
    typeId = "com.quorel.MagnitudeStretcher";
    typeName = "Magnitude Stretcher";
    NamedObject::setName(typeName);
}

FrequencyStretcher::FrequencyStretcher() : SpectralStretcher(SpectralKind::frequency) {
    typeId = "com.quorel.FrequencyStretcher";
    typeName = "Frequency Stretcher";
    NamedObject::setName(typeName);
}

SpectralStretcher::~SpectralStretcher() = default;

void SpectralStretcher::takeStretch() {
    const int64_t m = dspInfo != nullptr ? dspInfo->numBins : 0;
    // A stretch from outside 0 to 1 is held inside it, so that 1 <= S <= M.
    const double stretch = rangedDoubleOf(getParameter(idStretch), 1.0);
    // For 1024 bins a stretch of 0.3 gives 307 segments, 3 bins wide, which cover 921 bins. A
    // stretch of 0 is raised to one segment as wide as the whole frame, which also keeps the
    // division below from dividing by zero.
    int64_t s = static_cast<int64_t>(static_cast<double>(m) * stretch);
    s = std::clamp<int64_t>(s, 1, std::max<int64_t>(m, 1));
    const int64_t w = std::max<int64_t>(m / s, 1);
    segmentsAndWidth.store((static_cast<uint64_t>(s) << 32) | static_cast<uint32_t>(w), std::memory_order_relaxed);
}

void SpectralStretcher::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == idStretch || id == -1) takeStretch();
}

void SpectralStretcher::dspInfoChanged() { takeStretch(); }

// Needs s * w <= m, which the caller's clamps ensure. With a width of 1 the covered bins are
// copied unchanged.
void SpectralStretcher::stretchMagnitudes(const float* in, float* out, int32_t m, int32_t s, int32_t w) const {
    const float step = 1.0f / static_cast<float>(w);
    for (int32_t j = 0; j < s; ++j) {
        const float a = in[j * w];
        int32_t h = (j + 1) * w;
        // When the segments fill the frame, the last one has no anchor after it and aims at the
        // last bin instead. With 8 bins and w = 4, the second segment runs from bin 4 toward the
        // value of bin 7.
        if (h >= m) h = m - 1;
        const float slope = (in[h] - a) * step;
        for (int32_t t = 0; t < w; ++t) out[j * w + t] = a + slope * static_cast<float>(t);
    }
    // The bins above the last whole segment are zero, never left from an earlier block.
    std::fill(out + static_cast<ptrdiff_t>(s) * w, out + m, 0.0f);
}

void SpectralStretcher::stretchFrequencies(const float* in, float* out, int32_t m, int32_t s) const {
    const float width = static_cast<float>(m) / static_cast<float>(s);
    const float step = 1.0f / width;
    for (int32_t e = 0; e < s; ++e) {
        // For 8 bins and 3 segments the width is about 2.67, so the segments start at bins 0, 2
        // and 5, and each writes three bins. Bin 2 is written by the first segment and then again
        // by the second, so going upward leaves it with its own anchor value.
        const int32_t lo = static_cast<int32_t>(static_cast<float>(e) * width);
        int32_t h = static_cast<int32_t>(static_cast<float>(e + 1) * width);
        if (h >= m) h = m - 1;
        const float a = in[lo];
        const float slope = (in[h] - a) * step;
        // The first value is always written; a fractional width writes one more.
        for (int32_t t = 0; lo + t < m; ++t) {
            out[lo + t] = slope * static_cast<float>(t) + a;
            if (!(static_cast<float>(t + 1) < width)) break;
        }
    }
}

void SpectralStretcher::process() {
    if (!framesReady()) return;
    const uint64_t packed = segmentsAndWidth.load(std::memory_order_relaxed);
    const int32_t m = static_cast<int32_t>(bins());
    // The word may have been packed for another bin count, or still be the initial 0. Limiting S
    // to m and then W to m / S keeps S * W within the frame, so neither loop reads or writes past
    // it. S has to be fitted first, as the limit of W depends on it.
    const int32_t s = std::clamp(static_cast<int32_t>(packed >> 32), 1, m);
    const int32_t w = std::clamp(static_cast<int32_t>(static_cast<uint32_t>(packed)), 1, m / s);
    const float* const* in = twinInput(0);
    float* const* out = twinOutput(0);
    for (uint32_t i = 0; i < frames(); ++i) {
        if (onMagnitudes())
            stretchMagnitudes(in[i], out[i], m, s, w);
        else
            stretchFrequencies(in[i], out[i], m, s);
    }
}

}  // namespace quorel
