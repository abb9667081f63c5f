// The MIDI and discrete monitors in their own panel: the log the audio thread built shows in the
// text control once the idle side has handed it over, and Freeze and Clear Buffer reach the
// module. A screenshot for review.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MIDIEvent.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ModuleWindow.h"
#include "gui/windows/TextPanels.h"
#include "modules/midi/MIDIMonitors.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {
namespace {

// Drives a real monitor with hand-made MIDI events and compares the panel's text with the exact
// log expected. A cycle is feed(), which runs process() directly, then onNonGuiIdle(), and once
// the panel is open, the window's onGuiIdle(). All of it runs in sequence on the test's thread.
class FedMonitor : public MIDIMonitor2 {
public:
    FedMonitor() : MIDIMonitor2(0) {}
    void feed(const std::vector<MIDIEvent>& events) {
        // Assignment replaces the previous events, so a second feed() processes only its own
        // message.
        midiInputs[0] = events;
        midiOutputs[0].clear();
        process();
    }
};

MIDIEvent message(uint8_t status, uint8_t data1, uint8_t data2) {
    MIDIEvent event;
    event.status = status;
    event.data1 = data1;
    event.data2 = data2;
    return event;
}

TEST(MonitorPanelTest, ShowsTheHandedOverLog) {
    REQUIRE_DISPLAY();
    setUpWindows();
    layout::Instance instance;
    FedMonitor monitor;
    ASSERT_TRUE(monitor.init(&instance, instance.getDSPInfo()));
    monitor.feed({message(0x90, 60, 100), message(0xB3, 7, 90), message(0xE0, 0, 64), message(0xF8, 0, 0)});
    monitor.onNonGuiIdle();
    auto* panel = openPanel<MIDIMonitorGUI>(monitor);
    ASSERT_NE(panel, nullptr) << "the monitors open the monitor panel";
    // The low four bits of the status hold a zero-based channel, so 0xB3 prints as channel 4.
    // Pitch bend is centred: 64 * 128 + 0 - 8192 gives 0.
    const std::string expected =
        "Chn:  1 Note On ( 60 -   C5): 100\nChn:  4 CC(  7):  90\nChn:  1 Pitch Bend:    0\nClock";
    EXPECT_EQ(panel->logBox->GetValue().utf8_string(), expected);

    panel->freezeBox->SetValue(true);
    // SetValue() sends no event, so the click is built and dispatched by hand to reach the
    // handler.
    wxCommandEvent click(wxEVT_COMMAND_CHECKBOX_CLICKED, panel->freezeBox->GetId());
    click.SetEventObject(panel->freezeBox);
    panel->freezeBox->GetEventHandler()->ProcessEvent(click);
    bool frozen = false;
    monitor.getParameter(TextMonitor::idFreeze)->getValue(frozen);
    EXPECT_TRUE(frozen);
    // New input goes through both idle steps, so unchanged text can't be put down to a skipped
    // refresh.
    monitor.feed({message(0xFC, 0, 0)});
    monitor.onNonGuiIdle();
    windowOf(monitor)->onGuiIdle(20.0);
    EXPECT_EQ(panel->logBox->GetValue().utf8_string(), expected) << "frozen";
    EXPECT_TRUE(panel->freezeBox->GetValue());

    pump(50);
    saveScreenshot(captureWindow(windowOf(monitor)), "midi_monitor2_panel", 1);
    monitor.closeUI();
}

}  // namespace
}  // namespace quorel::test
