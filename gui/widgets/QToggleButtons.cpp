#include "gui/widgets/QToggleButtons.h"

#include <wx/dcclient.h>
#include <wx/popupwin.h>

#include "core/Skin.h"
#include "gui/widgets/ButtonGeometry.h"
#include "gui/widgets/SystemColours.h"
#include "platform/ui/toolkit/PopupMenus.h"

namespace quorel {

QToggleButton::QToggleButton(wxWindow* parent, int id, const wxString& offLabel, const wxString& onLabel)
    : QButton(parent, id, offLabel, true), m_offLabel(offLabel), m_onLabel(onLabel) {
    const wxSize off = measure(offLabel), on = measure(onLabel);
    const ButtonSize size = toggleButtonSize(off.x, off.y, on.x, on.y);
    SetSize(size.width, size.height);
    SetInitialSize(wxSize(size.width, size.height));
    GetSize(&m_width, &m_height);
    SetLabel(m_onLabel);
    SetLabel(m_offLabel);
}

void QToggleButton::OnPaint(wxPaintEvent& event) {
    if (m_state == Down || m_mouseDown) SetLabel(m_onLabel);
    else if (m_state == Up) SetLabel(m_offLabel);
    QButton::OnPaint(event);
}

namespace {
constexpr int menuMarkerRoom = 12;
}  // namespace

QPullUpButton::QPullUpButton(wxWindow* parent, int id, const wxSize& size, const wxString& label)
    : QButton(parent, id, label, Unmeasured{}) {
    if (size == wxDefaultSize) {
        // Sized to the label, with room for the menu marker drawn at the right edge.
        const wxSize text = measure(label);
        const ButtonSize fitted = buttonSizeForLabel(text.x, text.y);
        SetSize(fitted.width + menuMarkerRoom, fitted.height);
    } else {
        SetSize(size);
    }
    GetSize(&m_width, &m_height);
    SetInitialSize(wxSize(m_width, m_height));
    m_menuMarker = true;
}

QPullUpButton::~QPullUpButton() { delete m_menu; }

void QPullUpButton::OnMouse(wxMouseEvent& event) {
    if (!m_enabled) {
        Refresh(false);
        return;
    }
    if (event.LeftUp()) {
        m_mouseDown = false;
        if (!HasCapture()) return;
        ReleaseMouse();
        if (insideButton(event.GetX(), event.GetY(), m_width, m_height) && m_menu != nullptr)
            ui::popUpMenu(*this, *m_menu, wxPoint(0, m_height));
        m_state = Up;
        m_down = false;
        if (!m_enabled) m_state = Disabled;
    } else if (event.LeftDown() || event.LeftDClick()) {
        m_mouseDown = true;
        m_state = Down;
        m_down = true;
        if (!HasCapture()) CaptureMouse();
    }
    Refresh(false);
}

wxBEGIN_EVENT_TABLE(QToolBar, wxPanel)
    EVT_LEFT_DOWN(QToolBar::OnLeftDown)
wxEND_EVENT_TABLE()

QToolBar::QToolBar(wxWindow* parent, int id, const wxPoint& position, const wxSize& size)
    : wxPanel(parent, id, position, size, static_cast<long>(wxNO_BORDER) | static_cast<long>(wxHORIZONTAL), "QToolBar") {
    m_sizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(m_sizer);
    const wxWindow* top = this;
    while (top != nullptr && !top->IsTopLevel() && dynamic_cast<const wxPopupWindow*>(top) == nullptr) top = top->GetParent();
    if (!showsLightAppearance(top)) return;
    if (Skin* skin = Skin::instance()) SetBackgroundColour(skin->getColour(Skin::toolbarColour));
}

wxWindow* QToolBar::addTool(wxWindow* window) {
    m_sizer->Add(window, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    SetClientSize(m_sizer->ComputeFittingClientSize(this));
    Layout();
    return window;
}

void QToolBar::OnLeftDown(wxMouseEvent&) {
    if (GetParent() != nullptr) GetParent()->SetFocus();
}

}  // namespace quorel
