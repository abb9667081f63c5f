#pragma once
// The nine gain-curve pairs of the crossfaders: a left and a right gain for a fade position
// from the left end (t = 0, angle 0) to the right end (t = 1, angle pi/2).

#include <cstdint>

namespace quorel {

class Parameter;
class ParameterSource;

namespace crossfade {

constexpr int curveCount = 9;

// The position of a curve pair and how its linear gains are formed.
struct Position {
    double angle;        // a, 0 .. pi/2
    double t;            // a / (pi/2)
    double leftLinear;   // 1 - t, or (pi/2 - a) / (pi/2) in the parameter forms
    double rightLinear;  // t
    bool rightEnd;       // "Cos/Sin" gives exactly 0 on the left here
};

Position fromAngle(double angle);
// The building-block forms; exactRightEnd: t exactly 1 counts as the right end.
Position fromFadeValue(double t, bool exactRightEnd);

// Any curve number outside 0 .. 8 gives silence.
void gains(int32_t curve, const Position& at, double& left, double& right);

// "Crossfade Type": a choice of the nine curve names.
Parameter* makeCurveParameter(ParameterSource* owner, int32_t id);

}  // namespace crossfade
}  // namespace quorel
