/*
 * Shows a module's sample and MIDI activity in a floating frame, one strip per channel or port,
 * arranged in an input row and an output row. openMonitorWindow raises the monitor a module
 * already has or builds a new one. The constructor turns metering on and registers for idle ticks
 * and group events; each tick then copies the module's meters into the strips. The frame does not
 * own the module, so it remembers the uid and checks it before touching the pointer. It ends by
 * its Close button, by a group event or when a tick finds the module gone.
 */
#include "gui/windows/MonitorGUI.h"

#include <wx/app.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>

#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "gui/widgets/QButton.h"
#include "gui/windows/WindowHelpers.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

// Raw pointers that own nothing: the constructor adds a monitor and the destructor takes it out.
std::vector<MonitorGUI*>& openMonitors() {
    static std::vector<MonitorGUI*> monitors;
    return monitors;
}

long monitorStyle() {
    long style = (wxDEFAULT_FRAME_STYLE & ~wxMAXIMIZE_BOX) | wxFRAME_NO_TASKBAR;
    if (!noFloatingWindows) style |= wxFRAME_TOOL_WINDOW;
    return style;
}

// The strip's box with an equal share of the row, at the bottom, 8 pixels in from the left.
void addToRow(wxSizer* row, wxSizer* strip) { row->Add(strip, 1, wxALIGN_BOTTOM | wxLEFT, 8); }

}  // namespace

// x and y work both ways: -1 for both centres the frame, with its top at 50 or lower, and hands
// the position found back to the caller. Other values are used as they are.
MonitorGUI::MonitorGUI(wxWindow* parent, Dorvel& watched, uint32_t sampleInputs, uint32_t sampleOutputs,
                       uint32_t midiInputs, uint32_t midiOutputs, int& x, int& y)
    : wxFrame(parent, -1, wxString::FromUTF8(watched.getName()), wxDefaultPosition, wxDefaultSize, monitorStyle(),
              "frame"),
      module(&watched) {
    panel = new wxScrolledWindow(this, -1, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, "panel");
    applySkinBackground(panel);

    auto* inputs = new wxBoxSizer(wxHORIZONTAL);
    auto* outputs = new wxBoxSizer(wxHORIZONTAL);
    for (uint32_t n = 0; n < sampleInputs; ++n) {
        sampleInputStrips.push_back(std::make_unique<SampleStrip>(panel, "Chn", n + 1, 3));
        addToRow(inputs, sampleInputStrips.back()->sizer());
    }
    for (uint32_t n = 0; n < midiInputs; ++n) {
        midiInputStrips.push_back(std::make_unique<MidiStrip>(panel, n + 1));
        addToRow(inputs, midiInputStrips.back()->sizer());
    }
    for (uint32_t n = 0; n < sampleOutputs; ++n) {
        sampleOutputStrips.push_back(std::make_unique<SampleStrip>(panel, "Chn", n + 1, 3));
        addToRow(outputs, sampleOutputStrips.back()->sizer());
    }
    for (uint32_t n = 0; n < midiOutputs; ++n) {
        midiOutputStrips.push_back(std::make_unique<MidiStrip>(panel, n + 1));
        addToRow(outputs, midiOutputStrips.back()->sizer());
    }

    auto* rows = new wxBoxSizer(wxVERTICAL);
    outputsAbove = watched.getPlacements().size() == 2;
    rows->Add(outputsAbove ? outputs : inputs, 0, wxEXPAND | wxALL, 2);
    rows->Add(outputsAbove ? inputs : outputs, 0, wxEXPAND | wxALL, 2);
    auto* close = new QButton(panel, closeButtonId, wxString::FromUTF8(translate("Close")), false);
    rows->Add(close, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    panel->SetSizer(rows);
    panel->SetScrollRate(10, 0);
    panel->FitInside();

    auto* frameSizer = new wxFlexGridSizer(1, 0, 0);
    frameSizer->AddGrowableRow(0);
    frameSizer->AddGrowableCol(0);
    frameSizer->Add(panel, 1, wxEXPAND, 0);
    // Gives the scrolled panel the rows' minimum size, from which the frame's size hints and Fit
    // are then computed.
    frameSizer->SetItemMinSize(panel, rows->GetMinSize());
    SetSizer(frameSizer);
    frameSizer->SetSizeHints(this);
    Fit();

    if (x == -1 && y == -1) {
        Centre(wxBOTH);
        wxPoint at = GetPosition();
        if (at.y <= 49) Move(at.x, 50);
        at = GetPosition();
        x = at.x;
        y = at.y;
    } else {
        Move(x, y);
    }
    Bind(wxEVT_MENU, &MonitorGUI::OnClose, this, closeButtonId);

    module->setMetering(true);
    if (DorvelContext* context = module->getContext()) context->addGuiIdleListener(this);
    moduleUID = module->getUID();
    group = module->getParentGroup();
    if (group != nullptr) {
        group->addGroupListener(this);
        groupUID = group->getUID();
    }
    // A watched group also reports its own events. The flag records this, so that later removal
    // can use a plain static_cast.
    if (auto* self = dynamic_cast<DorvelGroup*>(module)) {
        self->addGroupListener(this);
        registeredWithModuleGroup = true;
    }
    openMonitors().push_back(this);
}

// After detach the module's part is already undone and is skipped here. The parent group's
// listener is removed in this place alone, and the group is first looked up by uid, because it may
// have been deleted before the window.
MonitorGUI::~MonitorGUI() {
    auto& monitors = openMonitors();
    monitors.erase(std::remove(monitors.begin(), monitors.end(), this), monitors.end());
    const bool alive = moduleAlive();
    if (!detached && alive) {
        module->setMetering(false);
        if (DorvelContext* context = module->getContext()) context->removeGuiIdleListener(this);
    }
    if (group != nullptr && Dorvel::findByUID(groupUID) == group) group->removeGroupListener(this);
    if (!detached && alive && registeredWithModuleGroup) static_cast<DorvelGroup*>(module)->removeGroupListener(this);
}

// Detached monitors are passed over: Destroy deletes a frame later, so one may still be in the
// list while it waits.
MonitorGUI* MonitorGUI::of(const Dorvel& watched) {
    for (MonitorGUI* monitor : openMonitors())
        if (monitor->module == &watched && !monitor->detached) return monitor;
    return nullptr;
}

// Compares addresses without reading through the pointer, which makes the call possible after the
// module was deleted. An empty uid counts as gone.
bool MonitorGUI::moduleAlive() const { return !moduleUID.empty() && Dorvel::findByUID(moduleUID) == module; }

// Lets go of the module while it can still be reached, then closes the frame. Setting detached
// makes a second call return at once and keeps the destructor from repeating the work.
void MonitorGUI::detach() {
    if (detached) return;
    if (moduleAlive()) {
        module->setMetering(false);
        if (DorvelContext* context = module->getContext()) context->removeGuiIdleListener(this);
        if (registeredWithModuleGroup) static_cast<DorvelGroup*>(module)->removeGroupListener(this);
    }
    detached = true;
    Hide();
    Destroy();
}

void MonitorGUI::groupChanged(const DorvelGroupEvent& event) {
    if (event.module != module) return;
    // The strips are built once, for fixed port counts, so a coming change of ports ends the
    // monitor just as removal does.
    if (event.kind == DorvelGroupEvent::moduleRemoved || event.kind == DorvelGroupEvent::portsAboutToChange) detach();
}

void MonitorGUI::onGuiIdle(double elapsedMilliseconds) {
    if (detached) return;
    // A module deleted without a group to report it is gone from the uid registry.
    if (!moduleAlive()) {
        detached = true;
        Hide();
        Destroy();
        return;
    }
    std::vector<MeterRecord>& inputMeters = module->getSampleInputMeters();
    std::vector<MIDIChannelActivity>& inputActivity = module->getMIDIInputActivity();
    std::vector<MeterRecord>& outputMeters = module->getSampleOutputMeters();
    std::vector<MIDIChannelActivity>& outputActivity = module->getMIDIOutputActivity();
    // Each of the four loops stops at the shorter list, so strips and records may differ in
    // number.
    for (size_t i = 0; i < sampleInputStrips.size() && i < inputMeters.size(); ++i)
        sampleInputStrips[i]->update(inputMeters[i], elapsedMilliseconds);
    for (size_t i = 0; i < midiInputStrips.size() && i < inputActivity.size(); ++i)
        midiInputStrips[i]->update(inputActivity[i], elapsedMilliseconds);
    for (size_t i = 0; i < sampleOutputStrips.size() && i < outputMeters.size(); ++i)
        sampleOutputStrips[i]->update(outputMeters[i], elapsedMilliseconds);
    for (size_t i = 0; i < midiOutputStrips.size() && i < outputActivity.size(); ++i)
        midiOutputStrips[i]->update(outputActivity[i], elapsedMilliseconds);
}

// Metering and listeners are released by the destructor, when the deferred deletion takes place.
void MonitorGUI::OnClose(wxCommandEvent&) {
    Hide();
    Destroy();
}

void openMonitorWindow(Dorvel& module, int32_t sampleInputs, int32_t sampleOutputs, int32_t midiInputs,
                       int32_t midiOutputs) {
    if (wxTheApp == nullptr || !wxTheApp->IsGUI()) return;
    if (MonitorGUI* open = MonitorGUI::of(module)) {
        open->Raise();
        return;
    }
    int x = -1, y = -1;
    // Negative counts become 0 before the cast; -1 would otherwise turn into 4294967295 strips.
    auto* monitor = new MonitorGUI(nullptr, module, static_cast<uint32_t>(std::max(0, sampleInputs)),
                                   static_cast<uint32_t>(std::max(0, sampleOutputs)),
                                   static_cast<uint32_t>(std::max(0, midiInputs)),
                                   static_cast<uint32_t>(std::max(0, midiOutputs)), x, y);
    monitor->Show();
    monitor->Raise();
}

}  // namespace quorel
