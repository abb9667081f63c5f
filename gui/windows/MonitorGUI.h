#pragma once
// The floating window that watches any module's ports: one meter strip per sample port and one
// strip of channel lights per MIDI port, inputs and outputs in two rows. While it lives the module
// meters; it closes itself when the module leaves its group or is deleted. GUI thread.

#include <wx/frame.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DorvelGroupListener.h"
#include "core/GuiIdleListener.h"
#include "gui/windows/MeterStrips.h"

class wxScrolledWindow;

namespace quorel {

class Dorvel;
class DorvelGroup;

class MonitorGUI : public wxFrame, public GuiIdleListener, public DorvelGroupListener {
public:
    static constexpr int closeButtonId = 5101;

    // x and y of -1 each centre the window; the position taken is written back.
    MonitorGUI(wxWindow* parent, Dorvel& module, uint32_t sampleInputs, uint32_t sampleOutputs, uint32_t midiInputs,
               uint32_t midiOutputs, int& x, int& y);
    ~MonitorGUI() override;

    void onGuiIdle(double elapsedMilliseconds) override;
    void groupChanged(const DorvelGroupEvent& event) override;
    void OnClose(wxCommandEvent& event);

    // The open monitor of the module, or null.
    static MonitorGUI* of(const Dorvel& module);

    const std::vector<std::unique_ptr<SampleStrip>>& sampleStrips(bool outputs) const {
        return outputs ? sampleOutputStrips : sampleInputStrips;
    }
    const std::vector<std::unique_ptr<MidiStrip>>& midiStrips(bool outputs) const {
        return outputs ? midiOutputStrips : midiInputStrips;
    }
    wxScrolledWindow* scrolledPanel() const { return panel; }
    bool outputsFirst() const { return outputsAbove; }

private:
    // Stops metering, leaves the instance's tick and goes away (the module left or is going).
    void detach();
    // Whether the module is still the one registered under its uid.
    bool moduleAlive() const;

    Dorvel* module;
    DorvelGroup* group = nullptr;
    std::string moduleUID, groupUID;
    wxScrolledWindow* panel = nullptr;
    std::vector<std::unique_ptr<SampleStrip>> sampleInputStrips, sampleOutputStrips;
    std::vector<std::unique_ptr<MidiStrip>> midiInputStrips, midiOutputStrips;
    bool outputsAbove = false;
    bool detached = false;
    bool registeredWithModuleGroup = false;
};

// Opens a monitor of the module, centred, and shows it (the core's "monitor" command).
void openMonitorWindow(Dorvel& module, int32_t sampleInputs, int32_t sampleOutputs, int32_t midiInputs,
                       int32_t midiOutputs);

}  // namespace quorel
