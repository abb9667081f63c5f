/*
 * Three panels that show module parameters as text boxes, check boxes and a button. Each takes its
 * control ids from the window, fills its widgets from the parameters, writes user edits to the
 * module and announces them, and refreshes the widgets in updateParameters. The device and monitor
 * panels announce through notifyParameterEdited, the comment panel through the module's
 * fireParameterUpdate. The handlers ignore a missing parameter, and the helpers show it as empty
 * text or an unchecked box.
 */
#include "gui/windows/TextPanels.h"

#include <wx/sizer.h>

#include "base/Translation.h"
#include "core/NumberText.h"
#include "core/OpenURL.h"
#include "core/Parameter.h"
#include "core/StoredValueChange.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

namespace {

// Like boolOf and nameOf, accepts null, so a panel can be built for a module that lacks the
// parameter.
wxString textOf(Parameter* parameter) {
    std::string text;
    if (parameter) parameter->getValue(text);
    return wxString::FromUTF8(text);
}

bool boolOf(Parameter* parameter) {
    bool on = false;
    if (parameter) parameter->getValue(on);
    return on;
}

wxString nameOf(Parameter* parameter) { return parameter ? wxString::FromUTF8(parameter->getName()) : wxString(); }

// A multi-line rich text box of 300 x 190 in black fixed-pitch text of the size.
TextBox* logStyleBox(wxWindow* parent, int id, int points, long extraStyle) {
    auto* box = new TextBox(parent, id, wxString(), wxSize(300, 190),
                            wxTE_MULTILINE | wxTE_RICH2 | wxTE_PROCESS_ENTER | extraStyle);
    const wxFont font(wxFontInfo(points).Family(wxFONTFAMILY_MODERN));
    // The default style covers text added later, and SetFont the control as a whole; both get the
    // same font so that the text looks alike however it came in.
    box->SetDefaultStyle(wxTextAttr(*wxBLACK, wxNullColour, font));
    box->SetFont(font);
    return box;
}

}  // namespace

PluginDeviceGUI::PluginDeviceGUI(Dorvel& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown),
      latencyId(window.takeControlId()),
      tailId(window.takeControlId()),
      checkId(window.takeControlId()) {
    applySkinBackground(this);
    // Two columns with gaps of 5 pixels. Cells fill from left to right, so each label must be
    // followed by exactly one control or the pairs shift.
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    const auto label = [&](int32_t id) {
        grid->Add(new StaticText(this, -1, nameOf(module.getParameter(id))), 1, wxALIGN_RIGHT | wxTOP | wxLEFT, 5);
    };
    // Return and leaving the box reach the same handler, so one entry may be submitted twice; the
    // comparison in OnCommand drops the second.
    const auto box = [&](int32_t id, int controlId) {
        auto* made = new TextBox(this, controlId, textOf(module.getParameter(id)), wxDefaultSize, wxTE_PROCESS_ENTER);
        made->Bind(wxEVT_COMMAND_TEXT_ENTER, &PluginDeviceGUI::OnCommand, this, controlId);
        made->Bind(EVT_TEXTBOX_FOCUS_LOST, &PluginDeviceGUI::OnCommand, this, controlId);
        grid->Add(made, 1, wxEXPAND | wxTOP | wxRIGHT, 5);
        return made;
    };
    label(idLatency);
    latencyBox = box(idLatency, latencyId);
    label(idTail);
    tailBox = box(idTail, tailId);
    label(idInSamples);
    inSamplesBox = new CheckBox(this, checkId, wxString());
    inSamplesBox->SetValue(boolOf(module.getParameter(idInSamples)));
    inSamplesBox->Bind(wxEVT_COMMAND_CHECKBOX_CLICKED, &PluginDeviceGUI::OnCommand, this, checkId);
    grid->Add(inSamplesBox, 1, wxEXPAND | wxTOP | wxRIGHT, 5);
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(grid, 1, wxEXPAND | wxLEFT, 5);
    SetSizerAndFit(outer);
}

// Serves the check box and both number boxes, told apart by id. The box and the parameter are
// picked by the same test on the id, so they always belong together.
void PluginDeviceGUI::OnCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == checkId) {
        if (Parameter* parameter = module.getParameter(idInSamples)) {
            module.setParameterValue(parameter, inSamplesBox->GetValue());
            notifyParameterEdited(&module, parameter);
        }
        return;
    }
    if (id != latencyId && id != tailId) return;
    TextBox* box = id == latencyId ? latencyBox : tailBox;
    Parameter* parameter = module.getParameter(id == latencyId ? idLatency : idTail);
    if (parameter == nullptr) return;
    double value = 0.0;
    // The number is narrowed to float for the comparison as well as for the write. Both thus work
    // on the same value, and digits beyond float precision do not count as an edit.
    if (QStringToDouble(box->GetValue().utf8_string(), value)) {
        // The value entered again (Return, or the box left) is no edit.
        if (!storedValueChanges(*parameter, [&] { parameter->setValue(static_cast<float>(value)); })) return;
        module.setParameterValue(parameter, static_cast<float>(value));
        notifyParameterEdited(&module, parameter);
        return;
    }
    // Refused: the box shows the value again as it always does.
    box->ChangeValue(textOf(parameter));
}

// Only the widgets whose parameter is named are touched, so a box being typed in survives changes
// to the others.
void PluginDeviceGUI::updateParameters(const std::set<int>& parameterIds) {
    if (parameterIds.count(idLatency)) latencyBox->ChangeValue(textOf(module.getParameter(idLatency)));
    if (parameterIds.count(idTail)) tailBox->ChangeValue(textOf(module.getParameter(idTail)));
    if (parameterIds.count(idInSamples)) inSamplesBox->SetValue(boolOf(module.getParameter(idInSamples)));
}

CommentGUI::CommentGUI(Dorvel& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown),
      commentId(window.takeControlId()) {
    applySkinBackground(this);
    Parameter* parameter = module.getParameter(0);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    // Row 0 and column 1 take up spare room, which is the cell of the comment box; its label keeps
    // its size.
    grid->AddGrowableRow(0);
    grid->AddGrowableCol(1);
    grid->Add(new StaticText(this, -1, nameOf(parameter)), 1, wxALL | wxALIGN_RIGHT, 5);
    // wxTE_AUTO_URL makes the box detect links and send the events OnURL handles. On Windows this
    // needs a rich text control, which logStyleBox asks for.
    commentBox = logStyleBox(this, commentId, 10, wxTE_AUTO_URL);
    const wxString text = textOf(parameter);
    if (!text.empty()) commentBox->ChangeValue(text);
    grid->Add(commentBox, 1, wxEXPAND | wxALL, 5);
    focusControl = commentBox;
    // The text is stored on every change, not just on Return or on leaving the box.
    for (const auto& type : {wxEVT_COMMAND_TEXT_ENTER, wxEVT_COMMAND_TEXT_UPDATED, EVT_TEXTBOX_FOCUS_LOST})
        commentBox->Bind(type, &CommentGUI::OnText, this, commentId);
    Bind(wxEVT_COMMAND_TEXT_URL, &CommentGUI::OnURL, this, commentId);
    SetSizerAndFit(grid);
}

void CommentGUI::OnText(wxCommandEvent& event) {
    if (event.GetId() != commentId) return;
    // The box takes the Enter key itself.
    if (event.GetEventType() == wxEVT_COMMAND_TEXT_ENTER) commentBox->WriteText("\n");
    Parameter* parameter = module.getParameter(0);
    if (parameter == nullptr) return;
    const std::string text = commentBox->GetValue().utf8_string();
    std::string stored;
    parameter->getValue(stored);
    // Ends the repeats. Inserting the line break above can raise a text-updated event that runs
    // this method again and stores the text; the outer call then finds it equal and stops. Leaving
    // the box without a change also ends here.
    if (text == stored) return;
    module.setParameterValue(parameter, text);
    module.fireParameterUpdate(parameter, true);
}

void CommentGUI::OnURL(wxTextUrlEvent& event) {
    // wxWidgets sends this event for mouse movement over a link as well, so only the press of the
    // left button opens it.
    if (event.GetMouseEvent().GetEventType() == wxEVT_LEFT_DOWN) {
        const std::string address = clickedWebAddress(*commentBox, event.GetURLStart(), event.GetURLEnd());
        // An empty address means there is nothing to open, and lastOpened then keeps its former
        // value.
        if (!address.empty()) {
            lastOpened = address;
            openURL(address);
        }
    }
    // Passes the event on, so the box still does its own mouse handling.
    event.Skip();
}

void CommentGUI::updateParameters(const std::set<int>& parameterIds) {
    if (!parameterIds.count(0)) return;
    // Replacing the text can move the caret, so it is saved and put back, limited to the new end:
    // caret 12 in a text now 5 long goes to 5. ChangeValue sends no text-updated event, so OnText
    // does not run.
    const long caret = commentBox->GetInsertionPoint();
    commentBox->ChangeValue(textOf(module.getParameter(0)));
    commentBox->SetInsertionPoint(std::min(caret, commentBox->GetLastPosition()));
}

// Works on parameters by number: 0 is the freeze box, 1 the log text and 2 the button's command.
MIDIMonitorGUI::MIDIMonitorGUI(Dorvel& shown, ModuleWindow& window)
    : wxPanel(&window, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(shown),
      freezeId(window.takeControlId()),
      logId(window.takeControlId()) {
    // Taken before the button is made and bound, since both use its value at that moment.
    buttonId = window.takeControlId();
    applySkinBackground(this);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    // Row 1 is the log's row: the freeze pair fills row 0, the log pair row 1 and the button pair
    // row 2.
    grid->AddGrowableRow(1);
    grid->AddGrowableCol(1);
    const auto label = [&](int32_t id) {
        grid->Add(new StaticText(this, -1, nameOf(module.getParameter(id))), 1, wxALL | wxALIGN_RIGHT, 5);
    };
    label(0);
    freezeBox = new CheckBox(this, freezeId, wxString());
    freezeBox->SetValue(boolOf(module.getParameter(0)));
    freezeBox->Bind(wxEVT_COMMAND_CHECKBOX_CLICKED, &MIDIMonitorGUI::OnCommand, this, freezeId);
    grid->Add(freezeBox, 0, wxALL, 5);
    label(1);
    // No handler is bound to this box; its text comes from parameter 1 and is not written back.
    logBox = logStyleBox(this, logId, 12, 0);
    const wxString log = textOf(module.getParameter(1));
    if (!log.empty()) logBox->ChangeValue(log);
    grid->Add(logBox, 1, wxEXPAND | wxALL, 5);
    label(2);
    auto* send = new QButton(this, buttonId, wxString::FromUTF8(translate("Send command")), false);
    // The click is taken as a menu event, not as the usual button event, so a handler for the
    // latter would not replace this one.
    send->Bind(wxEVT_MENU, &MIDIMonitorGUI::OnCommand, this, buttonId);
    grid->Add(send, 0, wxALL, 5);
    SetSizerAndFit(grid);
}

void MIDIMonitorGUI::OnCommand(wxCommandEvent& event) {
    const bool freeze = event.GetId() == freezeId;
    if (!freeze && event.GetId() != buttonId) return;
    Parameter* parameter = module.getParameter(freeze ? 0 : 2);
    if (parameter == nullptr) return;
    // The check box writes its state. The button writes the integer 1 on every press, with no
    // comparison against the stored value, so pressing it again sends again.
    if (freeze)
        module.setParameterValue(parameter, freezeBox->GetValue());
    else
        module.setParameterValue(parameter, int32_t{1});
    notifyParameterEdited(&module, parameter);
}

// The log is replaced as a whole and then scrolled to its end, so its last lines stay in view
// after each update.
void MIDIMonitorGUI::updateParameters(const std::set<int>& parameterIds) {
    if (parameterIds.count(1)) {
        logBox->ChangeValue(textOf(module.getParameter(1)));
        logBox->SetInsertionPointEnd();
        logBox->ShowPosition(logBox->GetLastPosition());
    }
    if (parameterIds.count(0)) freezeBox->SetValue(boolOf(module.getParameter(0)));
}

}  // namespace quorel
