#pragma once
// The Variables Multi panel: each number a short horizontal bar over a value scale (the smallest
// user minimum to the largest user maximum), 20 pixels a number; hovering shows the number in
// the status line, dragging sets it (held to its own user range), a double-click asks for it.
// The canvas keeps its own copy of the numbers and ranges, refreshed on the window's tick.
// GUI thread.

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"

namespace quorel {

class ModuleWindow;
class VariablesMulti;
class VariablesMultiGUI;

// Where things are on the canvas, apart from the drawing.
namespace variables {
// The number under a horizontal canvas position, -1 for none.
int columnAt(int x, uint32_t count);
// The value at a vertical position of an area h high: max at the top, min at the bottom and below.
double valueAt(int y, int height, double min, double max);
// The row a value's bar is drawn on (above the top for values above max).
int barRow(double value, int height, double min, double max);
struct Scale {
    double min;
    double max;
};
// The smallest user minimum and the largest user maximum (never below the smallest positive float).
Scale scaleOf(const std::vector<double>& userMins, const std::vector<double>& userMaxes);
}  // namespace variables

class VariablesMultiCanvas : public wxScrolledWindow {
public:
    VariablesMultiCanvas(VariablesMultiGUI& panel, VariablesMulti& module, ModuleWindow& statusWindow);
    ~VariablesMultiCanvas() override;

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    // Takes the numbers and ranges from the parameters; repaints when asked or when the scale moved.
    void readParameters(bool repaint);
    // A drag to vertical position y over number k.
    void dragTo(int k, int y);

    const std::vector<double>& shownValues() const { return shown; }
    variables::Scale scale() const { return {rangeMin, rangeMax}; }
    int drawnHeight() const { return height; }

private:
    void setValue(int k, double value);
    void status(const std::string& text);

    VariablesMultiGUI& gui;
    VariablesMulti& module;
    ModuleWindow& statusWindow;
    uint32_t count;
    int height = 300;
    std::string label;
    std::vector<double> shown, userMins, userMaxes;
    double rangeMin = 0.0, rangeMax = 0.0;
    wxDECLARE_EVENT_TABLE();
};

class VariablesMultiGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    VariablesMultiGUI(VariablesMulti& module, ModuleWindow& window);

    void updateParameters(const std::set<int>& parameterIds) override;
    Parameter* getParameterForControl(int) override { return nullptr; }

    VariablesMultiCanvas* canvas = nullptr;

private:
    VariablesMulti& module;
    ModuleWindow& window;
    std::string label;
};

}  // namespace quorel
