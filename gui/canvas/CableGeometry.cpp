/*
 * Turns two pins into the four control points of a cable and answers whether a pointer or a
 * rectangle touches it. Both hit tests take the points made by cableControlPoints. For a curve
 * they first reject by its bounds, then the pointer test halves the parameter range while the
 * rectangle test walks sampled points. A cable of one segment is instead tested as a straight line
 * against a rectangle's edges. Nothing is stored between calls.
 */
#include "gui/canvas/CableGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gui/canvas/GLObject.h"

namespace quorel {

namespace {

constexpr int32_t maximumTangent = 120;
constexpr int halvings = 9;
constexpr float pointTolerance = 4.0f;
constexpr float xTolerance = 2.0f;
constexpr float nearVertical = 3.0f;

struct Segment {
    double ax, ay, bx, by;
};

// The side of (px, py) from the line through the segment: > 0 left, < 0 right, 0 on it.
double side(const Segment& s, double px, double py) { return (s.bx - s.ax) * (py - s.ay) - (s.by - s.ay) * (px - s.ax); }

bool strictlySameSide(double a, double b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

// Two segments meet unless the ends of one lie strictly on one side of the other's line.
bool segmentsMeet(const Segment& a, const Segment& b) {
    // An end lying on the other line belongs to neither side, so segments that only touch still
    // meet. For (0,0)-(10,0) and (5,-5)-(5,5) the sides are -50 and 50, then 50 and -50: they
    // cross.
    if (strictlySameSide(side(a, b.ax, b.ay), side(a, b.bx, b.by))) return false;
    if (strictlySameSide(side(b, a.ax, a.ay), side(b, a.bx, a.by))) return false;
    return true;
}

bool segmentMeetsRectangle(const Segment& cable, double x1, double y1, double x2, double y2) {
    const Segment edges[4] = {{x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const Segment& edge : edges)
        if (segmentsMeet(cable, edge)) return true;
    return false;
}

Segment straightLine(const ControlPoints& points) { return {points[0].x, points[0].y, points[3].x, points[3].y}; }

}  // namespace

Point3 pinAnchor(const PinGeometry& pin) {
    const float x = static_cast<float>(pin.x + 0.5 * pin.width);
    return pin.isOutput ? Point3{x, pin.y, 0.0f} : Point3{x, static_cast<float>(pin.y + pin.height), 0.0f};
}

int32_t cableTangent(float sourceY, float destinationY) {
    // Compares the pins' own y values, not the anchors': 300 and 249.4 give 50, 300 and 100 give
    // 120.
    const int32_t difference = std::abs(static_cast<int32_t>(sourceY - destinationY));
    return std::min(difference, maximumTangent);
}

ControlPoints cableControlPoints(const PinGeometry& source, const PinGeometry& destination) {
    const float m = static_cast<float>(cableTangent(source.y, destination.y));
    const Point3 p0 = pinAnchor(source);
    const Point3 p3 = pinAnchor(destination);
    // An output at y 300 and an input at y 100 with height 10 have anchors at 300 and 110 and a
    // tangent of 120, so P1 lies at 180 and P2 at 230.
    const Point3 p1{p0.x, source.isOutput ? p0.y - m : p0.y + m, 0.0f};
    const Point3 p2{p3.x, destination.isOutput ? p3.y - m : p3.y + m, 0.0f};
    return {p0, p1, p2, p3};
}

Point3 bezierPoint(const ControlPoints& p, float t) {
    const float u = 1.0f - t;
    const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * u * t * t, b3 = t * t * t;
    return {b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x, b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y,
            0.0f};
}

CableBounds cableBounds(const ControlPoints& p) {
    // P1 and P2 share the x of their anchors, so the anchors alone bound x. A Bezier curve stays
    // within the hull of its control points, so their y values bound y.
    return {std::min(p[0].x, p[3].x), std::max(p[0].x, p[3].x), std::min({p[0].y, p[1].y, p[2].y, p[3].y}),
            std::max({p[0].y, p[1].y, p[2].y, p[3].y})};
}

bool cableHitsPoint(const ControlPoints& points, int x, int y, int32_t segments) {
    if (segments == 1)
        return segmentMeetsRectangle(straightLine(points), x - 4.0, y - 4.0, x + 4.0, y + 4.0);

    CableBounds box = cableBounds(points);
    // A vertical cable has an x range of zero width, which would reject a pointer one unit beside
    // it.
    if (box.xmax - box.xmin < 4.0f) {
        box.xmin -= 2.0f;
        box.xmax += 2.0f;
    }
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    if (px < box.xmin || px > box.xmax || py < box.ymin || py > box.ymax) return false;

    float low = 0.0f, high = 1.0f;
    // x hardly changes along such a cable and cannot steer the search, so y does.
    if (std::fabs(points[0].x - points[3].x) <= nearVertical) {
        // y falls as t grows along a near-vertical cable.
        for (int step = 0; step < halvings; ++step) {
            const float t = 0.5f * (low + high);
            const float curveY = bezierPoint(points, t).y;
            if (std::fabs(curveY - py) <= pointTolerance) return true;
            if (curveY < py)
                high = t;
            else
                low = t;
        }
        return false;
    }
    const bool rightward = points[3].x > points[0].x;
    // x runs from one anchor to the other without turning back, so halving on x closes in on the
    // pointer's place. The first point within 2 units in x decides the answer by its y.
    for (int step = 0; step < halvings; ++step) {
        const float t = 0.5f * (low + high);
        const Point3 at = bezierPoint(points, t);
        if (std::fabs(at.x - px) <= xTolerance) return std::fabs(at.y - py) <= pointTolerance;
        if ((at.x < px) == rightward)
            low = t;
        else
            high = t;
    }
    return false;
}

bool cableHitsBox(const ControlPoints& points, int x1, int y1, int x2, int y2, int32_t segments, float reciprocal) {
    const CableBounds box = cableBounds(points);
    if (segments == 1) {
        if (segmentMeetsRectangle(straightLine(points), x1, y1, x2, y2)) return true;
        // A line wholly inside the rectangle crosses no edge and needs this second test.
        return x1 <= box.xmin && box.xmax <= x2 && y1 <= box.ymin && box.ymax <= y2;
    }
    if (!rectangleMeetsExtent(x1, y1, x2, y2, box.xmin, box.ymin, box.xmax - box.xmin, box.ymax - box.ymin))
        return false;
    // With reciprocal equal to 1 / segments, t runs from 0 to 1 and both anchors are tested.
    for (int32_t i = 0; i <= segments; ++i) {
        const Point3 at = bezierPoint(points, static_cast<float>(i) * reciprocal);
        if (x1 <= at.x && at.x <= x2 && y1 <= at.y && at.y <= y2) return true;
    }
    return false;
}

}  // namespace quorel
