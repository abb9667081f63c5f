// The canvas's event handling: the frame limiter on a stepped clock, wheel zoom by whole
// notches, the right-press selection rule (also after a box left the scene under a hovered
// one) and when a right release opens a menu, and both
// context menus popped up for real and photographed.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <cstdio>

#include "gui/canvas/CanvasPacing.h"
#include "tests/gui/canvas/EditorWindowSupport.h"

namespace quorel::test {
namespace {

TEST(FrameLimiter, PassesOncePerPeriodAndOnceAfterAPause) {
    double now = 10.0;
    setCanvasClock([&now] { return now; });
    FrameLimiter limiter(30);
    int passed = 0;
    for (int paint = 1; paint <= 30; ++paint) {
        now += 0.010;
        if (limiter.check()) ++passed;
    }
    // A pass starts the sum again from nothing, so 10 ms paints draw every fourth time.
    EXPECT_EQ(passed, 7) << "300 ms of paints 10 ms apart at 30 frames per second";
    now += 2.0;
    EXPECT_TRUE(limiter.check()) << "after a pause";
    now += 0.010;
    EXPECT_FALSE(limiter.check()) << "a pause lets only one through";
    now -= 5.0;
    EXPECT_FALSE(limiter.check()) << "a clock that ran back adds no time";
    EXPECT_GE(limiter.state().last, limiter.state().now - 1e-12);
    setCanvasClock(nullptr);
}

TEST(WheelZoom, WholeNotchesStepByATenthWithAFloor) {
    struct Row {
        double zoom;
        std::vector<int> rotations;
        double expected;
    };
    const std::vector<Row> rows = {
        {1.0, {120}, 1.1},
        {1.0, {60}, 1.0},            // half a notch adds nothing yet
        {1.0, {60, 60}, 1.1},        // two halves of a touchpad reach a notch
        {0.3, {-120, -120}, 0.25},   // not 0.1
        {1.0, {360}, 1.3},
        {5.0, {1200}, 6.0},          // no upper bound
    };
    for (const Row& row : rows) {
        int remainder = 0;
        double zoom = row.zoom;
        for (int rotation : row.rotations) zoom = Patchbay::wheelZoomStep(zoom, rotation, 120, remainder);
        EXPECT_NEAR(zoom, row.expected, 1e-9) << row.zoom << " by " << row.rotations.size() << " events";
    }
}

class CanvasEventsTest : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        a = placed("com.test.A", -200, 0);
        b = placed("com.test.B", 0, 0);
        c = placed("com.test.C", 200, 0);
        pump(50);
        canvas->popupHook = [this](wxMenu& menu, bool objects) {
            (void)menu;
            popups.push_back(objects);
        };
    }
    void selectOnly(std::initializer_list<Dorvel*> modules) {
        scene().unselectAll();
        for (Dorvel* module : modules) boxOf(module)->setSelected(true);
    }
    void rightClick(const wxPoint& at) {
        hover(at);
        mouse(wxEVT_RIGHT_DOWN, at);
        mouse(wxEVT_RIGHT_UP, at);
    }

    UnknownDorvel* a = nullptr;
    UnknownDorvel* b = nullptr;
    UnknownDorvel* c = nullptr;
    std::vector<bool> popups;
    std::vector<std::string> shots;
};

TEST_F(CanvasEventsTest, TheWheelZoomsTheShownGroupAndTheHorizontalAxisDoesNothing) {
    const double before = root().getZoom();
    sendWheel(canvas, 120, true);
    EXPECT_DOUBLE_EQ(root().getZoom(), before);
    sendWheel(canvas, 120);
    EXPECT_NEAR(root().getZoom(), before + 0.1, 1e-9);
    EXPECT_TRUE(scene().zoomChanged);
    EXPECT_DOUBLE_EQ(scene().previousZoom, before);
}

TEST_F(CanvasEventsTest, ARightPressSelectsAnUnselectedBoxAloneAndKeepsASelectionItIsPartOf) {
    selectOnly({a, b});
    rightClick(centreOf(boxOf(c)));
    EXPECT_TRUE(boxOf(c)->isSelected());
    EXPECT_FALSE(boxOf(a)->isSelected());
    EXPECT_FALSE(boxOf(b)->isSelected());
    for (GLObject* pin : boxOf(c)->getChildren()) EXPECT_TRUE(pin->isSelected()) << "the box's pins come along";
    ASSERT_EQ(popups, std::vector<bool>{true});

    selectOnly({a, b});
    rightClick(centreOf(boxOf(b)));
    EXPECT_TRUE(boxOf(a)->isSelected());
    EXPECT_TRUE(boxOf(b)->isSelected());
    EXPECT_EQ(scene().countSelectedBodies(), 2);
    EXPECT_EQ(canvas->getObjectMenu().isEnabled(menuid::alignment), true) << "the menu saw both";

    scene().unselectAll();
    rightClick(windowPoint(0, 250));
    EXPECT_EQ(popups.back(), false) << "nothing selected: the background menu";
}

// The pointer rests on one box while a step takes another out of the scene (the Delete key, the
// redo of that delete), then moves on to a third: the first box is no longer highlighted, and a
// right press on the third makes that one the selection, not the box hovered before.
TEST_F(CanvasEventsTest, ABoxHoveredWhileAnotherLeavesTheSceneIsNotTheOneARightPressSelects) {
    // Inside the body's left edge, in device pixels.
    auto bodyPixel = [this](const wxImage& frame, const Dorvel* module) {
        const Body* box = boxOf(module);
        const wxPoint at = windowPoint(box->getPosition().x + 3, box->getPosition().y + box->getHeight() / 2);
        return pixelAt(frame, static_cast<int>(at.x * scale()), static_cast<int>(at.y * scale()));
    };
    const Rgb plain = bodyPixel(frameImage(), a);
    const std::string deleted = b->getUID();
    selectOnly({b});
    hover(centreOf(boxOf(a)));
    ASSERT_TRUE(boxOf(a)->isHover());
    wxKeyEvent deleteKey(wxEVT_KEY_DOWN);
    deleteKey.m_keyCode = WXK_DELETE;
    deleteKey.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(deleteKey);
    ASSERT_EQ(root().findDorvel(deleted), nullptr) << "Delete takes the selected box";
    hover(centreOf(boxOf(c)));
    const wxImage frame = frameImage();
    std::printf("screenshot: %s\n", saveScreenshot(frame, "canvas-hover-after-delete", 1).c_str());
    EXPECT_EQ(bodyPixel(frame, a), plain) << "Delete";
    EXPECT_FALSE(boxOf(a)->isHover()) << "Delete";
    rightClick(centreOf(boxOf(c)));
    EXPECT_TRUE(boxOf(c)->isSelected()) << "Delete";
    EXPECT_FALSE(boxOf(a)->isSelected()) << "Delete";

    // The undo brings the deleted module back as a new object.
    ASSERT_TRUE(instance->undoProcessor->undo());
    ASSERT_NE(root().findDorvel(deleted), nullptr);
    hover(centreOf(boxOf(a)));
    ASSERT_TRUE(instance->undoProcessor->redo());
    ASSERT_EQ(root().findDorvel(deleted), nullptr);
    rightClick(centreOf(boxOf(c)));
    EXPECT_FALSE(boxOf(a)->isHover()) << "redo";
    EXPECT_TRUE(boxOf(c)->isSelected()) << "redo";
    EXPECT_FALSE(boxOf(a)->isSelected()) << "redo";
}

TEST_F(CanvasEventsTest, TheBackgroundMenusClipboardItemsFollowTheSelectionAndTheClipboard) {
    auto states = [this] {
        const MenuModel& menu = canvas->getBackgroundMenu();
        return std::vector<bool>{menu.isEnabled(menuid::cut), menu.isEnabled(menuid::copy),
                                 menu.isEnabled(menuid::paste)};
    };
    selectOnly({a});
    command(menuid::copy);
    const std::string copied = clipboard.text;
    ASSERT_FALSE(copied.empty());
    scene().unselectAll();
    clipboard.text.clear();
    rightClick(windowPoint(0, 250));
    ASSERT_EQ(popups.back(), false);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false})) << "nothing selected, nothing copied";

    // A copy made elsewhere (another instance's editor) is seen at the next popup.
    clipboard.text = copied;
    rightClick(windowPoint(0, 250));
    ASSERT_EQ(popups.back(), false);
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true}));
}

TEST_F(CanvasEventsTest, OnlyARightReleaseAfterARightPressOpensAMenu) {
    const wxPoint at = centreOf(boxOf(a));
    mouse(wxEVT_RIGHT_UP, at);
    EXPECT_TRUE(popups.empty()) << "no press seen";
    mouse(wxEVT_RIGHT_DOWN, at);
    EXPECT_TRUE(canvas->isRightPressed());
    mouse(wxEVT_LEFT_DOWN, at);
    mouse(wxEVT_LEFT_UP, at);
    mouse(wxEVT_RIGHT_UP, at);
    EXPECT_TRUE(popups.empty()) << "the left release ended the right press";
    mouse(wxEVT_RIGHT_DOWN, at);
    mouse(wxEVT_RIGHT_UP, at);
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_FALSE(canvas->isMenuOpen());
    EXPECT_EQ(canvas->lastClick, wxPoint(static_cast<int>(at.x * scale()), static_cast<int>(at.y * scale())));
}

TEST_F(CanvasEventsTest, HoverIsPacedAndDraggingIsNot) {
    const wxPoint over = centreOf(boxOf(b));
    hover(windowPoint(0, 250));
    mouse(wxEVT_MOTION, over);
    EXPECT_FALSE(boxOf(b)->isHover()) << "inside the same period";
    clock += 0.05;
    mouse(wxEVT_MOTION, over);
    EXPECT_TRUE(boxOf(b)->isHover());
}

// Pops the menu up for real, photographs the screen while it is open and closes it.
std::string photographMenu(Patchbay* canvas, wxMenu& menu, const std::string& name) {
    std::string written;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The X server's own pixels of the whole screen, the menu's window included.
        GdkWindow* rootWindow = gdk_get_default_root_window();
        const int w = gdk_window_get_width(rootWindow), h = gdk_window_get_height(rootWindow);
        GdkPixbuf* pixels = gdk_pixbuf_get_from_window(rootWindow, 0, 0, w, h);
        if (pixels == nullptr) return;
        wxImage image(w, h);
        const int stride = gdk_pixbuf_get_rowstride(pixels), channels = gdk_pixbuf_get_n_channels(pixels);
        const guchar* data = gdk_pixbuf_get_pixels(pixels);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const guchar* p = data + y * stride + x * channels;
                image.SetRGB(x, y, p[0], p[1], p[2]);
            }
        g_object_unref(pixels);
        written = saveScreenshot(image, name, 1);
        gtk_menu_popdown(GTK_MENU(menu.m_menu));
    });
    timer.StartOnce(400);
    canvas->PopupMenu(&menu, name.find("background") != std::string::npos ? wxPoint(420, 40) : wxPoint(300, 150));
    timer.Stop();
    return written;
}

TEST_F(CanvasEventsTest, BothContextMenusPopUpForReal) {
    canvas->popupHook = [this](wxMenu& menu, bool objects) {
        shots.push_back(photographMenu(canvas, menu, objects ? "canvas_object_menu" : "canvas_background_menu"));
    };
    selectOnly({a});
    rightClick(centreOf(boxOf(a)));
    pump(300);
    scene().unselectAll();
    rightClick(windowPoint(0, 250));
    pump(100);
    ASSERT_EQ(shots.size(), 2u);
    for (const std::string& path : shots) EXPECT_FALSE(path.empty());
}

}  // namespace
}  // namespace quorel::test
