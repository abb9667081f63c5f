/*
 * Builds the control row of a graphical envelope and manages the curve editor frame opened from
 * it. Button and check box events meet in one handler that tells them apart by control id and
 * writes to the module; news from the module arrives through updateParameters, updateTitle and
 * reloadCurve. The frame pointer and editorOpen change together, and whichever side goes first
 * clears them: the editor through curveViewClosed, the panel in its destructor.
 */
#include "gui/windows/EnvelopeGUI.h"

#include <wx/sizer.h>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/audio/Envelope.h"

namespace quorel {

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

// A null parameter reads as off, so the check box can be built and refreshed even when the module
// has no option parameter.
bool boolOf(Parameter* parameter) {
    bool on = false;
    if (parameter != nullptr) parameter->getValue(on);
    return on;
}

}  // namespace

EnvelopeGUI::EnvelopeGUI(Envelope& module, ModuleWindow& container)
    : wxPanel(&container, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      envelope(module),
      window(container) {
    applySkinBackground(this);
    editId = window.takeControlId();
    slideBoxId = window.takeControlId();
    optionBoxId = window.takeControlId();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    editButton = new QButton(this, editId, translated("Edit Envelope"), false);
    row->Add(editButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP, 5);
    slide = new CheckBox(this, slideBoxId, translated("Slide Mode"));
    slide->SetValue(false);
    row->Add(slide, 0, wxALIGN_CENTER_VERTICAL | wxTOP, 5);
    Parameter* shown = envelope.getParameter(optionParameterId());
    option = new CheckBox(this, optionBoxId, shown != nullptr ? wxString::FromUTF8(translate(shown->getName())) : wxString());
    option->SetValue(boolOf(shown));
    row->Add(option, 0, wxALIGN_CENTER_VERTICAL | wxTOP, 5);
    SetSizerAndFit(row);
    Bind(wxEVT_MENU, &EnvelopeGUI::OnCommand, this, editId);
    Bind(wxEVT_CHECKBOX, &EnvelopeGUI::OnCommand, this, slideBoxId);
    Bind(wxEVT_CHECKBOX, &EnvelopeGUI::OnCommand, this, optionBoxId);
    // The module gets the panel only now, when the controls that updateParameters writes to exist.
    envelope.setPanel(this);
}

EnvelopeGUI::~EnvelopeGUI() {
    // Another panel may have registered since; its entry must stay.
    if (envelope.getPanel() == this) envelope.setPanel(nullptr);
    if (frame != nullptr) {
        CurveViewFrame* closing = frame;
        frame = nullptr;
        editorOpen = false;
        // The frame goes on the next idle: until then its canvas reaches neither the panel nor
        // the module, which may be gone first.
        if (CurveView* view = closing->view()) view->detach();
        closing->Hide();
        closing->Destroy();
    }
}

// The two forms of the module keep the option under different ids. Building, writing and
// refreshing the box all ask here, so they work on the same parameter.
int32_t EnvelopeGUI::optionParameterId() const {
    return envelope.isBasicForm() ? Envelope::idOutputZeroPast : Envelope::idForceToZero;
}

void EnvelopeGUI::openEditor() {
    if (frame == nullptr) {
        // The frame is a child of the module window, not of this panel, so wx does not destroy it
        // along with the panel; the destructor has to.
        frame = new CurveViewFrame(&window, envelope, this, envelope.getContext());
        editorOpen = true;
        frame->SetTitle(wxString::FromUTF8(envelope.getName()));
        frame->Show();
    }
    frame->Raise();
}

void EnvelopeGUI::curveViewClosed() {
    frame = nullptr;
    editorOpen = false;
}

CurveDB& EnvelopeGUI::moduleCurve() { return envelope; }

void EnvelopeGUI::reloadCurve() {
    if (!editorOpen || frame == nullptr || frame->view() == nullptr || frame->view()->graph() == nullptr) return;
    frame->view()->graph()->reload();
    frame->view()->Refresh(false);
}

void EnvelopeGUI::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == editId) {
        openEditor();
    } else if (id == slideBoxId) {
        envelope.setSlideMode(slide->GetValue());
    } else if (id == optionBoxId) {
        Parameter* parameter = envelope.getParameter(optionParameterId());
        if (parameter == nullptr) return;
        parameter->setValue(option->GetValue());
        notifyParameterEdited(&envelope, parameter);
    }
}

void EnvelopeGUI::updateParameters(const std::set<int>& parameterIds) {
    if (parameterIds.count(optionParameterId()) != 0) option->SetValue(boolOf(envelope.getParameter(optionParameterId())));
}

// With no editor open the name is dropped here, since openEditor reads the current one from the
// module.
void EnvelopeGUI::updateTitle(const std::string& newName) {
    if (editorOpen && frame != nullptr) frame->SetTitle(wxString::FromUTF8(newName));
}

}  // namespace quorel
