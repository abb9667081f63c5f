#pragma once
// The small rotary control of module panels: a value of 0 to 255, changed by drags and the
// wheel, drawn as a ring that fills clockwise with the skin's body gradient. Reports each change
// with a slider-update command event; the owner reads value. GUI thread.

#include <wx/colour.h>
#include <wx/panel.h>

namespace quorel {

class ControlListener;

class QKnob : public wxPanel {
public:
    QKnob(wxWindow* parent, int id, int initialValue, const wxSize& size);
    bool Enable(bool enable = true) override;
    void OnMouse(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnMenu(wxCommandEvent& event);

    int value = 0;
    ControlListener* listener = nullptr;

private:
    void sendUpdate();

    int width, height;
    bool enabled = true;
    int lastX = 0, lastY = 0;
    wxColour top, bottom;
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
