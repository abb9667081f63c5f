#pragma once
// "Parameters properties": the user range, mutation factor and lock of one module's
// parameters, for the module itself and, with the all-presets buttons, for every stored preset
// that holds the parameter. The range fields of the gain curves are in decibels. Every change
// takes effect at once (Apply, Reset, their all-presets forms, OK); Cancel undoes nothing.
// GUI thread.

#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

#include "gui/widgets/EntryDialogs.h"

class CheckBox;
class StaticText;
class TextBox;
class wxListCtrl;
class wxListEvent;

namespace quorel {

class Dorvel;
class Parameter;
class QButton;

namespace properties {

// What the three fields and the check box hold.
struct Fields {
    std::string minimum;
    std::string maximum;
    std::string mutationPercent;
    bool locked = false;
};

// What Apply decided: the requested bounds as linear values after swapping and clamping, and
// the percentage; shownMinimum/shownMaximum are the field texts written back.
struct Applied {
    double lower = 0.0;
    double upper = 0.0;
    double percent = 0.0;
    std::string shownMinimum;
    std::string shownMaximum;
    std::string shownPercent;
};

// The curves whose values are linear gains shown in decibels.
bool showsDecibels(const Parameter& parameter);
// A value as its field shows it: decibels for those curves (-99999 for zero gain), else as is.
std::string fieldText(const Parameter& parameter, double value);
// A number as the dialog writes it ("10.0", "0.500000", "1.0000000000000000e+12").
std::string numberText(double value);

// Applies the fields to one parameter of the module (and its presets with allPresets).
Applied apply(Dorvel& module, Parameter& parameter, const Fields& fields, bool allPresets);
// Back to the hard range, mutation factor 0.1, unlocked (and so in the presets with allPresets).
Applied reset(Dorvel& module, Parameter& parameter, bool allPresets);

// The parameters the dialog lists: ids from 0, no texts or choices, no media-pool shortcuts,
// a name.
void listedParameters(Dorvel& module, std::vector<Parameter*>& out);

}  // namespace properties

class ParameterPropertiesDialog : public ModalDialog {
public:
    enum {
        idList = 1001,
        idApply = 1002,
        idReset = 1003,
        idApplyToAllPresets = 1004,
        idResetAllPresets = 1005,
    };

    ParameterPropertiesDialog(wxWindow* parent, Dorvel* module);
    ~ParameterPropertiesDialog() override = default;

    void OnParameterSelected(wxListEvent& event);
    void OnParameterDeselected(wxListEvent& event);
    void OnApply(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnApplyToAllPresets(wxCommandEvent& event);
    void OnResetAllPresets(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    // For tests and screenshots.
    wxListCtrl* getList() const { return list; }
    TextBox* getMinField() const { return minField; }
    TextBox* getMaxField() const { return maxField; }
    TextBox* getMutationField() const { return mutationField; }
    CheckBox* getLockBox() const { return lockBox; }
    StaticText* getHardMinLabel() const { return hardMinLabel; }
    StaticText* getHardMaxLabel() const { return hardMaxLabel; }
    StaticText* getIncrementLabel() const { return incrementLabel; }
    QButton* getButton(int id) const;
    const std::vector<long>& getSelection() const { return selection; }

private:
    void createControls();
    void enableFields(bool enable);
    void showProperties(Parameter& parameter);
    void applySelection();
    void resetSelection();

    Dorvel* module;
    std::map<long, Parameter*> rows;
    std::vector<long> selection;
    bool allPresets = false;
    wxListCtrl* list = nullptr;
    TextBox* minField = nullptr;
    TextBox* maxField = nullptr;
    TextBox* mutationField = nullptr;
    StaticText* hardMinLabel = nullptr;
    StaticText* hardMaxLabel = nullptr;
    StaticText* incrementLabel = nullptr;
    CheckBox* lockBox = nullptr;
    QButton* applyButton = nullptr;
    QButton* resetButton = nullptr;
    QButton* applyAllButton = nullptr;
    QButton* resetAllButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
