#pragma once
// The arithmetic of the self-drawn buttons, apart from the drawing so tests reach it headless.

#include <algorithm>
#include <cstdint>

namespace quorel {

// Window size of a button for a label of text extent (width, height).
struct ButtonSize {
    int width = 0;
    int height = 0;
};
inline ButtonSize buttonSizeForLabel(int textWidth, int textHeight) { return {textWidth + 10, textHeight + 5}; }
// A toggle button fits the wider of its two labels and the lower of their heights.
inline ButtonSize toggleButtonSize(int offWidth, int offHeight, int onWidth, int onHeight) {
    return {std::max(offWidth, onWidth) + 10, std::min(offHeight, onHeight) + 5};
}

// A release counts as inside only within the size the button had when it was made.
inline bool insideButton(int x, int y, int width, int height) { return x >= 0 && y >= 0 && x < width && y < height; }

inline double buttonCornerRadius(int width, int height) { return 0.2 * std::min(width, height); }

// The click event's extra long: 1 Alt (Option) or Ctrl (the Command key), 2 Meta (Control),
// 4 Shift.
inline int32_t clickModifierMask(bool altOrCtrl, bool meta, bool shift) {
    return (altOrCtrl ? 1 : 0) | (meta ? 2 : 0) | (shift ? 4 : 0);
}

// Label baseline origin, in window coordinates with y down: 5 (6 when down) from the left,
// 5 above the bottom edge.
struct LabelOrigin {
    int x = 0;
    int baselineY = 0;
};
inline LabelOrigin buttonLabelOrigin(bool down, int height) { return {down ? 6 : 5, height - 5}; }

}  // namespace quorel
