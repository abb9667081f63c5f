#pragma once
// The two-head grain engine of the granulators. One head plays a grain alone for a random static
// length, then a raised-cosine crossfade hands over to the other head, which has jumped near the
// previous grain's start; each head's speed (the pitch) wanders inside a range, grains may be
// silenced at random, and the grain start moves on at the stretch rate. The material is read by
// the caller's function at a fractional position in [0, wrapLength). Audio thread only: the
// owner sets the fields from its parameters at each block start.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/SharedRandom.h"
#include "modules/shared/Angles.h"

namespace quorel {

struct GrainEngine {
    // Phases.
    static constexpr uint32_t headOneAlone = 2;
    static constexpr uint32_t fadeToHeadTwo = 0;
    static constexpr uint32_t headTwoAlone = 3;
    static constexpr uint32_t fadeToHeadOne = 1;

    struct Head {
        double pos = 0.0;
        double pitch = 0.0;
        int32_t count = 0;
        bool silent = false;
    };

    // A rising raised cosine of n entries: window[0] = 0, the last entry just below 1.
    static void fillWindow(double* window, int32_t n) {
        for (int32_t i = 0; i < n; ++i) window[i] = 1 - (std::cos(i * (math::pi / n)) + 1) * 0.5;
    }

    // Back to head one playing alone from the start.
    void restart() {
        lastStart = 0.0;
        one = Head{};
        two = Head{};
        phase = headOneAlone;
        fadeIndex = 0;
    }

    // The shared parameters of both granulators; static lengths in samples.
    void setShape(int32_t minLength, int32_t maxLength, double zeroPercent, double minPitch, double maxPitch,
                  double changePitch, double stretchOne, double stretchTwo) {
        minStatic = std::min(minLength, maxLength);
        staticRange = std::abs(minLength - maxLength);
        silenceThreshold = static_cast<int32_t>(std::trunc(zeroPercent * 2147483647.0));
        pitchLow = std::min(minPitch, maxPitch);
        pitchHigh = std::max(minPitch, maxPitch);
        pitchStep = (pitchHigh - pitchLow) * changePitch;
        pitchHalfStep = pitchStep / 2;
        one.pitch = two.pitch = (pitchLow + pitchHigh) / 2;
        stretch1 = stretchOne;
        stretch2 = stretchTwo;
    }

    double wrap(double pos) const {
        if (pos >= wrapLength)
            pos -= wrapLength;
        else if (pos < 0)
            pos += wrapLength;
        return pos;
    }

    // read(pos, left, right) gives the material at pos; window holds fadeLength entries.
    template <typename Read>
    void run(uint32_t length, const double* window, double* outL, double* outR, Read read) {
        for (uint32_t j = 0; j < length; ++j) {
            const bool soloPhase = phase == headOneAlone || phase == headTwoAlone;
            Head& lead = phase == headOneAlone || phase == fadeToHeadTwo ? one : two;
            Head& other = &lead == &one ? two : one;
            double l = 0.0, r = 0.0;
            if (!lead.silent) read(lead.pos, l, r);
            if (soloPhase) {
                lead.pos = wrap(lead.pos + lead.pitch);
                walkPitch(lead);
                if (lead.count == 0) {
                    phase = phase == headOneAlone ? fadeToHeadTwo : fadeToHeadOne;
                    enter(other);
                } else {
                    --lead.count;
                }
                outL[j] = l;
                outR[j] = r;
                continue;
            }
            double inL = 0.0, inR = 0.0;
            if (!other.silent) read(other.pos, inL, inR);
            lead.pos = wrap(lead.pos + lead.pitch);
            other.pos = wrap(other.pos + other.pitch);
            walkPitch(lead);
            walkPitch(other);
            const double w = window[fadeIndex];
            ++fadeIndex;
            outL[j] = l + w * (inL - l);
            outR[j] = r + w * (inR - r);
            if (fadeIndex >= fadeLength) {
                phase = phase == fadeToHeadTwo ? headTwoAlone : headOneAlone;
                drawStaticLengths();
            }
        }
    }

    Head one, two;
    double lastStart = 0.0;
    uint32_t phase = headOneAlone;
    int32_t fadeIndex = 0;
    int32_t fadeLength = 1;  // N of the window in use
    double wrapLength = 0.0;
    double jitterUnit = 0.0;  // the grain start's jitter width at Stretch 1 = 1
    bool singlePrecisionDraws = false;  // the uniform numbers of the pitch walk and grain start
    int32_t minStatic = 0;
    int32_t staticRange = 0;
    int32_t silenceThreshold = 0;
    double pitchLow = 0.0, pitchHigh = 0.0, pitchStep = 0.0, pitchHalfStep = 0.0;
    double stretch1 = 0.0, stretch2 = 0.0;

private:
    // A walk step is taken from a range that straddles the current pitch, so a candidate inside
    // the range comes up about every other draw; the bound only keeps the audio loop finite.
    static constexpr int32_t walkAttempts = 32;

    // The shared lock-free source: the C library's rand takes a lock, which the audio thread must not.
    static double uniform() { return sharedRandom() * 4.656612875245797e-10; }  // 1 / 2147483647
    double draw() const {
        const double u = uniform();
        return singlePrecisionDraws ? static_cast<double>(static_cast<float>(u)) : u;
    }

    void walkPitch(Head& head) {
        for (int32_t attempt = 0; attempt < walkAttempts; ++attempt) {
            const double candidate = head.pitch + draw() * pitchStep - pitchHalfStep;
            if (candidate < pitchLow || candidate > pitchHigh) continue;
            head.pitch = candidate;
            return;
        }
    }

    void enter(Head& head) {
        const double jitter = jitterUnit * stretch1;
        const double start = wrap(draw() * jitter + lastStart + (fadeLength + head.count) * stretch2 - 0.5 * jitter);
        lastStart = start;
        head.pos = start;
        head.silent = sharedRandom() > silenceThreshold;
        fadeIndex = 0;
    }

    void drawStaticLengths() {
        one.count = minStatic + static_cast<int32_t>(std::trunc(staticRange * uniform()));
        two.count = minStatic + static_cast<int32_t>(std::trunc(staticRange * uniform()));
    }
};

}  // namespace quorel
