#pragma once
// The curve editor of the two 128-entry MIDI remappers (controller values, note velocities): the
// curve drawn on a canvas the user draws on with the mouse, the value under the pointer on the
// window's status line, and "Graph Settings" (double-click), which fills a range of the curve
// with a linear, exponential or log10 ramp of whole values. The curve is parameters 0..127
// holding 0..127. GUI thread.

#include <wx/panel.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "core/DorvelGUI.h"
#include "gui/widgets/EntryDialogs.h"

class CachedChoice;
class Choice;

namespace quorel {

class MIDIGraphGUI;
class ModuleWindow;

class MIDIGraphParamsDialog : public ModalDialog {
public:
    explicit MIDIGraphParamsDialog(wxWindow* parent);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    CachedChoice* startPointChoice = nullptr;
    CachedChoice* endPointChoice = nullptr;
    CachedChoice* startValueChoice = nullptr;
    CachedChoice* endValueChoice = nullptr;
    Choice* functionChoice = nullptr;

    uint8_t startPoint = 0, startValue = 0, endPoint = 127, endValue = 127;
    int32_t function = 0;

private:
    wxDECLARE_EVENT_TABLE();
};

class MIDIGraphCanvas : public wxPanel {
public:
    MIDIGraphCanvas(wxWindow* parent, Dorvel& module, ModuleWindow& window, MIDIGraphGUI& panel);
    ~MIDIGraphCanvas() override;

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);

    void updateRow(int32_t index);
    void applyRamp(const MIDIGraphParamsDialog& dialog);

    float row(int32_t index) const { return rows[static_cast<size_t>(index)]; }
    int leftMargin() const { return margin; }
    int bandBottom() const { return graphBottom; }
    int bandWidth() const { return graphWidth; }
    // x of a point on the canvas.
    double pointX(int32_t index) const { return margin + index * graphWidth / 128.0; }

private:
    void setInt(int32_t index, int32_t value);
    void status(const std::string& text);

    std::array<float, 128> rows{};
    int lastIndex = -1, lastValue = -1;
    int margin = 0;
    Dorvel& module;
    ModuleWindow& window;
    MIDIGraphGUI& panel;
    std::string pointLabel;
    int graphHeight = 128;
    int graphBottom = 148;
    double inverseHeight = 1.0 / 128;
    int graphWidth = 158;

    wxDECLARE_EVENT_TABLE();
};

class MIDIGraphGUI : public wxPanel, public ContainedGUI {
public:
    MIDIGraphGUI(Dorvel& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    MIDIGraphCanvas* getCanvas() const { return canvas; }

private:
    Dorvel& module;
    ModuleWindow& window;
    MIDIGraphCanvas* canvas = nullptr;
    std::string pointLabel;
};

}  // namespace quorel
