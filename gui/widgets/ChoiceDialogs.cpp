/*
 * Modal dialogs that pick an item from a list, a MIDI device with its CC type, or a CC type alone,
 * and the preference that remembers the type for each device name. The constructors build the
 * controls, and the OK handlers copy their state into members before ending the modal loop, so the
 * caller reads the result from the dialog afterwards. A CC type is a code from 0 to ccTypeCount -
 * 1; the same number is the index into the label table, the row in the choice and the value
 * stored. Reading and writing share one key function, so a type stored by one dialog is
 * preselected in the other.
 */
#include "gui/widgets/ChoiceDialogs.h"

#include <wx/listbox.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <cstdio>

#include "base/Translation.h"
#include "core/Preferences.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"

namespace quorel {

namespace {

// The position is the code kept in the preferences, so reordering the labels would change the
// meaning of values already stored.
const char* const ccTypeLabels[ccTypeCount] = {"Absolute (7 bit)", "Relative (2nd complement)",
                                               "Relative (binary offset)", "Relative (MSB)", "Absolute (14 bit)"};

wxString translated(const char* text) { return wxString::FromUTF8(translate(text)); }
// The first item starts selected, so OK without a click returns row 0. An empty list has no row to
// select and stays without a selection.
wxListBox* makeList(wxWindow* parent, const std::vector<wxString>& items, const wxSize& size) {
    wxArrayString texts;
    for (const wxString& item : items) texts.Add(item);
    auto* list = new wxListBox(parent, SingleChoiceDialog::listId, wxDefaultPosition, size, texts, wxLB_SINGLE,
                               wxDefaultValidator, "listBox");
    list->SetFont(dialogSmallFont());
    if (!items.empty()) list->SetSelection(0);
    return list;
}

// "CC Type" and the choice of the five CC types, in code order.
Choice* addCCTypeRow(wxWindow* parent, wxSizer* into, int labelProportion, int flags, int border) {
    auto* row = new wxFlexGridSizer(2, 5, 5);
    auto* label = new StaticText(parent, -1, translated("CC Type"));
    label->SetFont(dialogSmallFont());
    row->Add(label, labelProportion, wxALL, 5);
    auto* choice = new Choice(parent, -1, wxDefaultSize, 0, nullptr);
    choice->SetFont(dialogSmallFont());
    // Appending in code order lets the selection index serve as the code, with no mapping between
    // them.
    for (int32_t code = 0; code < ccTypeCount; ++code) choice->Append(translated(ccTypeLabels[code]));
    row->Add(choice, 0, wxALL, 5);
    into->Add(row, 0, flags, border);
    return choice;
}

// The selected row's text as UTF-8, or an empty string when nothing is selected.
std::string selectedName(const wxListBox* list) {
    const int index = list->GetSelection();
    return index == wxNOT_FOUND ? std::string() : list->GetString(static_cast<unsigned int>(index)).utf8_string();
}

}  // namespace

const char* ccTypeLabel(int32_t code) { return code >= 0 && code < ccTypeCount ? ccTypeLabels[code] : ""; }

// Escapes path separators, dots and control characters as % and two hex digits: "A/B 1.0" becomes
// "A%2FB 1%2E0". The % is escaped too, so that a name containing "%2F" can't share a key with one
// containing "/".
std::string ccTypePreferenceKey(const std::string& deviceName) {
    std::string name;
    for (const char c : deviceName) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the < 0x20
        // test; as unsigned they are kept unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '.' || c == '/' || c == '\\' || c == '%' || byte < 0x20 || byte == 0x7f) {
            // Room for %, two hex digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            name += escaped;
        } else {
            name += c;
        }
    }
    return midiCCSourceTypeKey(name);
}

int32_t readDefaultCCType(const std::string& deviceName) {
    int32_t code = 0;
    readConfigInt(ccTypePreferenceKey(deviceName), &code);
    // A stored value outside the table, such as 7 or -1, falls back to 0, so the result is always
    // a valid row of the choice.
    return code >= 0 && code < ccTypeCount ? code : 0;
}

void writeDefaultCCType(const std::string& deviceName, int32_t code) {
    writeConfigInt(ccTypePreferenceKey(deviceName), code);
}

// clang-format off
wxBEGIN_EVENT_TABLE(SingleChoiceDialog, ModalDialog)
    EVT_BUTTON(wxID_OK, SingleChoiceDialog::onOK)
    EVT_LISTBOX_DCLICK(SingleChoiceDialog::listId, SingleChoiceDialog::onListDoubleClick)
wxEND_EVENT_TABLE()
// clang-format on

SingleChoiceDialog::SingleChoiceDialog(wxWindow* parent, const std::string& title, const std::string& prompt,
                                       const std::vector<wxString>& items)
    : ModalDialog(parent, title, wxDEFAULT_DIALOG_STYLE, Sized{}) {
    build(prompt, items);
}

// Translates title and prompt itself, so callers pass the untranslated texts; the other
// constructor shows them as given. The unnamed bool has no effect.
SingleChoiceDialog::SingleChoiceDialog(wxWindow* parent, const std::vector<wxString>& items, const std::string& title,
                                       const std::string& prompt, bool)
    : ModalDialog(parent, translate(title), wxDEFAULT_DIALOG_STYLE, Sized{}) {
    build(translate(prompt), items);
}

void SingleChoiceDialog::build(const std::string& prompt, const std::vector<wxString>& items) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Without a sizer for the prompt, the list becomes the first row.
    if (wxSizer* text = promptTextSizer(this, wxString::FromUTF8(prompt))) sizer->Add(text, 0, wxALL, 10);
    list = makeList(this, items, wxSize(200, 300));
    sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);
    sizer->Add(makeButtonRow(), 0, wxALL | wxALIGN_CENTER, 10);
    fitCentredBelowTop(this, sizer);
    list->SetFocus();
}

void SingleChoiceDialog::onOK(wxCommandEvent&) {
    // Read while the dialog is still open; wxNOT_FOUND if the list has no selection.
    selection = list->GetSelection();
    EndModal(wxID_OK);
}

void SingleChoiceDialog::onListDoubleClick(wxCommandEvent& event) { onOK(event); }

SingleCCChoiceDialog::SingleCCChoiceDialog(wxWindow* parent, const std::vector<wxString>& deviceNames)
    : SingleChoiceDialog(parent, deviceNames, "Select MIDI device", "Learn parameters from which MIDI device?", true) {}

// clang-format off
wxBEGIN_EVENT_TABLE(SingleCCSourceChoiceDialog, ModalDialog)
    EVT_BUTTON(wxID_OK, SingleCCSourceChoiceDialog::onOK)
    EVT_LISTBOX_DCLICK(SingleChoiceDialog::listId, SingleCCSourceChoiceDialog::onListDoubleClick)
    EVT_LISTBOX(SingleChoiceDialog::listId, SingleCCSourceChoiceDialog::onListSelect)
wxEND_EVENT_TABLE()
// clang-format on

SingleCCSourceChoiceDialog::SingleCCSourceChoiceDialog(wxWindow* parent, const std::vector<wxString>& deviceNames)
    : ModalDialog(parent, translate("Select MIDI device"), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, Sized{}) {
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    sizer->AddGrowableCol(0);
    // Rows count from 0: below the prompt the list is row 1, and it takes the extra height when
    // the dialog is resized.
    sizer->AddGrowableRow(1);
    if (wxSizer* text = promptTextSizer(this, translated("Learn parameters from which MIDI device?")))
        sizer->Add(text, 0, wxALL, 10);
    list = makeList(this, deviceNames, wxSize(200, 100));
    sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);
    ccTypeChoice = addCCTypeRow(this, sizer, 1, wxALL | wxALIGN_CENTER, 5);
    sizer->Add(makeButtonRow(), 0, wxALL | wxALIGN_CENTER, 10);
    // Needs both list and choice to exist. Selecting the first row in code sends no list event, so
    // its stored type has to be shown here.
    showStoredType();
    fitCentredBelowTop(this, sizer);
    list->SetFocus();
}

// Replaces whatever type the choice showed, so a type picked for one device is dropped when
// another is selected before OK.
void SingleCCSourceChoiceDialog::showStoredType() {
    ccTypeChoice->SetSelection(readDefaultCCType(selectedName(list)));
}

void SingleCCSourceChoiceDialog::onListSelect(wxCommandEvent&) { showStoredType(); }

void SingleCCSourceChoiceDialog::onOK(wxCommandEvent&) {
    selection = list->GetSelection();
    ccType = ccTypeChoice->GetSelection();
    // No selection is -1 and counts as code 0.
    if (ccType < 0) ccType = 0;
    // Without a selected device there is no name to store the type under, so only the members are
    // set.
    if (selection != wxNOT_FOUND) writeDefaultCCType(selectedName(list), ccType);
    EndModal(wxID_OK);
}

void SingleCCSourceChoiceDialog::onListDoubleClick(wxCommandEvent& event) { onOK(event); }

// clang-format off
wxBEGIN_EVENT_TABLE(CCTypeChoiceDialog, ModalDialog)
    EVT_BUTTON(wxID_OK, CCTypeChoiceDialog::onOK)
wxEND_EVENT_TABLE()
// clang-format on

CCTypeChoiceDialog::CCTypeChoiceDialog(wxWindow* parent, const std::string& deviceName)
    : ModalDialog(parent, translate("Select CCType"), wxDEFAULT_DIALOG_STYLE, Sized{}), device(deviceName) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    ccTypeChoice = addCCTypeRow(this, sizer, 0, wxALL, 5);
    sizer->Add(makeButtonRow(), 0, wxALL | wxALIGN_CENTER, 10);
    ccTypeChoice->SetSelection(readDefaultCCType(device));
    fitCentredBelowTop(this, sizer);
}

// Stores the type under the device name given at construction, then ends the dialog.
void CCTypeChoiceDialog::onOK(wxCommandEvent&) {
    ccType = ccTypeChoice->GetSelection();
    if (ccType < 0) ccType = 0;
    writeDefaultCCType(device, ccType);
    EndModal(wxID_OK);
}

}  // namespace quorel
