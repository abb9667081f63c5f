#pragma once
// Two small panels of the control modules: the absolute parameter modulator's user range of its
// "Modulation" parameter (Min and Max boxes), and the Key Stroke's notice, whose window hands
// its key presses and releases to the module. GUI thread.

#include <wx/panel.h>

#include <set>

#include "core/DorvelGUI.h"
#include "gui/windows/UserRangeBoxes.h"

class wxKeyEvent;
class StaticText;
class TextBox;

namespace quorel {

class KeyStroke;
class ModuleWindow;
class ParameterModulator;

class ParameterModulatorGUI : public wxPanel, public ContainedGUI {
public:
    ParameterModulatorGUI(ParameterModulator& module, ModuleWindow& window);

    // A range change made elsewhere shows once the parameter is marked changed.
    void updateParameters(const std::set<int>& parameterIds) override;
    void OnEntry(wxCommandEvent& event);

    TextBox* minBox = nullptr;
    TextBox* maxBox = nullptr;

private:
    int minId, maxId;
    UserRangeBoxes range;
};

class KeyStrokeGUI : public wxPanel, public ContainedGUI {
public:
    KeyStrokeGUI(KeyStroke& module, ModuleWindow& window);
    ~KeyStrokeGUI() override;

    // Key down or up in the window: the toolkit's code to the module (special keys count as 0).
    void OnKey(wxKeyEvent& event);

    StaticText* notice = nullptr;

private:
    KeyStroke& module;
    ModuleWindow& window;
};

}  // namespace quorel
