/*
 * Turns a fade position into a left and a right gain. A caller first builds a Position, from an
 * angle or from a fade value, then passes it to gains with a curve number. Both builders fill the
 * same fields, so the curve cases work alike for either.
 */
#include "modules/audio/shared/CrossfadeCurves.h"

#include <cmath>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "modules/audio/shared/ModuleParameters.h"
#include "modules/shared/Angles.h"

namespace quorel::crossfade {

namespace {

// The index is the curve number that gains switches on, so names and cases must stay in the same
// order.
const char* const curveNames[curveCount] = {"Cos/Sin", "Linear/Linear", "Cos/Linear", "Linear/Sin", "Pow/Pow",
                                            "Pow/Linear",  "Pow/Sin",       "Cos/Pow",    "Linear/Pow"};

// The square root only above 0: a fade value beyond the ends must not give NaN.
double root(double x) { return x > 0.0 ? std::pow(x, 0.5) : 0.0; }

}  // namespace

Position fromAngle(double angle) {
    return Position{angle, angle / math::halfPi, (math::halfPi - angle) / math::halfPi, angle / math::halfPi, angle == math::halfPi};
}

Position fromFadeValue(double t, bool exactRightEnd) {
    // Nothing is clamped: t = 1.2 gives a left linear gain of -0.2.
    return Position{t * math::halfPi, t, 1.0 - t, t, exactRightEnd && t == 1.0};
}

void gains(int32_t curve, const Position& at, double& left, double& right) {
    const double cosine = std::cos(at.angle);
    const double sine = std::sin(at.angle);
    switch (curve) {
        case 0:
            // The computed cosine at pi/2 is about 6e-17, so the right end needs an explicit 0.
            left = at.rightEnd ? 0.0 : cosine;
            right = sine;
            return;
        case 1:
            left = at.leftLinear;
            right = at.rightLinear;
            return;
        case 2:
            left = cosine;
            right = at.rightLinear;
            return;
        case 3:
            left = at.leftLinear;
            right = sine;
            return;
        case 4:
            // Between the ends the squared gains add up to 1: t = 0.25 gives about 0.866 and 0.5.
            left = root(1.0 - at.t);
            right = root(at.t);
            return;
        case 5:
            left = root(1.0 - at.t);
            right = at.rightLinear;
            return;
        case 6:
            left = root(1.0 - at.t);
            right = sine;
            return;
        case 7:
            left = cosine;
            right = root(at.t);
            return;
        case 8:
            left = at.leftLinear;
            right = root(at.t);
            return;
        default:
            left = right = 0.0;
    }
}

Parameter* makeCurveParameter(ParameterSource* owner, int32_t id) {
    return makeChoice(owner, id, "Crossfade Type", curveNames);
}

}  // namespace quorel::crossfade
