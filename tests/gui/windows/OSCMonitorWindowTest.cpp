// The "OSC Monitor" window: the monitor's lines reach every window on the GUI tick, the switch is
// shared, and an area is emptied once it holds about 500 lines.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/OSCMonitorWindow.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

size_t lineCount(TextBox* area) { return size_t(area->GetNumberOfLines()) - (area->GetValue().EndsWith("\n") ? 1 : 0); }

TEST(OSCMonitorWindowTest, LinesReachEveryWindowAndTheSwitchIsShared) {
    REQUIRE_DISPLAY();
    OSCMonitor::destroy();
    OSCMonitor* monitor = OSCMonitor::instance();
    auto* first = new OSCMonitorGUI(nullptr);
    auto* second = new OSCMonitorGUI(nullptr);
    first->Show();
    monitor->addIncoming("dropped while off");
    EXPECT_FALSE(first->getEnable()->GetValue());
    first->getEnable()->SetValue(true);
    wxCommandEvent click(wxEVT_CHECKBOX, OSCMonitorGUI::idEnable);
    first->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(monitor->isEnabled());
    EXPECT_TRUE(second->getEnable()->GetValue());

    monitor->addIncoming("127.0.0.1 : /Gain_1/Gain -6.000000");
    monitor->addNotProcessed("127.0.0.1 : /nowhere 1");
    monitor->addOutgoing("Mixer : /Synth/Filter_1/Cutoff 0.500000");
    monitor->onGuiIdle(20);
    for (OSCMonitorGUI* window : {first, second}) {
        EXPECT_EQ(window->getArea(OSCMonitorWindow::incomingArea)->GetValue(), "127.0.0.1 : /Gain_1/Gain -6.000000\n");
        EXPECT_EQ(window->getArea(OSCMonitorWindow::notProcessedArea)->GetValue(), "127.0.0.1 : /nowhere 1\n");
        EXPECT_EQ(window->getArea(OSCMonitorWindow::outgoingArea)->GetValue(),
                  "Mixer : /Synth/Filter_1/Cutoff 0.500000\n");
    }
    pump(300);
    EXPECT_TRUE(first->getEnable()->GetValue());
    saveScreenshot(captureWindow(first), "osc-monitor-window", 1);

    for (int batch = 0; batch < 6; ++batch) {
        for (int i = 0; i < 100; ++i) monitor->addIncoming("line " + std::to_string(batch * 100 + i));
        monitor->onGuiIdle(20);
    }
    // 1 + 500 lines passed the limit: the area was emptied before the last batch.
    TextBox* incoming = first->getArea(OSCMonitorWindow::incomingArea);
    EXPECT_EQ(lineCount(incoming), 100u);
    EXPECT_TRUE(incoming->GetValue().StartsWith("line 500\n"));

    first->Destroy();
    second->Destroy();
    pump(50);
    OSCMonitor::destroy();
}

// Producer threads standing in for the OSC server and client while no tick comes: the window later
// shows the newer lines, after one saying how many older ones were dropped.
TEST(OSCMonitorWindowTest, ThreadsWithoutATickLoseOnlyTheOldestLines) {
    REQUIRE_DISPLAY();
    OSCMonitor::destroy();
    OSCMonitor* monitor = OSCMonitor::instance();
    auto* window = new OSCMonitorGUI(nullptr);
    monitor->setEnabled(true);
    std::thread server([&] {
        for (size_t i = 0; i < OSCMonitor::maxLines + 10; ++i) monitor->addIncoming("in " + std::to_string(i));
    });
    std::thread client([&] {
        for (int i = 0; i < 3; ++i) monitor->addOutgoing("out " + std::to_string(i));
    });
    server.join();
    client.join();
    monitor->onGuiIdle(20);
    const wxString incoming = window->getArea(OSCMonitorWindow::incomingArea)->GetValue();
    EXPECT_TRUE(incoming.StartsWith("... 500 older messages were dropped\nin 500\n")) << incoming.Left(80);
    EXPECT_TRUE(incoming.EndsWith("in 1009\n"));
    EXPECT_EQ(window->getArea(OSCMonitorWindow::outgoingArea)->GetValue(), "out 0\nout 1\nout 2\n");
    window->Destroy();
    pump(50);
    OSCMonitor::destroy();
}

}  // namespace
}  // namespace quorel::test
