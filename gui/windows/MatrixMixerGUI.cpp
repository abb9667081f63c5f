/*
 * Builds an n x n grid of knobs, one for each matrix parameter, and keeps knobs and parameters in
 * step in both directions. The constructor fills two maps together: control id to parameter id,
 * and parameter id to knob. A turned knob is traced through the first map to its parameter in
 * OnKnob, while a change from elsewhere reaches updateParameters as parameter ids and finds its
 * knob through the second. Knobs hold whole numbers from 0 to 255 and parameters are exchanged in
 * normalized form, so both directions scale by 255.
 */
#include "gui/windows/MatrixMixerGUI.h"

#include <wx/sizer.h>

#include <string>

#include "core/Parameter.h"
#include "gui/widgets/QKnob.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/audio/MatrixMixer.h"

namespace quorel {

MatrixMixerGUI::MatrixMixerGUI(MatrixMixer& mixer, ModuleWindow& container)
    : wxPanel(&container, -1, wxDefaultPosition, wxSize(220, 220), wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(mixer),
      window(container) {
    applySkinBackground(this);
    const int n = static_cast<int>(module.getSize());
    auto* outer = new wxBoxSizer(wxVERTICAL);
    // A flex grid sizer needs a row or a column count above zero, so an empty matrix asks for one
    // row instead of zero columns.
    auto* grid = new wxFlexGridSizer(n > 0 ? 0 : 1, n > 0 ? n : 0, 5, 5);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const int id = window.takeControlId();
            // Parameters are numbered row by row: with n = 4, row 2 and column 1 give 2 * 4 + 1 =
            // 9.
            const int parameterId = r * n + c;
            Parameter* parameter = module.getParameter(parameterId);
            // The cast cuts the fraction off, so a normalized 0.5 becomes 127. A missing parameter
            // leaves the knob at 0.
            const int initial = parameter ? static_cast<int>(parameter->toNormalized() * 255.0) : 0;
            auto* knob = new QKnob(this, id, initial, wxSize(30, 30));
            knob->listener = this;
            knob->Bind(wxEVT_COMMAND_SLIDER_UPDATED, &MatrixMixerGUI::OnKnob, this, id);
            controlToParameter[id] = parameterId;
            knobs[parameterId] = knob;
            auto* cell = new wxBoxSizer(wxVERTICAL);
            cell->Add(knob, 1, wxEXPAND, 0);
            grid->Add(cell, 1, wxEXPAND, 0);
        }
    }
    outer->Add(grid, 0, 0, 0);
    SetSizerAndFit(outer);
}

Parameter* MatrixMixerGUI::getParameterForControl(int controlId) {
    auto found = controlToParameter.find(controlId);
    return found == controlToParameter.end() ? nullptr : module.getParameter(found->second);
}

QKnob* MatrixMixerGUI::knobOf(int parameterId) const {
    auto found = knobs.find(parameterId);
    return found == knobs.end() ? nullptr : found->second;
}

void MatrixMixerGUI::OnKnob(wxCommandEvent& event) {
    auto found = controlToParameter.find(event.GetId());
    if (found == controlToParameter.end()) return;
    // The lookup cannot add an empty entry, because the constructor puts each parameter id into
    // both maps.
    QKnob* knob = knobs[found->second];
    // The factor is 1/255, which turns the knob's 0 to 255 back into 0.0 to 1.0.
    notifyParameterEditedWithStatus(&module, module.getParameter(found->second), &window,
                                    knob->value * 0.00392156862745098);
}

void MatrixMixerGUI::updateParameters(const std::set<int>& parameterIds) {
    Parameter* last = nullptr;
    for (int id : parameterIds) {
        QKnob* knob = knobOf(id);
        Parameter* parameter = module.getParameter(id);
        // Ids that have no knob here are passed over and do not reach the status line.
        if (knob == nullptr || parameter == nullptr) continue;
        knob->value = static_cast<int>(parameter->toNormalized() * 255.0);
        knob->Refresh(false);
        last = parameter;
    }
    // The set is walked in ascending order, so after several changes the status line shows the one
    // with the highest id. The hook may be unset, and then only the knobs are updated.
    if (last == nullptr || windowHooks().setStatusText == nullptr) return;
    std::string text;
    module.formatValue(last, text);
    windowHooks().setStatusText(&window, last->getName() + ": " + text);
}

}  // namespace quorel
