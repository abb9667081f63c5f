#pragma once
// The panel of the table remappers: a scrolling list with one row per table entry (its name and
// a choice of every target), then a check box per extra switch (the octave link), and "Reset all"
// in the window's module bar, which maps every entry back to itself. The panel keeps no copy of
// the table: each control is bound to one parameter, and changes made elsewhere (including the
// octaves the link moves) come back through the window's refresh. GUI thread.

#include <wx/panel.h>

#include <set>
#include <vector>

#include "core/DorvelGUI.h"

class CachedChoice;
class CheckBox;

namespace quorel {

class ModuleWindow;
class MIDIMultiRemapper;

class MIDIRemapperGUI : public wxPanel, public ContainedGUI, public ControlListener {
public:
    // Entries are parameters 0 to entries - 1 (choice parameters sharing one list); the check-box
    // rows edit the bool parameters that follow them.
    MIDIRemapperGUI(ModuleWindow& window, MIDIMultiRemapper& module, int entries, int checkBoxRows);

    void updateParameters(const std::set<int>& parameterIds) override;
    Parameter* getParameterForControl(int controlId) override;
    void onControlEvent(wxCommandEvent& event);

    int resetButtonId() const { return m_resetButtonId; }
    int firstControlId() const { return m_firstControlId; }
    int lastControlId() const { return m_lastControlId; }
    int entryCount() const { return m_entryCount; }
    CachedChoice* entryChoice(int index) const { return m_entryChoices.at(static_cast<size_t>(index)); }
    CheckBox* checkBox(int row) const { return m_checkBoxes.at(static_cast<size_t>(row)); }

private:
    MIDIMultiRemapper& m_module;
    int m_entryCount;
    int m_resetButtonId, m_firstControlId, m_lastControlId;
    // The controls belong to the panel's window tree.
    std::vector<CachedChoice*> m_entryChoices;
    std::vector<CheckBox*> m_checkBoxes;
};

}  // namespace quorel
