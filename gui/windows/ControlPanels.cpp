/*
 * Connects two module panels to their modules: one passes edits of a minimum and a maximum to a
 * UserRangeBoxes, the other forwards key events. In the first, the range object creates the boxes
 * and does the reading and storing, while the panel routes events to it. In the second, the
 * handlers sit on the surrounding window too, so the panel has to take them off again when it
 * goes.
 */
#include "gui/windows/ControlPanels.h"

#include <wx/sizer.h>

#include <string>

#include "base/Translation.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/control/KeyStroke.h"
#include "modules/control/ParameterModulator.h"

namespace quorel {

ParameterModulatorGUI::ParameterModulatorGUI(ParameterModulator& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      minId(window.takeControlId()),
      maxId(window.takeControlId()) {
    applySkinBackground(this);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    // Has to come first: add makes the two boxes, and the copies, the focus choice and the
    // bindings below use them.
    range.add(this, grid, minId, maxId, shown.getParameter(ParameterModulator::idModulation));
    minBox = range.minBox;
    maxBox = range.maxBox;
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(grid);
    SetSizerAndFit(row);
    focusControl = minBox;
    for (TextBox* box : {minBox, maxBox}) {
        box->Bind(wxEVT_COMMAND_TEXT_ENTER, &ParameterModulatorGUI::OnEntry, this, box->GetId());
        box->Bind(EVT_TEXTBOX_FOCUS_LOST, &ParameterModulatorGUI::OnEntry, this, box->GetId());
    }
}

// The flag says which end was edited; any id other than minId counts as the maximum.
void ParameterModulatorGUI::OnEntry(wxCommandEvent& event) { range.take(event.GetId() == minId); }

void ParameterModulatorGUI::updateParameters(const std::set<int>& parameterIds) {
    if (parameterIds.count(ParameterModulator::idModulation)) range.refresh();
}

KeyStrokeGUI::KeyStrokeGUI(KeyStroke& shown, ModuleWindow& container)
    : wxPanel(&container, -1, wxDefaultPosition, wxSize(200, 200), wxWANTS_CHARS, "panel"),
      module(shown),
      window(container) {
    applySkinBackground(this);
    SetId(window.takeControlId());
    notice = new StaticText(this, window.takeControlId(),
                            wxString::FromUTF8(translate("This window must have focus for keystrokes to work properly")));
    notice->Wrap(190);  // the panel's width, with a margin
    // The window's keys belong to the module. Key events do not travel up to the frame, so the
    // panel, which takes the window's focus, hears them as well.
    for (wxWindow* source : {static_cast<wxWindow*>(&window), static_cast<wxWindow*>(this)}) {
        source->Bind(wxEVT_KEY_DOWN, &KeyStrokeGUI::OnKey, this);
        source->Bind(wxEVT_KEY_UP, &KeyStrokeGUI::OnKey, this);
    }
    focusControl = this;
}

// The window can still deliver keys after this panel is gone, so the handlers bound to it must be
// removed. Those bound to the panel itself end with it.
KeyStrokeGUI::~KeyStrokeGUI() {
    window.Unbind(wxEVT_KEY_DOWN, &KeyStrokeGUI::OnKey, this);
    window.Unbind(wxEVT_KEY_UP, &KeyStrokeGUI::OnKey, this);
}

void KeyStrokeGUI::OnKey(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // Codes below codeCount pass unchanged and larger ones become 0, which keeps the number below
    // the module's limit. The event is not skipped, so wx does no further key handling.
    module.keyEvent(code >= KeyStroke::codeCount ? 0 : code, event.GetEventType() == wxEVT_KEY_DOWN);
}

}  // namespace quorel
