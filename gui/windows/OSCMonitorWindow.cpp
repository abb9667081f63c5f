/*
 * Shows OSC traffic in three text areas and offers the switch that turns monitoring on. The window
 * registers with the monitor once its controls exist, then receives text through appendLines and
 * the switch state through showMonitoring. A click goes the other way, to the monitor's
 * setEnabled.
 */
#include "gui/windows/OSCMonitorWindow.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCWindowShared.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

using oscwindow::FrameGeometry;
using oscwindow::tr;

wxBEGIN_EVENT_TABLE(OSCMonitorGUI, wxFrame)
    EVT_CLOSE(OSCMonitorGUI::OnClose)
    EVT_CHECKBOX(OSCMonitorGUI::idEnable, OSCMonitorGUI::OnEnableMonitoring)
wxEND_EVENT_TABLE()

OSCMonitorGUI::OSCMonitorGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, tr("OSC Monitor"), position, size, oscwindow::frameStyle(true), "OSCMonitorGUI") {
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                              "panel");
    applySkinBackground(panel);
    auto* outer = new wxFlexGridSizer(1);
    outer->AddGrowableRow(0);
    outer->AddGrowableCol(0);
    auto* grid = new wxFlexGridSizer(1, 5, 5);
    // Four rows: the three areas and the check box, which is added without wxEXPAND and so keeps
    // its size.
    for (int row = 0; row < 4; ++row) grid->AddGrowableRow(row);
    grid->AddGrowableCol(0);
    const std::pair<const char*, Area> boxes[] = {
        {"Incoming messages", incomingArea}, {"Outgoing messages", outgoingArea}, {"Non-processed messages", notProcessedArea}};
    for (const auto& [label, area] : boxes) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, tr(label));
        // Stored by Area value, so the order on screen can change without affecting appendLines.
        areas[area] = new TextBox(box->GetStaticBox(), wxID_ANY, "", wxSize(300, 160),
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH);
        box->Add(areas[area], 1, wxEXPAND);
        grid->Add(box, 1, wxEXPAND | wxALL, 5);
    }
    enable = new CheckBox(panel, idEnable, tr("Enable Monitoring"));
    grid->Add(enable, 0, wxALL, 5);
    outer->Add(grid, 1, wxEXPAND);
    panel->SetSizer(outer);
    outer->SetSizeHints(this);
    FrameGeometry geometry(*this);
    restoreWindowGeometry(geometry);
    if (OSCMonitor* monitor = OSCMonitor::instance()) {
        monitor->addWindow(this);
        enable->SetValue(monitor->isEnabled());
    }
}

OSCMonitorGUI::~OSCMonitorGUI() {
    // Unregisters first, so that the monitor does not write to text areas that are being
    // destroyed.
    if (OSCMonitor* monitor = OSCMonitor::instance()) monitor->removeWindow(this);
    FrameGeometry geometry(*this);
    saveWindowGeometry(geometry);
}

// The limit is tested before the new text is added, so an area can exceed it. At 500 lines a batch
// of 20 is still appended, giving 520; the next batch of 5 empties the area first and leaves a
// count of 5. The count comes from the caller and is not taken from the text.
void OSCMonitorGUI::appendLines(Area area, const std::string& text, size_t count) {
    if (counts[area] > linesBeforeClearing) {
        areas[area]->Clear();
        counts[area] = 0;
    }
    counts[area] += count;
    areas[area]->AppendText(wxString::FromUTF8(text));
}

void OSCMonitorGUI::showMonitoring(bool on) { enable->SetValue(on); }

void OSCMonitorGUI::OnClose(wxCloseEvent& event) { oscwindow::hideOnClose(*this, event); }

void OSCMonitorGUI::OnEnableMonitoring(wxCommandEvent&) {
    if (OSCMonitor* monitor = OSCMonitor::instance()) monitor->setEnabled(enable->GetValue());
}

}  // namespace quorel
