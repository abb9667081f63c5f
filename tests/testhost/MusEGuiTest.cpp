// The effect build in MusE's GUI on a virtual display of the test's own, driven with X Test
// pointer and key events only. MusE (Qt) runs the build in its process. Its dummy audio driver
// needs a timer this machine may lack (/dev/rtc, the ALSA timer): it then stops at its start, so
// MusE runs on a JACK server of the test's own (dummy driver), which gives it the time. A double
// click on the output strip's first effect slot opens MusE's plug-in selector, a double click on the
// build puts it in the slot, a double click on the slot opens its editor; the palette's search
// field takes typing, and its selecting, deleting and editing keys stay there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/InstrumentedBuild.h"
#include "tests/testhost/EditorInAHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* museProgram = "/usr/bin/muse";

class MusEGui : public ::testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        DORVEL_REQUIRE_UNINSTRUMENTED_BUILD("MusE");
        if (!fileExists(jackServer)) GTEST_SKIP() << "no " << jackServer << " (Debian package jackd2 absent)";
        if (const std::string missing = hostGuiMissing(museProgram, "muse"); !missing.empty()) GTEST_SKIP() << missing;
        // A home of each test's own: a process may run several.
        home = fs::path(hostHome()) /
               ("muse-gui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        linkTheBuildInto(home / "vst");
        // MusE's runtime folder is the home, which Qt wants private.
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
        steadyTextCursor(home / ".config");
        jackName = "dorvel-muse-" + std::to_string(::getpid());
    }
    fs::path shot(const std::string& name) const { return fs::path("screenshots") / ("muse-" + name + ".png"); }
    std::string screenOnFailure() {
        screen.screenshot(DefaultRootWindow(screen.display), shot("failed"));
        return shot("failed").string();
    }
    std::string log() const { return fileText((home / "muse.log").string()); }

    // MusE on JACK with the build in the output strip's first effect slot (taken from the plug-in
    // selector), then the build's editor in its window, drawing the default layout.
    void openTheEditor() {
        std::string why;
        ASSERT_TRUE(screen.start(home, why)) << why;
        ASSERT_NO_FATAL_FAILURE(startJackServer(jack, jackName, home / "jack.log"));
        muse = std::make_unique<HostProcess>(
            std::vector<std::string>{museProgram, "-j", "-J"},
            std::vector<std::string>{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                     "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                     "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_RUNTIME_DIR=" + home.string(),
                                     "JACK_DEFAULT_SERVER=" + jackName, "JACK_NO_START_SERVER=1",
                                     "DISPLAY=" + screen.displayName(), "LXVST_PATH=" + (home / "vst").string(),
                                     "LADSPA_PATH=" + (home / "none").string(), "DSSI_PATH=" + (home / "none").string(),
                                     "LV2_PATH=" + (home / "none").string(), "VST_PATH=" + (home / "none").string(),
                                     "NO_AT_BRIDGE=1"},
            home / "muse.log");
        ASSERT_TRUE(muse->started());
        // The start-up tip comes last; Escape closes it.
        ASSERT_TRUE(screen.waitForWindowTitled("Did you know?", seconds(120)))
            << "MusE did not come up (" << screenOnFailure() << ")\n" << log();
        ASSERT_TRUE(waitUntil(
            [&] {
                const std::optional<Window> tip = screen.windowTitled("Did you know?");
                if (tip) screen.key("Escape");
                return !tip.has_value();
            },
            seconds(60)))
            << "the tip stayed (" << screenOnFailure() << ")";
        const std::optional<Window> main = screen.windowNamed("MusE", 200);
        ASSERT_TRUE(main) << screenOnFailure();
        const Rect frame = screen.geometry(*main);
        // The output strip's first effect slot, at the arranger's left edge (where MusE's font puts it).
        screen.doubleClick(frame.x + 27, frame.y + 196);
        const std::optional<Window> selector = screen.waitForWindowTitled("Select Plugin", seconds(60));
        ASSERT_TRUE(selector) << "no plug-in selector (" << screenOnFailure() << ")";
        // The list sorted by name: the build's row at its top. A double click on the row takes it;
        // the list takes no input for a while after it shows (it is filled meanwhile), so the
        // double click is made again until the selector closes.
        const Rect list = screen.geometry(*selector);
        ASSERT_TRUE(waitUntil(
            [&] {
                screen.doubleClick(list.x + 40, list.y + 65);
                return waitUntil([&] { return !screen.viewable(*selector); }, seconds(5));
            },
            seconds(90)))
            << "the selector stayed (" << screenOnFailure() << ")";
        screen.doubleClick(frame.x + 27, frame.y + 196);
        window = screen.waitForWindowTitled("Dorvel VST", seconds(90));
        ASSERT_TRUE(window) << "no editor window (" << screenOnFailure() << ")\n" << log();
        const std::optional<Rect> inside = editorIn(screen, *window, seconds(90));
        ASSERT_TRUE(inside) << "no editor in the window (" << screenOnFailure() << ")\n" << screen.tree(*window);
        editor = *inside;
        ASSERT_TRUE(waitUntil([&] { return audioPins(screen.grab(editor)) >= 4; }, seconds(90)))
            << "the editor drew " << audioPins(screen.grab(editor)) << " pins (" << screenOnFailure() << ")";
        EXPECT_FALSE(editorHasTheFocus(screen, *window, editor)) << "the editor took the keyboard unclicked (" << screenOnFailure() << ")";
    }

    fs::path home;
    std::string jackName;
    HostDisplay screen;
    std::unique_ptr<HostProcess> jack, muse;
    std::optional<Window> window;
    Rect editor;
};

TEST_F(MusEGui, ThePalettesSearchFieldKeepsItsKeysInTheEditor) {
    ASSERT_NO_FATAL_FAILURE(openTheEditor());
    screen.screenshot(*window, shot("editor"));
    ASSERT_NO_FATAL_FAILURE(expectDeleteDeletesASelectedCable(screen, *window, editor, "muse"));
    // The palette's module lands where the canvas was clicked last.
    screen.click(editor.x + 120, editor.y + 420);
    ASSERT_NO_FATAL_FAILURE(expectThePalettesSearchFieldKeepsItsKeys(screen, *window, editor, "muse"));
    EXPECT_TRUE(muse->running()) << log();
}

// A module dragged from the palette onto the canvas lands at the drop point, in MusE's plug-in window.
TEST_F(MusEGui, AModuleDraggedFromThePaletteLandsAtTheDropPoint) {
    ASSERT_NO_FATAL_FAILURE(openTheEditor());
    ASSERT_NO_FATAL_FAILURE(expectAModuleDraggedFromThePaletteLandsAtTheDropPoint(screen, *window, editor, "muse"));
    EXPECT_TRUE(muse->running()) << log();
}

}  // namespace
