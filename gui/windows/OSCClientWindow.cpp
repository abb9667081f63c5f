/*
 * Builds the client's server list, the edit fields and three switches, and keeps the list in step
 * with the OSC client. Each list row carries a server id as its item data, with -1 for a row the
 * client does not know yet, and a map leads from id back to row for the listener calls. Selecting
 * a row fills the fields, and Apply then adds or edits the server depending on that id. Row
 * numbers shift on deletion, so the map and the selected row have to be corrected together with
 * the list.
 */
#include "gui/windows/OSCClientWindow.h"

#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>


#include "base/MessageBox.h"
#include "core/Preferences.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCWindowShared.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

using oscwindow::FrameGeometry;
using oscwindow::tr;

// The QButton ids are bound with EVT_MENU, so Add, Delete and Apply run on menu command events,
// not on wxEVT_BUTTON.
wxBEGIN_EVENT_TABLE(OSCClientGUI, wxFrame)
    EVT_CLOSE(OSCClientGUI::OnClose)
    EVT_MENU(OSCClientGUI::idAdd, OSCClientGUI::OnAdd)
    EVT_MENU(OSCClientGUI::idDelete, OSCClientGUI::OnDelete)
    EVT_MENU(OSCClientGUI::idApply, OSCClientGUI::OnApply)
    EVT_LIST_ITEM_SELECTED(OSCClientGUI::idList, OSCClientGUI::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(OSCClientGUI::idList, OSCClientGUI::OnItemDeselected)
    EVT_CHECKBOX(OSCClientGUI::idEnable, OSCClientGUI::OnEnableClient)
    EVT_CHECKBOX(OSCClientGUI::idNormalize, OSCClientGUI::OnNormalizeOut)
    EVT_CHECKBOX(OSCClientGUI::idUpdateOnLoad, OSCClientGUI::OnUpdateOnLoad)
wxEND_EVENT_TABLE()

OSCClientGUI::OSCClientGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, tr("OSC Client Config"), position, size, oscwindow::frameStyle(false), "OSCClientGUI") {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);

    // Single selection matches selectedRow, which can hold just one row.
    list = new wxListCtrl(panel, idList, wxDefaultPosition, wxSize(205, 120), wxLC_REPORT | wxLC_SINGLE_SEL);
    list->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    list->InsertColumn(0, tr("Servers"), wxLIST_FORMAT_LEFT, 200);
    row->Add(list, 1, wxEXPAND | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new QButton(panel, idAdd, tr("Add"), false), 0, wxALL, 2);
    deleteButton = new QButton(panel, idDelete, tr("Delete"), false);
    buttons->Add(deleteButton, 0, wxALL, 2);
    row->Add(buttons, 0, wxALL, 5);

    auto* fields = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2);
    nameField = new TextBox(panel, wxID_ANY, "", wxSize(120, -1), wxTE_DONTWRAP);
    addressField = new TextBox(panel, wxID_ANY, "", wxSize(120, -1), 0);
    portField = new TextBox(panel, wxID_ANY, "", wxSize(60, -1), 0);
    // The first pair spells out its type so that the braces after it can be converted to the same
    // pair type.
    for (auto [label, field] : {std::pair<const char*, TextBox*>{"Name", nameField}, {"IP Address", addressField},
                                {"Port", portField}}) {
        grid->Add(new StaticText(panel, wxID_ANY, tr(label)), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        grid->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    }
    fields->Add(grid, 0);
    applyButton = new QButton(panel, idApply, tr("Apply"), false);
    fields->AddStretchSpacer();
    fields->Add(applyButton, 0, wxALIGN_RIGHT | wxALL, 2);
    row->Add(fields, 0, wxEXPAND | wxALL, 5);
    column->Add(row, 1, wxEXPAND | wxALL, 5);

    enable = new CheckBox(panel, idEnable, tr("Enable OSC Client"));
    enable->SetValue(preferenceOn(pref::oscClient));
    normalize = new CheckBox(panel, idNormalize, tr("Normalize dorvel parameter values"));
    normalize->SetValue(preferenceOn(pref::oscNormalizeParameterValuesOut));
    updateOnLoad = new CheckBox(panel, idUpdateOnLoad, tr("Send updated OSC values on file load"));
    updateOnLoad->SetValue(preferenceOn(pref::oscUpdateOnLoad));
    for (CheckBox* box : {enable, normalize, updateOnLoad}) column->Add(box, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);

    panel->SetSizer(column);
    applySkinBackground(panel);
    // SetSizeHints fits the frame to its content and sets the minimum size. The stored geometry is
    // therefore restored after it, or the fitted size would replace it.
    column->SetSizeHints(this);
    // No row is selected yet, so there is nothing to edit or delete.
    enableFields(false);
    deleteButton->Enable(false);
    FrameGeometry geometry(*this);
    restoreWindowGeometry(geometry);

    // Servers already known are listed first, then the window starts listening. From there on
    // serverAdded, serverChanged and serverRemoved keep the rows current. Without a client the
    // list stays empty.
    if (OSCClient* client = OSCClient::instance()) {
        for (int32_t id : client->getServerIds()) {
            std::string name, address;
            int32_t port = 0;
            if (client->getServerInfo(id, name, address, port)) appendRow(name, id);
        }
        client->addListener(this);
    }
}

// Leaves the client's listener list before the list control goes away, since the listener methods
// write to that control. The client may be absent by now, hence the null check.
OSCClientGUI::~OSCClientGUI() {
    if (OSCClient* client = OSCClient::existingInstance()) client->removeListener(this);
    FrameGeometry geometry(*this);
    saveWindowGeometry(geometry);
}

// Puts the row at the end and returns its index. A row with id -1 stays out of the map: several
// unapplied rows may exist at once and would overwrite each other under the same key.
long OSCClientGUI::appendRow(const std::string& name, int32_t id) {
    long row = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(name));
    list->SetItemData(row, id);
    if (id != -1) rows[id] = row;
    return row;
}

// Removes the row and renumbers the map, because the rows below move up by one. With ids 7, 8 and
// 9 in rows 0, 1 and 2, deleting row 1 drops id 8 and leaves 7 at 0 and 9 at 1. selectedRow is not
// touched; the callers adjust it.
void OSCClientGUI::deleteRow(long row) {
    list->DeleteItem(row);
    for (auto it = rows.begin(); it != rows.end();) {
        if (it->second == row) {
            // erase returns the next entry, so the loop must not advance again.
            it = rows.erase(it);
            continue;
        }
        if (it->second > row) --it->second;
        ++it;
    }
}

void OSCClientGUI::enableFields(bool on) {
    for (TextBox* field : {nameField, addressField, portField}) field->Enable(on);
    applyButton->Enable(on);
}

// Returns to the state without a selection. selectedRow becomes -1, which OnApply and OnDelete
// test before they do anything.
void OSCClientGUI::clearFields() {
    for (TextBox* field : {nameField, addressField, portField}) field->SetValue("");
    enableFields(false);
    selectedRow = -1;
    deleteButton->Enable(false);
}

void OSCClientGUI::serverAdded(const std::string& name, int32_t id) { appendRow(name, id); }

// Updates the name shown in the list only. If that row is selected, the edit fields keep their
// text.
void OSCClientGUI::serverChanged(const std::string& name, int32_t id) {
    auto found = rows.find(id);
    if (found != rows.end()) list->SetItemText(found->second, wxString::FromUTF8(name));
}

void OSCClientGUI::serverRemoved(int32_t id) {
    auto found = rows.find(id);
    if (found == rows.end()) return;
    // The row is copied because deleteRow erases the map entry that found points to.
    const long row = found->second;
    deleteRow(row);
    // Keeps the selection on the same server. With row 3 selected, removing row 1 makes it row 2;
    // removing row 3 itself clears the fields.
    if (selectedRow == row)
        clearFields();
    else if (selectedRow > row)
        --selectedRow;
}

void OSCClientGUI::OnClose(wxCloseEvent& event) { oscwindow::hideOnClose(*this, event); }

void OSCClientGUI::OnAdd(wxCommandEvent&) {
    long row = appendRow(translate("New OSC Server"), -1);
    // Selecting the new row leads to OnItemSelected, which fills in the defaults and enables the
    // fields.
    list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void OSCClientGUI::OnItemSelected(wxListEvent& event) {
    selectedRow = event.GetIndex();
    const auto id = int32_t(list->GetItemData(selectedRow));
    // A row not yet applied has nothing stored in the client, so it gets the default name, address
    // and port each time it is selected.
    if (id == -1) {
        nameField->SetValue(tr("New OSC Server"));
        addressField->SetValue("127.0.0.1");
        portField->SetValue("5000");
        enableFields(true);
    } else if (OSCClient* client = OSCClient::instance()) {
        std::string name, address;
        int32_t port = 0;
        if (client->getServerInfo(id, name, address, port)) {
            nameField->SetValue(wxString::FromUTF8(name));
            addressField->SetValue(wxString::FromUTF8(address));
            portField->SetValue(wxString::Format("%u", unsigned(port)));
            enableFields(true);
        }
    }
    deleteButton->Enable(true);
}

// Text typed but not applied is dropped here.
void OSCClientGUI::OnItemDeselected(wxListEvent&) { clearFields(); }

void OSCClientGUI::OnApply(wxCommandEvent&) {
    if (selectedRow < 0) return;
    OSCClient* client = OSCClient::instance();
    if (client == nullptr) return;
    const std::string name = nameField->GetValue().ToStdString(wxConvUTF8);
    const std::string address = addressField->GetValue().ToStdString(wxConvUTF8);
    int32_t port = 0;
    // The port is checked before the client is called, so bad input leaves both the client and the
    // row as they were and the user can correct it.
    if (!oscwindow::wholeNumber(portField->GetValue().ToStdString(), port)) {
        showMessage(name + "\n" + translate("Port is not a number"), MessageError);
        return;
    }
    auto id = int32_t(list->GetItemData(selectedRow));
    if (id == -1) {
        // addServer supplies the new id through its id argument. The window then completes its
        // existing row itself; going through serverAdded would append a second one.
        if (!client->addServer(name, address, port, id, this)) {
            showMessage(name + "\n" + translate("Invalid fields, cannot add OSC Server"), MessageError);
            return;
        }
        // With the id stored in the row and in the map, the next Apply takes the edit branch and
        // later listener calls find the row.
        list->SetItemData(selectedRow, id);
        rows[id] = selectedRow;
    } else if (!client->editServer(id, name, address, port, this)) {
        showMessage(name + "\n" + translate("Invalid fields, cannot edit OSC Server"), MessageError);
        return;
    }
    // Reached only after the client accepted the values, so the list never shows a refused name.
    list->SetItemText(selectedRow, wxString::FromUTF8(name));
}

void OSCClientGUI::OnDelete(wxCommandEvent&) {
    if (selectedRow < 0) return;
    // The id is read first, as the item data disappears with the row.
    const auto id = int32_t(list->GetItemData(selectedRow));
    deleteRow(selectedRow);
    // An unapplied row exists only in this window, so the client is not told.
    if (id != -1)
        if (OSCClient* client = OSCClient::instance()) client->removeServer(id, this);
    clearFields();
}

// The preference is written even when there is no client; an existing client is switched at once
// as well.
void OSCClientGUI::OnEnableClient(wxCommandEvent&) {
    const bool on = enable->GetValue();
    writeConfigInt(pref::oscClient.name, on ? 1 : 0);
    if (OSCClient* client = OSCClient::instance()) client->setEnabled(on);
}

void OSCClientGUI::OnNormalizeOut(wxCommandEvent&) {
    const bool on = normalize->GetValue();
    writeConfigInt(pref::oscNormalizeParameterValuesOut.name, on ? 1 : 0);
    if (OSCClient* client = OSCClient::instance()) client->setNormalizeOut(on);
}

// Only stores the preference; unlike the other two switches, nothing is passed to the client here.
void OSCClientGUI::OnUpdateOnLoad(wxCommandEvent&) { writeConfigInt(pref::oscUpdateOnLoad.name, updateOnLoad->GetValue() ? 1 : 0); }

}  // namespace quorel
