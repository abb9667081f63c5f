#pragma once
// The panel of a module whose value is parameter 0 (the variables, also the spectral ones): the
// slider's lower and upper ends in two text boxes, the value's slider and its text. An entry
// the parameter does not take is refused and the box shows the parameter again. GUI thread.

#include <wx/panel.h>

#include <set>

#include "core/DorvelGUI.h"

class Slider;
class TextBox;

namespace quorel {

class ModuleWindow;

class VariableGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    VariableGUI(Dorvel& module, ModuleWindow& window);

    Parameter* getParameterForControl(int controlId) override;
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnControl(wxCommandEvent& event);

    TextBox* minBox = nullptr;
    TextBox* maxBox = nullptr;
    Slider* slider = nullptr;
    TextBox* valueBox = nullptr;

private:
    void showValue();

    Dorvel& module;
    Parameter* parameter;
    int minId, maxId, sliderId, valueId;
};

}  // namespace quorel
