#pragma once
// The panel of every on/off crosspoint matrix: a scrolled grid of n x n cells, inputs as columns
// and outputs as rows, an "X" in each connected cell, the input labels along the top and the
// output labels down the left, and under it a check box for each of the matrix's extra switches
// (parameters n x n and n x n + 1) that it has. A click toggles the cell under the release; a
// double click on a label renames that input or output. GUI thread.

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"

class CheckBox;
class wxDC;

namespace quorel {

class Matrix2;
class MatrixGUI2;
class ModuleWindow;

// The grid's geometry, apart from the drawing: 20-pixel cells behind a 20-pixel header row and
// column. What a point of the unscrolled grid hits.
namespace matrixgrid {
constexpr int cellSize = 20;
// The label of input or output index (from 0): the number index + 1 right-aligned to the digits
// of n, or the user's name cut to its first two characters.
std::string label(uint32_t index, uint32_t size, const std::string* name);
struct Hit {
    int column = 0;  // 0: the label column
    int row = 0;     // 0: the label row
};
Hit hitAt(int x, int y);
}  // namespace matrixgrid

class MatrixCanvas2 : public wxScrolledWindow {
public:
    MatrixCanvas2(wxWindow* parent, Matrix2& module, MatrixGUI2& panel);
    ~MatrixCanvas2() override;

    // Labels from the module's names, cells from its crosspoint parameters.
    void buildLabels();
    void readCells();
    void setCell(int input, int output, int value) { cells[static_cast<size_t>(input) * size + output] = value; }
    int cell(int input, int output) const { return cells[static_cast<size_t>(input) * size + output]; }
    const std::vector<wxString>& inputs() const { return inputLabels; }
    const std::vector<wxString>& outputs() const { return outputLabels; }

    // Draws the grid unscrolled into any device context (the paint handler's, or a test's bitmap).
    void draw(wxDC& dc);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);

private:
    matrixgrid::Hit hitOf(const wxMouseEvent& event) const;

    std::vector<wxString> inputLabels;
    std::vector<wxString> outputLabels;
    std::vector<int> cells;  // row = input, column = output
    Matrix2& module;
    MatrixGUI2& panel;
    uint32_t size;

    wxDECLARE_EVENT_TABLE();
};

class MatrixGUI2 : public wxPanel, public ContainedGUI, public ControlListener {
public:
    MatrixGUI2(Matrix2& module, ModuleWindow& window);

    void updateParameters(const std::set<int>& parameterIds) override;
    // "MATRIXGUI_IONames_Refresh": the labels again from the module's names.
    bool processUIMessage(const std::string& message, const std::string& argument) override;
    Parameter* getParameterForControl(int controlId) override;
    void OnCheckBox(wxCommandEvent& event);

    MatrixCanvas2* grid = nullptr;
    CheckBox* firstBox = nullptr;  // null when the module has no such switch
    CheckBox* secondBox = nullptr;

private:
    Matrix2& module;
    int firstSwitchId, secondSwitchId;
    int firstBoxId = -1, secondBoxId = -1;
};

}  // namespace quorel
