/*
 * Paints the indicator light and runs its countdown. The timing rule sits in advanceLed, a
 * function without side effects; LED2::advance feeds it the light's fields, stores the result and
 * asks for a repaint when told to. Painting reads only the current state.
 */
#include "gui/widgets/LED2.h"

#include <wx/dcclient.h>

#include "gui/windows/WindowHelpers.h"

namespace quorel {

LedTick advanceLed(int state, double remaining, bool dirty, double elapsed) {
    if (state == LED_HOLD || state == LED_FLASH) {
        remaining -= elapsed;
        // With 30 ms left and 40 ms elapsed, remaining becomes -10, the light goes off and a
        // repaint is requested whatever dirty says.
        if (!(remaining > 0.0)) return {LED_OFF, remaining, true};
    }
    return {state, remaining, dirty};
}

}  // namespace quorel

wxBEGIN_EVENT_TABLE(LED2, wxPanel)
    EVT_PAINT(LED2::OnPaint)
wxEND_EVENT_TABLE()

LED2::LED2(wxWindow* parent, int id, const wxColour& ledColour, const wxSize& size)
    : wxPanel(parent, id, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"), colour(ledColour) {
    quorel::applySkinBackground(this);
}

void LED2::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PrepareDC(dc);
    draw(dc);
}

void LED2::draw(wxDC& dc) {
    // Made once for the process and shared by every light.
    static const wxPen redPen(wxColour(255, 0, 0), 1);
    static const wxBrush redBrush(wxColour(255, 0, 0));
    static const wxPen blackPen(*wxBLACK, 1);
    static const wxBrush blackBrush(*wxBLACK);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    const wxSize size = GetClientSize();
    const int cx = size.x / 2, cy = size.y / 2;
    const bool lit = quorel::ledLit(state);
    dc.SetPen(lit ? redPen : blackPen);
    dc.SetBrush(lit ? redBrush : blackBrush);
    // A client area of 12 x 20 gives cx 6, cy 10 and a diameter of 10 with its top left at (1, 5).
    // Widths below 4 draw no circle.
    const int diameter = 2 * cx - 2;
    if (diameter > 0) dc.DrawEllipse(1, cy - cx + 1, diameter, diameter);
}

void LED2::advance(double elapsedMilliseconds) {
    const quorel::LedTick tick = quorel::advanceLed(state, remaining, dirty, elapsedMilliseconds);
    state = tick.state;
    remaining = tick.remaining;
    if (tick.repaint) {
        Refresh();
        dirty = false;
    }
}
