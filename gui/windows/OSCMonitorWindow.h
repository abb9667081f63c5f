#pragma once
// The "OSC Monitor" window: the messages the OSC server received, those no handler took and
// those the client sent, in three read-only areas, and the "Enable Monitoring" switch shared by
// every monitor window. An area is emptied once it holds about 500 lines. Closing only hides it.
// GUI thread.

#include <wx/frame.h>

#include <cstdint>

#include "osc/OSCMonitor.h"

class CheckBox;
class TextBox;

namespace quorel {

class OSCMonitorGUI : public wxFrame, public OSCMonitorWindow {
public:
    static constexpr int idEnable = 10301;
    static constexpr uint64_t linesBeforeClearing = 500;

    OSCMonitorGUI(wxWindow* parent, const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(430, 620));
    ~OSCMonitorGUI() override;

    void appendLines(Area area, const std::string& text, size_t count) override;
    void showMonitoring(bool on) override;

    void OnClose(wxCloseEvent& event);
    void OnEnableMonitoring(wxCommandEvent& event);

    TextBox* getArea(Area area) const { return areas[area]; }
    CheckBox* getEnable() const { return enable; }

private:
    TextBox* areas[3] = {};  // by Area
    uint64_t counts[3] = {};
    CheckBox* enable = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
