/*
 * Lays out one switch, light and knob per sequencer cell plus two text fields for the output
 * range, and carries values between them and the module's parameters. The constructor draws a
 * control id for each widget and records it in maps, which later answer two questions: which
 * parameter a control edits, and which widget shows a parameter. Edits arrive in OnControl, which
 * sorts them by control id, and the range fields go on to takeRange for checking. Changes from
 * elsewhere arrive in updateParameters, which sorts them by parameter id. Lights are only marked
 * there, and onTimer advances them.
 */
#include "gui/windows/MatrixSequencerGUI.h"

#include <wx/sizer.h>

#include <cmath>
#include <string>

#include "core/NumberText.h"
#include "core/Parameter.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QKnob.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/midi/MatrixSequencer.h"

namespace quorel {

namespace {

// The parameter's value as text for a range field. A missing parameter reads as 0.
wxString valueText(Parameter* parameter) {
    double value = 0.0;
    if (parameter != nullptr) parameter->getValue(value);
    std::string text;
    doubleToString(text, false, value);
    return wxString::FromUTF8(text);
}

// Normalized value to knob position, cut to a whole number: 0.5 * 255 = 127.5 gives 127. A missing
// parameter gives 0.
int knobPosition(Parameter* parameter) {
    return parameter != nullptr ? static_cast<int>(std::trunc(parameter->toNormalized() * 255.0)) : 0;
}

}  // namespace

// The initial size allows 35 pixels per column, 47 per row and 100 more below: 8 columns by 4 rows
// ask for 280 x 288. SetSizerAndFit at the end then fits the panel to its contents.
MatrixSequencerGUI::MatrixSequencerGUI(MatrixSequencer& sequencer, ModuleWindow& container)
    : wxPanel(&container, -1, wxDefaultPosition,
              wxSize(35 * static_cast<int>(sequencer.columnCount()), 47 * static_cast<int>(sequencer.rowCount()) + 100),
              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(sequencer),
      window(container) {
    applySkinBackground(this);
    const auto columns = static_cast<int>(module.columnCount());
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(0, columns, 5, 5);
    // Cells are numbered in one run, and the sizer with its fixed column count breaks them into
    // rows: with 8 columns, cell 10 lands in row 1, column 2, both counted from 0.
    for (uint32_t cell = 0; cell < module.rowCount() * module.columnCount(); ++cell) {
        const int enableId = MatrixSequencer::enableId(cell);
        const int valueId = MatrixSequencer::valueId(cell);
        const int activeId = MatrixSequencer::activeId(cell);
        auto* box = new wxBoxSizer(wxVERTICAL);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        const int switchControl = window.takeControlId();
        auto* enable = new CheckBox(this, switchControl, wxString());
        enable->listener = this;
        // Stays on when the module has no such parameter, so the box then starts checked.
        bool on = true;
        if (Parameter* parameter = module.getParameter(enableId)) parameter->getValue(on);
        enable->SetValue(on);
        enable->Bind(wxEVT_COMMAND_CHECKBOX_CLICKED, &MatrixSequencerGUI::OnControl, this, switchControl);
        line->Add(enable, 0, 0, 0);
        auto* light = new LED2(this, window.takeControlId(), *wxRED, wxSize(12, 12));
        line->Add(light, 0, wxALIGN_CENTER_VERTICAL, 0);
        box->Add(line, 0, 0, 0);
        const int knobControl = window.takeControlId();
        auto* knob = new QKnob(this, knobControl, knobPosition(module.getParameter(valueId)), wxSize(30, 30));
        knob->listener = this;
        knob->Bind(wxEVT_COMMAND_SLIDER_UPDATED, &MatrixSequencerGUI::OnControl, this, knobControl);
        box->Add(knob, 0, 0, 0);
        grid->Add(box, 1, wxEXPAND, 0);
        // Each cell is entered under both its control ids and its parameter ids. OnControl indexes
        // the second group with ids taken from the first, so the two must be filled together.
        switchParameters[switchControl] = enableId;
        knobParameters[knobControl] = valueId;
        switches[enableId] = enable;
        knobs[valueId] = knob;
        lights[activeId] = light;
        allLights.push_back(light);
    }
    outer->Add(grid, 1, wxEXPAND, 0);
    auto* range = new wxBoxSizer(wxHORIZONTAL);
    // The low end comes first and so stands on the left. The same flag picks the parameter at the
    // top of the loop and the members that keep the id and the field at its end.
    for (bool high : {false, true}) {
        Parameter* parameter = module.getParameter(high ? MatrixSequencer::idMax : MatrixSequencer::idMin);
        const int id = window.takeControlId();
        range->Add(new StaticText(this, -1, wxString::FromUTF8(parameter ? parameter->getName() : std::string())), 0,
                   wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto* field = new TextBox(this, id, valueText(parameter), wxSize(60, -1), wxTE_PROCESS_ENTER);
        // Enter and leaving the field both commit the text, so a typed number is not lost when the
        // user clicks elsewhere.
        field->Bind(wxEVT_COMMAND_TEXT_ENTER, &MatrixSequencerGUI::OnControl, this, id);
        field->Bind(EVT_TEXTBOX_FOCUS_LOST, &MatrixSequencerGUI::OnControl, this, id);
        range->Add(field, 0, wxALL, 5);
        (high ? highId : lowId) = id;
        (high ? highBox : lowBox) = field;
    }
    outer->Add(range, 0, 0, 0);
    SetSizerAndFit(outer);
}

// Finds the parameter behind a control by trying the range fields, then the knobs, then the
// switches. The lights' control ids are in none of these, so they give null, as does an unknown
// id.
Parameter* MatrixSequencerGUI::getParameterForControl(int controlId) {
    if (controlId == lowId) return module.getParameter(MatrixSequencer::idMin);
    if (controlId == highId) return module.getParameter(MatrixSequencer::idMax);
    if (auto found = knobParameters.find(controlId); found != knobParameters.end())
        return module.getParameter(found->second);
    if (auto found = switchParameters.find(controlId); found != switchParameters.end())
        return module.getParameter(found->second);
    return nullptr;
}

QKnob* MatrixSequencerGUI::knobOf(int valueId) const {
    auto found = knobs.find(valueId);
    return found == knobs.end() ? nullptr : found->second;
}

CheckBox* MatrixSequencerGUI::switchOf(int enableId) const {
    auto found = switches.find(enableId);
    return found == switches.end() ? nullptr : found->second;
}

LED2* MatrixSequencerGUI::lightOf(int activeId) const {
    auto found = lights.find(activeId);
    return found == lights.end() ? nullptr : found->second;
}

// Commits one range field, or puts the parameter's present value back when the text cannot be
// used.
void MatrixSequencerGUI::takeRange(bool high) {
    Parameter* parameter = module.getParameter(high ? MatrixSequencer::idMax : MatrixSequencer::idMin);
    TextBox* field = high ? highBox : lowBox;
    if (parameter == nullptr) return;
    double number = 0.0;
    // Both ends of the user range are accepted. With a range of 0 to 127, "127" is taken, while
    // "128" or text that is not a number falls through to the reset below.
    if (QStringToDouble(field->GetValue().utf8_string(), number) && number >= parameter->getUserMin() &&
        number <= parameter->getUserMax()) {
        module.setParameterValue(parameter, number);
        module.fireParameterUpdate(parameter, true);
        return;
    }
    // ChangeValue sets the text without sending a text event, so restoring the old value does not
    // look like an edit.
    field->ChangeValue(valueText(parameter));
}

// One handler for all the panel's input controls. The control id alone decides what was edited,
// which works because each control took its own id from the window.
void MatrixSequencerGUI::OnControl(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == lowId || id == highId) {
        takeRange(id == highId);
        return;
    }
    if (auto found = knobParameters.find(id); found != knobParameters.end()) {
        // The knob's 0 to 255 is scaled to 0.0 to 1.0, so position 51 is sent as 0.2.
        notifyParameterEditedWithStatus(&module, module.getParameter(found->second), &window,
                                        knobs[found->second]->value / 255.0);
        return;
    }
    if (auto found = switchParameters.find(id); found != switchParameters.end()) {
        Parameter* parameter = module.getParameter(found->second);
        // The box may have been clicked for a parameter the module does not have, in which case
        // nothing is set.
        if (parameter == nullptr) return;
        module.setParameterValue(parameter, switches[found->second]->GetValue());
        notifyParameterEdited(&module, parameter);
    }
}

// Shows changed parameters in their widgets. An id is tried as a range end, a knob, a switch and a
// light in that order, and the first match wins.
void MatrixSequencerGUI::updateParameters(const std::set<int>& parameterIds) {
    Parameter* last = nullptr;
    for (int id : parameterIds) {
        Parameter* parameter = module.getParameter(id);
        if (parameter == nullptr) continue;
        if (id == MatrixSequencer::idMin || id == MatrixSequencer::idMax) {
            rangeBox(id == MatrixSequencer::idMax)->ChangeValue(valueText(parameter));
            last = parameter;
        } else if (QKnob* knob = knobOf(id)) {
            knob->value = knobPosition(parameter);
            knob->Refresh(false);
            last = parameter;
        } else if (CheckBox* enable = switchOf(id)) {
            bool on = false;
            parameter->getValue(on);
            enable->SetValue(on);
            last = parameter;
        } else if (LED2* light = lightOf(id)) {
            // A light does not become the last changed parameter, so the lights moving during
            // playback do not keep overwriting the status line.
            bool on = false;
            parameter->getValue(on);
            light->state = on ? LED_ON : LED_OFF;
            light->dirty = true;
        }
    }
    // Null when only lights or unknown ids changed. Otherwise it is the highest changed id with an
    // input control, since the set is in ascending order.
    if (last == nullptr || windowHooks().setStatusText == nullptr) return;
    std::string text;
    module.formatValue(last, text);
    windowHooks().setStatusText(&window, last->getName() + ": " + text);
}

// Gives every light the elapsed time, changed or not.
void MatrixSequencerGUI::onTimer(double elapsedMilliseconds) {
    for (LED2* light : allLights) light->advance(elapsedMilliseconds);
}

}  // namespace quorel
