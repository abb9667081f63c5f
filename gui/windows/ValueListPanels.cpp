/*
 * Turns edits in the list and range boxes into parameter updates, and the two map buttons into
 * file loads and saves. OnText carries the list from its box to parameter 1 and updateParameters
 * carries it back; the way back uses ChangeValue, which sends no text event, so the two do not set
 * each other off. The range boxes go through the range helper in both directions. The map panel
 * shows no controls of its own: its commands come from the module bar, and their path comes from
 * one replaceable function shared by the map panels.
 */
#include "gui/windows/ValueListPanels.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>

#include <algorithm>

#include "base/MessageBox.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GraphGUI.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/UserRangeBoxes.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/control/MapModule.h"

namespace quorel {

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

// An empty string stands for a cancelled dialog, which OnCommand takes as nothing to do. Only
// saving asks before an existing file is replaced.
std::string dialogPath(wxWindow* parent, bool save) {
    const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN;
    wxFileDialog dialog(parent, translated("Select a file"), "", "", wxFileSelectorDefaultWildcardStr, style,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

// Shared state, not one per panel. It is never null, because setPathChooser turns null into the
// file dialog, so OnCommand calls it unchecked.
MapGUI::PathChooser g_chooser = &dialogPath;

}  // namespace

MIDINoteOnToValueListGUI::MIDINoteOnToValueListGUI(Dorvel& shown, ModuleWindow& window)
    : wxPanel(&window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      minId(window.takeControlId()),
      maxId(window.takeControlId()),
      listId(window.takeControlId()),
      module(shown) {
    applySkinBackground(this);
    Parameter* values = module.getParameter(1);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    // Rows count from 0, so the list's row takes the spare height only while the range boxes fill
    // the two rows before it.
    grid->AddGrowableRow(2);
    range.add(this, grid, minId, maxId, module.getParameter(0));
    minBox = range.minBox;
    maxBox = range.maxBox;
    grid->Add(new StaticText(this, wxID_ANY, values ? wxString::FromUTF8(values->getName()) : wxString()), 1,
              wxALL | wxALIGN_RIGHT, 5);
    listBox = new TextBox(this, listId, "", wxSize(300, 190),
                          wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_ENTER | wxTE_AUTO_URL);
    listBox->SetDefaultStyle(wxTextAttr(*wxBLACK, wxNullColour,
                                        wxFont(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL)));
    if (values != nullptr && !values->getStringValue().empty()) listBox->ChangeValue(wxString::FromUTF8(values->getStringValue()));
    grid->Add(listBox, 1, wxEXPAND | wxALL, 5);
    for (TextBox* box : {minBox, maxBox}) {
        box->Bind(wxEVT_COMMAND_TEXT_ENTER, &MIDINoteOnToValueListGUI::OnText, this, box->GetId());
        box->Bind(EVT_TEXTBOX_FOCUS_LOST, &MIDINoteOnToValueListGUI::OnText, this, box->GetId());
    }
    listBox->Bind(wxEVT_COMMAND_TEXT_ENTER, &MIDINoteOnToValueListGUI::OnText, this, listId);
    listBox->Bind(wxEVT_COMMAND_TEXT_UPDATED, &MIDINoteOnToValueListGUI::OnText, this, listId);
    listBox->Bind(EVT_TEXTBOX_FOCUS_LOST, &MIDINoteOnToValueListGUI::OnText, this, listId);
    focusControl = listBox;
    SetSizerAndFit(grid);
}

void MIDINoteOnToValueListGUI::OnText(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == listId) {
        // With wxTE_PROCESS_ENTER the Return key arrives as an event and puts in no line break, so
        // it is written here, before the text is read below.
        if (event.GetEventType() == wxEVT_COMMAND_TEXT_ENTER) listBox->WriteText("\n");
        Parameter* values = module.getParameter(1);
        const std::string text = listBox->GetValue().utf8_string();
        // One edit can arrive several times, as typing, as Return and as lost focus; text equal to
        // the stored one stops here and fires no second update.
        if (values == nullptr || text == values->getStringValue()) return;
        values->setValue(text);
        module.fireParameterUpdate(values, true);
    } else if (id == minId || id == maxId) {
        range.take(id == minId);
    }
}

void MIDINoteOnToValueListGUI::updateParameters(const std::set<int>& parameterIds) {
    if (parameterIds.count(1) != 0) {
        if (Parameter* values = module.getParameter(1)) {
            // Replacing the text would lose the caret. It is put back, held to the new end: a
            // caret at 12 in a text now 8 long goes to 8.
            const long caret = listBox->GetInsertionPoint();
            listBox->ChangeValue(wxString::FromUTF8(values->getStringValue()));
            listBox->SetInsertionPoint(std::min(caret, listBox->GetLastPosition()));
        }
    }
    if (parameterIds.count(0) != 0) range.refresh();
}

MapGUI::MapGUI(BaseMap& shown, ModuleWindow& window)
    : wxPanel(&window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      map(shown),
      loadMapId(window.takeControlId()),
      saveMapId(window.takeControlId()) {
    applySkinBackground(this);
    addModuleBarTools(window, {{loadMapId, "Load Map"}, {saveMapId, "Save Map"}},
                      [this](wxCommandEvent& event) { OnCommand(event); });
    // The sizer stays empty because both commands sit in the window's module bar.
    SetSizerAndFit(new wxBoxSizer(wxVERTICAL));
}

void MapGUI::setPathChooser(PathChooser chooser) { g_chooser = chooser != nullptr ? chooser : &dialogPath; }

void MapGUI::OnCommand(wxCommandEvent& event) {
    const bool save = event.GetId() == saveMapId;
    if (!save && event.GetId() != loadMapId) return;
    const std::string path = g_chooser(this, save);
    if (path.empty()) return;
    const MapFileResult result = save ? map.saveToFile(path) : map.loadFromFile(path);
    if (!result.ok) showMessage(result.reason, MessageError);
}

}  // namespace quorel
