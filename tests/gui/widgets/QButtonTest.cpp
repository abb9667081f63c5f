// The push button: its geometry, the events of clicks, toggles and presses, and its face.

#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <vector>

#include "gui/widgets/ButtonGeometry.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/SystemColours.h"
#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

// Checks the button's size and hit rules as plain functions, then a real button through mouse
// events, and last the pixels of its face. The button reports through menu events sent to its
// parent, which carry its id, a kind and a modifier mask; the fixture records them in order, and
// the tests compare that record with the button's state. The button is built by a call inside the
// test, as the mode differs and a display is needed first. The face is drawn into an image at the
// size fixed on construction, and its colours are compared with the system's control colours.
TEST(ButtonGeometryTest, SizesHitsAndModifiers) {
    // A label of 40 by 12 gains 10 in width and 5 in height.
    EXPECT_EQ(buttonSizeForLabel(40, 12).width, 50);
    EXPECT_EQ(buttonSizeForLabel(40, 12).height, 17);
    // The wider label sets the width, 60 + 10 = 70, so switching labels doesn't cut one off. The
    // height follows the first label: 12 + 5 = 17, not 14 + 5.
    EXPECT_EQ(toggleButtonSize(40, 12, 60, 14).width, 70);
    EXPECT_EQ(toggleButtonSize(40, 12, 60, 14).height, 17);
    struct Hit {
        int x, y;
        bool inside;
    };
    // The left and top edges belong to the button, the right and bottom limits don't: for a width
    // of 50, x = 49 is inside and x = 50 is outside.
    for (const Hit& hit : {Hit{0, 0, true}, Hit{49, 16, true}, Hit{50, 5, false}, Hit{5, 17, false}, Hit{-1, 5, false}})
        EXPECT_EQ(insideButton(hit.x, hit.y, 50, 17), hit.inside) << hit.x << "," << hit.y;
    EXPECT_EQ(clickModifierMask(false, false, false), 0);
    // The mask is a sum of bits in argument order, 1, 2 and 4, so the first and third give 5.
    EXPECT_EQ(clickModifierMask(true, false, true), 5) << "Shift and Command (Ctrl)";
    EXPECT_EQ(clickModifierMask(true, true, true), 7);
    EXPECT_EQ(clickModifierMask(false, true, false), 2);
    // A fifth of the shorter side: 17 / 5 = 3.4.
    EXPECT_DOUBLE_EQ(buttonCornerRadius(50, 17), 3.4);
    EXPECT_EQ(buttonLabelOrigin(false, 17).x, 5);
    // A pressed label moves one pixel to the right, which makes the press visible.
    EXPECT_EQ(buttonLabelOrigin(true, 17).x, 6);
    EXPECT_EQ(buttonLabelOrigin(true, 17).baselineY, 12);
}

// A frame with one button whose menu events are recorded.
struct ButtonFixture : ::testing::Test {
    struct Event {
        int id, kind;
        long modifiers;
    };
    std::unique_ptr<TestFrame> frame;
    QButton* button = nullptr;
    std::vector<Event> events;

    void make(bool toggle) {
        frame = std::make_unique<TestFrame>();
        button = new QButton(frame->panel(), 1234, "Press me", toggle);
        // The event's int tells a press (1) from a completed click (0), and its extra long holds
        // the modifier mask.
        frame->panel()->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { events.push_back({e.GetId(), e.GetInt(), e.GetExtraLong()}); });
        pump(20);
    }
    void TearDown() override { frame.reset(); }
};

TEST_F(ButtonFixture, ClickSendsOneEventAndALeaveSendsNone) {
    REQUIRE_DISPLAY();
    make(false);
    const wxSize size = button->GetSize();
    EXPECT_EQ(button->faceWidth(), size.x);
    click(button, 3, 3);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 1234);
    EXPECT_EQ(events[0].kind, 0);
    EXPECT_EQ(events[0].modifiers, 0);
    EXPECT_EQ(button->state(), QButton::Up);

    sendMouse(button, wxEVT_LEFT_DOWN, 3, 3);
    EXPECT_EQ(button->state(), QButton::Down);
    // The release is delivered to the button although it lies beyond the right edge. It must bring
    // the button back up without an event, or dragging off could not cancel a click.
    sendMouse(button, wxEVT_LEFT_UP, size.x + 5, 3);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(button->state(), QButton::Up);

    click(button, 3, 3, wxMOD_SHIFT | wxMOD_CONTROL);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].modifiers, 5);
    // A double click: the second press arrives as a double-click event.
    sendMouse(button, wxEVT_LEFT_DOWN, 3, 3);
    sendMouse(button, wxEVT_LEFT_UP, 3, 3);
    sendMouse(button, wxEVT_LEFT_DCLICK, 3, 3);
    sendMouse(button, wxEVT_LEFT_UP, 3, 3);
    // Two events were there before; the double click adds two more, so its second press counts as
    // fully as the first.
    EXPECT_EQ(events.size(), 4u);
    // Right button: consumed, no event.
    sendMouse(button, wxEVT_RIGHT_DOWN, 3, 3);
    sendMouse(button, wxEVT_RIGHT_UP, 3, 3);
    EXPECT_EQ(events.size(), 4u);
}

TEST_F(ButtonFixture, ToggleModeLatchesAndReportsEveryReleaseInside) {
    REQUIRE_DISPLAY();
    make(true);
    click(button, 3, 3);
    EXPECT_TRUE(button->isDown());
    EXPECT_EQ(button->state(), QButton::Down);
    sendMouse(button, wxEVT_LEFT_DOWN, 3, 3);
    // An outside release abandons the toggle: the latch stays down and no event is added, which is
    // why two events, not three, are counted below.
    sendMouse(button, wxEVT_LEFT_UP, 500, 3);
    EXPECT_TRUE(button->isDown()) << "a release outside keeps the latch";
    click(button, 3, 3);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(events.size(), 2u);

    click(button, 3, 3);
    button->Enable(false);
    EXPECT_EQ(button->state(), QButton::Disabled);
    click(button, 3, 3);
    EXPECT_EQ(events.size(), 3u) << "a disabled button ignores the mouse";
    button->Enable(true);
    // Disabling hides the latch behind the Disabled state but doesn't clear it, so enabling shows
    // the button pressed again.
    EXPECT_EQ(button->state(), QButton::Down) << "latched before";
    button->setDown(false);
    EXPECT_EQ(button->state(), QButton::Up);
}

TEST_F(ButtonFixture, PressAndReleaseModeReportsThePress) {
    REQUIRE_DISPLAY();
    make(false);
    button->m_pressAndRelease = true;
    click(button, 3, 3);
    ASSERT_EQ(events.size(), 2u);
    // In this mode a click sends two events in order, the press with kind 1 and then the release
    // with kind 0.
    EXPECT_EQ(events[0].kind, 1);
    EXPECT_EQ(events[0].modifiers, 0);
    EXPECT_EQ(events[1].kind, 0);
    sendMouse(button, wxEVT_LEFT_DOWN, 3, 3);
    sendMouse(button, wxEVT_LEFT_UP, -4, 3);
    EXPECT_EQ(events.size(), 3u);
    // A release outside sends no second event, so a receiver can't count on a kind 0 event after
    // each press.
    EXPECT_EQ(events[2].kind, 1);
}

TEST_F(ButtonFixture, KeepsItsConstructionSize) {
    REQUIRE_DISPLAY();
    make(false);
    const int width = button->faceWidth();
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(button, 1, wxEXPAND);
    frame->panel()->SetSizer(sizer);
    frame->panel()->Layout();
    pump(20);
    // The check below needs stretched space: the point at width + 10 must lie in the window but
    // beyond the face.
    ASSERT_GT(button->GetSize().x, width + 20);
    sendMouse(button, wxEVT_LEFT_DOWN, 3, 3);
    sendMouse(button, wxEVT_LEFT_UP, width + 10, 3);
    EXPECT_TRUE(events.empty()) << "the stretched area is outside";
    button->setLabel("a much longer label than before");
    // The longer label doesn't resize the face either; its size is settled when the button is
    // constructed.
    EXPECT_EQ(button->faceWidth(), width);
}

wxColour controlColour(void (*get)(double&, double&, double&, double&)) {
    double r, g, b, a;
    get(r, g, b, a);
    // Turns fractions from 0 to 1 into bytes. Adding 0.5 rounds to the nearest, so 0.5 becomes 128
    // where plain truncation would give 127.
    return wxColour(static_cast<unsigned char>(r * 255 + 0.5), static_cast<unsigned char>(g * 255 + 0.5),
                    static_cast<unsigned char>(b * 255 + 0.5));
}

TEST_F(ButtonFixture, FaceColoursUpPressedAndDisabled) {
    REQUIRE_DISPLAY();
    make(false);
    const wxSize size(button->faceWidth(), button->faceHeight());
    // A point inside the face, away from the label and the outline.
    const int x = size.x - 3, y = size.y / 2;
    // Draws the button in whatever state it is in at the time of the call.
    auto face = [&] { return renderToImage(size, [&](wxDC& dc) { button->drawFace(dc); }); };
    const wxImage up = face();
    saveScreenshot(up, "qbutton-up");
    const wxColour expectedUp = controlColour(&getControlColour);
    EXPECT_EQ(pixelAt(up, x, y), (Rgb{expectedUp.Red(), expectedUp.Green(), expectedUp.Blue()}));
    // The button is held down while the next image is made, and released only after the
    // comparison.
    sendMouse(button, wxEVT_LEFT_DOWN, 3, 3);
    const wxImage pressed = face();
    saveScreenshot(pressed, "qbutton-pressed");
    const wxColour expectedDown = controlColour(&getSelectedControlColour);
    EXPECT_EQ(pixelAt(pressed, x, y), (Rgb{expectedDown.Red(), expectedDown.Green(), expectedDown.Blue()}));
    sendMouse(button, wxEVT_LEFT_UP, 3, 3);
    // The label is drawn: some pixel near its start is darker than the face.
    int darkest = 255;
    // Searches the columns from 5, where the label of a raised button starts, and leaves two rows
    // free at top and bottom so that the outline can't pass for text.
    for (int px = 5; px < 20; ++px)
        for (int py = 2; py < size.y - 2; ++py) darkest = std::min(darkest, pixelAt(up, px, py).red);
    EXPECT_LT(darkest, expectedUp.Red() - 60);

    // Once from the shown window.
    const wxImage shown = captureWindow(button);
    saveScreenshot(shown, "qbutton-window");
    // Kept as a fraction, because a capture need not be a whole multiple of the window size.
    const double scale = static_cast<double>(shown.GetWidth()) / size.x;
    EXPECT_EQ(pixelAt(shown, static_cast<int>(x * scale), static_cast<int>(y * scale)),
              (Rgb{expectedUp.Red(), expectedUp.Green(), expectedUp.Blue()}));
}

// The whole outline lies inside the window, the bottom and right edges too, with the label's
// last letter clear of the right one.
TEST_F(ButtonFixture, OutlineAllRoundAndTheLabelClearOfTheEdge) {
    REQUIRE_DISPLAY();
    frame = std::make_unique<TestFrame>();
    const wxColour faceColour = controlColour(&getControlColour);
    // Labels of quite different lengths, from three dots to several words, since the width of the
    // face is derived from the text.
    for (const char* label : {"Send command", "Set remote catalog", "Get remote catalog", "...", "Edit PlayList"}) {
        auto* shown = new QButton(frame->panel(), wxID_ANY, label, false);
        pump(10);
        const wxSize size(shown->faceWidth(), shown->faceHeight());
        const wxImage face = renderToImage(size, [&](wxDC& dc) { shown->drawFace(dc); });
        saveScreenshot(face, std::string("qbutton-") + (label[0] == '.' ? "dots" : label));
        // A pixel counts as ink when its red is more than 40 below that of the plain face, which
        // tolerates slight blending.
        const auto dark = [&](int x, int y) { return pixelAt(face, x, y).red < faceColour.Red() - 40; };
        EXPECT_TRUE(dark(size.x / 2, 0)) << label << ": top edge";
        EXPECT_TRUE(dark(size.x / 2, size.y - 1)) << label << ": bottom edge";
        EXPECT_TRUE(dark(0, size.y / 2)) << label << ": left edge";
        EXPECT_TRUE(dark(size.x - 1, size.y / 2)) << label << ": right edge";
        int lastInk = -1;
        // Leaves out a two pixel border so that the outline isn't taken for the label. Columns run
        // left to right, so lastInk ends up as the rightmost one with ink.
        for (int x = 2; x < size.x - 2; ++x)
            for (int y = 2; y < size.y - 2; ++y)
                if (dark(x, y)) lastInk = x;
        EXPECT_GT(lastInk, 5) << label << ": no label drawn";
        // Column size.x - 3 is the last one scanned; ink there would mean the label runs up
        // against the right outline.
        EXPECT_LE(lastInk, size.x - 4) << label << ": the last letter touches the edge";
        // Removes the button before the next one is created at the same place in the panel.
        shown->Destroy();
    }
}

}  // namespace
}  // namespace quorel::test
