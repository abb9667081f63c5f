#pragma once
// The panel of the key-selection filters: a scrolling list of the switch parameters, each a
// label and a check box (keys, then options), and four bulk buttons in the window's module bar:
// "Select all", "Unselect all", "Inverse selection" and "Set Range", which asks for a From and
// a To entry and turns on exactly the keys between them. The bulk buttons touch the keys only;
// an option changes through its own check box. The panel keeps no copy of the switches: every
// action reads the parameters. GUI thread.

#include <wx/panel.h>

#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "gui/widgets/EntryDialogs.h"

class CheckBox;
class Choice;

namespace quorel {

class ModuleWindow;
class QButton;

// From and To over the switch names; OK (5100) keeps both selections, Cancel (5101) ends
// without them. From starts at the first entry, To at the last.
class SelectRangeDialog : public ModalDialog {
public:
    SelectRangeDialog(wxWindow* parent, const std::vector<std::string>& entries);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    int fromIndex() const { return from; }
    int toIndex() const { return to; }

    Choice* fromChoice = nullptr;
    Choice* toChoice = nullptr;

private:
    int from = 0;
    int to = 0;
};

class MIDIFilterGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    // Keys are parameters 0 to keys - 1, the options follow them; all bool parameters.
    MIDIFilterGUI(ModuleWindow& window, Dorvel& module, int keys, int options);

    void updateParameters(const std::set<int>& parameterIds) override;
    Parameter* getParameterForControl(int controlId) override;
    void OnCommand(wxCommandEvent& event);

    int selectAllId() const { return m_selectAllId; }
    int unselectAllId() const { return m_unselectAllId; }
    int inverseId() const { return m_inverseId; }
    int setRangeId() const { return m_setRangeId; }
    int firstCheckBoxId() const { return m_firstCheckBoxId; }
    CheckBox* checkBox(int index) const { return m_checkBoxes.at(static_cast<size_t>(index)); }
    int checkBoxCount() const { return static_cast<int>(m_checkBoxes.size()); }
    int rowCount() const { return static_cast<int>(m_names.size()); }

private:
    // The check boxes of these ids follow their parameters.
    void showSwitches(const std::vector<int32_t>& ids);
    void runRangeDialog();

    Dorvel& m_module;
    ModuleWindow& m_window;
    int m_numKeys;
    int m_numOptions;
    std::vector<std::string> m_names;
    int m_selectAllId, m_unselectAllId, m_inverseId, m_setRangeId;
    int m_firstCheckBoxId, m_lastCheckBoxId;
    std::vector<CheckBox*> m_checkBoxes;  // keys, then options; the controls belong to the panel
};

}  // namespace quorel
