/*
 * Draws a "+" on a square pad and turns left-button drags into X and Y parameter values, with a
 * check box for the edge Y is measured from. A drag runs from OnMouse to moveTo, which pins the
 * position, writes both parameters, reports the edits through the owning panel and repaints.
 * Changes from elsewhere come the other way through updateParameters, which recomputes the marker.
 * Both directions share the marker position and originFlag, the canvas's copy of the check box
 * parameter, which has to be current before Y is turned into a row or back.
 */
#include "gui/windows/XYGUI.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdio>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/control/XY.h"

namespace quorel {

namespace {

constexpr int pad = XY::padSize;

// A missing parameter reads as 0, so the marker then sits at the edge the value is measured from.
double doubleOf(Dorvel& module, int id) {
    double value = 0.0;
    if (Parameter* parameter = module.getParameter(id)) parameter->getValue(value);
    return value;
}

bool flagOf(Dorvel& module) {
    bool on = false;
    if (Parameter* parameter = module.getParameter(XY::idOriginBottomLeft)) parameter->getValue(on);
    return on;
}

}  // namespace

// The product is cut towards zero: with a pad of 250, a y of 0.25 gives 62.5 and then 62 from the
// top, or row 250 - 62 = 188 with the flag.
int xyMarkerY(float y, bool originBottomLeft) {
    const int fromTop = static_cast<int>(y * pad);
    return originBottomLeft ? pad - fromTop : fromTop;
}

std::string xyStatusText(double x, double y) {
    char text[32];
    std::snprintf(text, sizeof text, " X: %.3f Y: %.3f", x, y);
    return text;
}

XYCanvas::XYCanvas(XYGUI& owner, XY& shown, ModuleWindow& container)
    : wxPanel(&owner, -1, wxPoint(0, 0), wxSize(260, 260), 0, "panel"), module(shown), window(container), panel(owner) {
    applySkinBackground(this);
    // The flag comes first because placeFromParameters uses it to choose the edge for Y.
    originFlag = flagOf(module);
    placeFromParameters();
    Bind(wxEVT_PAINT, &XYCanvas::OnPaint, this);
    for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
                             wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK, wxEVT_AUX1_DOWN,
                             wxEVT_AUX1_UP, wxEVT_AUX1_DCLICK, wxEVT_AUX2_DOWN, wxEVT_AUX2_UP, wxEVT_AUX2_DCLICK,
                             wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW, wxEVT_MOUSEWHEEL})
        Bind(type, &XYCanvas::OnMouse, this);
    CallAfter([this] { writeStatus(); });
}

XYCanvas::~XYCanvas() {
    // wxWidgets requires a window to give up the mouse capture before it is destroyed, which
    // matters when the pad closes in the middle of a drag.
    if (HasCapture()) ReleaseMouse();
}

void XYCanvas::placeFromParameters() {
    markerX = static_cast<int>(static_cast<float>(doubleOf(module, XY::idX)) * pad);
    markerY = xyMarkerY(static_cast<float>(doubleOf(module, XY::idY)), originFlag);
}

void XYCanvas::writeStatus() {
    if (windowHooks().setStatusText == nullptr) return;
    windowHooks().setStatusText(&window, xyStatusText(doubleOf(module, XY::idX), doubleOf(module, XY::idY)));
}

void XYCanvas::draw(wxDC& dc) {
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(*wxNORMAL_FONT);
    dc.SetTextForeground(*wxBLACK);
    // onMarker uses these sizes for its hit test. They stay 0 until the first draw, and until then
    // only the marker's exact corner pixel counts as a hit.
    charWidth = dc.GetCharWidth();
    charHeight = dc.GetCharHeight();
    dc.DrawText("+", markerX, markerY);
}

void XYCanvas::OnPaint(wxPaintEvent& event) {
    // No status text here: the status line redraws at once on GTK 3, inside this paint, which
    // the toolkit does not survive. The text is written where the marker moves, and once after
    // the window opens.
    wxPaintDC dc(this);
    PrepareDC(dc);
    draw(dc);
    event.Skip();
}

bool XYCanvas::onMarker(int x, int y) const {
    return markerX <= x && x <= markerX + charWidth && markerY <= y && y <= markerY + charHeight;
}

// Pixels become values through 0.004, which is 1/250: column 125 gives X 0.5, and with the flag
// set row 188 gives 250 - 188 = 62 and Y 0.248. Clamping comes first, so neither value leaves the
// range 0 to 1. Neither parameter is written unless both exist.
void XYCanvas::moveTo(int x, int y) {
    markerX = std::clamp(x, 0, pad);
    markerY = std::clamp(y, 0, pad);
    Parameter* px = module.getParameter(XY::idX);
    Parameter* py = module.getParameter(XY::idY);
    if (px == nullptr || py == nullptr) return;
    module.setParameterValue(px, static_cast<float>(markerX) * 0.004f);
    panel.notifyParameterEdited(&module, px);
    const int fromTop = originFlag ? pad - markerY : markerY;
    module.setParameterValue(py, static_cast<float>(fromTop) * 0.004f);
    panel.notifyParameterEdited(&module, py);
    writeStatus();
    Refresh();
}

void XYCanvas::OnMouse(wxMouseEvent& event) {
    const int x = event.GetX(), y = event.GetY();
    if (event.LeftDown()) {
        if (!HasCapture()) CaptureMouse();
        // A press on the marker grabs it without changing a value; a press elsewhere makes it jump
        // to the pointer at once.
        const bool grabbed = onMarker(x, y);
        dragging = true;
        if (!grabbed) moveTo(x, y);
    } else if (event.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
        dragging = false;
    }
    // Capture is required, so a drag that began outside the pad and is carried into it moves
    // nothing.
    if (HasCapture() && event.Dragging()) {
        if (onMarker(x, y)) dragging = true;
        if (dragging) moveTo(x, y);
    }
}

XYGUI::XYGUI(XY& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxSize(300, 300), wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown) {
    applySkinBackground(this);
    auto* grid = new wxFlexGridSizer(1, 5, 5);
    canvas = new XYCanvas(*this, module, window);
    grid->Add(canvas, 0, wxEXPAND, 0);
    checkBoxId = window.takeControlId();
    Parameter* flag = module.getParameter(XY::idOriginBottomLeft);
    originBox = new CheckBox(this, checkBoxId, flag ? wxString::FromUTF8(flag->getName()) : wxString());
    originBox->SetValue(flagOf(module));
    Bind(wxEVT_COMMAND_CHECKBOX_CLICKED, &XYGUI::OnOriginCheckBox, this, checkBoxId);
    grid->Add(originBox, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxLEFT, 5);
    SetSizerAndFit(grid);
}

void XYGUI::OnOriginCheckBox(wxCommandEvent& event) {
    if (event.GetId() != checkBoxId) return;
    Parameter* flag = module.getParameter(XY::idOriginBottomLeft);
    Parameter* py = module.getParameter(XY::idY);
    if (flag == nullptr || py == nullptr) return;
    const bool on = originBox->GetValue();
    // The marker stays where it is: Y, which the module puts out as it is, is measured from
    // the other edge from now on.
    if (on != canvas->originFlag) {
        // Both edges describe the same spot: 0.25 from one is 1.0 - 0.25 = 0.75 from the other.
        module.setParameterValue(py, 1.0 - doubleOf(module, XY::idY));
        notifyParameterEdited(&module, py);
    }
    module.setParameterValue(flag, on);
    notifyParameterEdited(&module, flag);
    // With the canvas's copy already updated, a later updateParameters for this flag finds no
    // difference and does not mirror the marker.
    canvas->originFlag = on;
    canvas->writeStatus();
}

// When Y and the flag change together, their order in the set does not matter: whichever comes
// second recomputes the row from the current Y and the new flag.
void XYGUI::updateParameters(const std::set<int>& parameterIds) {
    bool moved = false;
    for (int id : parameterIds) {
        if (id == XY::idX) {
            canvas->markerX = static_cast<int>(static_cast<float>(doubleOf(module, XY::idX)) * pad);
            moved = true;
        } else if (id == XY::idY) {
            canvas->markerY = xyMarkerY(static_cast<float>(doubleOf(module, XY::idY)), canvas->originFlag);
            moved = true;
        } else if (id == XY::idOriginBottomLeft) {
            // A flag changed elsewhere (automation, a preset) mirrors the marker: Y stays as it is.
            const bool on = flagOf(module);
            originBox->SetValue(on);
            // Switching the flag on with Y at 0.25 takes the marker from row 62 to row 188.
            if (on != canvas->originFlag) {
                canvas->originFlag = on;
                canvas->markerY = xyMarkerY(static_cast<float>(doubleOf(module, XY::idY)), on);
                moved = true;
            }
        }
    }
    if (!moved) return;
    canvas->Refresh();
    canvas->writeStatus();
}

}  // namespace quorel
