// Hiding a top-level window that shows in full screen: it leaves full screen first and hides
// once the toolkit reports that it has; out of full screen it hides at once.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "gui/windows/WindowHelpers.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/windows/FullScreenTestSupport.h"

namespace quorel::test {
namespace {

TEST(HideLeavingFullScreenTest, AFullScreenWindowHidesOnlyAfterLeavingIt) {
    REQUIRE_DISPLAY();
    FakeFullScreen fullScreen;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "full screen");
    frame->Show();
    pump(20);

    fullScreen.inFullScreen = true;
    hideLeavingFullScreen(*frame);
    EXPECT_EQ(fullScreen.leaves, 1);
    EXPECT_TRUE(frame->IsShown());
    wxFullScreenEvent entered(frame->GetId(), true);
    frame->GetEventHandler()->ProcessEvent(entered);
    EXPECT_TRUE(frame->IsShown());
    wxFullScreenEvent left(frame->GetId(), false);
    frame->GetEventHandler()->ProcessEvent(left);
    EXPECT_FALSE(frame->IsShown());
    // Done: a later exit report changes nothing.
    frame->Show();
    frame->GetEventHandler()->ProcessEvent(left);
    EXPECT_TRUE(frame->IsShown());

    fullScreen.inFullScreen = false;
    hideLeavingFullScreen(*frame);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(fullScreen.leaves, 1);

    // Destroyed while waiting: nothing is left behind to hide it.
    fullScreen.inFullScreen = true;
    frame->Show();
    hideLeavingFullScreen(*frame);
    frame->Destroy();
    pump();
}

}  // namespace
}  // namespace quorel::test
