#pragma once
// The level meter module's panel: one meter strip per input, side by side, refreshed from the
// module's own records on the engine instance's GUI tick. GUI thread.

#include <wx/panel.h>

#include <memory>
#include <vector>

#include "core/DorvelGUI.h"
#include "core/GuiIdleListener.h"
#include "gui/windows/MeterStrips.h"

namespace quorel {

class AudioLevelMeter;

class AudioLevelMeterGUI : public ContainedGUI, public wxPanel, public GuiIdleListener {
public:
    // Registers with the module's engine instance for the GUI tick, when it has one.
    AudioLevelMeterGUI(AudioLevelMeter& module, wxWindow* parent);
    ~AudioLevelMeterGUI() override;

    void onGuiIdle(double elapsedMilliseconds) override;
    const std::vector<std::unique_ptr<SampleStrip>>& strips() const { return meterStrips; }

private:
    AudioLevelMeter& module;
    std::vector<std::unique_ptr<SampleStrip>> meterStrips;
    bool registered = false;
};

}  // namespace quorel
