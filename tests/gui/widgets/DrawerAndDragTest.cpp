// The palette's base pane docked beside a window's content, the text drag image of the palette's
// drags, the control text colour, and the frames of plug-in editor windows.

#include <gtest/gtest.h>
#include <wx/dataobj.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "gui/widgets/Drawer.h"
#include "gui/widgets/DropSourceEx.h"
#include "gui/widgets/SystemColours.h"
#include "gui/widgets/WindowFrames.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

TEST(DrawerTest, TheFirstToggleDocksAndOpensTheSecondClosesNeitherDocksAgain) {
    REQUIRE_DISPLAY();
    TestFrame frame(wxSize(600, 400));
    wxWindow* parent = frame.panel();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* main = new wxPanel(parent, wxID_ANY);
    // With proportion 1 the main panel takes all width the pane leaves, so its size tells whether
    // the pane occupies room: in a client area 600 wide it goes to 400 on opening and back to 600
    // on closing.
    row->Add(main, 1, wxEXPAND);
    parent->SetSizer(row);
    parent->Layout();
    {
        // The inner scope ends the drawer while the parent and the sizer are still alive, so the
        // checks after it can see what its destructor leaves behind.
        Drawer drawer(parent, row, wxSize(200, 300));
        EXPECT_TRUE(drawer.needsParent());
        EXPECT_FALSE(drawer.isOpen());
        EXPECT_FALSE(drawer.getPane()->IsShown());
        // Content made elsewhere moves into the pane.
        auto* content = new wxPanel(parent, wxID_ANY);
        drawer.setContent(content);
        EXPECT_EQ(content->GetParent(), drawer.getPane());

        // The first toggle does two things: it adds the pane to the row, after which no parent is
        // needed any more, and it opens it. The content is stretched to the pane's 200 pixels.
        drawer.toggle();
        EXPECT_FALSE(drawer.needsParent());
        EXPECT_TRUE(drawer.isOpen());
        EXPECT_EQ(row->GetItemCount(), 2u);
        EXPECT_EQ(main->GetSize().x, parent->GetClientSize().x - 200);
        EXPECT_EQ(content->GetSize().x, 200);

        // Closing only hides the pane. A hidden item takes no room in a sizer, so the main panel
        // gets its width back while the pane keeps its place in the row.
        drawer.toggle();
        EXPECT_FALSE(drawer.isOpen());
        EXPECT_FALSE(drawer.getPane()->IsShown());
        EXPECT_EQ(main->GetSize().x, parent->GetClientSize().x);
        drawer.toggle();
        EXPECT_EQ(row->GetItemCount(), 2u) << "docked once";

        // Another content window replaces (and destroys) the first.
        wxWeakRef<wxWindow> first = content;
        drawer.setContent(new wxPanel(drawer.getPane(), wxID_ANY));
        // A wxWeakRef is cleared when its window is destroyed, so null here means the old content
        // was deleted and not merely hidden.
        EXPECT_EQ(first.get(), nullptr);
    }
    // Gone with the drawer, pane and content alike.
    EXPECT_EQ(row->GetItemCount(), 1u);
    // The main panel is the only child left.
    EXPECT_EQ(parent->GetChildren().GetCount(), 1u);
}

TEST(DropSourceExTest, TheLabelIsDrawnAsATransparentImageAsWideAsTheText) {
    REQUIRE_DISPLAY();
    const wxImage image = DropSourceEx::labelImage("Gain");
    const wxImage wider = DropSourceEx::labelImage("Gain Gain Gain");
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetHeight(), DropSourceEx::imageHeight);
    // The longer text holds the word three times. Asking for more than double the width leaves a
    // margin for differences between fonts.
    EXPECT_GT(wider.GetWidth(), image.GetWidth() * 2);
    ASSERT_TRUE(image.HasAlpha());
    // Counts pixels that are more than half opaque, which leaves out the faint edges of smoothed
    // letters. The limit of 20 is low because the exact number depends on the font.
    int covered = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) covered += image.GetAlpha(x, y) > 128 ? 1 : 0;
    EXPECT_GT(covered, 20);
    EXPECT_EQ(image.GetAlpha(0, DropSourceEx::imageHeight - 1), 0) << "below the text stays transparent";
    saveScreenshot(image, "drag_label", 4);
}

TEST(DropSourceExTest, ADragWithNothingToOfferEndsAtOnceWithNone) {
    REQUIRE_DISPLAY();
    TestFrame frame;
    DropSourceEx source(frame.panel(), "Gain");
    // The source was given no data, so the call returns at once and needs no pointer movement or
    // drop target.
    EXPECT_EQ(source.DoDragDrop(wxDrag_AllowMove), wxDragNone);
}

TEST(SystemColoursTest, ControlTextIsTranslucentBlackInAppearanceModeTen) {
    REQUIRE_DISPLAY();
    // Each start value differs from the one expected for mode 10, so an output that was never
    // written would fail.
    double red = 1, green = 1, blue = 1, alpha = 0;
    getControlTextColour(10, red, green, blue, alpha);
    EXPECT_EQ(red, 0.0);
    EXPECT_EQ(green, 0.0);
    EXPECT_EQ(blue, 0.0);
    EXPECT_EQ(alpha, 0.8);
    // With -1 the colour comes from the system's button text instead. Its bytes are scaled to the
    // range 0 to 1, so 51 becomes 0.2.
    getControlTextColour(-1, red, green, blue, alpha);
    const wxColour system = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    EXPECT_EQ(red, system.Red() / 255.0);
    EXPECT_EQ(blue, system.Blue() / 255.0);
    EXPECT_EQ(alpha, system.Alpha() / 255.0);
}

TEST(WindowFramesTest, AnEditorWindowGrowsAndShrinksBelowItsTopEdge) {
    REQUIRE_DISPLAY();
    TestFrame frame(wxSize(300, 200));
    frame.frame()->Move(120, 140);
    pump(50);
    const wxPoint before = frame.frame()->GetPosition();
    // The first size is larger than the starting 300 x 200 in both directions and the second
    // smaller, and both are held against the same starting position, so a drift in either
    // direction shows.
    for (const wxSize size : {wxSize(420, 530), wxSize(250, 160)}) {
        setWindowContentSizeKeepingTop(frame.frame(), static_cast<unsigned>(size.x), static_cast<unsigned>(size.y));
        pump(50);
        EXPECT_EQ(frame.frame()->GetSize(), size);
        EXPECT_EQ(frame.frame()->GetPosition(), before);
    }
    // A null window must be tolerated; there is nothing to compare, the call only has to return.
    setWindowContentSizeKeepingTop(nullptr, 10, 10);
}

}  // namespace
}  // namespace quorel::test
