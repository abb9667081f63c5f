/*
 * Implements the modal base and the text, number and multi-field dialogs on top of it. A key press
 * passes through onCharHook, which turns it into a click on the button with the matching id; the
 * click reaches the onOK of the most derived event table. That handler reads or parses the field
 * and ends the dialog, or refills the field and stays open. Showing the dialog runs onInitDialog,
 * which refits it and lets the toolkit go on to TransferDataToWindow, where the subclasses select
 * their text.
 */
#include "gui/widgets/EntryDialogs.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/Translation.h"
#include "core/NumberText.h"
#include "gui/widgets/QButton.h"

namespace quorel {

// The output is written only on success; the double dialog relies on this to refill its field with
// the last good number.
bool parseEntryDouble(const std::string& text, double& value) {
    double parsed = 0.0;
    if (!QStringToDouble(text, parsed)) return false;
    value = parsed;
    return true;
}

// The whole text must be consumed: "12" gives 12, while "", "12x" and "12 " fail. Leading blanks
// pass, since strtol skips them. On failure value keeps its old content.
bool parseEntryInteger(const std::string& text, int32_t& value) {
    // strtol sets errno on overflow but does not clear it, so a stale ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || *end != '\0') return false;
    // A long holds 64 bits here: a number beyond 32 bits would wrap in the cast.
    if (parsed < std::numeric_limits<int32_t>::min() || parsed > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

wxFont dialogSmallFont() { return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller(); }

wxSizer* promptTextSizer(wxDialog* dialog, const wxString& text) {
    wxSizer* sizer = dialog->CreateTextSizer(text);
    if (sizer != nullptr && sizer->GetItemCount() > 0)
        if (wxWindow* label = sizer->GetItem(static_cast<size_t>(0))->GetWindow()) label->SetFont(dialogSmallFont());
    return sizer;
}

// The minimum size is set before the client size, so the user cannot shrink the dialog below its
// controls. Moving comes last because centring needs the final size.
void fitCentredBelowTop(wxDialog* dialog, wxSizer* sizer) {
    dialog->SetSizer(sizer);
    const wxSize fitting = sizer->ComputeFittingClientSize(dialog);
    dialog->SetMinClientSize(fitting);
    dialog->SetClientSize(fitting);
    dialog->Fit();
    dialog->Centre(wxBOTH);
    if (dialog->GetPosition().y < 50) dialog->Move(dialog->GetPosition().x, 50);
}

namespace {

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }

void selectAllOf(wxTextCtrl* field) {
    if (field == nullptr) return;
    field->SelectAll();
    field->SetFocus();
}

}  // namespace

}  // namespace quorel

using quorel::translated;

wxBEGIN_EVENT_TABLE(ModalDialog, wxDialog)
    EVT_CHAR_HOOK(ModalDialog::onCharHook)
    EVT_INIT_DIALOG(ModalDialog::onInitDialog)
wxEND_EVENT_TABLE()

ModalDialog::ModalDialog(wxWindow* parent, const std::string& title, long style, Sized)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxSize(500, 500), style, "dialog") {}

ModalDialog::ModalDialog(wxWindow* parent, const std::string& title, long style)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(title), wxDefaultPosition, wxDefaultSize, style, "dialog") {}

void ModalDialog::onCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Ctrl stands for the Command key here.
    const bool command = event.ControlDown();
    // Zero means the key is not one of ours; it is skipped so that normal typing reaches the
    // focused field.
    int target = 0;
    if (key == WXK_ESCAPE || (key == '.' && command)) target = wxID_CANCEL;
    else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) target = wxID_OK;
    if (target == 0) {
        event.Skip();
        return;
    }
    wxWindow* window = FindWindow(target);
    // A QButton reports its press as a menu event, a wxButton as a button event, so each needs its
    // own kind of click.
    if (auto* button = dynamic_cast<quorel::QButton*>(window)) {
        wxCommandEvent click(wxEVT_MENU, target);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return;
    }
    // Only OK is clicked here. Cancel on a plain wxButton falls through to Skip, which leaves the
    // key to the toolkit's own dialog handling.
    if (auto* button = dynamic_cast<wxButton*>(window); button != nullptr && target == wxID_OK) {
        wxCommandEvent click(wxEVT_BUTTON, target);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return;
    }
    event.Skip();
}

void ModalDialog::onInitDialog(wxInitDialogEvent& event) {
    if (wxSizer* sizer = GetSizer()) {
        const wxSize fitting = sizer->ComputeFittingClientSize(this);
        const wxSize client = GetClientSize();
        // The dialog only grows, each direction on its own: a client area of 300 x 120 with a
        // fitting size of 320 x 110 becomes 320 x 120. The old centre is taken before resizing so
        // that the dialog grows evenly around it.
        if (fitting.x > client.x || fitting.y > client.y) {
            const wxPoint centre = GetRect().GetPosition() + GetSize() / 2;
            SetMinClientSize(fitting);
            SetClientSize(wxSize(std::max(fitting.x, client.x), std::max(fitting.y, client.y)));
            Move(centre - GetSize() / 2);
        }
    }
    // Without Skip the toolkit's own handler would not run, and with it the TransferDataToWindow
    // overrides that select the text.
    event.Skip();
}

// The ids matter: onCharHook finds the buttons by them, and the event tables bind onOK to wxID_OK.
wxSizer* ModalDialog::makeButtonRow() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* cancel = new wxButton(this, wxID_CANCEL, translated("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    auto* ok = new wxButton(this, wxID_OK, translated("OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "button");
    cancel->SetFont(quorel::dialogSmallFont());
    ok->SetFont(quorel::dialogSmallFont());
    ok->SetDefault();
    row->Add(cancel, 0, wxLEFT | wxRIGHT, 6);
    row->Add(ok, 0, wxLEFT | wxRIGHT, 6);
    return row;
}

wxBEGIN_EVENT_TABLE(TextEntryDialog, ModalDialog)
    EVT_BUTTON(wxID_OK, TextEntryDialog::onOK)
wxEND_EVENT_TABLE()

TextEntryDialog::TextEntryDialog(wxWindow* parent, const wxString& prompt, const wxString& title, const wxString& initial)
    : ModalDialog(parent, title.utf8_string(), wxDEFAULT_DIALOG_STYLE), value(initial) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    if (wxSizer* text = quorel::promptTextSizer(this, prompt)) sizer->Add(text, 0, wxALL, 10);
    field = new wxTextCtrl(this, 666, initial, wxDefaultPosition, wxSize(300, -1), wxTE_PROCESS_ENTER,
                           wxDefaultValidator, "text");
    field->SetFont(quorel::dialogSmallFont());
    sizer->Add(field, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);
    sizer->Add(makeButtonRow(), 0, wxALL | wxALIGN_CENTER, 10);
    field->Bind(wxEVT_TEXT_ENTER, &TextEntryDialog::onTextEnter, this, 666);
    quorel::fitCentredBelowTop(this, sizer);
    quorel::selectAllOf(field);
}

void TextEntryDialog::onOK(wxCommandEvent&) {
    value = field->GetValue();
    EndModal(wxID_OK);
}

// onOK is not virtual, so calling it directly would bypass the parsing of a derived dialog.
// Sending a button event instead searches the event tables from the most derived class up.
void TextEntryDialog::onTextEnter(wxCommandEvent& event) {
    // The numeric dialogs check their text in their own OK handler.
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(this);
    if (!ProcessWindowEvent(ok)) onOK(event);
}

namespace quorel {

SelectedTextEntryDialog::SelectedTextEntryDialog(wxWindow* parent, const wxString& prompt, const wxString& title,
                                                 const wxString& initial)
    : TextEntryDialog(parent, prompt, title, initial) {}

bool SelectedTextEntryDialog::TransferDataToWindow() {
    selectAllOf(field);
    return true;
}

RenameDialog::RenameDialog(wxWindow* parent, const wxString& currentName)
    : TextEntryDialog(parent, translated("New name :"), translated("Rename"), currentName) {}

bool RenameDialog::TransferDataToWindow() {
    selectAllOf(field);
    return true;
}

// This table is searched before the base's, so OK arrives here and TextEntryDialog::onOK does not
// run for it.
wxBEGIN_EVENT_TABLE(SelectedDoubleEntryDialog, SelectedTextEntryDialog)
    EVT_BUTTON(wxID_OK, SelectedDoubleEntryDialog::onOK)
wxEND_EVENT_TABLE()

SelectedDoubleEntryDialog::SelectedDoubleEntryDialog(const wxString& prompt, const wxString& title, double initial)
    : SelectedTextEntryDialog(nullptr, prompt, title, wxString()), number(initial) {
    // The base is built with empty text; the number is formatted here and then put into the field,
    // which the base constructor has already created.
    std::string text;
    doubleToString(text, false, initial);
    shownText = wxString::FromUTF8(text);
    value = shownText;
    field->SetValue(shownText);
}

void SelectedDoubleEntryDialog::onOK(wxCommandEvent&) {
    if (!parseEntryDouble(field->GetValue().utf8_string(), number)) {
        // Not a number: the caller must be able to tell, so the dialog does not end with OK.
        wxBell();
        std::string text;
        // number still holds the initial value, as the failed parse left it alone, so the field
        // returns to that.
        doubleToString(text, false, number);
        field->SetValue(wxString::FromUTF8(text));
        selectAllOf(field);
        return;
    }
    EndModal(wxID_OK);
}

wxBEGIN_EVENT_TABLE(SelectedIntegerEntryDialog, SelectedTextEntryDialog)
    EVT_BUTTON(wxID_OK, SelectedIntegerEntryDialog::onOK)
wxEND_EVENT_TABLE()

SelectedIntegerEntryDialog::SelectedIntegerEntryDialog(const wxString& prompt, const wxString& title)
    : SelectedTextEntryDialog(nullptr, prompt, title, wxString()) {
    // Must agree with the initial value of number, which is what a failed parse writes back into
    // the field.
    value = "16";
    field->SetValue(value);
}

void SelectedIntegerEntryDialog::onOK(wxCommandEvent&) {
    if (!parseEntryInteger(field->GetValue().utf8_string(), number)) {
        wxBell();
        field->SetValue(wxString::Format("%d", number));
        selectAllOf(field);
        return;
    }
    EndModal(wxID_OK);
}

}  // namespace quorel

wxBEGIN_EVENT_TABLE(MultipleTextEntryDialog, ModalDialog)
    EVT_BUTTON(wxID_OK, MultipleTextEntryDialog::onOK)
wxEND_EVENT_TABLE()

MultipleTextEntryDialog::MultipleTextEntryDialog(wxWindow* parent, const wxString& title,
                                                 const std::vector<wxString>& labels, const std::vector<wxString>& initial)
    : ModalDialog(parent, title.utf8_string(), wxDEFAULT_DIALOG_STYLE), values(initial) {
    // Brings the texts to one per label: missing ones become empty and surplus ones are dropped.
    // The loop below and onOK index values by field and depend on this.
    values.resize(labels.size());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddSpacer(5);
    auto* grid = new wxFlexGridSizer(2, 10, 10);
    sizer->Add(grid, 0, 0, 0);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (wxSizer* text = quorel::promptTextSizer(this, labels[i])) grid->Add(text, 1, wxALL, 5);
        // The fields get consecutive ids from 666 on, so the third one has 668.
        auto* entry = new wxTextCtrl(this, 666 + static_cast<int>(i), values[i], wxDefaultPosition, wxSize(75, -1),
                                     wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
        entry->SetFont(quorel::dialogSmallFont());
        grid->Add(entry, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
        fields.push_back(entry);
    }
    sizer->Add(makeButtonRow(), 0, wxALL | wxALIGN_CENTER, 10);
    quorel::fitCentredBelowTop(this, sizer);
    if (!fields.empty()) quorel::selectAllOf(fields.front());
}

bool MultipleTextEntryDialog::TransferDataToWindow() {
    // Runs when the dialog is shown, so setSelectedField must be called before that. With -1 or an
    // index past the end, the first field keeps the selection made in the constructor.
    if (selectedField >= 0 && static_cast<size_t>(selectedField) < fields.size()) quorel::selectAllOf(fields[selectedField]);
    return true;
}

void MultipleTextEntryDialog::onOK(wxCommandEvent&) {
    // The texts are copied only on OK; after Cancel, getValues still returns the initial ones.
    for (size_t i = 0; i < fields.size(); ++i) values[i] = fields[i]->GetValue();
    EndModal(wxID_OK);
}
