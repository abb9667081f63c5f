// The window bases: visible positions and geometry against an injected display list, and the
// panel's edit notification.

#include <gtest/gtest.h>

#include <vector>

#include "core/DorvelGUI.h"

namespace quorel::test {
namespace {

// Checks window placement against a display list chosen by the test, and panel edit notifications
// that carry no parameter. The list sits in a global because the hook is a plain function pointer,
// so the lambda installed there cannot capture it. A Displays object must therefore live as long
// as the placement calls that depend on it, and it puts the earlier hook back when it goes.
std::vector<DisplayBounds> g_displays;

struct Displays {
    explicit Displays(std::vector<DisplayBounds> list) {
        g_displays = std::move(list);
        saved = windowHooks().displays;
        windowHooks().displays = [] { return g_displays; };
    }
    ~Displays() { windowHooks().displays = saved; }
    std::vector<DisplayBounds> (*saved)() = nullptr;
};

// A window with fixed size and position, so that saved geometry can be told apart from a
// remembered placement.
class Window : public DorvelGUI {
public:
    bool isShown() const override { return shownFlag; }
    WindowPlacement getWindowRect() const override { return remembered; }
    int getWidth() const override { return 300; }
    int getHeight() const override { return 200; }
    int getX() const override { return 40; }
    int getY() const override { return 60; }
};

TEST(DorvelGUITest, VisiblePositionRules) {
    Displays displays({{0, 0, 1280, 1024}, {1280, 0, 800, 600}});
    struct Case {
        WindowPlacement stored;
        int x, y;
        bool useDefault;
    };
    // The displays cover x 0 to 1279 and x 1280 to 2079. For x = -200 and width 400 the tested
    // corner is at -200 + 400 - 20 = 180, on the first display; for x = -500 it is at -120, on
    // none. Fractions are cut off, not rounded.
    const Case cases[] = {
        {{-1, -1, 400, 300}, -1, -1, true},
        {{0, 0, 400, 300}, -1, -1, true},
        {{-1, 50, 400, 300}, -1, -1, true},     // an x of -1 alone means none
        {{100, 10, 400, 300}, 100, 25, false},  // raised below the menu bar
        {{100.9f, 200.7f, 400, 300}, 100, 200, false},
        {{1300, 500, 400, 300}, 1300, 500, false},  // on the second display
        {{-200, 100, 400, 300}, -200, 100, false},  // top-right corner, 20 in, on a display
        {{-500, 100, 400, 300}, -1, -1, true},
        {{1300, 700, 400, 300}, -1, -1, true},      // below the second display, right of the first
        {{0, 30, 0, 0}, 0, 30, false},
    };
    Window window;
    for (const Case& c : cases) {
        // Starting values that no case expects, so a result left unwritten shows up.
        int x = 7, y = 7;
        bool useDefault = false;
        window.computeVisiblePosition(c.stored, x, y, useDefault);
        EXPECT_EQ(x, c.x) << c.stored.x << "," << c.stored.y;
        EXPECT_EQ(y, c.y) << c.stored.x << "," << c.stored.y;
        EXPECT_EQ(useDefault, c.useDefault) << c.stored.x << "," << c.stored.y;
    }
}

TEST(DorvelGUITest, RestoreAndSaveGeometry) {
    Displays displays({{0, 0, 1280, 1024}});
    Window window;
    // Unlike computeVisiblePosition, which raises y = 10 to 25, this refuses the placement.
    EXPECT_FALSE(window.restoreGeometry({100, 10, 400, 300})) << "above y 20";
    EXPECT_FALSE(window.restoreGeometry({100, 100, 0, 0}));
    EXPECT_FALSE(window.restoreGeometry({100, 100, -5, -1}));
    EXPECT_FALSE(window.restoreGeometry({-900, 100, 400, 300})) << "corner on no display";
    // One zero dimension is accepted; the sizes refused above had neither width nor height above
    // zero.
    EXPECT_TRUE(window.restoreGeometry({100, 100, 0, 100}));
    EXPECT_EQ(window.rememberedRect().height, 100.0f);
    // The values come from the window's current getters, not from the 100, 100 remembered just
    // before.
    const WindowPlacement* saved = window.saveGeometry();
    EXPECT_EQ(saved->x, 40.0f);
    EXPECT_EQ(saved->y, 60.0f);
    EXPECT_EQ(saved->width, 300.0f);
    EXPECT_EQ(saved->height, 200.0f);
    // No display list at all (no GUI): nothing is on a display.
    windowHooks().displays = nullptr;
    // A null hook counts as having no displays. The destructor of Displays still restores the
    // saved one.
    EXPECT_FALSE(window.restoreGeometry({100, 100, 400, 300}));
}

TEST(DorvelGUITest, EditNotificationWithoutParameterReachesNobody) {
    struct Owner : ParameterUpdateCallback {
        int calls = 0;
        void parameterEdited(Parameter*) override { ++calls; }
    } owner;
    ContainedGUI panel;
    panel.setOwner(&owner);
    // With a null parameter there is nothing to report, so the owner must not be called although
    // it is set.
    panel.notifyParameterEdited(nullptr, nullptr);
    panel.notifyParameterEditedWithStatus(nullptr, nullptr, nullptr, 0.5);
    panel.setFocus();
    EXPECT_EQ(owner.calls, 0);
}

}  // namespace
}  // namespace quorel::test
