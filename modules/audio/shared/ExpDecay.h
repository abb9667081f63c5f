#pragma once
// The percussive decay of the exponential envelopes: a trigger sets the value to 1.0, which
// then shrinks by a constant factor per sample, reaching 1 % after the decay time plus 1 ms.

#include <cstdint>

#include "modules/audio/shared/OnePole.h"

namespace quorel::audio {

struct ExpDecay {
    static constexpr double activityThreshold = 0.0001;

    static double coefficientFor(double decayMs, double samplesPerMs) {
        return onePercentCoefficient((decayMs + 1.0) * samplesPerMs);
    }

    // The output at a trigger sample is exactly 1.0; the activity looks one sample ahead.
    double step(double trigger, double& activity) {
        if (trigger != 0.0) value = 1.0;
        const double out = value;
        value *= coefficient;
        activity = value > activityThreshold ? 1.0 : 0.0;
        return out;
    }

    void run(const double* trigger, double* out, double* activity, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = step(trigger[i], activity[i]);
    }

    double value = 0.0;
    double coefficient = 0.0;
};

}  // namespace quorel::audio
