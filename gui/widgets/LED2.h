#pragma once
// The round indicator light of the panels: red when lit, black when unlit. Passive: its owner
// writes state and remaining time, sets dirty, and calls advance on each tick of its window's
// timer, which ends the timed states and repaints what changed. GUI thread.

#include <wx/colour.h>
#include <wx/panel.h>

class wxDC;

enum LedState { LED_ON = 0, LED_OFF = 1, LED_HOLD = 3, LED_FLASH = 4 };

namespace quorel {

struct LedTick {
    int state;
    double remaining;
    bool repaint;
};
// One tick of elapsed milliseconds: a held or flashing light counts down and goes off at 0.
LedTick advanceLed(int state, double remaining, bool dirty, double elapsed);
inline bool ledLit(int state) { return state == LED_ON || state == LED_HOLD || state == LED_FLASH; }

}  // namespace quorel

class LED2 : public wxPanel {
public:
    LED2(wxWindow* parent, int id, const wxColour& colour, const wxSize& size);

    void OnPaint(wxPaintEvent& event);
    void advance(double elapsedMilliseconds);
    // The circle one pixel inside the left and right edges, centred vertically.
    void draw(wxDC& dc);

    int state = LED_OFF;
    double remaining = 0.0;  // milliseconds left in LED_HOLD or LED_FLASH
    bool dirty = true;
    wxColour colour;  // kept with the light; the drawing does not use it

private:
    wxDECLARE_EVENT_TABLE();
};
