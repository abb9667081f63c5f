/*
 * Shows a parameter's user minimum and maximum in two text boxes and writes typed bounds back to
 * it. add creates the boxes and picks the parameter; until it has one, take and refresh return at
 * once. take handles an entry, and refresh copies in bounds that changed elsewhere. Both keep
 * shownMin and shownMax in step with the boxes, so refresh rewrites a box only when its bound has
 * moved and leaves other text being typed alone.
 */
#include "gui/windows/UserRangeBoxes.h"

#include <wx/sizer.h>

#include <string>

#include "base/Translation.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"
#include "core/StoredValueChange.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

namespace {

wxString numberText(double value) {
    std::string text;
    doubleToString(text, false, value);
    return wxString::FromUTF8(text);
}

}  // namespace

void UserRangeBoxes::add(wxWindow* parent, wxFlexGridSizer* grid, int minId, int maxId, Parameter* shown) {
    parameter = shown;
    if (parameter != nullptr) {
        shownMin = parameter->getUserMin();
        shownMax = parameter->getUserMax();
    }
    const auto label = [parent](const char* text) {
        return new StaticText(parent, wxID_ANY, wxString::FromUTF8(translate(text)));
    };
    // wxTE_PROCESS_ENTER makes Return in the box arrive as a text-enter event.
    minBox = new TextBox(parent, minId, numberText(shownMin), wxDefaultSize, wxTE_PROCESS_ENTER);
    maxBox = new TextBox(parent, maxId, numberText(shownMax), wxDefaultSize, wxTE_PROCESS_ENTER);
    grid->Add(label("Min"), 1, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxTOP | wxLEFT, 5);
    grid->Add(minBox, 1, wxEXPAND | wxTOP | wxRIGHT, 5);
    grid->Add(label("Max"), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxLEFT, 5);
    grid->Add(maxBox, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT, 5);
}

void UserRangeBoxes::take(bool lower) {
    if (parameter == nullptr) return;
    TextBox* box = lower ? minBox : maxBox;
    double number = 0.0;
    const bool parsed = QStringToDouble(box->GetValue().utf8_string(), number);
    bool taken = false;
    const double before = lower ? parameter->getUserMin() : parameter->getUserMax();
    // The bound is set inside the lambda so that a value pushed along by the new range is noticed
    // too. The comparisons are strict: with a range of 0 to 10, typing 10 into Min fails 10 < 10,
    // taken stays false and the box goes back to 0.
    const bool valueMoved = storedValueChanges(*parameter, [&] {
        if (parsed && lower && number < parameter->getUserMax()) {
            taken = parameter->setUserMin(number);
            if (taken) shownMin = number;
        } else if (parsed && !lower && number > parameter->getUserMin()) {
            taken = parameter->setUserMax(number);
            if (taken) shownMax = number;
        }
    });
    // Refused here or by the parameter (outside its hard range): the bound as it is comes back.
    if (!taken) box->ChangeValue(numberText(lower ? parameter->getUserMin() : parameter->getUserMax()));
    // The range is saved with the parameter: a bound that moved is an edit, which its owner
    // announces (the value it kept inside the new range goes along the links).
    const double after = lower ? parameter->getUserMin() : parameter->getUserMax();
    // Entering the current bound again is accepted but announces nothing, because before and after
    // are equal and the value stayed put.
    if ((after != before || valueMoved) && parameter->getOwner() != nullptr)
        parameter->getOwner()->fireParameterUpdate(parameter, true);
}

void UserRangeBoxes::refresh() {
    if (parameter == nullptr) return;
    if (parameter->getUserMin() != shownMin) {
        shownMin = parameter->getUserMin();
        minBox->ChangeValue(numberText(shownMin));
    }
    if (parameter->getUserMax() != shownMax) {
        shownMax = parameter->getUserMax();
        maxBox->ChangeValue(numberText(shownMax));
    }
}

}  // namespace quorel
