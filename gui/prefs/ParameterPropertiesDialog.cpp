/*
 * Edits the range, mutation amount and lock of several parameters together, with the arithmetic
 * kept in free functions apart from the window. Selecting list rows fills the fields and records
 * the rows in selection; Apply and Reset walk that selection, change each parameter in turn and
 * write the results back to the fields. Values are linear in the module but decibels in the range
 * fields of gain curves. The dialog holds plain pointers to parameters it does not own, so they
 * have to outlive it.
 */
#include "gui/prefs/ParameterPropertiesDialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/Dorvel.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "gui/prefs/DialogSupport.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

using paramdialogs::shownText;
using paramdialogs::tr;

namespace properties {

namespace {

// Shown for a gain of zero, whose logarithm is not finite. Read back it still means zero: 10 to
// the power of -99999 * 0.05 underflows to 0.0 in apply().
constexpr double zeroGainDecibels = -99999.0;
constexpr int32_t mediaPoolShortcutKind = 8;

// On a gain curve 1.0 gives 0 and 0.5 gives about -6.02. Zero and negative gains take the fixed
// floor, since log10 would yield minus infinity or NaN.
double toFieldUnit(const Parameter& parameter, double value) {
    if (!showsDecibels(parameter)) return value;
    return value > 0.0 ? 20.0 * std::log10(value) : zeroGainDecibels;
}

// The fallback must already be in the unit of the field, because apply() converts parsed and
// substituted numbers alike.
double fieldNumber(const std::string& text, double fallback) {
    double value = 0.0;
    return QStringToDouble(text, value) ? value : fallback;
}

double currentValue(const Parameter& parameter) {
    double value = 0.0;
    parameter.getValue(value);
    return value;
}

// What a layout saves of the parameter's settings.
struct SavedSettings {
    std::string value;
    double lower = 0.0, upper = 0.0, mutation = 0.0;
    bool locked = false;

    explicit SavedSettings(const Parameter& parameter)
        : lower(parameter.getUserMin()),
          upper(parameter.getUserMax()),
          mutation(parameter.getMutationFactor()),
          locked(parameter.isLockedForRandom()) {
        parameter.getValueText(value);
    }
    // Bounds and factor are compared exactly, so a bound slightly altered by its trip through
    // decibel text counts as a change.
    bool operator==(const SavedSettings&) const = default;
};

// Sets the value again inside the new bounds; linked parameters and OSC follow, and the host
// hears of an edit, only where the settings changed (or the presets took them).
void reapplyValue(Dorvel& module, Parameter& parameter, double lower, double upper, const SavedSettings& before,
                  bool allPresets) {
    double value = currentValue(parameter);
    // A value outside the requested bounds is not clipped to the nearer one; it is derived again
    // from the parameter's normalized position.
    if (value < lower || value > upper) parameter.fromNormalized(value, parameter.toNormalized());
    module.setParameterValue(&parameter, value);
    // The snapshot in before has to predate the first setter, or an edit would look like no
    // change. With allPresets and at least one stored preset, the update is sent even if the
    // module's own settings stayed the same.
    if (SavedSettings(parameter) == before && !(allPresets && !module.getPresets().empty())) return;
    module.fireParameterUpdate(&parameter, true);
}

// The texts come from the bounds after clamping, so 500 typed against a hard maximum of 100 is
// shown as 100.
void showBounds(const Parameter& parameter, double lower, double upper, Applied& out) {
    out.lower = lower;
    out.upper = upper;
    out.shownMinimum = fieldText(parameter, lower);
    out.shownMaximum = fieldText(parameter, upper);
}

}  // namespace

// Decides the unit for parsing and display alike. A curve added here also needs a limit in
// apply(), where any curve but the cubic gain gets 100.
bool showsDecibels(const Parameter& parameter) {
    const int32_t curve = parameter.getCurve();
    return curve == Parameter::curveCubicGain || curve == Parameter::curveDecibel;
}

std::string numberText(double value) {
    std::string text;
    doubleToString(text, true, value);
    return text;
}

std::string fieldText(const Parameter& parameter, double value) {
    if (!showsDecibels(parameter)) return numberText(value);
    std::string text;
    decibelsToString(text, value, numberText(zeroGainDecibels).c_str());
    return text;
}

// The order matters: snapshot, parse in field units, swap, convert to linear, clamp to the hard
// range, store, then reapply the value. Text that is not a number falls back to the current
// setting.
Applied apply(Dorvel& module, Parameter& parameter, const Fields& fields, bool allPresets) {
    const SavedSettings before(parameter);
    double lower = fieldNumber(fields.minimum, toFieldUnit(parameter, parameter.getUserMin()));
    double upper = fieldNumber(fields.maximum, toFieldUnit(parameter, parameter.getUserMax()));

    double percent = fieldNumber(fields.mutationPercent, parameter.getMutationFactor() * 100.0);
    // The negated comparison also catches NaN, which fails every ordering test. An entry of 150
    // becomes 100 and the factor 1.0; 25 gives 0.25.
    if (!(percent >= 0.0)) percent = 0.0;
    if (percent > 100.0) percent = 100.0;
    const double factor = percent * 0.01;
    parameter.setMutationFactor(factor);

    // Swapping before the conversion is enough, as decibels rise with gain: 10 and 2 become the
    // range 2 to 10.
    if (lower > upper) std::swap(lower, upper);

    if (showsDecibels(parameter)) {
        // An entry above the limit is not clipped but replaced by the current user bound: on the
        // cubic curve 12 keeps the old bound, while 10 is accepted and gives about 3.162.
        const double limit = parameter.getCurve() == Parameter::curveCubicGain ? 10.0 : 100.0;
        lower = lower > limit ? parameter.getUserMin() : std::pow(10.0, lower * 0.05);
        upper = upper > limit ? parameter.getUserMax() : std::pow(10.0, upper * 0.05);
    }

    if (!(lower >= parameter.getHardMin())) lower = parameter.getHardMin();
    if (upper > parameter.getHardMax()) upper = parameter.getHardMax();

    // Either bound may be refused (past the other one); that is silent.
    parameter.setUserMin(lower);
    parameter.setUserMax(upper);
    parameter.setLockedForRandom(fields.locked);
    // Has to follow the setters, since it compares a fresh snapshot with before and places the
    // value in the new range.
    reapplyValue(module, parameter, lower, upper, before, allPresets);

    Applied out;
    showBounds(parameter, lower, upper, out);
    out.percent = percent;
    out.shownPercent = numberText(percent);

    if (allPresets) module.setParameterSettingsInPresets(parameter.getId(), fields.locked, lower, upper, factor);
    return out;
}

Applied reset(Dorvel& module, Parameter& parameter, bool allPresets) {
    const SavedSettings before(parameter);
    const double lower = parameter.getHardMin();
    const double upper = parameter.getHardMax();
    parameter.setUserMin(lower);
    parameter.setUserMax(upper);
    parameter.setMutationFactor(0.1);
    parameter.setLockedForRandom(false);
    reapplyValue(module, parameter, lower, upper, before, allPresets);

    Applied out;
    showBounds(parameter, lower, upper, out);
    // Restates the factor 0.1 as a percentage; a different default has to change here and in both
    // calls that take 0.1.
    out.percent = 10.0;
    out.shownPercent = "10.0";
    if (allPresets) module.setParameterSettingsInPresets(parameter.getId(), false, lower, upper, 0.1);
    return out;
}

void listedParameters(Dorvel& module, std::vector<Parameter*>& out) {
    std::vector<Parameter*> all;
    module.collectAllParameters(all);
    for (Parameter* parameter : all) {
        if (parameter == nullptr || parameter->getId() < 0 || parameter->getType() == Parameter::typeText) continue;
        if (parameter->getControlKind() == mediaPoolShortcutKind || parameter->getName().empty()) continue;
        out.push_back(parameter);
    }
}

}  // namespace properties

// The four skinned buttons report through menu events, OK and Cancel through button events, so the
// macros are not interchangeable.
wxBEGIN_EVENT_TABLE(ParameterPropertiesDialog, ModalDialog)
    EVT_LIST_ITEM_SELECTED(ParameterPropertiesDialog::idList, ParameterPropertiesDialog::OnParameterSelected)
    EVT_LIST_ITEM_DESELECTED(ParameterPropertiesDialog::idList, ParameterPropertiesDialog::OnParameterDeselected)
    EVT_MENU(ParameterPropertiesDialog::idApply, ParameterPropertiesDialog::OnApply)
    EVT_MENU(ParameterPropertiesDialog::idReset, ParameterPropertiesDialog::OnReset)
    EVT_MENU(ParameterPropertiesDialog::idApplyToAllPresets, ParameterPropertiesDialog::OnApplyToAllPresets)
    EVT_MENU(ParameterPropertiesDialog::idResetAllPresets, ParameterPropertiesDialog::OnResetAllPresets)
    EVT_BUTTON(wxID_OK, ParameterPropertiesDialog::OnOK)
    EVT_BUTTON(wxID_CANCEL, ParameterPropertiesDialog::OnCancel)
wxEND_EVENT_TABLE()

ParameterPropertiesDialog::ParameterPropertiesDialog(wxWindow* parent, Dorvel* module)
    : ModalDialog(parent, translate("Parameters properties"), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX), module(module) {
    createControls();
    std::vector<Parameter*> listed;
    // Without a module the list stays empty, so nothing can be selected or applied.
    if (module) properties::listedParameters(*module, listed);
    for (size_t i = 0; i < listed.size(); ++i) {
        const long row = list->InsertItem(static_cast<long>(i), shownText(listed[i]->getName()));
        list->SetItemData(row, row);
        // Keyed by the row index, which the selection events report again; sorting the list or
        // deleting rows would break this link.
        rows[row] = listed[i];
    }
}

void ParameterPropertiesDialog::createControls() {
    wxPanel* panel = paramdialogs::makeDialogPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* boxes = new wxBoxSizer(wxHORIZONTAL);

    auto* parametersBox = new wxStaticBoxSizer(wxVERTICAL, panel, tr("Parameters"));
    list = new wxListCtrl(parametersBox->GetStaticBox(), idList, wxDefaultPosition, wxSize(205, 320),
                          wxLC_REPORT | wxBORDER_SUNKEN, wxDefaultValidator, "listCtrl");
    list->SetFont(*wxSMALL_FONT);
    list->InsertColumn(0, tr("Name"), wxLIST_FORMAT_LEFT, 200);
    parametersBox->Add(list, 1, wxEXPAND | wxALL, 5);
    boxes->Add(parametersBox, 0, wxEXPAND | wxALL, 5);

    auto* propertiesBox = new wxStaticBoxSizer(wxVERTICAL, panel, tr("Properties"));
    wxWindow* box = propertiesBox->GetStaticBox();
    // Three columns: caption, editor, and hard bound or unit. Rows without a third item add a
    // spacer, or the next caption would slide up into their row.
    auto* grid = new wxFlexGridSizer(3, 5, 5);
    auto label = [box](const char* text) { return new StaticText(box, wxID_ANY, tr(text)); };
    auto field = [box](TextBox*& into) {
        into = new TextBox(box, wxID_ANY, "0", wxSize(90, -1), 0);
        return into;
    };
    grid->Add(label("Min Value"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(field(minField));
    grid->Add(hardMinLabel = new StaticText(box, wxID_ANY, wxString(), wxSize(90, -1)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label("Max Value"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(field(maxField));
    grid->Add(hardMaxLabel = new StaticText(box, wxID_ANY, wxString(), wxSize(90, -1)), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label("Mutation Factor"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(field(mutationField));
    grid->Add(new StaticText(box, wxID_ANY, "%"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(label("Locked"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(lockBox = new CheckBox(box, wxID_ANY, wxString()));
    grid->AddSpacer(0);
    grid->Add(label("Increment"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(incrementLabel = new StaticText(box, wxID_ANY, wxString(), wxSize(90, -1)), 0, wxALIGN_CENTER_VERTICAL);
    grid->AddSpacer(0);
    propertiesBox->Add(grid, 0, wxALL, 5);

    auto* buttons = new wxFlexGridSizer(2, 3, 3);
    resetButton = new QButton(box, idReset, tr("Reset"), false);
    applyButton = new QButton(box, idApply, tr("Apply"), false);
    resetAllButton = new QButton(box, idResetAllPresets, tr("Reset All Presets"), false);
    applyAllButton = new QButton(box, idApplyToAllPresets, tr("Apply to All Presets"), false);
    for (QButton* button : {resetButton, applyButton, resetAllButton, applyAllButton}) buttons->Add(button);
    propertiesBox->Add(buttons, 0, wxALL, 5);
    boxes->Add(propertiesBox, 0, wxEXPAND | wxALL, 5);
    column->Add(boxes);

    auto* row = paramdialogs::buttonRow(panel, {{wxID_CANCEL, "Cancel"}, {wxID_OK, "OK"}});
    column->Add(row, 0, wxALIGN_RIGHT | wxALL, 5);

    enableFields(false);
    paramdialogs::fitDialogToPanel(this, panel, column);
}

QButton* ParameterPropertiesDialog::getButton(int id) const {
    switch (id) {
    case idApply: return applyButton;
    case idReset: return resetButton;
    case idApplyToAllPresets: return applyAllButton;
    case idResetAllPresets: return resetAllButton;
    default: return nullptr;
    }
}

void ParameterPropertiesDialog::enableFields(bool enable) {
    for (wxWindow* control : std::initializer_list<wxWindow*>{minField, maxField, mutationField, hardMinLabel,
                                                              hardMaxLabel, lockBox, applyButton, resetButton})
        control->Enable(enable);
    // Enabling leaves the all-presets buttons alone, since they also depend on stored presets;
    // OnParameterSelected() turns them on.
    if (!enable) {
        applyAllButton->Enable(false);
        resetAllButton->Enable(false);
    }
}

void ParameterPropertiesDialog::showProperties(Parameter& parameter) {
    minField->ChangeValue(properties::fieldText(parameter, parameter.getUserMin()));
    hardMinLabel->SetLabel(properties::fieldText(parameter, parameter.getHardMin()));
    maxField->ChangeValue(properties::fieldText(parameter, parameter.getUserMax()));
    hardMaxLabel->SetLabel(properties::fieldText(parameter, parameter.getHardMax()));
    mutationField->ChangeValue(properties::numberText(parameter.getMutationFactor() * 100.0));
    lockBox->SetValue(parameter.isLockedForRandom());
    // The step is printed as stored, without conversion to decibels, even on a gain curve.
    incrementLabel->SetLabel(properties::numberText(parameter.getStep()));
}

void ParameterPropertiesDialog::OnParameterSelected(wxListEvent& event) {
    const long row = event.GetIndex();
    auto found = rows.find(row);
    if (found == rows.end()) return;
    selection.push_back(row);
    if (selection.size() == 1) {
        enableFields(true);
        const bool hasPresets = module != nullptr && !module->getPresets().empty();
        applyAllButton->Enable(hasPresets);
        resetAllButton->Enable(hasPresets);
    }
    // With several rows selected the fields show the one selected last, and Apply gives those
    // contents to all of them.
    showProperties(*found->second);
}

void ParameterPropertiesDialog::OnParameterDeselected(wxListEvent& event) {
    auto found = std::find(selection.begin(), selection.end(), event.GetIndex());
    if (found == selection.end()) return;
    selection.erase(found);
    // While other rows remain selected the fields keep their contents, even if those came from the
    // row just removed.
    if (!selection.empty()) return;
    for (TextBox* field : {minField, maxField, mutationField}) field->ChangeValue("0");
    for (StaticText* label : {hardMinLabel, hardMaxLabel, incrementLabel}) label->SetLabel(" ");
    lockBox->SetValue(false);
    enableFields(false);
}

void ParameterPropertiesDialog::applySelection() {
    if (module == nullptr) return;
    // Read once, because the loop overwrites the fields. Otherwise a maximum of 500 cut to 100 by
    // the first parameter would reach the second as 100, even where its hard maximum allows 500.
    properties::Fields fields;
    fields.minimum = minField->GetValue().utf8_string();
    fields.maximum = maxField->GetValue().utf8_string();
    fields.mutationPercent = mutationField->GetValue().utf8_string();
    fields.locked = lockBox->GetValue();
    for (long row : selection) {
        // Selected rows were all found in rows beforehand, so this lookup inserts no null pointer.
        // Each parameter reads the text in its own unit: 6 means a gain of about 1.995 on a gain
        // curve and plain 6 elsewhere.
        const properties::Applied applied = properties::apply(*module, *rows[row], fields, allPresets);
        minField->ChangeValue(applied.shownMinimum);
        maxField->ChangeValue(applied.shownMaximum);
        mutationField->ChangeValue(applied.shownPercent);
    }
}

void ParameterPropertiesDialog::resetSelection() {
    if (module == nullptr) return;
    for (long row : selection) {
        const properties::Applied applied = properties::reset(*module, *rows[row], allPresets);
        minField->ChangeValue(applied.shownMinimum);
        maxField->ChangeValue(applied.shownMaximum);
        mutationField->ChangeValue(applied.shownPercent);
        lockBox->SetValue(false);
    }
}

void ParameterPropertiesDialog::OnApply(wxCommandEvent&) { applySelection(); }

void ParameterPropertiesDialog::OnReset(wxCommandEvent&) { resetSelection(); }

void ParameterPropertiesDialog::OnApplyToAllPresets(wxCommandEvent&) {
    // Raised for this one call only; left on, a later Apply or OK would write to the presets as
    // well.
    allPresets = true;
    applySelection();
    allPresets = false;
}

void ParameterPropertiesDialog::OnResetAllPresets(wxCommandEvent&) {
    allPresets = true;
    resetSelection();
    allPresets = false;
}

void ParameterPropertiesDialog::OnOK(wxCommandEvent&) {
    // allPresets is false here, so OK changes the module's own parameters only, and none if
    // nothing is selected.
    applySelection();
    EndModal(wxID_OK);
}

void ParameterPropertiesDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace quorel
