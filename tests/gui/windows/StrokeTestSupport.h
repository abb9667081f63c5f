#pragma once
// What the drawing-canvas tests share: a mouse stroke as the toolkit delivers it, an entry typed
// into a text box and committed, a real pointer stroke through xdotool, and a dark pixel near a
// row of a captured column.

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/window.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/widgets/TextControls.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {

// Press at the first point, drag through every point, release at the last (client positions).
inline void stroke(wxWindow* canvas, const std::vector<wxPoint>& points) {
    sendMouse(canvas, wxEVT_LEFT_DOWN, points.front().x, points.front().y, wxMOD_NONE);
    for (const wxPoint& p : points) {
        wxMouseEvent event(wxEVT_MOTION);
        event.m_x = p.x;
        event.m_y = p.y;
        event.m_leftDown = true;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    sendMouse(canvas, wxEVT_LEFT_UP, points.back().x, points.back().y, wxMOD_NONE);
}

// The text put into the box, then Enter (or, with leave, the box losing the focus).
inline void enterText(TextBox* box, const std::string& text, bool leave = false) {
    box->ChangeValue(wxString::FromUTF8(text));
    wxCommandEvent event(leave ? EVT_TEXTBOX_FOCUS_LOST : wxEVT_COMMAND_TEXT_ENTER, box->GetId());
    event.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(event);
}

inline bool haveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// A real pointer: press at the first point, move through the others, release at the last. Runs
// in the background: the caller pumps events until the stroke has arrived.
inline void xdotoolStroke(wxWindow* canvas, const std::vector<wxPoint>& points) {
    std::string command;
    for (size_t i = 0; i < points.size(); ++i) {
        const wxPoint screen = canvas->ClientToScreen(points[i]);
        command += "mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " sleep 0.05 ";
        if (i == 0) command += "mousedown 1 sleep 0.05 ";
    }
    command = "xdotool " + command + "mouseup 1 >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// A dark pixel in the column within `slack` rows (and columns) of the point.
inline bool darkNear(const wxImage& image, int x, int row, int slack = 1) {
    for (int dx = -slack; dx <= slack; ++dx)
        for (int y = row - slack; y <= row + slack; ++y) {
            if (y < 0 || y >= image.GetHeight() || x + dx < 0 || x + dx >= image.GetWidth()) continue;
            const Rgb pixel = pixelAt(image, x + dx, y);
            if (pixel.red < 80 && pixel.green < 80 && pixel.blue < 80) return true;
        }
    return false;
}

}  // namespace quorel::test
