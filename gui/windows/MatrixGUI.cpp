/*
 * Shows a square routing grid, inputs as columns and outputs as rows, and toggles a connection on
 * a click. The canvas paints from its own copy of the cells, which a click updates together with
 * the module and which MatrixGUI2::updateParameters updates for changes from outside. A cell's
 * parameter id is input * size + output, and the ids right after the cells belong to two optional
 * check boxes below the grid. The first row and column hold the port labels; a double click there
 * renames the port, after which the labels are read from the module again.
 */
#include "gui/windows/MatrixGUI.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

#include <cstdio>

#include "core/Parameter.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/audio/Matrix2.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace matrixgrid {

// Without a name the port gets its number, counted from 1 and padded to the width of the largest:
// index 0 becomes "1" in a grid of 8 and " 1" in a grid of 16.
std::string label(uint32_t index, uint32_t size, const std::string* name) {
    if (name != nullptr) {
        // Two characters, not two bytes: a name may hold any UTF-8 text.
        const wxString whole = wxString::FromUTF8(*name);
        return whole.Left(2).utf8_string();
    }
    const int width = size < 10 ? 1 : size < 100 ? 2 : 3;
    char text[16];
    std::snprintf(text, sizeof text, "%*u", width, index + 1);
    return text;
}

// Column 0 and row 0 are the label strips, so the cell of input 0 and output 0 is the hit {1, 1}.
// Callers subtract 1 and check the upper limit themselves.
Hit hitAt(int x, int y) { return {x / cellSize, y / cellSize}; }

}  // namespace matrixgrid

namespace {

using matrixgrid::cellSize;

// One cell more than there are ports, for the label strip.
int gridExtent(uint32_t size) { return cellSize * static_cast<int>(size) + cellSize; }

}  // namespace

wxBEGIN_EVENT_TABLE(MatrixCanvas2, wxScrolledWindow)
    EVT_PAINT(MatrixCanvas2::OnPaint)
    EVT_LEFT_DOWN(MatrixCanvas2::OnLeftDown)
    EVT_LEFT_UP(MatrixCanvas2::OnLeftUp)
    EVT_LEFT_DCLICK(MatrixCanvas2::OnDoubleClick)
wxEND_EVENT_TABLE()

MatrixCanvas2::MatrixCanvas2(wxWindow* parent, Matrix2& shown, MatrixGUI2& owner)
    : wxScrolledWindow(parent, -1, wxPoint(0, 0), wxSize(gridExtent(shown.getSize()), gridExtent(shown.getSize())),
                       wxHSCROLL | wxVSCROLL, "panel"),
      module(shown),
      panel(owner),
      size(shown.getSize()) {
    applySkinBackground(this);
    buildLabels();
    EnableScrolling(true, true);
    const int units = gridExtent(size) / 10;
    SetScrollbars(10, 10, units, units, 0, 0);
    readCells();
}

MatrixCanvas2::~MatrixCanvas2() {
    // A captured mouse must be released before wxWidgets destroys the window.
    if (HasCapture()) ReleaseMouse();
}

// Runs again after each rename or refresh message, hence the clearing first. The name buffer is
// shared by all lookups, so it is handed on only when getIOName reports a name; otherwise the text
// of an earlier port could appear.
void MatrixCanvas2::buildLabels() {
    inputLabels.clear();
    outputLabels.clear();
    std::string name;
    for (uint32_t i = 0; i < size; ++i) {
        const bool inputNamed = module.getIOName(i, true, name);
        inputLabels.push_back(wxString::FromUTF8(matrixgrid::label(i, size, inputNamed ? &name : nullptr)));
        const bool outputNamed = module.getIOName(i, false, name);
        outputLabels.push_back(wxString::FromUTF8(matrixgrid::label(i, size, outputNamed ? &name : nullptr)));
    }
}

// The copy is indexed directly by parameter id, so its order must match the ids that OnLeftUp and
// updateParameters compute.
void MatrixCanvas2::readCells() {
    cells.assign(static_cast<size_t>(size) * size, 0);
    for (uint32_t id = 0; id < size * size; ++id)
        cells[id] = intOf(module.getParameter(static_cast<int32_t>(id)));
}

void MatrixCanvas2::draw(wxDC& dc) {
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int extent = gridExtent(size);
    for (uint32_t i = 0; i < size; ++i) {
        // The grid is square, so one offset serves as the y of a horizontal line and the x of a
        // vertical one. Port i starts at i + 1 cells because the labels take the first.
        const int y = static_cast<int>(i + 1) * cellSize;
        dc.DrawLine(0, y, extent, y);
        dc.DrawText(outputLabels[i], 4, y);
        dc.DrawLine(y, 0, y, extent);
        dc.DrawText(inputLabels[i], y + 4, 4);
    }
    for (uint32_t in = 0; in < size; ++in)
        for (uint32_t out = 0; out < size; ++out)
            if (cell(static_cast<int>(in), static_cast<int>(out)) != 0)
                dc.DrawText("X", cellSize * static_cast<int>(in + 1) + 6, cellSize * static_cast<int>(out + 1) + 2);
}

void MatrixCanvas2::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // Shifts the origin by the scroll position, so draw works in coordinates of the whole grid.
    // hitOf applies the same shift to the pointer; without either one, clicks and marks would part
    // once the grid is scrolled.
    DoPrepareDC(dc);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    draw(dc);
}

matrixgrid::Hit MatrixCanvas2::hitOf(const wxMouseEvent& event) const {
    const wxPoint point = CalcUnscrolledPosition(event.GetPosition());
    return matrixgrid::hitAt(point.x, point.y);
}

// Only takes the mouse; the cell changes on release. Having the capture is also what tells
// OnLeftUp that a press began here.
void MatrixCanvas2::OnLeftDown(wxMouseEvent&) {
    if (!HasCapture()) CaptureMouse();
}

void MatrixCanvas2::OnLeftUp(wxMouseEvent& event) {
    // The release that ends a double click comes without a capture and stops here, so it does not
    // toggle a cell a second time.
    if (!HasCapture()) return;
    const matrixgrid::Hit hit = hitOf(event);
    const int n = static_cast<int>(size);
    // The cell under the release counts, not the one under the press. Releasing on a label or
    // outside the grid changes nothing but still gives the mouse back below.
    if (hit.column >= 1 && hit.column <= n && hit.row >= 1 && hit.row <= n) {
        const int input = hit.column - 1;
        const int output = hit.row - 1;
        // Any nonzero value counts as connected and goes to 0; a connection made here is stored as
        // 1.
        const int state = cell(input, output) != 0 ? 0 : 1;
        setCell(input, output, state);
        if (Parameter* parameter = module.getParameter(input * n + output)) {
            module.setParameterValue(parameter, static_cast<int32_t>(state));
            panel.notifyParameterEdited(&module, parameter);
        }
        Refresh();
    }
    ReleaseMouse();
}

void MatrixCanvas2::OnDoubleClick(wxMouseEvent& event) {
    const matrixgrid::Hit hit = hitOf(event);
    bool isInput = false;
    int index = 0;
    // The top strip names inputs and the left strip outputs. The corner, where both are 0, and the
    // cells themselves rename nothing.
    if (hit.row == 0 && hit.column >= 1) {
        isInput = true;
        index = hit.column - 1;
    } else if (hit.column == 0 && hit.row >= 1) {
        index = hit.row - 1;
    } else {
        return;
    }
    // The canvas can be larger than the grid, so a hit in a strip may lie beyond the last port.
    if (index > static_cast<int>(size) - 1) return;
    const auto at = static_cast<uint32_t>(index);
    wxString current = (isInput ? inputLabels : outputLabels)[at];
    std::string name;
    // The label holds at most two characters of a name, so the dialog is given the full name if
    // there is one; an unnamed port starts from its number.
    if (module.getIOName(at, isInput, name)) current = wxString::FromUTF8(name);
    RenameDialog dialog(this, current);
    if (dialog.ShowModal() != wxID_OK) return;
    module.setIOName(at, isInput, dialog.getValue().utf8_string());
    // An empty name gives the port its number back, so the label follows the module.
    buildLabels();
    Refresh();
}

// The switches follow the size * size cells: in a grid of 4 they are parameters 16 and 17.
// secondSwitchId is computed from firstSwitchId and must be initialised after it.
MatrixGUI2::MatrixGUI2(Matrix2& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxSize(220, 220), wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown),
      firstSwitchId(static_cast<int>(shown.getSize() * shown.getSize())),
      secondSwitchId(firstSwitchId + 1) {
    applySkinBackground(this);
    grid = new MatrixCanvas2(this, module, *this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid, 1, wxEXPAND | wxALL, 5);
    for (const int id : {firstSwitchId, secondSwitchId}) {
        Parameter* parameter = module.getParameter(id);
        // A module without this parameter gets no box and uses up no control id, which is why the
        // other methods test the boxes for null and their ids for -1.
        if (parameter == nullptr) continue;
        const int controlId = window.takeControlId();
        auto* box = new CheckBox(this, controlId, wxString::FromUTF8(parameter->getName()));
        box->SetValue(boolOf(parameter));
        box->listener = this;
        box->Bind(wxEVT_CHECKBOX, &MatrixGUI2::OnCheckBox, this, controlId);
        sizer->Add(box, 0, wxALIGN_CENTER | wxLEFT, 5);
        (id == firstSwitchId ? firstBoxId : secondBoxId) = controlId;
        (id == firstSwitchId ? firstBox : secondBox) = box;
    }
    SetSizerAndFit(sizer);
}

void MatrixGUI2::updateParameters(const std::set<int>& parameterIds) {
    const int n = static_cast<int>(module.getSize());
    bool repaint = false;
    for (const int id : parameterIds) {
        if (id >= 0 && id < n * n) {
            // Undoes input * n + output: with n = 4, id 6 is input 1 and output 2. The repaint
            // waits until the whole set is in the copy.
            grid->setCell(id / n, id % n, intOf(module.getParameter(id)));
            repaint = true;
        } else if (id == firstSwitchId && firstBox != nullptr) {
            firstBox->SetValue(boolOf(module.getParameter(id)));
        } else if (id == secondSwitchId && secondBox != nullptr) {
            secondBox->SetValue(boolOf(module.getParameter(id)));
        }
    }
    if (repaint) grid->Refresh();
}

// Port names are not parameters, so their changes arrive as this message instead of through
// updateParameters. Any other message is answered with false and has no effect.
bool MatrixGUI2::processUIMessage(const std::string& message, const std::string&) {
    if (message != "MATRIXGUI_IONames_Refresh") return false;
    grid->buildLabels();
    grid->Refresh();
    return true;
}

Parameter* MatrixGUI2::getParameterForControl(int controlId) {
    // The test for -1 keeps a caller's id of -1 from matching a box that was not created.
    if (controlId == firstBoxId && firstBoxId != -1) return module.getParameter(firstSwitchId);
    if (controlId == secondBoxId && secondBoxId != -1) return module.getParameter(secondSwitchId);
    return nullptr;
}

void MatrixGUI2::OnCheckBox(wxCommandEvent& event) {
    // Translates the control id back to its parameter id; an event from neither box gives -1 and
    // is dropped.
    const int id = event.GetId() == firstBoxId ? firstSwitchId : event.GetId() == secondBoxId ? secondSwitchId : -1;
    Parameter* parameter = id >= 0 ? module.getParameter(id) : nullptr;
    if (parameter == nullptr) return;
    module.setParameterValue(parameter, event.IsChecked());
    notifyParameterEdited(&module, parameter);
}

}  // namespace quorel
