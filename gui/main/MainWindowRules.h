#pragma once
// What the main editor window computes, apart from the window: the refresh timer's rate and
// period, whether a stored geometry is taken and whether it resizes the panel, and where the
// children go when a host's own resizing is laid out by hand. Plain functions, no display.

#include <wx/gdicmn.h>

#include <array>

#include <string>

#include "core/IdleListenerList.h"
#include "core/WindowPlacement.h"

namespace quorel::mainWindowRules {

constexpr int minimumRefreshRate = 10;
constexpr int maximumRefreshRate = 60;
constexpr int defaultRefreshRate = 35;

// "Application.refreshRate" clamped into 10..60 Hz.
int clampRefreshRate(int rate);
// 1000 / rate milliseconds, held in single precision.
float refreshPeriodMilliseconds(int clampedRate);
// The same in seconds (times 0.001).
double refreshPeriodSeconds(int clampedRate);

enum class GeometryOutcome {
    refused,     // nothing stored
    remembered,  // stored, the panel keeps its size
    resized,     // stored, and the panel takes width by height
};
// A stored geometry comes from a layout file: one whose values are not finite or beyond what an
// X window can have (positions and sizes above 32767) is refused before any of it is used.
bool isUsableGeometry(const WindowPlacement& stored);
// onDisplay: a connected display holds (trunc(left), trunc(top)).
GeometryOutcome judgeStoredGeometry(const WindowPlacement& stored, bool allowResize, bool onDisplay,
                                    int currentPanelHeight);

// The children's rectangles when the panel's new height is laid out by hand (the host resizes
// the view itself): ratio = newHeight / previousHeight scales widths and left edges; the canvas
// takes the height between the strip and the status line.
struct HandLayout {
    wxRect canvas;
    wxRect toolStrip;
    std::array<wxRect, 4> statusTexts;
};
HandLayout layoutByRatio(const wxRect& canvas, const wxRect& toolStrip, const std::array<wxRect, 4>& statusTexts,
                         int newHeight, int previousHeight, int statusHeight, int stripHeight);

// The status line's pacing: advances the record to nowSeconds (an earlier reading counts as no
// time, a stall as one period at most) and fires once a period has accumulated; the excess is
// dropped, not carried over.
bool advancePacer(ElapsedTime& pacer, double nowSeconds);
void restartPacer(ElapsedTime& pacer, double nowSeconds);
// "label: " and the load (a fraction) in percent as "%5.2f %%".
std::string loadText(const std::string& label, double fraction);

// The editor's size after "+" (factor 1.2) or "-" (factor 0.8333): the width and the height above
// the status line times the factor, truncated; the status line keeps its height. A shrink below
// 200 pixels wide is refused.
constexpr double enlargeFactor = 1.2;
constexpr double shrinkFactor = 0.8333;
constexpr int shrinkFloor = 200;
// False when the size stays as it is.
bool scaledEditorSize(int width, int height, int statusHeight, bool enlarge, int& newWidth, int& newHeight);

}  // namespace quorel::mainWindowRules
