/*
 * Draws rows of bit cells and keeps them, and the choices below them, in step with a module's
 * parameters. A click goes from pixel to cell to parameter id, then the bool is flipped, announced
 * and repainted. The base canvas handles the mouse and the cell drawing, while each derived canvas
 * decides which cells count and how they look. Nothing is cached except the sequencer's step: each
 * paint reads the bits from the module afresh, so a repaint is all a changed bit needs.
 */
#include "gui/windows/BitGridPanels.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/audio/GateTriggerSequencer.h"
#include "modules/control/LFSR.h"

namespace quorel {

namespace {

// Created at the first paint and not at program start, as wxBLACK is usable only once wxWidgets is
// initialised.
const wxPen& blackPen() {
    static const wxPen pen(*wxBLACK, 1, wxPENSTYLE_SOLID);
    return pen;
}

// A missing parameter reads as off.
bool bitOn(Dorvel& module, int id) {
    bool on = false;
    if (Parameter* parameter = module.getParameter(id)) parameter->getValue(on);
    return on;
}

// A missing parameter reads as 0. For a choice counting from 1, that becomes selection -1, which
// is no entry.
int intOf(Dorvel& module, int id) {
    int32_t value = 0;
    if (Parameter* parameter = module.getParameter(id)) parameter->getValue(value);
    return value;
}

wxString nameOf(Dorvel& module, int id) {
    Parameter* parameter = module.getParameter(id);
    return parameter ? wxString::FromUTF8(parameter->getName()) : wxString();
}

// Entries read "1" to count, while selection is an index from 0: the value 8 is selection 7.
// Callers subtract 1 when showing a value and add 1 when storing one.
Choice* numberChoice(wxWindow* parent, int id, int count, int selection) {
    std::vector<wxString> entries;
    for (int n = 1; n <= count; ++n) entries.push_back(wxString::Format("%d", n));
    auto* choice = new Choice(parent, id, wxDefaultSize, static_cast<int>(entries.size()), entries.data());
    choice->SetSelection(selection);
    return choice;
}

void addCentred(wxSizer* sizer, wxWindow* window) { sizer->Add(window, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5); }

// A one-column grid: the canvas, then the row of labels and choices.
wxFlexGridSizer* panelGrid(wxWindow* canvas, wxSizer* controls) {
    auto* grid = new wxFlexGridSizer(1, 5, 5);
    grid->Add(canvas, 0, 0, 0);
    grid->Add(controls, 1, wxEXPAND | wxALL, 5);
    return grid;
}

}  // namespace

// The factor is 1/19, one over the cell width: x = 30 gives 25/19 = 1.3, cell 1. The cast cuts
// towards zero, so the margin at x = 0 to 4 also counts as cell 0. At x = 640 the result is 635/19
// = 33.4, the same cell 33 that larger x are given.
int bitCellAt(int x) {
    if (x < 0) x = 0;
    if (x > 640) return 33;
    return static_cast<int>(static_cast<float>(x - bitCellOrigin) * 0.05263158f);
}

BitGridCanvas::BitGridCanvas(wxWindow* parent, ContainedGUI& owner, Dorvel& shown, const wxSize& size)
    : wxPanel(parent, -1, wxDefaultPosition, size, 0, "panel"), module(shown), panel(owner) {
    applySkinBackground(this);
    Bind(wxEVT_PAINT, &BitGridCanvas::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &BitGridCanvas::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &BitGridCanvas::OnMouse, this);
}

// wxWidgets requires a window to give up the mouse capture before it is destroyed.
BitGridCanvas::~BitGridCanvas() {
    if (HasCapture()) ReleaseMouse();
}

void BitGridCanvas::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    draw(dc);
}

// The rectangle is filled with whatever pen and brush the caller has set. It is 20 pixels wide for
// a pitch of 19, so cell 0 covers x = 5 to 24 and cell 1 starts on that same column 24. The
// diagonals span the corners at y = 5 and y = 24.
void BitGridCanvas::drawCell(wxDC& dc, int index, bool on) {
    const int x = bitCellLeft(index);
    dc.DrawRectangle(x, bitCellOrigin, bitCellSide + 1, bitCellSide + 1);
    if (!on) return;
    dc.DrawLine(x, 5, x + 19, 24);
    dc.DrawLine(x, 24, x + 19, 5);
}

void BitGridCanvas::OnMouse(wxMouseEvent& event) {
    if (event.LeftDown()) {
        // Capture is taken before the cell is looked up, so the release arrives here even when the
        // press hit no cell or the pointer has left the canvas.
        if (!HasCapture()) CaptureMouse();
        pressed = true;
        const int id = bitOfCell(bitCellAt(event.GetX()));
        Parameter* parameter = id >= 0 ? module.getParameter(id) : nullptr;
        if (parameter == nullptr) return;
        // The value is set before the notice goes out, so whoever is told reads the new state.
        module.setParameterValue(parameter, !bitOn(module, id));
        panel.notifyParameterEdited(&module, parameter);
        Refresh(true);
    } else if (event.LeftUp()) {
        if (HasCapture()) ReleaseMouse();
        pressed = false;
    }
}

LFSRCanvas::LFSRCanvas(wxWindow* parent, ContainedGUI& owner, LFSR& shown)
    : BitGridCanvas(parent, owner, shown, wxSize(650, 50)) {}

// The tap parameters have the ids 0 to tapCount - 1, so a cell's index is its parameter id.
int LFSRCanvas::bitOfCell(int cell) const { return cell >= 0 && cell < LFSR::tapCount ? cell : -1; }

// With a length of 8, cells 0 to 7 are white with their diagonals, and the rest are black.
void LFSRCanvas::draw(wxDC& dc) {
    dc.SetPen(blackPen());
    dc.SetBrush(*wxWHITE_BRUSH);
    const int length = intOf(module, LFSR::idLength);
    for (int i = 0; i < LFSR::tapCount; ++i) {
        if (i < length) {
            drawCell(dc, i, bitOn(module, i));
        } else {
            // Taps past the register's length stay editable but show filled black.
            dc.SetBrush(*wxBLACK_BRUSH);
            drawCell(dc, i, false);
        }
    }
}

// The width allows 20 pixels per step plus 10: 16 steps give 330, while the last cell ends at x =
// 309.
GateTriggerSeqCanvas::GateTriggerSeqCanvas(wxWindow* parent, ContainedGUI& owner, GateTriggerSequencer& shown,
                                           int count)
    : BitGridCanvas(parent, owner, shown, wxSize(count * 20 + 10, 50)), steps(count) {}

// Step parameters also use their cell's index as id, from 0 to steps - 1.
int GateTriggerSeqCanvas::bitOfCell(int cell) const { return cell >= 0 && cell < steps ? cell : -1; }

void GateTriggerSeqCanvas::draw(wxDC& dc) {
    static const wxPen greenPen(*wxGREEN, 1, wxPENSTYLE_SOLID);
    dc.SetBrush(*wxWHITE_BRUSH);
    // The current step last, so its green outline wins over the neighbours' shared lines.
    for (int i = 0; i < steps; ++i) {
        if (i == currentStep) continue;
        dc.SetPen(blackPen());
        drawCell(dc, i, bitOn(module, i));
    }
    // A step outside the row draws no green outline, and the loop above has then drawn all the
    // cells in black.
    if (currentStep >= 0 && currentStep < steps) {
        dc.SetPen(greenPen);
        drawCell(dc, currentStep, bitOn(module, currentStep));
    }
}

// Creates the canvas and choices from the module's present values. The sizer's fit replaces the
// size given to the base class.
LFSRGUI::LFSRGUI(LFSR& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxSize(640, 40), wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown) {
    applySkinBackground(this);
    lengthId = window.takeControlId();
    directionId = window.takeControlId();
    canvas = new LFSRCanvas(this, *this, module);
    // Length counts from 1 and direction from 0, so only the length is shifted by one for its
    // choice.
    lengthChoice = numberChoice(this, lengthId, 32, intOf(module, LFSR::idLength) - 1);
    const wxString directions[] = {"Right", "Left"};
    directionChoice = new Choice(this, directionId, wxDefaultSize, 2, directions);
    directionChoice->SetSelection(intOf(module, LFSR::idDirection));
    auto* controls = new wxFlexGridSizer(2, 5, 5);
    addCentred(controls, new StaticText(this, -1, nameOf(module, LFSR::idLength)));
    addCentred(controls, lengthChoice);
    addCentred(controls, new StaticText(this, -1, nameOf(module, LFSR::idDirection)));
    addCentred(controls, directionChoice);
    SetSizerAndFit(panelGrid(canvas, controls));
    lengthChoice->Bind(wxEVT_CHOICE, &LFSRGUI::OnChoice, this, lengthId);
    directionChoice->Bind(wxEVT_CHOICE, &LFSRGUI::OnChoice, this, directionId);
}

void LFSRGUI::OnChoice(wxCommandEvent& event) {
    const bool length = event.GetId() == lengthId;
    Parameter* parameter = module.getParameter(length ? LFSR::idLength : LFSR::idDirection);
    if (parameter == nullptr) return;
    // Selection 7 of the length choice stores 8; the direction is stored as its index, 0 for
    // "Right" and 1 for "Left".
    module.setParameterValue(parameter, static_cast<int32_t>(event.GetSelection() + (length ? 1 : 0)));
    notifyParameterEdited(&module, parameter);
    canvas->Refresh(true);
}

// Brings the controls in line with parameters changed elsewhere. A new direction needs no repaint,
// as the canvas does not show it, whereas the length decides which cells are black. Several
// changed ids lead to a single repaint.
void LFSRGUI::updateParameters(const std::set<int>& parameterIds) {
    bool repaint = false;
    for (int id : parameterIds) {
        if (id == LFSR::idDirection) {
            directionChoice->SetSelection(intOf(module, id));
        } else if (id == LFSR::idLength) {
            lengthChoice->SetSelection(intOf(module, id) - 1);
            repaint = true;
        } else if (id >= 0 && id < LFSR::tapCount) {
            repaint = true;
        }
    }
    if (repaint) canvas->Refresh(true);
}

// The step count is read once, here; the canvas width, the entries of both choices and the id
// checks rest on it for the panel's lifetime.
GateTriggerSeqGUI::GateTriggerSeqGUI(GateTriggerSequencer& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxSize(shown.getStepCount() * 20, 40), wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      module(shown),
      steps(shown.getStepCount()) {
    applySkinBackground(this);
    startId = window.takeControlId();
    endId = window.takeControlId();
    canvas = new GateTriggerSeqCanvas(this, *this, module, steps);
    startChoice = numberChoice(this, startId, steps, intOf(module, module.idStartPoint()) - 1);
    endChoice = numberChoice(this, endId, steps, intOf(module, module.idEndPoint()) - 1);
    auto* controls = new wxFlexGridSizer(4, 5, 5);
    addCentred(controls, new StaticText(this, -1, nameOf(module, module.idStartPoint())));
    addCentred(controls, startChoice);
    addCentred(controls, new StaticText(this, -1, nameOf(module, module.idEndPoint())));
    addCentred(controls, endChoice);
    SetSizerAndFit(panelGrid(canvas, controls));
    startChoice->Bind(wxEVT_CHOICE, &GateTriggerSeqGUI::OnChoice, this, startId);
    endChoice->Bind(wxEVT_CHOICE, &GateTriggerSeqGUI::OnChoice, this, endId);
}

void GateTriggerSeqGUI::OnChoice(wxCommandEvent& event) {
    // Only the two choices are bound to this handler, so an id other than startId is the end
    // choice.
    Parameter* parameter = module.getParameter(event.GetId() == startId ? module.idStartPoint() : module.idEndPoint());
    if (parameter == nullptr) return;
    module.setParameterValue(parameter, static_cast<int32_t>(event.GetSelection() + 1));
    notifyParameterEdited(&module, parameter);
    canvas->Refresh(true);
}

// Ids below the step count are bits and just need a repaint. The start and end points are shown in
// their choices alone, so changing them leaves the canvas as it is.
void GateTriggerSeqGUI::updateParameters(const std::set<int>& parameterIds) {
    bool repaint = false;
    for (int id : parameterIds) {
        if (id >= 0 && id < steps)
            repaint = true;
        else if (id == module.idStartPoint())
            startChoice->SetSelection(intOf(module, id) - 1);
        else if (id == module.idEndPoint())
            endChoice->SetSelection(intOf(module, id) - 1);
    }
    if (repaint) canvas->Refresh(true);
}

// Repaints only when the step has moved since the last tick. lastStep and the canvas's currentStep
// both begin at 0, so step 0 is outlined from the start without a first update.
void GateTriggerSeqGUI::onTimer(double) {
    const int step = module.getCurrentStep();
    if (step == lastStep) return;
    canvas->currentStep = step;
    canvas->Refresh(true);
    lastStep = step;
}

}  // namespace quorel
