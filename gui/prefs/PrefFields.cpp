#include "gui/prefs/PrefFields.h"

#include <wx/notebook.h>
#include <wx/sizer.h>

#include <cstdlib>

#include "base/Translation.h"
#include "core/Preferences.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

ChoicePrefField::ChoicePrefField(wxWindow* pane, const std::string& label, const std::vector<std::string>& values,
                                 const std::vector<std::string>& entries, const std::string& current,
                                 const std::string& help)
    : PrefField(label, help), values(values) {
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == current) {
            initialIndex = static_cast<int>(i);
            break;
        }
    }
    std::vector<wxString> shown;
    for (const std::string& entry : entries) shown.push_back(wxString::FromUTF8(entry));
    control = new Choice(pane, wxID_ANY, wxDefaultSize, static_cast<int>(shown.size()), shown.data());
    if (!shown.empty()) control->SetSelection(initialIndex);
    // An empty list shows no entry at all: that, not entry 0, is what Apply compares against.
    initialIndex = control->GetSelection();
}

wxWindow* ChoicePrefField::getControl() { return control; }

bool ChoicePrefField::hasChanged() { return control->GetSelection() != initialIndex; }

int ChoicePrefField::getSelection() const { return control->GetSelection(); }

std::string ChoicePrefField::getText() const {
    const int index = control->GetSelection();
    return index == wxNOT_FOUND ? std::string() : control->GetString(static_cast<unsigned>(index)).utf8_string();
}

int ChoicePrefField::getIntValue() const { return std::atoi(getText().c_str()); }

CheckBoxPrefField::CheckBoxPrefField(wxWindow* pane, const std::string& label, bool initial, const std::string& help)
    : PrefField(label, help), initialState(initial) {
    control = new CheckBox(pane, wxID_ANY, wxString());
    control->SetValue(initial);
}

wxWindow* CheckBoxPrefField::getControl() { return control; }

bool CheckBoxPrefField::hasChanged() { return control->GetValue() != initialState; }

bool CheckBoxPrefField::isChecked() const { return control->GetValue(); }

PrefPane::PrefPane(wxNotebook* notebook, const std::string& title)
    : wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      title(title) {
    auto* box = new wxBoxSizer(wxHORIZONTAL);
    grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    grid->SetFlexibleDirection(wxBOTH);
    box->Add(grid, 1, wxEXPAND | wxALL, 10);
    SetSizer(box);
}

PrefPane::~PrefPane() {
    for (PrefField* field : fields) delete field;
}

void PrefPane::addField(PrefField* field) {
    fields.push_back(field);
    auto* label = new StaticText(this, wxID_ANY, wxString::FromUTF8(translate(field->label)));
    wxWindow* control = field->getControl();
    if (!field->help.empty()) {
        label->SetToolTip(wxString::FromUTF8(field->help));
        control->SetToolTip(wxString::FromUTF8(field->help));
    }
    grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, wxEXPAND);
}

void PrefPane::addRow(wxWindow* control) {
    grid->Add(new StaticText(this, wxID_ANY, wxString()), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(control, 0, wxEXPAND);
}

bool applyCheckBox(CheckBoxPrefField* field, const char* key) {
    if (field == nullptr || !field->hasChanged()) return false;
    writeConfigInt(key, field->isChecked() ? 1 : 0);
    return true;
}

bool applyChoiceNumber(ChoicePrefField* field, const char* key) {
    if (field == nullptr || !field->hasChanged()) return false;
    writeConfigInt(key, field->getIntValue());
    return true;
}

std::string numberText(int value) { return std::to_string(value); }

}  // namespace quorel
