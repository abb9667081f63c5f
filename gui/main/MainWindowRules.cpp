/*
 * Holds the arithmetic and the accept-or-refuse decisions behind the main window, working only on
 * the values passed in. Nothing is remembered between calls: the pacer's state lives in the
 * caller's record, which advancePacer and restartPacer change in place. The rate has to pass
 * clampRefreshRate before a period is computed from it.
 */
#include "gui/main/MainWindowRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorel::mainWindowRules {

int clampRefreshRate(int rate) {
    if (rate < minimumRefreshRate) return minimumRefreshRate;
    if (rate > maximumRefreshRate) return maximumRefreshRate;
    return rate;
}

// The clamp rules out a division by zero and keeps the period between about 16.7 ms (60 Hz) and
// 100 ms (10 Hz).
float refreshPeriodMilliseconds(int clampedRate) { return 1000.0f / static_cast<float>(clampedRate); }

double refreshPeriodSeconds(int clampedRate) {
    return static_cast<double>(refreshPeriodMilliseconds(clampedRate)) * 0.001;
}

bool isUsableGeometry(const WindowPlacement& stored) {
    constexpr float limit = 32767.0f;
    for (float value : {stored.x, stored.y, stored.width, stored.height})
        if (!std::isfinite(value) || value < -limit || value > limit) return false;
    return true;
}

GeometryOutcome judgeStoredGeometry(const WindowPlacement& stored, bool allowResize, bool onDisplay,
                                    int currentPanelHeight) {
    if (!allowResize || !onDisplay || !isUsableGeometry(stored)) return GeometryOutcome::refused;
    if (!(stored.y >= 20.0f)) return GeometryOutcome::refused;
    if (!(stored.width > 0.0f || stored.height > 0.0f)) return GeometryOutcome::refused;
    // Just one of the two sizes is positive here, too little to resize by.
    if (stored.width <= 0.0f || stored.height <= 0.0f) return GeometryOutcome::remembered;
    const int height = static_cast<int>(stored.height);
    // Only the height decides: for a panel 600 high, a stored 620 is remembered and 621 resizes.
    if (std::abs(currentPanelHeight - height) <= 20) return GeometryOutcome::remembered;
    return GeometryOutcome::resized;
}

HandLayout layoutByRatio(const wxRect& canvas, const wxRect& toolStrip, const std::array<wxRect, 4>& statusTexts,
                         int newHeight, int previousHeight, int statusHeight, int stripHeight) {
    // From height 600 to 900 the ratio is 1.5: a canvas 800 wide becomes 1200, and a text at 101
    // moves to 151. Without a previous height the widths stay.
    const double ratio = previousHeight != 0 ? static_cast<double>(newHeight) / previousHeight : 1.0;
    HandLayout layout;
    layout.canvas = wxRect(canvas.x, canvas.y, static_cast<int>(std::trunc(canvas.width * ratio)),
                           newHeight - statusHeight - stripHeight);
    layout.toolStrip = wxRect(toolStrip.x, toolStrip.y, static_cast<int>(std::trunc(toolStrip.width * ratio)),
                              toolStrip.height);
    for (size_t i = 0; i < statusTexts.size(); ++i)
        layout.statusTexts[i] = wxRect(static_cast<int>(std::trunc(statusTexts[i].x * ratio)), newHeight - statusHeight,
                                       static_cast<int>(std::trunc(statusTexts[i].width * ratio)), statusHeight);
    return layout;
}

// With a period of 0.5 s and 0.4 s accumulated, a call 0.3 s later fires and starts again from 0,
// not 0.2.
bool advancePacer(ElapsedTime& pacer, double nowSeconds) {
    pacer.now = nowSeconds < pacer.last ? pacer.last : nowSeconds;
    pacer.delta = pacer.now - pacer.last;
    pacer.last = pacer.now;
    if (pacer.delta > pacer.period) pacer.delta = pacer.period;
    const double total = pacer.accumulated + pacer.delta;
    if (total >= pacer.period) {
        pacer.accumulated = 0.0;
        return true;
    }
    pacer.accumulated = total;
    return false;
}

void restartPacer(ElapsedTime& pacer, double nowSeconds) {
    pacer.last = nowSeconds;
    pacer.accumulated = 0.0;
}

// A fraction of 0.5 gives "50.00 %"; smaller values are padded to five characters.
std::string loadText(const std::string& label, double fraction) {
    char number[32];
    std::snprintf(number, sizeof number, "%5.2f %%", fraction * 100.0);
    return label + ": " + number;
}

bool scaledEditorSize(int width, int height, int statusHeight, bool enlarge, int& newWidth, int& newHeight) {
    const double factor = enlarge ? enlargeFactor : shrinkFactor;
    const int w = static_cast<int>(width * factor);
    // A width of 240 shrinks to 199 and is refused, leaving both outputs untouched; 241 gives 200
    // and passes.
    if (!enlarge && w < shrinkFloor) return false;
    newWidth = w;
    newHeight = static_cast<int>((height - statusHeight) * factor) + statusHeight;
    return true;
}

}  // namespace quorel::mainWindowRules
