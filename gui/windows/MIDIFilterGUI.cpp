/*
 * Shows a module's filter switches as a scrolling list of check boxes, with tools for changing
 * many at once. Check box ids, entry names and m_checkBoxes all follow the parameter index, so one
 * subtraction turns a control id into its parameter. A click on a box goes through OnCommand to
 * the module. The bulk tools go the other way: filterswitches works on the module and returns ids,
 * and showSwitches reads those parameters back into the boxes.
 */
#include "gui/windows/MIDIFilterGUI.h"

#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/midi/FilterSwitches.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

}  // namespace

SelectRangeDialog::SelectRangeDialog(wxWindow* parent, const std::vector<std::string>& entries)
    : ModalDialog(parent, translate("Select Range"), wxDEFAULT_DIALOG_STYLE) {
    auto* panel = new wxPanel(this, wxID_ANY);
    std::vector<wxString> items;
    for (const std::string& entry : entries) items.push_back(wxString::FromUTF8(entry));
    const int count = static_cast<int>(items.size());
    fromChoice = new Choice(panel, wxID_ANY, wxDefaultSize, count, items.data());
    toChoice = new Choice(panel, wxID_ANY, wxDefaultSize, count, items.data());
    // Opens on the full range: 12 entries preselect 0 and 11. An empty list has nothing to select,
    // and max keeps the stored end at 0 instead of -1.
    if (count > 0) {
        fromChoice->SetSelection(0);
        toChoice->SetSelection(count - 1);
    }
    from = 0;
    to = std::max(count - 1, 0);

    auto* choices = new wxFlexGridSizer(4, 0, 0);
    choices->Add(new StaticText(panel, wxID_ANY, translated("From ")), 1, wxALIGN_CENTER_VERTICAL, 0);
    choices->Add(fromChoice, 0, 0, 0);
    choices->Add(new StaticText(panel, wxID_ANY, translated("To ")), 1, wxALIGN_CENTER_VERTICAL, 0);
    choices->Add(toChoice, 0, 0, 0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new QButton(panel, wxID_CANCEL, translated("Cancel"), false), 0, wxALL, 5);
    buttons->Add(new QButton(panel, wxID_OK, translated("OK"), false), 0, wxALL, 5);
    auto* grid = new wxFlexGridSizer(1, 0, 0);
    grid->Add(choices, 0, 0, 0);
    grid->Add(buttons, 0, 0, 0);
    panel->SetSizer(grid);
    // Escape and Ctrl-'.' reach Cancel through the dialog's key hook, which clicks the button.
    panel->Bind(wxEVT_MENU, &SelectRangeDialog::OnOK, this, wxID_OK);
    panel->Bind(wxEVT_MENU, &SelectRangeDialog::OnCancel, this, wxID_CANCEL);

    auto* frame = new wxBoxSizer(wxVERTICAL);
    frame->Add(panel, 1, wxEXPAND);
    fitCentredBelowTop(this, frame);
}

void SelectRangeDialog::OnOK(wxCommandEvent&) {
    // Both indices are copied before the modal loop ends, so the caller can read them once
    // ShowModal returns. Cancel leaves the starting values.
    from = fromChoice->GetSelection();
    to = toChoice->GetSelection();
    EndModal(wxID_OK);
}

void SelectRangeDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

MIDIFilterGUI::MIDIFilterGUI(ModuleWindow& window, Dorvel& shown, int keys, int options)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      m_module(shown),
      m_window(window),
      m_numKeys(keys),
      m_numOptions(options) {
    applySkinBackground(this);
    m_selectAllId = window.takeControlId();
    m_unselectAllId = window.takeControlId();
    m_inverseId = window.takeControlId();
    m_setRangeId = window.takeControlId();
    const int total = keys + options;
    // The box ids are worked out rather than collected, which relies on the window counting up by
    // one. With 128 keys, 2 options and a Set Range id of 503 they run from 504 to 633, and the
    // loop below uses up those ids so that no other control gets them.
    m_firstCheckBoxId = m_setRangeId + 1;
    m_lastCheckBoxId = m_setRangeId + total;
    // The counter moves on past the check boxes (by one when there are none).
    for (int i = 0; i < std::max(total, 1); ++i) window.takeControlId();

    QToolBar* bar = window.moduleBarControl();
    const std::pair<int, const char*> tools[] = {{m_selectAllId, "Select all"},
                                                 {m_unselectAllId, "Unselect all"},
                                                 {m_inverseId, "Inverse selection"},
                                                 {m_setRangeId, "Set Range"}};
    for (const auto& [id, text] : tools) {
        auto* button = new QButton(bar, id, translated(text), false);
        bar->addTool(button);
        // The buttons are children of the window's bar, not of this panel, so their events would
        // not travel up to it. Each is bound to the handler directly.
        button->Bind(wxEVT_MENU, &MIDIFilterGUI::OnCommand, this, id);
    }
    // The window sizes itself after the panel: the bar asks for room for its new tools.
    const wxSize fitting = bar->m_sizer->ComputeFittingClientSize(bar);
    bar->SetClientSize(fitting);
    bar->SetMinClientSize(fitting);

    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL);
    applySkinBackground(scrolled);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    // Kept as a member because the names label the rows here and fill the range dialog later. An
    // index chosen in that dialog is therefore a row index.
    m_names = filterswitches::rangeEntries(m_module, static_cast<uint32_t>(keys), static_cast<uint32_t>(options));
    for (int index = 0; index < total; ++index) {
        Parameter* parameter = m_module.getParameter(index);
        grid->Add(new StaticText(scrolled, wxID_ANY, wxString::FromUTF8(m_names[static_cast<size_t>(index)])), 0,
                  wxALIGN_CENTER_VERTICAL, 0);
        auto* box = new CheckBox(scrolled, m_firstCheckBoxId + index, wxString());
        box->listener = this;
        box->SetValue(boolOf(parameter));
        box->Bind(wxEVT_CHECKBOX, &MIDIFilterGUI::OnCommand, this, box->GetId());
        grid->Add(box, 0, wxALIGN_CENTER_VERTICAL, 0);
        m_checkBoxes.push_back(box);
    }
    auto* outer = new wxFlexGridSizer(1, 0, 0);
    outer->Add(grid, 0, wxALL, 5);
    scrolled->SetSizer(outer);
    scrolled->SetScrollRate(10, 10);
    // The scrolled area gets the full size of the list, so scroll bars appear when the window is
    // smaller.
    scrolled->SetVirtualSize(outer->GetMinSize());

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(scrolled, 1, wxEXPAND, 0);
    // The whole list; the window cuts it to the display and the list scrolls.
    const wxSize minimum = outer->GetMinSize();
    SetSizer(box);
    SetMinSize(wxSize(minimum.GetWidth(), minimum.GetHeight() + 25));
    SetSize(GetMinSize());
}

Parameter* MIDIFilterGUI::getParameterForControl(int controlId) {
    // Ids outside the boxes give null, which OnCommand uses to ignore them. With no boxes the last
    // id lies below the first, so no id passes.
    if (controlId < m_firstCheckBoxId || controlId > m_lastCheckBoxId) return nullptr;
    // If the first box has id 504, id 510 belongs to parameter 6.
    return m_module.getParameter(controlId - m_firstCheckBoxId);
}

void MIDIFilterGUI::showSwitches(const std::vector<int32_t>& ids) {
    // Ids without a check box are skipped, so callers may pass on whatever ids were reported. The
    // state is read from the parameter, never toggled.
    for (int32_t id : ids)
        if (id >= 0 && id < checkBoxCount()) m_checkBoxes[static_cast<size_t>(id)]->SetValue(boolOf(m_module.getParameter(id)));
}

void MIDIFilterGUI::updateParameters(const std::set<int>& parameterIds) {
    showSwitches(std::vector<int32_t>(parameterIds.begin(), parameterIds.end()));
}

void MIDIFilterGUI::runRangeDialog() {
    SelectRangeDialog dialog(&m_window, m_names);
    // Any end other than OK leaves the switches as they are.
    if (dialog.ShowModal() != wxID_OK) return;
    showSwitches(filterswitches::selectRange(m_module, static_cast<uint32_t>(m_numKeys), dialog.fromIndex(),
                                             dialog.toIndex()));
}

void MIDIFilterGUI::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    const auto keys = static_cast<uint32_t>(m_numKeys);
    if (id == m_selectAllId) {
        showSwitches(filterswitches::selectAll(m_module, keys));
    } else if (id == m_unselectAllId) {
        showSwitches(filterswitches::unselectAll(m_module, keys));
    } else if (id == m_inverseId) {
        showSwitches(filterswitches::inverseSelection(m_module, keys));
    } else if (id == m_setRangeId) {
        runRangeDialog();
    } else if (Parameter* parameter = getParameterForControl(id)) {
        // The box has already changed when its event arrives, so its state is the new value. The
        // parameter is set before the notification so that listeners find that value in place.
        m_module.setParameterValue(parameter, m_checkBoxes[static_cast<size_t>(id - m_firstCheckBoxId)]->GetValue());
        notifyParameterEdited(&m_module, parameter);
    }
}

}  // namespace quorel
