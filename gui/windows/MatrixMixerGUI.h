#pragma once
// The matrix mixer's panel: an N x N grid of gain knobs, row r for input r + 1 and column c for
// output c + 1 (parameter r x N + c). Turning a knob sets its gain and shows it on the status
// line; gains changed elsewhere move their knobs on the window's tick. GUI thread.

#include <wx/panel.h>

#include <map>
#include <set>

#include "core/DorvelGUI.h"

namespace quorel {

class MatrixMixer;
class ModuleWindow;
class QKnob;

class MatrixMixerGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    MatrixMixerGUI(MatrixMixer& module, ModuleWindow& window);

    Parameter* getParameterForControl(int controlId) override;
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnKnob(wxCommandEvent& event);

    QKnob* knobOf(int parameterId) const;
    int knobCount() const { return static_cast<int>(knobs.size()); }

private:
    MatrixMixer& module;
    ModuleWindow& window;
    std::map<int, QKnob*> knobs;            // parameter id -> knob
    std::map<int, int> controlToParameter;  // knob control id -> parameter id
};

}  // namespace quorel
