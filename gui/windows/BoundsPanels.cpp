/*
 * Lets the user edit two bounds of a module, with parameters 0 and 1 holding the values and a text
 * box showing each. Return or loss of focus in a box leads to OnEntry, which passes the text to
 * the derived form's take; that parses it, compares it with the other bound and stores it. Changes
 * reported from elsewhere come in through updateParameters. The derived constructors must call
 * build, since the base constructor makes no boxes.
 */
#include "gui/windows/BoundsPanels.h"

#include <wx/sizer.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/StoredValueChange.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/control/Clip.h"
#include "modules/control/Counter.h"

namespace quorel {

namespace {

// A null parameter gives an empty text, so build can lay out a row even when the module lacks the
// parameter.
wxString valueText(Parameter* parameter) {
    std::string text;
    if (parameter) parameter->getValue(text);
    return wxString::FromUTF8(text);
}

// The result stays 0.0 for a null parameter.
double doubleOf(Parameter* parameter) {
    double value = 0.0;
    if (parameter) parameter->getValue(value);
    return value;
}

int32_t intOf(Parameter* parameter) {
    int32_t value = 0;
    if (parameter) parameter->getValue(value);
    return value;
}

}  // namespace

// Writes out only on success, so a refused text leaves the caller's number as it was. "+12" gives
// 12, while "1.5" and " 7" already fail the digit test.
bool parseBoundedInteger(const std::string& text, double minimum, double maximum, int32_t& out) {
    if (text.empty()) return false;
    // A leading sign is skipped by the digit test. For "-" alone that makes digits 1, equal to the
    // size, and the text is refused.
    const size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    // strtoll reports overflow through errno but does not clear it on success, so a leftover
    // ERANGE would refuse a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    // The count is a 32-bit integer: anything outside it (or the parameter's range) would wrap.
    const double low = std::max(minimum, static_cast<double>(INT32_MIN));
    // With a maximum of 1e12 the limit becomes 2147483647, so 3000000000 is refused before the
    // cast below.
    const double high = std::min(maximum, static_cast<double>(INT32_MAX));
    if (static_cast<double>(value) < low || static_cast<double>(value) > high) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// The two ids are drawn from the window before the boxes exist; build gives them to the boxes and
// OnEntry tells the boxes apart by them.
BoundsGUI::BoundsGUI(Dorvel& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown),
      lowerId(window.takeControlId()),
      higherId(window.takeControlId()) {
    applySkinBackground(this);
}

void BoundsGUI::build() {
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->SetFlexibleDirection(wxBOTH);
    // Adds one row, name and box, and returns the box. extra adds border sides; the last row
    // passes wxBOTTOM to get space below it.
    auto row = [&](int parameterId, int boxId, int extra) {
        Parameter* parameter = module.getParameter(parameterId);
        auto* name = new StaticText(this, -1, parameter ? wxString::FromUTF8(parameter->getName()) : wxString());
        grid->Add(name, 1, wxALIGN_RIGHT | wxTOP | wxLEFT | extra, 5);
        auto* box = new TextBox(this, boxId, valueText(parameter), wxDefaultSize, wxTE_PROCESS_ENTER);
        grid->Add(box, 1, wxEXPAND | wxTOP | wxRIGHT | extra, 5);
        box->Bind(wxEVT_COMMAND_TEXT_ENTER, &BoundsGUI::OnEntry, this, boxId);
        box->Bind(EVT_TEXTBOX_FOCUS_LOST, &BoundsGUI::OnEntry, this, boxId);
        return box;
    };
    lowerBox = row(0, lowerId, 0);
    higherBox = row(1, higherId, wxBOTTOM);
    focusControl = lowerBox;
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(grid, 1, wxEXPAND | wxLEFT, 5);
    SetSizerAndFit(outer);
}

// Any id other than lowerId is treated as the higher box. Without both parameters there is nothing
// to compare, so the entry is left alone.
void BoundsGUI::OnEntry(wxCommandEvent& event) {
    const bool lower = event.GetId() == lowerId;
    TextBox* box = lower ? lowerBox : higherBox;
    Parameter* edited = module.getParameter(lower ? 0 : 1);
    Parameter* other = module.getParameter(lower ? 1 : 0);
    if (edited == nullptr || other == nullptr) return;
    bool taken = false;
    const std::string text = box->GetValue().utf8_string();
    // Two answers come from one call: taken says whether the form accepted the text, changed
    // whether the stored value became different. An accepted entry may leave the value unchanged.
    const bool changed = storedValueChanges(*edited, [&] { taken = take(edited, other, lower, text); });
    if (taken) {
        // The value entered again (Return, or the box left) is no edit.
        if (changed) notifyParameterEdited(&module, edited);
        return;
    }
    // Refused: the box shows the value again as it always does.
    box->ChangeValue(valueText(edited));
}

// Needs build to have run, because the boxes are used without a null test.
void BoundsGUI::updateParameters(const std::set<int>& parameterIds) {
    if (parameterIds.count(0)) lowerBox->ChangeValue(valueText(module.getParameter(0)));
    if (parameterIds.count(1)) higherBox->ChangeValue(valueText(module.getParameter(1)));
}

ClipGUI::ClipGUI(Clip& clip, ModuleWindow& window) : BoundsGUI(clip, window) { build(); }

bool ClipGUI::take(Parameter* edited, Parameter* other, bool lower, const std::string& text) {
    double value = 0.0;
    if (!QStringToDouble(text, value)) return false;
    const double bound = doubleOf(other);
    // The negated comparisons also refuse NaN, which compares false with everything, and equal
    // bounds. With a higher bound of 1, a lower entry of 1 is refused and 0.5 is stored.
    if (lower ? !(value < bound) : !(value > bound)) return false;
    module.setParameterValue(edited, static_cast<float>(value));
    return true;
}

CounterGUI::CounterGUI(Counter& counter, ModuleWindow& window) : BoundsGUI(counter, window) { build(); }

bool CounterGUI::take(Parameter* edited, Parameter* other, bool lower, const std::string& text) {
    int32_t value = 0;
    // The range comes from the hard limits of the edited parameter; the other bound is checked
    // separately below. With bounds 0 and 10, a lower entry of 9 is stored and 10 is refused.
    if (!parseBoundedInteger(text, edited->getHardMin(), edited->getHardMax(), value)) return false;
    const int32_t bound = intOf(other);
    if (lower ? !(value < bound) : !(value > bound)) return false;
    module.setParameterValue(edited, value);
    return true;
}

}  // namespace quorel
