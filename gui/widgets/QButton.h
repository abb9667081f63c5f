#pragma once
// The push button of the whole editor: a self-drawn panel (rounded face in the desktop's control
// colour, half-transparent black outline, label near the left edge) that reports a click as a
// menu command with its window id, so one handler serves a button, a menu item and an
// accelerator. Toggle mode latches; press-and-release mode also reports the press. Left mouse
// button only; no keyboard handling. GUI thread.

#include <wx/font.h>
#include <wx/panel.h>

#include <string>

class wxDC;

namespace quorel {

class QButton : public wxPanel {
public:
    enum State { Up, Down, Disabled };

    QButton(wxWindow* parent, int id, const wxString& label, bool toggleMode);
    ~QButton() override;

    bool Enable(bool enable = true) override;
    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnMouse(wxMouseEvent& event);

    // The new text shows from the next repaint; the size stays.
    void setLabel(const std::string& text);
    // Also replaces a Disabled look; repaints at once.
    void setDown(bool down);
    bool isDown() const { return m_down; }
    State state() const { return m_state; }
    int faceWidth() const { return m_width; }
    int faceHeight() const { return m_height; }

    // Draws the face and label into any device context (the paint handler's, or a bitmap's).
    void drawFace(wxDC& dc);

    bool m_pressAndRelease = false;  // owners set it to have presses reported (integer 1)

protected:
    // Command event with the button's id: integer 0 for a click, 1 for a press.
    void sendEvent(int kind, long modifiers);
    wxSize measure(const wxString& text);

    int m_width = 0;  // the size at construction; drawing and hit tests keep using it
    int m_height = 0;
    bool m_down = false;
    bool m_mouseDown = false;
    bool m_enabled = true;
    bool m_toggleMode = false;
    State m_state = Up;
    wxFont m_font;
    bool m_menuMarker = false;

    // For subclasses that size themselves (the pull-up button): no label measured.
    struct Unmeasured {};
    QButton(wxWindow* parent, int id, const wxString& label, Unmeasured);

private:
    void initialise(const wxString& label, bool toggleMode);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
