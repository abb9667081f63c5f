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
#include "gui/windows/WindowHelpers.h"
#include "modules/control/MapModule.h"

namespace quorel {

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

wxString numberText(double value) {
    std::string text;
    doubleToString(text, false, value);
    return wxString::FromUTF8(text);
}

std::string dialogPath(wxWindow* parent, bool save) {
    const long style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN;
    wxFileDialog dialog(parent, translated("Select a file"), "", "", wxFileSelectorDefaultWildcardStr, style,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath().utf8_string() : std::string();
}

MapGUI::PathChooser g_chooser = &dialogPath;

}  // namespace

MIDINoteOnToValueListGUI::MIDINoteOnToValueListGUI(Dorvel& shown, ModuleWindow& window)
    : wxPanel(&window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      minId(window.takeControlId()),
      maxId(window.takeControlId()),
      listId(window.takeControlId()),
      module(shown) {
    applySkinBackground(this);
    Parameter* modulation = module.getParameter(0);
    Parameter* values = module.getParameter(1);
    if (modulation != nullptr) {
        shownMin = modulation->getUserMin();
        shownMax = modulation->getUserMax();
    }
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(2);
    grid->Add(new StaticText(this, wxID_ANY, translated("Min")), 1, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxTOP | wxLEFT, 5);
    minBox = new TextBox(this, minId, numberText(shownMin), wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(minBox, 1, wxEXPAND | wxTOP | wxRIGHT, 5);
    grid->Add(new StaticText(this, wxID_ANY, translated("Max")), 0,
              wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxLEFT, 5);
    maxBox = new TextBox(this, maxId, numberText(shownMax), wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(maxBox, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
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

void MIDINoteOnToValueListGUI::takeEnd(bool lower) {
    Parameter* modulation = module.getParameter(0);
    if (modulation == nullptr) return;
    TextBox* box = lower ? minBox : maxBox;
    double number = 0.0;
    const bool parsed = QStringToDouble(box->GetValue().utf8_string(), number);
    bool taken = false;
    if (parsed && lower && number < modulation->getUserMax()) {
        taken = modulation->setUserMin(number);
        if (taken) shownMin = number;
    } else if (parsed && !lower && number > modulation->getUserMin()) {
        taken = modulation->setUserMax(number);
        if (taken) shownMax = number;
    }
    // Refused here or by the parameter (outside its hard range): the end as it is comes back.
    if (!taken) box->ChangeValue(numberText(lower ? modulation->getUserMin() : modulation->getUserMax()));
}

void MIDINoteOnToValueListGUI::OnText(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == listId) {
        if (event.GetEventType() == wxEVT_COMMAND_TEXT_ENTER) listBox->WriteText("\n");
        Parameter* values = module.getParameter(1);
        const std::string text = listBox->GetValue().utf8_string();
        if (values == nullptr || text == values->getStringValue()) return;
        values->setValue(text);
        module.fireParameterUpdate(values, true);
    } else if (id == minId || id == maxId) {
        takeEnd(id == minId);
    }
}

void MIDINoteOnToValueListGUI::updateParameters(const std::set<int>& parameterIds) {
    if (parameterIds.count(1) != 0) {
        if (Parameter* values = module.getParameter(1)) {
            const long caret = listBox->GetInsertionPoint();
            listBox->ChangeValue(wxString::FromUTF8(values->getStringValue()));
            listBox->SetInsertionPoint(std::min(caret, listBox->GetLastPosition()));
        }
    }
    if (parameterIds.count(0) != 0) {
        if (Parameter* modulation = module.getParameter(0)) {
            if (modulation->getUserMin() != shownMin) {
                shownMin = modulation->getUserMin();
                minBox->ChangeValue(numberText(shownMin));
            }
            if (modulation->getUserMax() != shownMax) {
                shownMax = modulation->getUserMax();
                maxBox->ChangeValue(numberText(shownMax));
            }
        }
    }
}

MapGUI::MapGUI(BaseMap& shown, ModuleWindow& window)
    : wxPanel(&window, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      map(shown),
      loadMapId(window.takeControlId()),
      saveMapId(window.takeControlId()) {
    applySkinBackground(this);
    addModuleBarTools(window, {{loadMapId, "Load Map"}, {saveMapId, "Save Map"}},
                      [this](wxCommandEvent& event) { OnCommand(event); });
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
