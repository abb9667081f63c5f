/*
 * Binds a row of controls to consecutive parameters by arithmetic on control ids: the id minus
 * m_firstControlId is the parameter index, and the same index finds the choice in m_entryChoices.
 * The constructor reserves the ids and builds the rows from the module's current values. User
 * edits then run from onControlEvent to the module and on to the edit notification, while changes
 * from outside reach the choices through updateParameters. A reset rewrites the table in the
 * module first and reads all choices back afterwards.
 */
#include "gui/windows/MIDIRemapperGUI.h"

#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>
#include <string>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/midi/MIDIMultiRemappers.h"
#include "modules/shared/Parameters.h"

namespace quorel {

MIDIRemapperGUI::MIDIRemapperGUI(ModuleWindow& window, MIDIMultiRemapper& shown, int entries, int checkBoxRows)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      m_module(shown),
      m_entryCount(entries) {
    applySkinBackground(this);
    const int total = entries + checkBoxRows;
    // The row ids are computed and not collected from the window, which relies on takeControlId
    // counting up by one. With 128 entries and one check box, a reset id of 100 gives the entries
    // 101 to 228 and the check box 229.
    m_resetButtonId = window.takeControlId();
    m_firstControlId = m_resetButtonId + 1;
    m_lastControlId = m_resetButtonId + total;
    // The counter ends at the last row's id (one past the button when there are no rows), so
    // controls the window makes later get higher ids.
    for (int i = 0; i < std::max(total, 1); ++i) window.takeControlId();

    QToolBar* bar = window.moduleBarControl();
    auto* reset = new QButton(bar, m_resetButtonId, wxString::FromUTF8(translate("Reset all")), false);
    bar->addTool(reset);
    // Bound on the button itself because the button sits in the window's bar and not below this
    // panel, so its events would not pass through the panel on their way up.
    reset->Bind(wxEVT_MENU, &MIDIRemapperGUI::onControlEvent, this, m_resetButtonId);
    // The bar was laid out before this button existed. It is measured again with the button in it,
    // and the minimum keeps later layouts from squeezing it.
    const wxSize fitting = bar->m_sizer->ComputeFittingClientSize(bar);
    bar->SetClientSize(fitting);
    bar->SetMinClientSize(fitting);

    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "panel");
    applySkinBackground(scrolled);
    // Every entry shares the list of parameter 0; a cached choice measures it once per key.
    std::vector<wxString> texts;
    if (Parameter* first = m_module.getParameter(0))
        for (const std::string& text : first->getChoices()) texts.push_back(wxString::FromUTF8(text));
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    auto label = [&](Parameter* parameter) {
        grid->Add(new StaticText(scrolled, wxID_ANY, wxString::FromUTF8(parameter->getName())), 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    };
    for (int i = 0; i < entries; ++i) {
        Parameter* parameter = m_module.getParameter(i);
        // Stops at the first gap instead of skipping it: position i in m_entryChoices must stay
        // parameter i, because updateParameters and onControlEvent index by it.
        if (parameter == nullptr) break;
        label(parameter);
        std::string key;
        if (!parameter->getAttribute("cachedChoiceName", key)) key.clear();
        auto* choice = new CachedChoice(scrolled, m_firstControlId + i, wxDefaultSize, static_cast<int>(texts.size()),
                                        texts.data(), key);
        choice->SetName("choice");
        // The stored value is itself the position in the shared list, so it goes in here, and
        // comes back in onControlEvent, without conversion.
        choice->SetSelection(intOf(parameter));
        choice->listener = this;
        choice->Bind(wxEVT_CHOICE, &MIDIRemapperGUI::onControlEvent, this, choice->GetId());
        grid->Add(choice, 1, wxEXPAND | wxALL, 5);
        m_entryChoices.push_back(choice);
    }
    for (int r = 0; r < checkBoxRows; ++r) {
        Parameter* parameter = m_module.getParameter(entries + r);
        if (parameter == nullptr) break;
        label(parameter);
        auto* box = new CheckBox(scrolled, m_firstControlId + entries + r, wxString());
        box->listener = this;
        box->SetValue(boolOf(parameter));
        box->Bind(wxEVT_CHECKBOX, &MIDIRemapperGUI::onControlEvent, this, box->GetId());
        grid->Add(box, 1, wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        m_checkBoxes.push_back(box);
    }
    auto* outer = new wxFlexGridSizer(1, 0, 0);
    outer->Add(grid, 0, wxALL | wxEXPAND, 5);
    scrolled->SetSizer(outer);
    // Vertical scrolling only, in 10-pixel steps.
    scrolled->SetScrollRate(0, 10);
    scrolled->SetVirtualSize(outer->GetMinSize());

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(scrolled, 1, wxEXPAND | wxTOP, 5);
    // The whole list; the window cuts it to the display and the list scrolls.
    const wxSize minimum = outer->GetMinSize();
    SetSizer(box);
    // The 5 pixels added to the height are the top border that box puts around the list.
    SetMinSize(wxSize(minimum.GetWidth() + 25, minimum.GetHeight() + 5));
    SetSize(GetMinSize());
}

// Covers entries and check boxes alike, since the parameters follow one another just as the ids
// do. Without rows the last id is the reset button's, below the first, so the range is empty and
// the answer is null.
Parameter* MIDIRemapperGUI::getParameterForControl(int controlId) {
    if (controlId < m_firstControlId || controlId > m_lastControlId) return nullptr;
    return m_module.getParameter(controlId - m_firstControlId);
}

// Ids beyond the choices are passed over, so a set that also names other parameters can be handed
// in as it is.
void MIDIRemapperGUI::updateParameters(const std::set<int>& parameterIds) {
    for (int id : parameterIds)
        if (id >= 0 && id < static_cast<int>(m_entryChoices.size()))
            m_entryChoices[static_cast<size_t>(id)]->SetSelection(intOf(m_module.getParameter(id)));
}

void MIDIRemapperGUI::onControlEvent(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == m_resetButtonId) {
        resetRemapTable(m_module);
        // The link may have moved entries already reset; every choice shows the table as it ends.
        for (size_t i = 0; i < m_entryChoices.size(); ++i)
            m_entryChoices[i]->SetSelection(intOf(m_module.getParameter(static_cast<int32_t>(i))));
        return;
    }
    Parameter* parameter = getParameterForControl(id);
    if (parameter == nullptr) return;
    // With a first id of 101 and 128 entries, id 103 is entry 2, and id 229 gives 228 - 101 + 1 =
    // 128, which is check box 0 after the entries are taken off. An entry is stored as int32_t and
    // a switch as bool, following the kind of its parameter.
    const int index = id - m_firstControlId;
    if (index < static_cast<int>(m_entryChoices.size())) {
        m_module.setParameterValue(parameter, static_cast<int32_t>(m_entryChoices[static_cast<size_t>(index)]->GetSelection()));
    } else if (index - m_entryCount < static_cast<int>(m_checkBoxes.size())) {
        m_module.setParameterValue(parameter, m_checkBoxes[static_cast<size_t>(index - m_entryCount)]->GetValue());
    } else {
        return;
    }
    // Reported after the value is stored, so whoever reacts reads the new value.
    notifyParameterEdited(&m_module, parameter);
}

}  // namespace quorel
