#pragma once
// The arithmetic of the parameter controls (wheel steps, thumb positions), apart from the toolkit
// so tests reach it headless.

#include <algorithm>
#include <cmath>

namespace quorel {

// The wheel's direction: +1 up, -1 down, 0 none. A turn counts from one whole wheel delta on; a
// zero delta (a broken event) counts as none.
inline int wheelDirection(int rotation, int delta) {
    if (delta == 0) return 0;
    const double d = (rotation / delta) * 0.1;
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

// The slider's new value for a wheel turn: steps of 5 (1 with Shift); a vertical slider without
// wxSL_INVERSE grows downwards, so a turn up lowers its value. Clamped into [minimum, maximum].
inline int sliderWheelValue(int value, int minimum, int maximum, int direction, bool shift, bool verticalNotInverse) {
    const int step = shift ? 1 : 5;
    if (direction > 0) value += verticalNotInverse ? -step : step;
    else if (direction < 0) value += verticalNotInverse ? step : -step;
    return std::clamp(value, minimum, std::max(minimum, maximum));
}

// A choice's new selection for a wheel turn (up: the previous entry), or -1 when it has none.
inline int choiceWheelIndex(int selection, int count, int direction) {
    if (count <= 0) return -1;
    int next = selection - direction;
    if (next < 0) next = 0;
    else if (next >= count) next = count - 1;
    return next;
}

// The thumb value of a parameter slider (0..255) at normalized position x. A value beyond the user
// range, or one whose curve overflows (a huge gain in dB), puts the thumb at that end.
inline int sliderValueForPosition(double x, bool vertical) {
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
    return static_cast<int>(std::trunc((vertical ? 1.0 - x : x) * 255.0));
}

// The knob's value after one motion event with a button down, from the last pointer position to
// the new one (y grows downwards): up, or right by more than 2 pixels, raises by 5 (1 with
// Shift); down, or left by more than 2, lowers. A wheel turn steps as a horizontal slider.
inline int knobDragValue(int value, int lastX, int lastY, int x, int y, bool shift) {
    const int step = shift ? 1 : 5;
    if (y < lastY || x > lastX + 2) value += step;
    else if (y > lastY || x < lastX - 2) value -= step;
    return std::clamp(value, 0, 255);
}

// The knob's ring runs 300 degrees clockwise from 120 (lower left) over 270 (top) to 60 (lower
// right), angles from the positive x axis towards positive y: where the value ends it.
inline float knobValueAngle(int value) {
    float angle = static_cast<float>(value / 255.0 * 300.0 + 120.0);
    if (angle > 360.0f) angle -= 360.0f;
    return angle;
}

// Below this fraction the ring shows no fill.
inline bool knobShowsFill(int value) { return value / 255.0 >= static_cast<double>(0.015f); }

}  // namespace quorel
