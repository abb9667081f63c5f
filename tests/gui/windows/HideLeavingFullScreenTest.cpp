// Hiding a top-level window that shows in full screen: it leaves full screen first and hides
// once the toolkit reports that it has; out of full screen it hides at once.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "gui/windows/WindowHelpers.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

bool g_inFullScreen = false;
int g_leaves = 0;
bool fakeInFullScreen(wxTopLevelWindow&) { return g_inFullScreen; }
void fakeLeave(wxTopLevelWindow&) { ++g_leaves; }

TEST(HideLeavingFullScreenTest, AFullScreenWindowHidesOnlyAfterLeavingIt) {
    REQUIRE_DISPLAY();
    const FullScreenQuery saved = fullScreenQuery();
    fullScreenQuery() = {&fakeInFullScreen, &fakeLeave};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "full screen");
    frame->Show();
    pump(20);

    g_inFullScreen = true;
    g_leaves = 0;
    hideLeavingFullScreen(*frame);
    EXPECT_EQ(g_leaves, 1);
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

    g_inFullScreen = false;
    hideLeavingFullScreen(*frame);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(g_leaves, 1);

    // Destroyed while waiting: nothing is left behind to hide it.
    g_inFullScreen = true;
    frame->Show();
    hideLeavingFullScreen(*frame);
    frame->Destroy();
    pump();
    fullScreenQuery() = saved;
}

}  // namespace
}  // namespace quorel::test
