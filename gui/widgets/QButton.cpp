#include "gui/widgets/QButton.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include <memory>

#include "gui/widgets/ButtonGeometry.h"
#include "gui/widgets/SystemColours.h"

namespace quorel {

wxBEGIN_EVENT_TABLE(QButton, wxPanel)
    EVT_LEFT_DOWN(QButton::OnMouse)
    EVT_LEFT_UP(QButton::OnMouse)
    EVT_RIGHT_DOWN(QButton::OnMouse)
    EVT_RIGHT_UP(QButton::OnMouse)
    EVT_LEFT_DCLICK(QButton::OnMouse)
    EVT_PAINT(QButton::OnPaint)
wxEND_EVENT_TABLE()

QButton::QButton(wxWindow* parent, int id, const wxString& label, bool toggleMode)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
    initialise(label, toggleMode);
    const wxSize text = measure(label);
    const ButtonSize size = buttonSizeForLabel(text.x, text.y);
    SetSize(size.width, size.height);
    GetSize(&m_width, &m_height);
    SetInitialSize(wxSize(m_width, m_height));
}

QButton::QButton(wxWindow* parent, int id, const wxString& label, Unmeasured)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel") {
    initialise(label, false);
}

QButton::~QButton() {
    if (HasCapture()) ReleaseMouse();
}

void QButton::initialise(const wxString& label, bool toggleMode) {
    m_toggleMode = toggleMode;
    SetLabel(label);
    m_font = wxFont(wxFontInfo(9).FaceName("Lucida Grande"));
    // Self-drawn: the background is painted by drawFace, so GTK need not clear it first.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

wxSize QButton::measure(const wxString& text) {
    wxClientDC dc(this);
    dc.SetFont(m_font);
    wxCoord width = 0, height = 0;
    dc.GetTextExtent(text, &width, &height);
    return wxSize(width, height);
}

void QButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    drawFace(dc);
}

void QButton::drawFace(wxDC& dc) {
    // The parent's background around the rounded corners.
    dc.SetBackground(wxBrush(GetParent() != nullptr ? GetParent()->GetBackgroundColour() : GetBackgroundColour()));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (!gc) return;
    double red = 0, green = 0, blue = 0, alpha = 1;
    if (m_state == Down || m_mouseDown) getSelectedControlColour(red, green, blue, alpha);
    else if (m_state == Disabled) getDisabledControlColour(red, green, blue, alpha);
    else getControlColour(red, green, blue, alpha);
    auto byte = [](double component) { return static_cast<unsigned char>(component * 255.0 + 0.5); };
    gc->SetBrush(wxBrush(wxColour(byte(red), byte(green), byte(blue), byte(alpha))));
    gc->SetPen(wxPen(wxColour(0, 0, 0, 128)));

    // The one-pixel outline runs through the middle of the outermost pixels, so that all of it,
    // the bottom and right edges too, lies inside the window.
    const double r = buttonCornerRadius(m_width, m_height);
    const double x0 = 0.5, y0 = 0.5, x1 = m_width - 0.5, y1 = m_height - 0.5;
    const double midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
    wxGraphicsPath path = gc->CreatePath();
    path.MoveToPoint(x0, midY);
    path.AddArcToPoint(x0, y0, midX, y0, r);
    path.AddArcToPoint(x1, y0, x1, midY, r);
    path.AddArcToPoint(x1, y1, midX, y1, r);
    path.AddArcToPoint(x0, y1, x0, midY, r);
    path.CloseSubpath();
    gc->DrawPath(path);

    if (!m_font.IsOk()) return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    gc->SetFont(m_font, GetForegroundColour());
    const wxString label = GetLabel();
    double textWidth = 0, textHeight = 0, descent = 0;
    gc->GetTextExtent(label, &textWidth, &textHeight, &descent);
    const double ascent = textHeight - descent;
    const LabelOrigin origin = buttonLabelOrigin(m_state == Down, m_height);
    gc->DrawText(label, origin.x, origin.baselineY - ascent);
    if (m_menuMarker) gc->DrawText("v", m_width - 10, m_height - 7 - ascent);
}

void QButton::sendEvent(int kind, long modifiers) {
    wxCommandEvent event(wxEVT_MENU, GetId());
    event.SetEventObject(this);
    event.SetInt(kind);
    event.SetExtraLong(modifiers);
    GetEventHandler()->ProcessEvent(event);
}

void QButton::OnMouse(wxMouseEvent& event) {
    if (!m_enabled) {
        Refresh(false);
        return;
    }
    if (event.LeftUp()) {
        m_mouseDown = false;
        if (!HasCapture()) return;
        ReleaseMouse();
        if (insideButton(event.GetX(), event.GetY(), m_width, m_height)) {
            if (m_toggleMode && !m_down) {
                m_state = Down;
                m_down = true;
            } else {
                m_state = Up;
                m_down = false;
            }
            sendEvent(0, clickModifierMask(event.AltDown() || event.ControlDown(), event.MetaDown(), event.ShiftDown()));
            if (!m_enabled) m_state = Disabled;
        } else if (!m_toggleMode) {
            m_state = Up;
            m_down = false;
        }
    } else if (event.LeftDown() || event.LeftDClick()) {
        m_mouseDown = true;
        if (!m_toggleMode) {
            m_state = Down;
            m_down = true;
        }
        if (!HasCapture()) CaptureMouse();
        if (m_pressAndRelease) sendEvent(1, 0);
    }
    Refresh(false);
}

bool QButton::Enable(bool enable) {
    const bool changed = wxPanel::Enable(enable);
    m_enabled = enable;
    if (enable) {
        m_state = m_down ? Down : Up;
    } else {
        m_state = Disabled;
        if (HasCapture()) ReleaseMouse();
    }
    Refresh(true);
    return changed;
}

void QButton::setLabel(const std::string& text) { SetLabel(wxString::FromUTF8(text)); }

void QButton::setDown(bool down) {
    if (down) {
        m_down = true;
        m_state = Down;
    } else {
        m_down = false;
        m_state = Up;
        if (HasCapture()) ReleaseMouse();
    }
    Refresh(false);
    Update();
}

}  // namespace quorel
