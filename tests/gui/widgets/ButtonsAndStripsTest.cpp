// Toggle and pull-up buttons and the tool strip.

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <vector>

#include "core/Skin.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

// Takes one toggle through a press, a release outside, a latching click, disabling and an
// unlatching click, and reads the label after a forced repaint at each stage.
TEST(ToggleButtonTest, LabelsFollowTheState) {
    REQUIRE_DISPLAY();
    TestFrame frame;
    auto* toggle = new QToggleButton(frame.panel(), 500, "MIDI Learn", "Learning");
    auto* narrow = new QButton(frame.panel(), 501, "Learning", false);
    auto* wide = new QButton(frame.panel(), 502, "MIDI Learn", false);
    // The face has to fit the longer of the two labels. Two plain buttons with one label each give
    // the expected width, so no pixel count that depends on the font is written here.
    EXPECT_EQ(toggle->faceWidth(), std::max(narrow->faceWidth(), wide->faceWidth()));
    int clicks = 0;
    // The button reports a click as wxEVT_MENU, and command events travel up to the parent, so
    // binding on the panel is enough to count them.
    frame.panel()->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++clicks; });
    pump(20);
    // Refresh only marks the window as dirty and Update paints it at once, so the label returned
    // is the one in force after a drawing pass.
    auto paint = [&] {
        toggle->Refresh();
        toggle->Update();
        pump(10);
        return toggle->GetLabel();
    };
    EXPECT_EQ(paint(), "MIDI Learn");
    sendMouse(toggle, wxEVT_LEFT_DOWN, 3, 3);
    EXPECT_EQ(paint(), "Learning") << "shown as soon as the mouse goes down";
    sendMouse(toggle, wxEVT_LEFT_UP, 400, 3);
    EXPECT_EQ(paint(), "MIDI Learn") << "released outside: not latched";
    click(toggle, 3, 3);
    EXPECT_TRUE(toggle->isDown());
    EXPECT_EQ(paint(), "Learning");
    toggle->Enable(false);
    EXPECT_EQ(paint(), "Learning") << "a disabled toggle keeps its label";
    toggle->Enable(true);
    click(toggle, 3, 3);
    // Latching and unlatching each send one command. The press that was released outside sent
    // none, which is why the count is 2 and not 3.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(paint(), "MIDI Learn");
    saveScreenshot(captureWindow(toggle), "toggle-button");
}

TEST(PullUpButtonTest, SendsNothingOfItsOwn) {
    REQUIRE_DISPLAY();
    TestFrame frame;
    auto* pullUp = new QPullUpButton(frame.panel(), 510, wxSize(160, 20), "Program 1");
    EXPECT_EQ(pullUp->faceWidth(), 160);
    EXPECT_EQ(pullUp->GetMinSize(), wxSize(160, 20));
    // Set before the first press, so the zero event counts below hold with this flag on, both
    // without a menu and with one.
    pullUp->m_pressAndRelease = true;
    int events = 0;
    frame.panel()->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++events; });
    sendMouse(pullUp, wxEVT_LEFT_DOWN, 3, 3);
    EXPECT_EQ(pullUp->state(), QButton::Down);
    sendMouse(pullUp, wxEVT_LEFT_UP, 3, 3);  // no menu: only a redraw
    EXPECT_EQ(events, 0);
    EXPECT_EQ(pullUp->state(), QButton::Up);
    pullUp->m_menu = new wxMenu;  // owned and deleted by the button
    pullUp->m_menu->Append(1, "Program 1");
    sendMouse(pullUp, wxEVT_LEFT_DOWN, 3, 3);
    sendMouse(pullUp, wxEVT_LEFT_UP, 500, 3);  // outside: the menu stays closed
    EXPECT_EQ(events, 0);
    pullUp->setLabel("Program 2");
    saveScreenshot(captureWindow(pullUp), "pullup-button", 2);
}

TEST(ToolBarTest, FitsItsToolsAndTakesTheSkinColour) {
    REQUIRE_DISPLAY();
    // The skin is shared by the whole process. The old instance goes before the roots change, so
    // that the one loaded here comes from the plug-in's folder.
    Skin::destroy();
    Skin::setRoots(SkinRoots{std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2", {}});
    ASSERT_TRUE(Skin::instance()->load("default"));
    TestFrame frame(wxSize(500, 120));
    auto* strip = new QToolBar(frame.panel(), wxID_ANY, wxPoint(0, 0), wxSize(400, 80));
    EXPECT_EQ(strip->GetBackgroundColour(), Skin::instance()->getColour(Skin::toolbarColour));
    auto* button = strip->addTool(new QButton(strip, 520, "Presets", false));
    // Kept as a copy, because the strip grows again with the next tools and the later check
    // compares against the width with one tool.
    const wxSize afterOne = strip->GetClientSize();
    EXPECT_LT(afterOne.y, 80) << "a strip built larger than its tools shrinks to fit them";
    // The strip is 4 pixels wider than its only tool: a button 60 wide would give a client width
    // of 64.
    EXPECT_EQ(afterOne.x, button->GetSize().x + 4);
    strip->addTool(new QToggleButton(strip, 521, "MIDI Learn", "Learning"));
    strip->addTool(new TextBox(strip, 522, "1", wxSize(40, -1), wxTE_PROCESS_ENTER));
    EXPECT_GT(strip->GetClientSize().x, afterOne.x);
    pump(30);
    const wxImage shown = captureWindow(strip);
    saveScreenshot(shown, "tool-strip", 2);
    const wxColour bar = Skin::instance()->getColour(Skin::toolbarColour);
    // The pixel lies close to the corner, where the bar's own colour is expected and not that of a
    // tool.
    EXPECT_EQ(pixelAt(shown, 1, 1), (Rgb{bar.Red(), bar.Green(), bar.Blue()}));
    // Leaves the shared skin with empty roots again, so that later tests do not inherit this
    // folder or the loaded skin.
    Skin::destroy();
    Skin::setRoots(SkinRoots{});
}

}  // namespace
}  // namespace quorel::test
