/*
 * Shows the listed ReWire devices and lets the user edit the stored settings of the selected one.
 * Selecting a row goes through the row map to a manager entry, whose name and channel count are
 * used to read the settings into the fields. Apply takes the same path back and writes what the
 * fields hold. Device facts are looked up anew each time, so only the selected row and the row map
 * are kept between events. An ordinary close just hides the frame, which keeps both for the next
 * time it is shown.
 */
#include "gui/windows/ReWireDevicesConfigGUI.h"

#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <optional>

#include "devices/ReWireDeviceSettings.h"
#include "devices/ReWireManager.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCWindowShared.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

namespace {

using oscwindow::tr;

// Empty when the text is not accepted as a whole number, which keeps a bad entry distinct from a
// typed 0.
std::optional<int32_t> parsed(const wxString& text) {
    int32_t value = 0;
    if (!oscwindow::wholeNumber(text.ToStdString(), value)) return std::nullopt;
    return value;
}

wxString number(int32_t value) { return wxString::Format("%d", value); }

struct DeviceFacts {
    std::string name;
    int32_t channels = 0;
};

// Without a manager, or without an entry for the device, the result is an empty name and 0
// channels. It uses the existing manager and copies the name, so no pointer to the entry is kept.
DeviceFacts factsOf(int32_t device) {
    ReWireManager* manager = ReWireManager::existingInstance();
    ReWireManager::DeviceEntry* entry = manager != nullptr ? manager->getEntry(device) : nullptr;
    if (entry == nullptr) return {};
    return {entry->name, manager->getChannelCount(device)};
}

}  // namespace

// Apply is bound both as a menu command and as a button event, so either kind with this id reaches
// the same handler.
wxBEGIN_EVENT_TABLE(ReWireDevicesConfigGUI, wxFrame)
    EVT_CLOSE(ReWireDevicesConfigGUI::OnClose)
    EVT_LIST_ITEM_SELECTED(ReWireDevicesConfigGUI::idList, ReWireDevicesConfigGUI::OnSelected)
    EVT_LIST_ITEM_DESELECTED(ReWireDevicesConfigGUI::idList, ReWireDevicesConfigGUI::OnDeselected)
    EVT_MENU(ReWireDevicesConfigGUI::idApply, ReWireDevicesConfigGUI::OnApply)
    EVT_BUTTON(ReWireDevicesConfigGUI::idApply, ReWireDevicesConfigGUI::OnApply)
wxEND_EVENT_TABLE()

ReWireDevicesConfigGUI::ReWireDevicesConfigGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, tr("ReWire Devices"), position, size,
              (oscwindow::frameStyle(true) & ~wxRESIZE_BORDER) | wxCLIP_CHILDREN, "ReWireDevicesConfigGUI") {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    auto* grid = new wxFlexGridSizer(1);
    topSizer = grid;

    auto* devicesBox = new wxStaticBoxSizer(
        new wxStaticBox(panel, wxID_ANY, tr("Devices"), wxDefaultPosition, wxDefaultSize, 0, "groupBox"), wxVERTICAL);
    list = new wxListCtrl(panel, idList, wxDefaultPosition, wxSize(205, 120), wxLC_REPORT | wxLC_SINGLE_SEL,
                          wxDefaultValidator, "listCtrl");
    list->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    list->InsertColumn(0, tr("Name"), wxLIST_FORMAT_LEFT, 200);
    devicesBox->Add(list, 1, wxEXPAND | wxALL, 4);
    grid->Add(devicesBox, 0, wxEXPAND | wxALL, 4);

    auto* propertiesBox = new wxStaticBoxSizer(
        new wxStaticBox(panel, wxID_ANY, tr("Properties"), wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
        wxVERTICAL);
    auto* fields = new wxFlexGridSizer(2, 4, 8);
    audioField = new TextBox(panel, wxID_ANY, "0", wxSize(60, -1), 0);
    midiField = new TextBox(panel, wxID_ANY, "0", wxSize(60, -1), 0);
    autoLaunchBox = new CheckBox(panel, wxID_ANY, "");
    autoLaunchBox->SetValue(true);
    fields->Add(new wxStaticText(panel, wxID_ANY, tr("Audio Outputs")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(audioField);
    fields->Add(new wxStaticText(panel, wxID_ANY, tr("MIDI Inputs")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(midiField);
    fields->Add(new wxStaticText(panel, wxID_ANY, tr("Auto Launch/Close Program")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(autoLaunchBox);
    propertiesBox->Add(fields, 0, wxALL, 4);
    grid->Add(propertiesBox, 0, wxEXPAND | wxALL, 4);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    applyButton = new QButton(panel, idApply, tr("Apply"), false);
    buttons->Add(applyButton, 0, wxALL, 4);
    grid->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 4);

    panel->SetSizer(grid);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);
    // No row is selected yet, so there is no device the fields could belong to.
    enableFields(false);
    oscwindow::FrameGeometry geometry(*this);
    // Comes after SetSizerAndFit, which sets the frame's size and would otherwise override
    // restored geometry.
    restoreWindowGeometry(geometry);

    if (ReWireManager* manager = ReWireManager::existingInstance()) {
        const auto& entries = manager->getEntries();
        for (size_t i = 0; i < entries.size(); ++i) {
            // Skipped entries make row numbers and entry indexes differ. If entry 1 of three is
            // not listed, row 0 maps to entry 0 and row 1 to entry 2, which is why the map is
            // needed.
            if (!entries[i]->listed) continue;
            const long row = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(entries[i]->name));
            rowToDevice[int32_t(row)] = int32_t(i);
        }
    }
}

ReWireDevicesConfigGUI::~ReWireDevicesConfigGUI() {
    // Saved in the destructor body, while the frame still exists and can report its geometry.
    oscwindow::FrameGeometry geometry(*this);
    saveWindowGeometry(geometry);
    rowToDevice.clear();
}

void ReWireDevicesConfigGUI::toggle() {
    if (IsShown()) {
        Hide();
        return;
    }
    Show();
    Raise();
}

void ReWireDevicesConfigGUI::enableFields(bool on) {
    audioField->Enable(on);
    midiField->Enable(on);
    autoLaunchBox->Enable(on);
}

// A row missing from the map gives 0, which is itself an entry index and not a sign for "none".
int32_t ReWireDevicesConfigGUI::deviceOfRow(int32_t row) const {
    auto found = rowToDevice.find(row);
    return found != rowToDevice.end() ? found->second : 0;
}

// Reads the stored settings each time, so edits that were not applied are replaced when a row is
// selected, even the same row again.
void ReWireDevicesConfigGUI::selectRow(int32_t row) {
    enableFields(true);
    applyButton->Enable(true);
    selectedRow = row;
    // The channel count goes along with the name, both here and in apply, so that reading and
    // writing work from the same facts about the device.
    const DeviceFacts device = factsOf(deviceOfRow(row));
    const ReWireDeviceSettings settings = readReWireDeviceSettings(device.name, device.channels);
    audioField->SetValue(number(settings.audioChannels));
    midiField->SetValue(number(settings.midiChannels));
    autoLaunchBox->SetValue(settings.autoLaunch != 0);
}

// Returns to the state without a device. The -1 makes apply do nothing, and the auto launch box is
// disabled but keeps its last tick.
void ReWireDevicesConfigGUI::deselectRow() {
    enableFields(false);
    audioField->SetValue("0");
    midiField->SetValue("0");
    selectedRow = -1;
    applyButton->Enable(false);
}

void ReWireDevicesConfigGUI::apply() {
    // The disabled button is not the only guard: apply is public and can be called with no row
    // selected.
    if (selectedRow < 0) return;
    const DeviceFacts device = factsOf(deviceOfRow(selectedRow));
    // A field that does not parse is passed as an empty optional, not as 0, which leaves the
    // choice of value to applyReWireDeviceSettings.
    const ReWireDeviceSettings written =
        applyReWireDeviceSettings(device.name, device.channels, parsed(audioField->GetValue()),
                                  parsed(midiField->GetValue()), autoLaunchBox->GetValue());
    // The fields show the returned settings, not the typed text, so the user sees the numbers that
    // came back. The box is left as it is.
    audioField->SetValue(number(written.audioChannels));
    midiField->SetValue(number(written.midiChannels));
}

void ReWireDevicesConfigGUI::OnClose(wxCloseEvent& event) {
    // A close that cannot be refused must really destroy the frame. Any other is vetoed and the
    // frame hidden, so toggle can show the same window again.
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    event.Veto();
    hideLeavingFullScreen(*this);
}

void ReWireDevicesConfigGUI::OnSelected(wxListEvent& event) { selectRow(int32_t(event.GetIndex())); }

void ReWireDevicesConfigGUI::OnDeselected(wxListEvent&) { deselectRow(); }

void ReWireDevicesConfigGUI::OnApply(wxCommandEvent&) { apply(); }

}  // namespace quorel
