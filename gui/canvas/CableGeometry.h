#pragma once
// Where a cable runs and what it covers: a cubic Bezier curve from the source pin's anchor to
// the destination pin's anchor, leaving and entering vertically with tangents of at most 120
// units, and the point and rectangle hit tests of the curve and of its straight form (one
// segment). Pure functions of the pins' geometry, in scene coordinates (y upward).

#include <array>
#include <cstdint>

#include "gui/canvas/GLObject.h"

namespace quorel {

struct PinGeometry {
    float x = 0.0f;  // lower-left corner
    float y = 0.0f;
    double width = 0.0;
    double height = 0.0;
    bool isOutput = false;
};

using ControlPoints = std::array<Point3, 4>;

// The middle of an output pin's lower edge, of an input pin's upper edge.
Point3 pinAnchor(const PinGeometry& pin);
// The tangent length: |source y - destination y| truncated toward zero, at most 120.
int32_t cableTangent(float sourceY, float destinationY);
// P0 and P3 the anchors; P1 and P2 moved by the tangent down at an output, up at an input.
ControlPoints cableControlPoints(const PinGeometry& source, const PinGeometry& destination);
// The curve at parameter t in [0, 1].
Point3 bezierPoint(const ControlPoints& points, float t);

struct CableBounds {
    float xmin, xmax, ymin, ymax;
};
// The anchors' x range and the four control points' y range.
CableBounds cableBounds(const ControlPoints& points);

// Whether the pointer (scene coordinates) picks the cable: with one segment the straight line
// through the pointer's 8-unit square, else the curve within 4 units, found by at most nine
// halvings after a bounding-box rejection.
bool cableHitsPoint(const ControlPoints& points, int x, int y, int32_t segments);
// Whether the rectangle (x1 <= x2, y1 <= y2) picks the cable: a drawn point of the curve
// inside it, or for one segment the line crossing an edge or its box lying inside it.
bool cableHitsBox(const ControlPoints& points, int x1, int y1, int x2, int y2, int32_t segments, float reciprocal);

}  // namespace quorel
