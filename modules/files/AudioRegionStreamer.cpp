#include "modules/files/AudioRegionStreamer.h"

#include <algorithm>
#include <cmath>

#include "base/PluginLog.h"
#include "modules/files/InterpolationKinds.h"

namespace quorel {

namespace {

constexpr double pi = 3.14159265358979323846;

// A position to read at: inside [-2, limit], and -2 for what is not a number, so that every
// neighbour a kind reads stays among the guard samples around the file's frames.
inline double confined(double x, double limit) {
    if (!(x >= -2.0)) return -2.0;
    return x > limit ? limit : x;
}

inline double linearAt(const double* y, double x) {
    const auto i = static_cast<int32_t>(x);
    const double t = x - i;
    return y[i] + (y[i + 1] - y[i]) * t;
}

// A fade factor one sample later. Far below any audible level it becomes 0: repeated products
// would otherwise stop at the smallest subnormal float and slow every sample after it, while
// 1 - g is exactly 1 long before.
inline float decayed(float g, float k) {
    const float next = g * k;
    return next < 1e-30f ? 0.0f : next;
}

// The value times the fade factor f, in the precision of the kind.
template <InterpolationKind K>
inline double faded(double v, float f) {
    if constexpr (K <= interpolation::linear)
        return static_cast<double>(f) * v;
    else
        return static_cast<double>(static_cast<float>(v) * f);
}

template <InterpolationKind K>
void readKind(const double* y, double* out, uint32_t n, double x, double s, double limit, int32_t mode, float& g,
              float k) {
    // Once a fade has died away its factor stays what it is (0 times anything is 0), and while
    // the whole run lies inside the file no read needs confining: the common case reads as a
    // plain loop does, with the same values.
    const bool inside = x >= -2.0 && s >= 0.0 && x + (n + 1.0) * s <= limit;
    if (g == 0.0f && inside) {
        const float f = mode == 2 ? 0.0f : 1.0f;
        for (uint32_t i = 0; i < n; ++i, x += s) out[i] = faded<K>(interpolateAs<K>(y, x, false), f);
        return;
    }
    for (uint32_t i = 0; i < n; ++i, x += s) {
        const double v = interpolateAs<K>(y, confined(x, limit), false);
        out[i] = faded<K>(v, mode == 2 ? g : 1.0f - g);
        g = decayed(g, k);
    }
}

}  // namespace

void GrainStretcher::setGrain(int32_t g) {
    const int32_t even = (g % 2 != 0) ? g + 1 : g;
    grain = std::max(2, even);
    phaseStep = pi / grain;
    halfGrain = grain / 2;
    phase1 = 0.0;
    phase2 = -grain / 2;
    fresh = true;
}

AudioRegionStreamer::AudioRegionStreamer(double sampleRate) {
    fadeDecay = static_cast<float>(std::exp(-767.5283643313485 / sampleRate));
    for (GrainStretcher& st : stretchers) st.fadeDecay = fadeDecay;
    segments.resize(segmentCapacity);
    window.resize(maxGrain);
    for (GrainStretcher& st : stretchers) st.setGrain(800);
    fillWindow();
    pending.resize(segmentCapacity);
}

void AudioRegionStreamer::setPitch(float cents) {
    pitchCents.store(cents, std::memory_order_relaxed);
    settingsChanged.store(true, std::memory_order_release);
}

void AudioRegionStreamer::setGrainSize(int32_t g) {
    grainSize.store(std::clamp(g, 2, maxGrain - 1), std::memory_order_relaxed);
    // A new size re-seeds the stretchers at the next block.
    regrain.store(true, std::memory_order_relaxed);
    settingsChanged.store(true, std::memory_order_release);
}

void AudioRegionStreamer::applySettings() {
    activeStretch = stretchType.load(std::memory_order_relaxed);
    activeInterpolation = interpolation.load(std::memory_order_relaxed);
    if (!settingsChanged.exchange(false, std::memory_order_acquire)) return;
    const float cents = pitchCents.load(std::memory_order_relaxed);
    const double ratio = static_cast<double>(std::pow(2.0f, cents * 0.00083333335f));
    for (GrainStretcher& st : stretchers) st.pitchRatio = ratio;
    if (regrain.exchange(false, std::memory_order_acquire)) {
        for (GrainStretcher& st : stretchers) st.setGrain(grainSize.load(std::memory_order_relaxed));
        fillWindow();
    }
}

void AudioRegionStreamer::fillWindow() {
    const GrainStretcher& st = stretchers[0];
    const auto count = static_cast<int32_t>(st.grain);
    for (int32_t p = 0; p < count; ++p) {
        const float w = std::sin(static_cast<float>(p * st.phaseStep));
        window[static_cast<size_t>(p)] = w * w;
    }
}

void AudioRegionStreamer::reportOverrun() {
    if (overrun.exchange(false, std::memory_order_acquire))
        logError() << "ARS ramPos > ram->b len" << overrunSpan.load() << " pos:" << overrunPosition.load();
}

void AudioRegionStreamer::addSegment(const RegionSegment& segment) {
    if (building >= segmentCapacity) return;
    if (building > 0 && pending[building - 1].start == segment.start) return;
    pending[building++] = segment;
}

void AudioRegionStreamer::endRegion() {
    if (building == 0) return;
    bool same = building == segmentsInUse;
    for (size_t i = 0; same && i < building; ++i) {
        const RegionSegment& a = pending[i];
        const RegionSegment& b = segments[i];
        same = a.kind == b.kind && a.length == b.length && a.start == b.start && a.channel0 == b.channel0 &&
               a.channel1 == b.channel1 && a.firstFrame == b.firstFrame && a.endFrame == b.endFrame &&
               a.rateRatio == b.rateRatio;
    }
    std::copy_n(pending.begin(), building, segments.begin());
    segmentsInUse = building;
    length = segments[building - 1].start + segments[building - 1].length;
    // A region that changed restarts the piece being played.
    if (!same) lastSegment = nullptr;
}

size_t AudioRegionStreamer::findSegment(double c) const {
    // The segment with the greatest start not above c; the first when c is below every start.
    size_t lo = 0;
    size_t hi = segmentsInUse;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (segments[mid].start <= c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? 0 : lo - 1;
}

double AudioRegionStreamer::setPosition(double* out1, double* out2, uint32_t N, double qb, double c) {
    applySettings();
    piecesInUse = 0;
    if (segmentsInUse == 0 || !(qb > 0.0) || !std::isfinite(qb) || !std::isfinite(c)) {
        std::fill_n(out1, N, 0.0);
        if (out2 != nullptr) std::fill_n(out2, N, 0.0);
        return 0.0;
    }
    const double startPosition = c;
    size_t s = findSegment(c);
    double remaining = qb;
    double end = c + qb;
    size_t n = 0;
    while (n < pieceCount && remaining > 1e-8) {
        const RegionSegment& segment = segments[s];
        RegionPiece& p = pieces[n];
        p.segment = &segment;
        p.start = c;
        p.atRegionStart = c == 0.0;
        const double segEnd = segment.start + segment.length;
        const double pieceEnd = segEnd >= end ? end : segEnd;
        p.length = pieceEnd - c;
        remaining -= p.length;
        ++n;
        c = pieceEnd;
        if (segEnd < end) {
            if (s + 1 < segmentsInUse) {
                ++s;
            } else {
                s = 0;
                c = 0.0;
                end -= segEnd;
            }
        }
    }
    piecesInUse = n;

    uint32_t done = 0;
    double carry = 0.0;
    const int32_t type = activeStretch;
    for (size_t j = 0; j < n; ++j) {
        const RegionPiece& p = pieces[j];
        const RegionSegment& segment = *p.segment;
        if (n >= 2 && j == 0)
            restartMode = 2;
        else if (p.atRegionStart || p.segment != lastSegment || type != lastStretchType)
            restartMode = 1;
        else
            restartMode = 0;
        pieceModes[j] = restartMode;
        lastSegment = p.segment;
        lastStretchType = type;
        const double h = p.length * N / qb;
        const auto m = static_cast<int64_t>(std::floor(carry + 0.5 + h));
        uint32_t u = m < 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(m, N));
        if (done + u > N) u = N - done;
        double* o1 = out1 + done;
        double* o2 = out2 != nullptr ? out2 + done : nullptr;
        if (segment.kind != RegionSegment::audio) {
            std::fill_n(o1, u, 0.0);
            if (o2 != nullptr) std::fill_n(o2, u, 0.0);
        } else {
            const double E = segment.endFrame - segment.firstFrame;
            const double p0 =
                segment.length > 0.0 ? (p.start - segment.start) / segment.length * E + segment.firstFrame
                                     : segment.firstFrame;
            position.store(p0, std::memory_order_relaxed);
            if (p0 > segment.endFrame) {
                // Read all the same; the idle side writes the line (logging allocates).
                overrunSpan.store(qb, std::memory_order_relaxed);
                overrunPosition.store(startPosition, std::memory_order_relaxed);
                overrun.store(true, std::memory_order_release);
            }
            const double divisor = segment.length * h;
            const double rate = divisor > 0.0 ? (E * p.length) / divisor : 0.0;
            const double* channels[2] = {segment.channel0, segment.channel1};
            double* outs[2] = {o1, o2};
            for (int k = 0; k < 2; ++k) {
                if (outs[k] == nullptr || channels[k] == nullptr) continue;
                if (type == 0)
                    readSegment(channels[k], outs[k], u, p0, rate, segment.lastReadable);
                else if (type == 1)
                    readStretched(stretchers[k], channels[k], outs[k], u, restartMode, p0, rate, segment.endFrame,
                                  segment.rateRatio, segment.lastReadable);
                else if (type == 2)
                    std::fill_n(outs[k], u, 0.0);
            }
        }
        done += u;
        carry = h - u;
    }
    // Frames no piece reached (rounding, or the span cut after the last piece) are silent
    // rather than what the block held before.
    if (done < N) {
        std::fill_n(out1 + done, N - done, 0.0);
        if (out2 != nullptr) std::fill_n(out2 + done, N - done, 0.0);
    }
    return carry;
}

void AudioRegionStreamer::readSegment(const double* values, double* out, uint32_t n, double x, double s,
                                      double limit) {
    float g = fadeGain;
    if (restartMode == 1 || restartMode == 2) g = 1.0f;
    withKind(activeInterpolation, [&](auto K) { readKind<K()>(values, out, n, x, s, limit, restartMode, g, fadeDecay); });
    fadeGain = g;
}

void AudioRegionStreamer::readStretched(GrainStretcher& st, const double* values, double* out, uint32_t n,
                                        int32_t restart, double x, double s, double e, double q, double limit) {
    const double hop = s * st.grain;
    const double halfHop = hop / 2;
    if (st.fresh || restart == 1) {
        st.fresh = false;
        st.head1 = x;
        st.head2 = x + halfHop - st.halfGrain;
        const double index = hop > 0.0 ? x / hop : 0.0;
        st.grainIndex = std::isfinite(index) ? std::trunc(index) : 0.0;
    }
    if (st.fadeMode == 1 || st.fadeMode == 2) st.fadeGain = 1.0f;
    if (st.fadeMode != 0 && st.fadeMode != 1 && st.fadeMode != 2) return;
    const auto inc = static_cast<double>(static_cast<float>(q * st.pitchRatio));
    // Reads at most this far: the end frame, or the file's last frame when that comes first.
    const double last = std::min(e, limit);
    // The state in locals: stores into `out` cannot then be taken for changes of it.
    double head1 = st.head1, head2 = st.head2, phase1 = st.phase1, phase2 = st.phase2, grainIndex = st.grainIndex;
    float fade = st.fadeGain;
    const double grain = st.grain, halfGrain = st.halfGrain;
    const bool fadingOut = st.fadeMode == 2;
    const float* table = window.data();
    for (uint32_t i = 0; i < n; ++i) {
        // sin² of phase1 x phaseStep in single precision, from the grain's table.
        const float u = table[static_cast<size_t>(phase1)];
        const float a = head1 >= 0.0 && head1 <= last ? static_cast<float>(linearAt(values, head1)) * u : 0.0f;
        const float d = head2 >= 0.0 && head2 <= last ? static_cast<float>(linearAt(values, head2)) * (1.0f - u) : 0.0f;
        const float f = fadingOut ? fade : 1.0f - fade;
        out[i] = static_cast<double>(f * (d + a));
        head1 += inc;
        head2 += inc;
        phase1 += 1.0;
        if (phase1 >= grain) {
            grainIndex += 1.0;
            head1 = grainIndex * hop;
            phase1 = 0.0;
        }
        phase2 += 1.0;
        if (phase2 >= grain) {
            head2 = head1 + halfHop - halfGrain;
            phase2 = 0.0;
        }
        fade = decayed(fade, st.fadeDecay);
    }
    st.head1 = head1;
    st.head2 = head2;
    st.phase1 = phase1;
    st.phase2 = phase2;
    st.grainIndex = grainIndex;
    st.fadeGain = fade;
}

}  // namespace quorel
