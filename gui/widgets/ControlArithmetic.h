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

// The thumb value of a parameter slider (0..255) at normalized position x.
inline int sliderValueForPosition(double x, bool vertical) {
    return static_cast<int>(std::trunc((vertical ? 1.0 - x : x) * 255.0));
}

}  // namespace quorel
