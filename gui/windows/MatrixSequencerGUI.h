#pragma once
// The matrix sequencer's panel: per cell, laid out like the grid, a switch, an activity light
// and a value knob, and under the grid the two ends of the output range. Edits set the module's
// parameters; changes from elsewhere (the moving Active Pos lights during playback among them)
// show on the window's tick. GUI thread.

#include <wx/panel.h>

#include <map>
#include <set>
#include <vector>

#include "core/DorvelGUI.h"

class CheckBox;
class LED2;
class TextBox;

namespace quorel {

class MatrixSequencer;
class ModuleWindow;
class QKnob;

class MatrixSequencerGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    MatrixSequencerGUI(MatrixSequencer& module, ModuleWindow& window);

    Parameter* getParameterForControl(int controlId) override;
    void updateParameters(const std::set<int>& parameterIds) override;
    void onTimer(double elapsedMilliseconds) override;
    void OnControl(wxCommandEvent& event);

    QKnob* knobOf(int valueId) const;
    CheckBox* switchOf(int enableId) const;
    LED2* lightOf(int activeId) const;
    TextBox* rangeBox(bool high) const { return high ? highBox : lowBox; }

private:
    void takeRange(bool high);

    MatrixSequencer& module;
    ModuleWindow& window;
    int lowId = 0, highId = 0;
    TextBox* lowBox = nullptr;
    TextBox* highBox = nullptr;
    std::map<int, int> knobParameters;    // knob control id -> Value id
    std::map<int, int> switchParameters;  // check box control id -> Enable id
    std::map<int, QKnob*> knobs;          // Value id -> knob
    std::map<int, CheckBox*> switches;    // Enable id -> check box
    std::map<int, LED2*> lights;          // Active Pos id -> light
    std::vector<LED2*> allLights;
};

}  // namespace quorel
