/*
 * Draws one horizontal line per value on a scrolling canvas and lets the mouse set the values. All
 * lines share one vertical scale, rebuilt from the parameters' user ranges in readParameters,
 * which also caches the values that OnPaint draws. Mouse input runs from OnMouse through dragTo or
 * the entry dialog to setValue, which updates the cache, the module and the listeners in that
 * order. OnPaint records the height that dragTo later uses, so a pointer row is read on the scale
 * last painted. Changes from outside enter through the panel's updateParameters.
 */
#include "gui/windows/VariablesMultiGUI.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/ParameterActions.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/midi/VariablesMulti.h"

namespace quorel {

namespace variables {

// Takes x in unscrolled coordinates. Columns are 20 pixels wide from x = 40 on, so 95 gives 55 *
// 0.05 = 2.75 and column 2. A column at or past count gives -1, which callers take as no bar.
int columnAt(int x, uint32_t count) {
    const auto k = static_cast<int>((x - 40) * 0.05);
    return k >= 0 && static_cast<uint32_t>(k) < count ? k : -1;
}

// Row 0 is the top and gives max, row height gives min. At height 200 on a scale of 0 to 10, row
// 50 gives 150 / 200 * 10 = 7.5. Rows outside are held to the edges, since a captured drag can
// leave the canvas.
double valueAt(int y, int height, double min, double max) {
    if (height <= 0) return min;
    const double h = height;
    return (max - min) * ((h - std::min(h, static_cast<double>(std::max(y, 0)))) / h) + min;
}

// The reverse of valueAt: 7.5 on 0 to 10 at height 200 gives f = 150 and row 50.
int barRow(double value, int height, double min, double max) {
    // An empty scale has no height to spread over: every bar lies on the bottom line.
    const double f = max > min ? height * (value - min) / (max - min) : 0.0;
    // Converting a double beyond the range of int is undefined, so a value far off the scale is
    // first cut to a row well outside the canvas.
    const double clamped = std::clamp(f, -1e6, 1e6);
    return height - static_cast<int>(clamped);
}

Scale scaleOf(const std::vector<double>& userMins, const std::vector<double>& userMaxes) {
    Scale scale{FLT_MAX, FLT_MIN};
    for (double v : userMins) scale.min = std::min(scale.min, v);
    for (double v : userMaxes) scale.max = std::max(scale.max, v);
    return scale;
}

}  // namespace variables

namespace {

constexpr int barPitch = 20;
constexpr int firstBar = 40;

double valueOf(Parameter* parameter) {
    double v = 0.0;
    if (parameter != nullptr) parameter->getValue(v);
    return v;
}

std::string formatted(VariablesMulti& module, Parameter* parameter) {
    std::string text;
    module.formatValue(parameter, text);
    return text;
}

}  // namespace

wxBEGIN_EVENT_TABLE(VariablesMultiCanvas, wxScrolledWindow)
    EVT_PAINT(VariablesMultiCanvas::OnPaint)
    EVT_MOUSE_EVENTS(VariablesMultiCanvas::OnMouse)
wxEND_EVENT_TABLE()

VariablesMultiCanvas::VariablesMultiCanvas(VariablesMultiGUI& panel, VariablesMulti& shownModule, ModuleWindow& window)
    : wxScrolledWindow(&panel, -1, wxPoint(0, 0), wxSize(500, 300), wxHSCROLL, "panel"),
      gui(panel),
      module(shownModule),
      statusWindow(window),
      count(shownModule.valueCount()),
      label(translate("Value")) {
    applySkinBackground(this);
    // Scroll units are 10 pixels and only horizontal: 16 values need 20 * 16 + 40 = 360 pixels,
    // which is 36 units.
    SetScrollbars(10, 0, (barPitch * static_cast<int>(count) + firstBar) / 10, 0);
    readParameters(false);
}

VariablesMultiCanvas::~VariablesMultiCanvas() {
    // wxWidgets does not allow a window to be destroyed while it holds the mouse, which can happen
    // when the panel goes in the middle of a drag.
    if (HasCapture()) ReleaseMouse();
}

void VariablesMultiCanvas::readParameters(bool repaint) {
    shown.assign(count, 0.0);
    userMins.assign(count, 0.0);
    userMaxes.assign(count, 1.0);
    for (uint32_t k = 0; k < count; ++k) {
        Parameter* parameter = module.getParameter(static_cast<int32_t>(k));
        // A missing parameter keeps value 0 and range 0 to 1 from the fills above, and that range
        // still counts towards the shared scale.
        if (parameter == nullptr) continue;
        shown[k] = valueOf(parameter);
        userMins[k] = parameter->getUserMin();
        userMaxes[k] = parameter->getUserMax();
    }
    const variables::Scale next = variables::scaleOf(userMins, userMaxes);
    const bool moved = next.min != rangeMin || next.max != rangeMax;
    rangeMin = next.min;
    rangeMax = next.max;
    // A moved scale shifts every line even if no value changed, so it repaints without being
    // asked. The background need not be erased, as OnPaint clears it.
    if (repaint || moved) Refresh(false);
}

void VariablesMultiCanvas::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // Shifts the drawing by the scroll position, so the code below works in the same unscrolled
    // columns that columnAt expects.
    DoPrepareDC(dc);
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    height = GetClientSize().GetHeight();
    const int c = dc.GetCharHeight();
    const double span = rangeMax - rangeMin;
    auto text = [&](const char* format, double v, double y) {
        char out[64];
        std::snprintf(out, sizeof out, format, v);
        dc.DrawText(out, 0, static_cast<int>(y));
    };
    text("%.2f", rangeMax, 0);
    // Three quarters of the span lies one quarter down from the top. A scale of 0 to 4 reads 4.00,
    // 3.00, 2.00, 1.00 and 0.00 downwards; taking off half the text height centres the inner
    // labels on their rows.
    text("%.2f -", rangeMin + 0.75 * span, 0.25 * height - c / 2.0);
    text("%.2f -", rangeMin + 0.5 * span, (height - c) / 2.0);
    text("%.2f -", rangeMin + 0.25 * span, 0.75 * height - c / 2.0);
    text("%.2f _", rangeMin, height - c);
    for (uint32_t k = 0; k < count; ++k) {
        const int y = variables::barRow(shown[k], height, rangeMin, rangeMax);
        const int x = firstBar + barPitch * static_cast<int>(k);
        dc.DrawLine(x, y, x + barPitch, y);
    }
}

void VariablesMultiCanvas::status(const std::string& text) {
    if (windowHooks().setStatusText != nullptr) windowHooks().setStatusText(&statusWindow, text);
}

// Needs k below count, which the callers check. It does not repaint, so callers refresh
// afterwards.
void VariablesMultiCanvas::setValue(int k, double value) {
    Parameter* parameter = module.getParameter(k);
    if (parameter == nullptr) return;
    shown[static_cast<size_t>(k)] = value;
    module.setParameterValue(parameter, value);
    gui.notifyParameterEdited(&module, parameter);
}

void VariablesMultiCanvas::dragTo(int k, int y) {
    if (k < 0 || static_cast<uint32_t>(k) >= count) return;
    double e = variables::valueAt(y, height, rangeMin, rangeMax);
    // The shared scale can be wider than this value's own range: on a scale of -2 to 5, the top
    // row gives 5, but a value limited to 0 to 1 gets 1.
    e = std::clamp(e, userMins[static_cast<size_t>(k)], userMaxes[static_cast<size_t>(k)]);
    setValue(k, e);
    char text[96];
    std::snprintf(text, sizeof text, "%s %d : %f", label.c_str(), k, e);
    status(text);
    Refresh(false);
}

void VariablesMultiCanvas::OnMouse(wxMouseEvent& event) {
    // Capture keeps the drag coming when the pointer leaves the canvas. Pressing alone changes no
    // value; that starts with the first movement.
    if (event.LeftDown() && !HasCapture()) CaptureMouse();
    if (event.LeftUp() && HasCapture()) ReleaseMouse();
    int scrolledX = 0;
    // Only x is converted, because the canvas does not scroll vertically. Scrolled by 100 pixels,
    // a pointer at 35 becomes 135 and hits column 4.
    CalcUnscrolledPosition(event.GetX(), 0, &scrolledX, nullptr);
    const int k = variables::columnAt(scrolledX, count);
    if (event.Moving() && k >= 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %d : %s", label.c_str(), k,
                      formatted(module, module.getParameter(k)).c_str());
        status(text);
    }
    // The column is worked out anew for each event, so one sweep sets the values it passes over. A
    // drag begun outside the canvas holds no capture and is ignored.
    if (event.Dragging() && HasCapture() && k >= 0) dragTo(k, event.GetY());
    // wxWidgets sends the second press as a double click in place of LeftDown, so the capture
    // above is not taken again before the modal dialog opens.
    if (event.LeftDClick() && k >= 0) {
        Parameter* parameter = module.getParameter(k);
        if (parameter == nullptr) return;
        const double current = valueOf(parameter);
        SelectedDoubleEntryDialog dialog("Change value", wxString::FromUTF8(parameter->getName()), current);
        double value = 0.0;
        if (dialog.ShowModal() == wxID_OK && valueForEntry(*parameter, current, dialog.getValue(), value)) {
            setValue(k, value);
            Refresh(false);
        }
    }
}

VariablesMultiGUI::VariablesMultiGUI(VariablesMulti& shownModule, ModuleWindow& container)
    : wxPanel(&container, -1, wxDefaultPosition,
              wxSize(barPitch * static_cast<int>(shownModule.valueCount()) + firstBar, 400),
              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shownModule),
      window(container),
      label(translate("Value ")) {
    // The canvas gets the module and window members, both set in the initializer list, and the
    // sizer stretches it with the panel.
    applySkinBackground(this);
    canvas = new VariablesMultiCanvas(*this, module, window);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(canvas, 1, wxEXPAND | wxLEFT, 5);
    SetSizerAndFit(row);
}

void VariablesMultiGUI::updateParameters(const std::set<int>& parameterIds) {
    int last = -1;
    // The set is sorted, so the highest valid id wins: with 16 values, 2, 5 and 40 leave 5. That
    // one goes to the status text, while the canvas rereads every value once.
    for (int id : parameterIds)
        if (id >= 0 && static_cast<uint32_t>(id) < module.valueCount()) last = id;
    if (last < 0) return;
    canvas->readParameters(true);
    char text[32];
    // This label already ends in a space, unlike the canvas's, so the format puts none before the
    // number. Text beyond 31 characters is cut off.
    std::snprintf(text, sizeof text, "%s%d : %s", label.c_str(), last, formatted(module, module.getParameter(last)).c_str());
    if (windowHooks().setStatusText != nullptr) windowHooks().setStatusText(&window, text);
}

}  // namespace quorel
