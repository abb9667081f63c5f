#pragma once
// What the routing and mixing modules share: the length of a parameter-driven gain glide and
// the fade window of the DSP settings (fade-in w[k] = sin(k / L * pi/2), fade-out 1 - w[k]).

#include <cmath>
#include <cstdint>

#include "core/DSPInfo.h"
#include "platform/vdsp/BlockKernels.h"

namespace quorel::routing {

// 256 samples at 44100 Hz, the same time at any rate, never shorter than one sample.
inline uint32_t gainRampLength(double sampleRate) {
    constexpr double samplesPerHertz = 0.005804988662131519;  // 256 / 44100
    const double length = std::ceil(sampleRate * samplesPerHertz);
    return length >= 1.0 ? static_cast<uint32_t>(length) : 1u;
}

// out[k] += g * in[k] and out[k] += in[k], in the processor's widest vectors; each sample's
// result is the one scalar operation's. in may be out itself (a module cabled to itself).
inline void addScaled(double* out, const double* in, double g, uint32_t h) { vdsp::addScaledSamples(out, in, g, h); }
inline void add(double* out, const double* in, uint32_t h) { vdsp::addSamples(out, in, h); }

// One block of a running window fade into out, `add` summing into it or writing it. A fade
// plays window positions 0 .. L-2; at position L-1 it is over: the remaining samples carry the
// input at unity (fade-in) or nothing (fade-out). True when the fade ended in this block;
// pos advances otherwise.
template <bool add>
bool fadeBlock(double* out, const double* in, uint32_t h, uint32_t& pos, bool fadeIn, const DSPInfo& settings) {
    const uint32_t length = settings.fadeLength > 0 ? static_cast<uint32_t>(settings.fadeLength) : 0u;
    const double* w = settings.fadeCurve;
    auto put = [out](uint32_t k, double v) {
        if constexpr (add)
            out[k] += v;
        else
            out[k] = v;
    };
    if (w != nullptr && pos + h < length) {
        for (uint32_t k = 0; k < h; ++k) put(k, (fadeIn ? w[pos + k] : 1.0 - w[pos + k]) * in[k]);
        pos += h;
        return false;
    }
    // A position left from longer settings, or no window at all, ends the fade at once.
    const uint32_t windowed = w != nullptr && pos + 1 < length ? length - 1 - pos : 0u;
    const uint32_t m = windowed < h ? windowed : h;
    for (uint32_t k = 0; k < m; ++k) put(k, (fadeIn ? w[pos + k] : 1.0 - w[pos + k]) * in[k]);
    for (uint32_t k = m; k < h; ++k) {
        if (fadeIn)
            put(k, in[k]);
        else if constexpr (!add)
            out[k] = 0.0;
    }
    pos = 0;
    return true;
}

// One sample of a running window fade: the factor for this sample, 0 or 1 once the fade is
// over (ended set).
inline double fadeStep(uint32_t& pos, bool fadeIn, const DSPInfo& settings, bool& ended) {
    const uint32_t length = settings.fadeLength > 0 ? static_cast<uint32_t>(settings.fadeLength) : 0u;
    if (settings.fadeCurve != nullptr && pos + 1 < length) {
        const double w = settings.fadeCurve[pos++];
        ended = false;
        return fadeIn ? w : 1.0 - w;
    }
    pos = 0;
    ended = true;
    return fadeIn ? 1.0 : 0.0;
}

}  // namespace quorel::routing
