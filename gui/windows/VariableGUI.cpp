/*
 * Keeps a slider, a value box and two range boxes in step with parameter 0. User input arrives in
 * OnControl, which tries it on the parameter and then redraws the other controls from what the
 * parameter holds, so a refused entry falls back to the stored state. Changes from elsewhere
 * arrive through updateParameters. Programmatic writes to the boxes use ChangeValue, which sends
 * no text event and so does not lead back into OnControl.
 */
#include "gui/windows/VariableGUI.h"

#include <wx/sizer.h>

#include <string>

#include "base/Translation.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StoredValueChange.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

namespace {

wxString rangeText(double value) {
    std::string text;
    doubleToString(text, false, value);
    return wxString::FromUTF8(text);
}

wxString valueText(Parameter* parameter) {
    std::string text;
    parameter->getValue(text);
    return wxString::FromUTF8(text);
}

// The slider has the whole steps 0 to 255 and the fraction is cut off: a normalized 0.5 gives
// 127.5 and so position 127, and 1.0 gives 255.
int sliderPosition(Parameter* parameter) { return static_cast<int>(parameter->toNormalized() * 255.0); }

}  // namespace

VariableGUI::VariableGUI(Dorvel& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown),
      parameter(shown.getParameter(0)) {
    applySkinBackground(this);
    minId = window.takeControlId();
    maxId = window.takeControlId();
    sliderId = window.takeControlId();
    valueId = window.takeControlId();
    auto* outer = new wxFlexGridSizer(1, 0, 0);
    // Without a parameter the panel stays empty and its control pointers stay null. No events are
    // bound then, and OnControl and updateParameters return before touching a control.
    if (parameter == nullptr) {
        SetSizerAndFit(outer);
        return;
    }
    const auto addLabel = [this](wxSizer* grid, const wxString& text) {
        grid->Add(new StaticText(this, -1, text), 1, wxALIGN_RIGHT | wxLEFT, 5);
    };
    auto* range = new wxFlexGridSizer(4, 0, 0);
    addLabel(range, wxString::FromUTF8(translate("Min")));
    minBox = new TextBox(this, minId, rangeText(parameter->getUserMin()), wxDefaultSize, wxTE_PROCESS_ENTER);
    range->Add(minBox, 0, 0, 0);
    addLabel(range, wxString::FromUTF8(translate("Max")));
    maxBox = new TextBox(this, maxId, rangeText(parameter->getUserMax()), wxDefaultSize, wxTE_PROCESS_ENTER);
    range->Add(maxBox, 0, 0, 0);
    auto* value = new wxFlexGridSizer(3, 0, 0);
    addLabel(value, wxString::FromUTF8(parameter->getName()));
    slider = new Slider(this, sliderId, sliderPosition(parameter), 255, wxDefaultSize, wxSL_HORIZONTAL);
    // Lets the slider ask getParameterForControl which parameter it stands for; the other ids get
    // null there.
    slider->listener = this;
    value->Add(slider, 0, 0, 0);
    valueBox = new TextBox(this, valueId, valueText(parameter), wxDefaultSize, wxTE_PROCESS_ENTER);
    value->Add(valueBox, 0, 0, 0);
    outer->Add(range, 0, 0, 0);
    outer->Add(value, 0, 0, 0);
    focusControl = valueBox;
    for (TextBox* box : {minBox, maxBox, valueBox}) {
        box->Bind(wxEVT_COMMAND_TEXT_ENTER, &VariableGUI::OnControl, this, box->GetId());
        box->Bind(EVT_TEXTBOX_FOCUS_LOST, &VariableGUI::OnControl, this, box->GetId());
    }
    slider->Bind(wxEVT_COMMAND_SLIDER_UPDATED, &VariableGUI::OnControl, this, sliderId);
    SetSizer(outer);
    SetSize(outer->GetMinSize());
}

Parameter* VariableGUI::getParameterForControl(int controlId) { return controlId == sliderId ? parameter : nullptr; }

void VariableGUI::showValue() {
    slider->SetValue(sliderPosition(parameter));
    valueBox->ChangeValue(valueText(parameter));
}

void VariableGUI::OnControl(wxCommandEvent& event) {
    if (parameter == nullptr) return;
    const int id = event.GetId();
    double number = 0.0;
    if (id == minId || id == maxId) {
        TextBox* box = id == minId ? minBox : maxBox;
        // Reads the bound from the parameter at each call, so the same lambda gives the value
        // before the edit, the one to restore after a refusal and the one to compare at the end.
        const auto bound = [&] { return id == minId ? parameter->getUserMin() : parameter->getUserMax(); };
        const double before = bound();
        bool taken = false;
        const bool valueMoved = storedValueChanges(*parameter, [&] {
            // The setter runs only when the text parses as a number, and its own answer decides
            // whether the bound is taken.
            taken = QStringToDouble(box->GetValue().utf8_string(), number) &&
                    (id == minId ? parameter->setUserMin(number) : parameter->setUserMax(number));
        });
        if (!taken) {
            box->ChangeValue(rangeText(bound()));
            return;
        }
        // The slider position is relative to the range, so a new bound can move it even when the
        // value stays: 5 in 0 to 10 lies at 127, in 0 to 20 at 63 on a linear scale.
        showValue();
        // The bound entered again (Return, or the box left) is no edit.
        if (bound() != before || valueMoved) module.fireParameterUpdate(parameter, true);
    } else if (id == sliderId) {
        double value = 0.0;
        // The factor is 1/255, the reverse of sliderPosition: position 51 gives 0.2. When the
        // parameter cannot convert it, nothing is changed.
        if (!parameter->fromNormalized(value, slider->GetValue() * 0.00392156862745098)) return;
        module.setParameterValue(parameter, value);
        // Read back after the module has taken the value, so the box shows what the parameter
        // holds and not the raw slider step.
        valueBox->ChangeValue(valueText(parameter));
        notifyParameterEdited(&module, parameter);
    } else if (id == valueId) {
        // Both ends of the range count as inside. With 0 to 10, an entry of 10 is taken and 10.5
        // brings the old text back; so does text that is no number.
        const bool inRange = QStringToDouble(valueBox->GetValue().utf8_string(), number) &&
                             number >= parameter->getUserMin() && number <= parameter->getUserMax();
        if (!inRange) {
            valueBox->ChangeValue(valueText(parameter));
            return;
        }
        // The value entered again is no edit.
        if (!storedValueChanges(*parameter, [&] { parameter->setValue(static_cast<float>(number)); })) {
            // The same number may have been typed in another form, so the box returns to the
            // parameter's own formatting.
            valueBox->ChangeValue(valueText(parameter));
            return;
        }
        module.setParameterValue(parameter, static_cast<float>(number));
        slider->SetValue(sliderPosition(parameter));
        notifyParameterEdited(&module, parameter);
    }
}

void VariableGUI::updateParameters(const std::set<int>& parameterIds) {
    // Other ids do not concern this panel. For id 0 the bounds are reread as well as the value,
    // since the id does not tell which of them changed.
    if (parameter == nullptr || !parameterIds.count(0)) return;
    showValue();
    minBox->ChangeValue(rangeText(parameter->getUserMin()));
    maxBox->ChangeValue(rangeText(parameter->getUserMax()));
}

}  // namespace quorel
