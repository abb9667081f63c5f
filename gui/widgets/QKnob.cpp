#include "gui/widgets/QKnob.h"

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Skin.h"
#include "gui/widgets/ControlArithmetic.h"
#include "gui/widgets/ParameterMenu.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

// clang-format off
wxBEGIN_EVENT_TABLE(QKnob, wxPanel)
    EVT_CONTEXT_MENU(QKnob::OnContextMenu)
    EVT_LEFT_DOWN(QKnob::OnMouse)
    EVT_LEFT_UP(QKnob::OnMouse)
    EVT_MOTION(QKnob::OnMouse)
    EVT_MOUSEWHEEL(QKnob::OnMouse)
    EVT_PAINT(QKnob::OnPaint)
    EVT_MENU_RANGE(4000, 4004, QKnob::OnMenu)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
// Colours 17 and 18: "body.color.top" and "body.color.bottom".
wxColour skinColour(uint32_t number) { return Skin::instance()->getColour(number); }
}  // namespace

QKnob::QKnob(wxWindow* parent, int id, int initialValue, const wxSize& size)
    : wxPanel(parent, id, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      value(initialValue), width(size.GetWidth()), height(size.GetHeight()),
      top(skinColour(17)),
      bottom(skinColour(18)) {
    SetMinSize(size);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    applySkinBackground(this);
}

bool QKnob::Enable(bool enable) {
    const bool changed = wxPanel::Enable(enable);
    enabled = enable;
    if (!enable && HasCapture()) ReleaseMouse();
    Refresh();
    return changed;
}

void QKnob::sendUpdate() {
    wxCommandEvent update(wxEVT_COMMAND_SLIDER_UPDATED, GetId());
    update.SetEventObject(this);
    GetEventHandler()->ProcessEvent(update);
}

void QKnob::OnMouse(wxMouseEvent& event) {
    if (!enabled) {
        Refresh();
        return;
    }
    const int old = value;
    if (event.GetEventType() == wxEVT_LEFT_DOWN) {
        lastX = event.GetX();
        lastY = event.GetY();
        if (!HasCapture()) {
            CaptureMouse();
            SetFocus();
        }
    } else if (event.GetEventType() == wxEVT_MOTION && event.ButtonIsDown(wxMOUSE_BTN_ANY)) {
        value = knobDragValue(value, lastX, lastY, event.GetX(), event.GetY(), event.ShiftDown());
        lastX = event.GetX();
        lastY = event.GetY();
        if (value != old) {
            Refresh();
            sendUpdate();
        }
    } else if (event.GetEventType() == wxEVT_LEFT_UP) {
        if (HasCapture()) ReleaseMouse();
    } else if (event.GetEventType() == wxEVT_MOUSEWHEEL && event.GetWheelAxis() != wxMOUSE_WHEEL_HORIZONTAL) {
        value = sliderWheelValue(value, 0, 255, wheelDirection(event.GetWheelRotation(), event.GetWheelDelta()),
                                 event.ShiftDown(), false);
        if (value != old) {
            sendUpdate();
            Refresh();
        }
    }
}

void QKnob::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const float s = static_cast<float>(std::min(width, height));
    const float centre = s / 2.0f, outer = 0.45f * s, inner = 0.30f * s;
    const double start = 120.0 * M_PI / 180.0, end = 60.0 * M_PI / 180.0;
    const double at = knobValueAngle(value) * M_PI / 180.0;
    auto band = [&](double from, double to) {
        wxGraphicsPath path = gc->CreatePath();
        path.AddArc(centre, centre, outer, from, to, true);
        path.AddArc(centre, centre, inner, to, from, false);
        path.CloseSubpath();
        return path;
    };
    wxGraphicsPath filled = band(start, at), rest = band(at, end);
    if (knobShowsFill(value)) {
        gc->SetBrush(gc->CreateLinearGradientBrush(centre - outer, centre + outer, centre + outer, centre + outer, top,
                                                   bottom));
        gc->FillPath(filled);
    }
    gc->SetPen(*wxBLACK_PEN);
    gc->StrokePath(filled);
    gc->StrokePath(rest);
}

void QKnob::OnContextMenu(wxContextMenuEvent& event) {
    showParameterMenu(this, listener, ParameterMenuLayout::Slider, event);
}

void QKnob::OnMenu(wxCommandEvent& event) {
    if (listener != nullptr) runParameterMenuCommand(listener, GetId(), ParameterMenuLayout::Slider, event.GetId());
}

}  // namespace quorel
