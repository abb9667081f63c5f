#pragma once
// The XY module's pad: a 250 x 250 field where a "+" marks X and Y, dragged with the left
// button (the canvas holds the mouse meanwhile, so a drag past the pad pins the marker to its
// edge), and the "Origin at bottom left" check box. The module puts out parameter "Y" as it
// is; the flag only says which edge the pad measures it from. GUI thread.

#include <wx/panel.h>

#include <set>
#include <string>

#include "core/DorvelGUI.h"

class CheckBox;
class wxDC;

namespace quorel {

class ModuleWindow;
class XY;

// The marker's pixel row for a Y value: from the top, or from the bottom with the flag.
int xyMarkerY(float y, bool originBottomLeft);
// " X: %.3f Y: %.3f", at most 31 characters.
std::string xyStatusText(double x, double y);

class XYGUI;

class XYCanvas : public wxPanel {
public:
    XYCanvas(XYGUI& panel, XY& module, ModuleWindow& window);
    ~XYCanvas() override;

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    // Draws the marker into any device context; takes the font's character size.
    void draw(wxDC& dc);
    // Places the marker from the parameters and the flag.
    void placeFromParameters();
    void writeStatus();

    int markerX = 0, markerY = 0;
    bool dragging = false;
    bool originFlag = false;
    int charWidth = 0, charHeight = 0;

private:
    bool onMarker(int x, int y) const;
    void moveTo(int x, int y);

    XY& module;
    ModuleWindow& window;
    XYGUI& panel;
};

class XYGUI : public wxPanel, public ContainedGUI {
public:
    XYGUI(XY& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnOriginCheckBox(wxCommandEvent& event);

    XYCanvas* canvas = nullptr;
    CheckBox* originBox = nullptr;

private:
    XY& module;
    int checkBoxId;
};

}  // namespace quorel
