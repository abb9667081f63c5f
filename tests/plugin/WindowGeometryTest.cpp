/*
 * Saves and restores the geometry of a fake window through scratch preferences and checks the
 * stored keys and the moves made. Saving writes x, y, w and h under the window's name, and
 * restoring reads the same four back. Whether a corner counts as visible is decided by a display
 * test the fixture installs, so the results do not depend on the machine's real screens.
 */
#include "plugin/WindowGeometry.h"

#include <gtest/gtest.h>

#include "core/Preferences.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

struct FakeWindow : GeometryWindow {
    std::string getWindowName() const override { return "ParameterPoolGUI"; }
    bool isMaximizedFrame() const override { return maximized; }
    void getPosition(int& px, int& py) const override {
        px = x;
        py = y;
    }
    void getSize(int& pw, int& ph) const override {
        pw = w;
        ph = h;
    }
    void setPositionAndSize(int px, int py, int pw, int ph) override {
        x = px, y = py, w = pw, h = ph;
        // Counts the calls, so a test can tell a window left alone from one moved to where it
        // already was.
        ++moves;
    }
    bool maximized = false;
    int x = 0, y = 0, w = 0, h = 0, moves = 0;
};

// The value -999 stays when the key was never written, which keeps it apart from -1, the value
// saved for a corner off every display.
int32_t stored(const std::string& key) {
    int32_t value = -999;
    readConfigInt("ParameterPoolGUI." + key, &value);
    return value;
}

// Two displays: the main one at (0,0) 1920x1080, one left of it at (-1280,0) 1280x1024.
class WindowGeometryTest : public testing::Test {
protected:
    void SetUp() override {
        setDisplayContainsPoint([](int x, int y) {
            return (x >= 0 && x < 1920 && y >= 0 && y < 1080) || (x >= -1280 && x < 0 && y >= 0 && y < 1024);
        });
    }
    void TearDown() override { setDisplayContainsPoint(nullptr); }
    test::ScopedPreferences prefs;
};

TEST_F(WindowGeometryTest, SaveWritesTheFourKeysAndKeepsSizesThatAreNotPositive) {
    FakeWindow window;
    window.x = 100, window.y = 200, window.w = 300, window.h = 400;
    saveWindowGeometry(window);
    EXPECT_EQ(stored("x"), 100);
    EXPECT_EQ(stored("h"), 400);
    // The second save must replace the corner by -1 but leave 300 and 400 from the first save,
    // since a size of 0 or -5 could not be restored.
    window.w = 0;
    window.h = -5;
    window.x = 5000;  // off every display
    saveWindowGeometry(window);
    EXPECT_EQ(stored("x"), -1);
    EXPECT_EQ(stored("y"), -1);
    EXPECT_EQ(stored("w"), 300);
    EXPECT_EQ(stored("h"), 400);
}

TEST_F(WindowGeometryTest, MaximisedFrameLeavesItsKeys) {
    FakeWindow window;
    window.maximized = true;
    // A positive size, so that only the maximised state can be what stops the save.
    window.w = 10, window.h = 10;
    saveWindowGeometry(window);
    EXPECT_EQ(stored("x"), -999);
}

TEST_F(WindowGeometryTest, RestoreAppliesOnlyAUsableCornerOnADisplay) {
    struct Case {
        int x, y, w, h;
        bool moved;
        int expectedY;
    };
    // A y of 10 is lowered to 25, but 20 is kept as it is, so the limit lies between the two and
    // is not 25 itself. The corner at -200 is on a display by the fixture's test and is refused
    // all the same.
    const Case cases[] = {
        {100, 10, 300, 200, true, 25},    // under the menu bar
        {100, 20, 300, 200, true, 20},
        {-1, -1, 300, 200, false, 0},     // saved off every display
        {-200, 100, 300, 200, false, 0},  // on the display left of the main one: negative x
        {100, 100, 0, 200, false, 0},
    };
    for (const Case& c : cases) {
        writeConfigInt("ParameterPoolGUI.x", c.x);
        writeConfigInt("ParameterPoolGUI.y", c.y);
        writeConfigInt("ParameterPoolGUI.w", c.w);
        writeConfigInt("ParameterPoolGUI.h", c.h);
        FakeWindow window;
        restoreWindowGeometry(window);
        EXPECT_EQ(window.moves, c.moved ? 1 : 0) << c.x << "," << c.y;
        if (c.moved) {
            EXPECT_EQ(window.x, c.x);
            EXPECT_EQ(window.y, c.expectedY);
            EXPECT_EQ(window.w, c.w);
        }
    }
}

TEST(WindowGeometry, WithoutADisplayNothingIsRestoredAndTheCornerIsSavedAsOff) {
    test::ScopedPreferences prefs;
    FakeWindow window;
    window.x = 10, window.y = 30, window.w = 100, window.h = 100;
    saveWindowGeometry(window);
    EXPECT_EQ(stored("x"), -1);
    // Puts a usable corner over the saved -1, so that the missing display is the only thing left
    // to stop the restore.
    writeConfigInt("ParameterPoolGUI.x", 10);
    writeConfigInt("ParameterPoolGUI.y", 30);
    FakeWindow fresh;
    restoreWindowGeometry(fresh);
    EXPECT_EQ(fresh.moves, 0);
    FakeWindow never;
    restoreWindowGeometry(never);
    EXPECT_EQ(never.moves, 0);
}

}  // namespace
}  // namespace quorel
