/*
 * Builds one strip per port of the module's group 0 and feeds each strip its record on the GUI
 * tick, from construction until the destructor unregisters the panel.
 */
#include "gui/windows/AudioLevelMeterGUI.h"

#include <wx/sizer.h>

#include "core/DorvelContext.h"
#include "gui/windows/WindowHelpers.h"
#include "modules/audio/AudioLevelMeter.h"

namespace quorel {

AudioLevelMeterGUI::AudioLevelMeterGUI(AudioLevelMeter& meterModule, wxWindow* parent)
    : wxPanel(parent, -1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module(meterModule) {
    applySkinBackground(this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    const size_t count = module.getPorts(0).size();
    for (size_t n = 0; n < count; ++n) {
        meterStrips.push_back(std::make_unique<SampleStrip>(this, "Channel", static_cast<unsigned>(n + 1), 4));
        row->Add(meterStrips.back()->sizer(), 1, wxEXPAND | wxLEFT, 20);
    }
    SetSizerAndFit(row);
    if (DorvelContext* context = module.getContext()) {
        // Comes last, so a tick finds all the strips built.
        context->addGuiIdleListener(this);
        registered = true;
    }
}

AudioLevelMeterGUI::~AudioLevelMeterGUI() {
    if (!registered) return;
    // Keeps the tick from reaching a destroyed panel; the context is fetched again and may be null
    // by now.
    if (DorvelContext* context = module.getContext()) context->removeGuiIdleListener(this);
}

void AudioLevelMeterGUI::onGuiIdle(double elapsedMilliseconds) {
    std::vector<MeterRecord>& records = module.getMeters();
    // Stops at the shorter list.
    for (size_t i = 0; i < meterStrips.size() && i < records.size(); ++i)
        meterStrips[i]->update(records[i], elapsedMilliseconds);
}

}  // namespace quorel
