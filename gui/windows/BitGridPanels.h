#pragma once
// The panels of the shift register and the gate/trigger sequencer: a row of square cells, one
// per bit, where a click toggles the bit's bool parameter and an active bit shows both
// diagonals, with two choices below. The sequencer's playing step is outlined in green, followed
// on the window's tick. GUI thread.

#include <wx/panel.h>

#include <set>

#include "core/DorvelGUI.h"

class wxDC;
class Choice;

namespace quorel {

class GateTriggerSequencer;
class LFSR;
class ModuleWindow;

// The 19-pixel cells from x = 5, y = 5; neighbours share their border line.
constexpr int bitCellSide = 19;
constexpr int bitCellOrigin = 5;
inline int bitCellLeft(int index) { return bitCellOrigin + bitCellSide * index; }
// The cell under x (y is not looked at): negative x counts as 0, and anything beyond x = 640
// falls into cell 33.
int bitCellAt(int x);

// Presses toggle the cell's bit; the canvas holds the mouse from a press to the release.
class BitGridCanvas : public wxPanel {
public:
    BitGridCanvas(wxWindow* parent, ContainedGUI& panel, Dorvel& module, const wxSize& size);
    ~BitGridCanvas() override;

    // Draws the cells into any device context (the paint handler's, or a test's bitmap).
    virtual void draw(wxDC& dc) = 0;
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    bool isPressed() const { return pressed; }

protected:
    // The parameter id of a clickable cell, or -1.
    virtual int bitOfCell(int cell) const = 0;
    void drawCell(wxDC& dc, int index, bool on);

    Dorvel& module;
    ContainedGUI& panel;
    bool pressed = false;
};

class LFSRCanvas : public BitGridCanvas {
public:
    LFSRCanvas(wxWindow* parent, ContainedGUI& panel, LFSR& module);
    void draw(wxDC& dc) override;

private:
    int bitOfCell(int cell) const override;
};

class GateTriggerSeqCanvas : public BitGridCanvas {
public:
    GateTriggerSeqCanvas(wxWindow* parent, ContainedGUI& panel, GateTriggerSequencer& module, int steps);
    void draw(wxDC& dc) override;
    int currentStep = 0;

private:
    int bitOfCell(int cell) const override;
    int steps;
};

class LFSRGUI : public wxPanel, public ContainedGUI {
public:
    LFSRGUI(LFSR& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnChoice(wxCommandEvent& event);

    LFSRCanvas* canvas = nullptr;
    Choice* lengthChoice = nullptr;
    Choice* directionChoice = nullptr;

private:
    LFSR& module;
    int lengthId, directionId;
};

class GateTriggerSeqGUI : public wxPanel, public ContainedGUI {
public:
    GateTriggerSeqGUI(GateTriggerSequencer& module, ModuleWindow& window);
    void updateParameters(const std::set<int>& parameterIds) override;
    void onTimer(double elapsedMilliseconds) override;
    void OnChoice(wxCommandEvent& event);

    GateTriggerSeqCanvas* canvas = nullptr;
    Choice* startChoice = nullptr;
    Choice* endChoice = nullptr;

private:
    GateTriggerSequencer& module;
    int startId, endId;
    int steps;
    int lastStep = 0;
};

}  // namespace quorel
