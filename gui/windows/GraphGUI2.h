#pragma once
// The FIR table's editor: the 4096 points of its impulse drawn as a curve, one pixel column per
// point over the canvas's height above the point numbers, drawn with the mouse like the lookup table's; and the
// module's other settings: the pooled audio file the impulse comes from (with the file button
// and drops), the length as a slider and a text box, and the fade-out switch. GUI thread.

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "engine/MediaPoolInterface.h"
#include "gui/windows/GraphGUI.h"

class CheckBox;
class Choice;
class Slider;
class TextBox;

namespace quorel {

class FIRTable;
class GraphGUI2;
class ModuleWindow;

class MediaPoolDropTargetFIRTable : public MediaPoolFileDropTarget {
public:
    explicit MediaPoolDropTargetFIRTable(FIRTable& module);
};

class BaseGraphCanvas2 : public TableCanvas {
public:
    static constexpr int margin = 40;  // x of point 0
    static constexpr int top = 10;     // y of the value 1.0; the labels of the axes lie outside the curve

    BaseGraphCanvas2(wxWindow* parent, FIRTable& module, ModuleWindow& window, GraphGUI2& panel, int32_t points);

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);

    void updateValue(int32_t index);
    double value(int32_t index) const { return values[static_cast<size_t>(index)]; }
    // The curve's height: from the row of 1.0 (top) to the row of -1.0.
    int canvasHeight() const { return height; }

private:
    void setPoint(int32_t index, int row);

    std::vector<double> values;  // normalized 0..1
    int height = 400;

    wxDECLARE_EVENT_TABLE();
};

class GraphGUI2 : public TableEditorPanel {
public:
    GraphGUI2(FIRTable& module, ModuleWindow& window, uint32_t points);

    void updateParameters(const std::set<int>& parameterIds) override;
    Parameter* getParameterForControl(int controlId) override;
    void OnCommand(wxCommandEvent& event);

    BaseGraphCanvas2* getCanvas() const { return canvas; }
    Slider* lengthSlider() const { return lengthSliderControl; }
    TextBox* lengthText() const { return lengthTextBox; }
    CheckBox* fadeBox() const { return fadeCheckBox; }
    int audioFileId() const { return audioFileChoiceId; }
    int fileButtonId() const { return fileButtonChoiceId; }
    int lengthSliderId() const { return lengthSliderChoiceId; }
    int lengthTextId() const { return lengthTextChoiceId; }
    int fadeId() const { return fadeChoiceId; }

private:
    void showLength();
    void takeLengthText();

    FIRTable& module;
    BaseGraphCanvas2* canvas = nullptr;
    int audioFileChoiceId, fileButtonChoiceId, lengthSliderChoiceId, lengthTextChoiceId, fadeChoiceId;
    uint32_t pointCount;
    Slider* lengthSliderControl = nullptr;
    TextBox* lengthTextBox = nullptr;
    CheckBox* fadeCheckBox = nullptr;
};

}  // namespace quorel
