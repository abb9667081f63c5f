#pragma once
// What completes the push button: a latching button with a released and a latched label, a
// button that opens a menu it owns, and the skinned horizontal tool strip. GUI thread.

#include <wx/menu.h>
#include <wx/sizer.h>

#include "gui/widgets/QButton.h"

namespace quorel {

class QToggleButton : public QButton {
public:
    QToggleButton(wxWindow* parent, int id, const wxString& offLabel, const wxString& onLabel);
    ~QToggleButton() override = default;
    // Shows the latched label while down or pressed, the released one while up.
    void OnPaint(wxPaintEvent& event) override;

private:
    wxString m_offLabel;
    wxString m_onLabel;
};

class QPullUpButton : public QButton {
public:
    // wxDefaultSize: sized to the label and the menu marker.
    QPullUpButton(wxWindow* parent, int id, const wxSize& size, const wxString& label);
    ~QPullUpButton() override;
    // Opens the menu below the button on a release inside it; sends no click of its own.
    void OnMouse(wxMouseEvent& event) override;

    wxMenu* m_menu = nullptr;  // owned; the owner stores it
};

class QToolBar : public wxPanel {
public:
    QToolBar(wxWindow* parent, int id, const wxPoint& position, const wxSize& size);
    ~QToolBar() override = default;
    // Adds a child of the strip to its row and fits the strip to it; returns the window.
    wxWindow* addTool(wxWindow* window);
    void OnLeftDown(wxMouseEvent& event);

    wxBoxSizer* m_sizer = nullptr;  // the strip's sizer, owned by the strip

private:
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
