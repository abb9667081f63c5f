// Closing the OSC monitor, server and client windows: each hides, and one in full screen leaves full
// screen first and hides only once the toolkit reports that it has.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <functional>
#include <ostream>
#include <string>

#include "gui/windows/OSCClientWindow.h"
#include "gui/windows/OSCMonitorWindow.h"
#include "gui/windows/OSCServerWindow.h"
#include "osc/OSCClient.h"
#include "osc/OSCMonitor.h"
#include "osc/OSCServer.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/FullScreenTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Runs one closing scenario over three windows, each described by a name and a function that
// builds it. A fake stands in for the full screen state: the test sets its flag, counts the
// requests to leave, and sends the "left full screen" event by hand, which lets it look at the
// window between request and report.
struct WindowCase {
    const char* name;
    // A function rather than a window, because the cases are set up before a test body runs and
    // can check for a display.
    std::function<wxFrame*()> make;
};
// GoogleTest finds this by its name and prints the case's name in messages.
void PrintTo(const WindowCase& window, std::ostream* out) { *out << window.name; }

class OSCWindowsCloseTest : public ::testing::TestWithParam<WindowCase> {
protected:
    ScopedPreferences prefs;
    FakeFullScreen fullScreen;
    void TearDown() override {
        OSCMonitor::destroy();
        OSCServer::destroy();
        OSCClient::destroy();
    }
};

TEST_P(OSCWindowsCloseTest, ClosingInFullScreenLeavesItBeforeHiding) {
    REQUIRE_DISPLAY();
    wxFrame* window = GetParam().make();
    window->Show();
    pump(20);

    fullScreen.inFullScreen = true;
    window->Close();
    // Close has asked to leave exactly once; hiding waits for the event below.
    EXPECT_EQ(fullScreen.leaves, 1);
    EXPECT_TRUE(window->IsShown()) << "still on screen until full screen is left";
    wxFullScreenEvent left(window->GetId(), false);
    window->GetEventHandler()->ProcessEvent(left);
    EXPECT_FALSE(window->IsShown());

    fullScreen.inFullScreen = false;
    window->Show();
    window->Close();
    EXPECT_FALSE(window->IsShown()) << "out of full screen: hidden at once";
    // Still 1: the second close made no further request.
    EXPECT_EQ(fullScreen.leaves, 1);
    // Close has only hidden the window, so it has to be destroyed explicitly.
    window->Destroy();
    pump(20);
}

// The last argument turns each case's name into the test's suffix, such as "/Monitor", so names
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryOSCWindow, OSCWindowsCloseTest,
    ::testing::Values(WindowCase{"Monitor", [] { return static_cast<wxFrame*>(new OSCMonitorGUI(nullptr)); }},
                      WindowCase{"Server", [] { return static_cast<wxFrame*>(new OSCGUI(nullptr)); }},
                      WindowCase{"Client", [] { return static_cast<wxFrame*>(new OSCClientGUI(nullptr)); }}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorel::test
