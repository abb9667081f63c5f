// The effect build in Audacity's GUI on a virtual display of the test's own, driven with X Test
// pointer and key events only. Audacity is on the editor's own toolkit (wxWidgets on GTK 3), so
// the build runs in its process, and it applies an effect from a modal dialog whose grab would
// take the editor's clicks. A sound file opens, Ctrl+A selects it, the Effect menu (Alt+C) offers
// the build last, its dialog shows the editor; the palette's buttons take clicks, its search field
// takes typing, and its selecting, deleting and editing keys stay there: the selected module the
// palette put in stays; a module chosen from the canvas's menu comes in.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/InstrumentedBuild.h"
#include "tests/testhost/EditorInAHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* audacityProgram = "/usr/bin/audacity";

class AudacityGui : public ::testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        DORVEL_REQUIRE_UNINSTRUMENTED_BUILD("Audacity");
        if (const std::string missing = hostGuiMissing(audacityProgram, "audacity"); !missing.empty()) GTEST_SKIP() << missing;
        // A home of each test's own: a process may run several.
        home = fs::path(hostHome()) /
               ("audacity-gui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(home / "projects");
        fs::create_directories(home / ".config/audacity");
        linkTheBuildInto(home / "vst");
        // Its project files in the home too, and no splash screen.
        std::ofstream(home / ".config/audacity/audacity.cfg")
            << "PrefsVersion=1.1.1r1\n[Version]\nMajor=3\nMinor=2\nMicro=4\n[Directories]\nTempDir="
            << (home / "projects").string() << "\n[GUI]\nShowSplashScreen=0\n";
        steadyTextCursor(home / ".config");
        ASSERT_FALSE(writeStereoSine((home / "tone.wav").string(), 2 * 44100, 44100, 0.5).empty());
    }

    fs::path shot(const std::string& name) const { return fs::path("screenshots") / ("audacity-" + name + ".png"); }
    std::string screenOnFailure() {
        screen.screenshot(DefaultRootWindow(screen.display), shot("failed"));
        return shot("failed").string();
    }
    std::string log() const { return fileText((home / "audacity.log").string()); }
    int pins() { return audioPins(screen.grab(editor)); }

    // Audacity on the tone, until its project window shows: that window's place.
    void startAudacity(Rect& frame) {
        std::string why;
        ASSERT_TRUE(screen.start(home, why)) << why;
        audacity = std::make_unique<HostProcess>(
            std::vector<std::string>{audacityProgram, (home / "tone.wav").string()},
            std::vector<std::string>{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                     "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                     "XDG_CACHE_HOME=" + (home / ".cache").string(), "XDG_RUNTIME_DIR=" + home.string(),
                                     "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "DISPLAY=" + screen.displayName(),
                                     "VST_PATH=" + (home / "vst").string(), "LADSPA_PATH=" + (home / "none").string(),
                                     "LV2_PATH=" + (home / "none").string()},
            home / "audacity.log");
        ASSERT_TRUE(audacity->started());
        const std::optional<Window> main = screen.waitForWindowNamed("tone", seconds(180));
        ASSERT_TRUE(main) << "no project window (" << screenOnFailure() << ")\n" << log();
        frame = screen.geometry(*main);
    }
    // The build's editor in the host's window, drawing the default layout. Both of Audacity's
    // effect windows have a bar above the editor (the power button or "Preview" and "Apply", and
    // "Presets & settings"), which now and then is laid out only after the editor shows: the
    // editor then moves down under it, and its place is taken once it is there.
    void waitForTheEditorIn(Window window) {
        constexpr int belowTheBar = 40;
        std::optional<Rect> inside;
        ASSERT_TRUE(waitUntil(
            [&] {
                inside = editorIn(screen, window, seconds(1));
                return inside && inside->y - screen.geometry(window).y >= belowTheBar;
            },
            seconds(90)))
            << "no editor below the window's bar (" << screenOnFailure() << ")\n" << screen.tree(window);
        editor = *inside;
        ASSERT_TRUE(waitUntil([&] { return pins() >= 4; }, seconds(90)))
            << "the editor drew " << pins() << " pins (" << screenOnFailure() << ")";
        EXPECT_FALSE(editorHasTheFocus(screen, window, editor)) << "the editor took the keyboard unclicked (" << screenOnFailure() << ")";
    }
    // The sound selected and the build applied from the Effect menu: its modal dialog.
    void openTheApplyDialog() {
        Rect frame;
        ASSERT_NO_FATAL_FAILURE(startAudacity(frame));
        ASSERT_TRUE(waitUntil(
            [&] {
                screen.click(frame.centreX(), frame.y - 8);
                screen.key("a", {"ctrl"});
                screen.key("c", {"alt"});
                screen.key("Up");
                screen.key("Return");
                window = screen.waitForWindowNamed("Dorvel VST", seconds(20));
                return window.has_value();
            },
            seconds(90)))
            << "no effect dialog (" << screenOnFailure() << ")\n" << log();
        ASSERT_NO_FATAL_FAILURE(waitForTheEditorIn(*window));
    }

    // The realtime effect window of the track: its "Effects" button (the track's panel, where
    // Audacity's font puts it) opens the side panel, whose "Add effect" menu takes the build (Down
    // lights the first vendor, Down the next, ours, Right opens its submenu, Return takes its only
    // entry); the effect's row opens the window, which is not modal. Each step waits for what the
    // one before brought: the panel drawn, the menu and then its submenu mapped.
    void openTheRealtimeEffectWindow() {
        Rect frame;
        ASSERT_NO_FATAL_FAILURE(startAudacity(frame));
        // The panel's white, where the track's grey is without it.
        auto panelShown = [&] {
            const Rgb c = screen.grab({frame.x + 100, frame.y + 300, 1, 1}).rgb[0];
            return c.red > 235 && c.green > 235 && c.blue > 235;
        };
        ASSERT_TRUE(waitUntil(
            [&] {
                if (panelShown()) return true;
                screen.click(frame.x + 52, frame.y + 167);
                return waitUntil(panelShown, seconds(15));
            },
            seconds(60)))
            << "no realtime effects panel (" << screenOnFailure() << ")\n" << log();
        std::vector<Window> before = screen.shownTopLevels();
        ASSERT_TRUE(waitUntil(
            [&] {
                screen.click(frame.x + 128, frame.y + 147);
                return screen.waitForNewTopLevel(before, seconds(15)).has_value();
            },
            seconds(60)))
            << "no \"Add effect\" menu (" << screenOnFailure() << ")\n" << log();
        screen.screenshot(DefaultRootWindow(screen.display), shot("add-effect-menu"));
        before = screen.shownTopLevels();
        for (const char* key : {"Down", "Down", "Right"}) screen.key(key);
        ASSERT_TRUE(screen.waitForNewTopLevel(before, seconds(30))) << "no submenu (" << screenOnFailure() << ")";
        screen.key("Return");
        ASSERT_TRUE(waitUntil(
            [&] {
                screen.click(frame.x + 133, frame.y + 157);
                window = screen.waitForWindowTitled("Dorvel VST - tone", seconds(10));
                return window.has_value();
            },
            seconds(60)))
            << "no realtime effect window (" << screenOnFailure() << ")\n" << log();
        ASSERT_NO_FATAL_FAILURE(waitForTheEditorIn(*window));
    }

    fs::path home;
    HostDisplay screen;
    Rect editor;
    std::unique_ptr<HostProcess> audacity;
    std::optional<Window> window;  // the host's window with the editor
};

TEST_F(AudacityGui, TheApplyDialogsEditorTakesClicksAndThePalettesSearchFieldKeepsItsKeys) {
    ASSERT_NO_FATAL_FAILURE(openTheApplyDialog());
    const std::optional<Window> dialog = window;
    screen.screenshot(*dialog, shot("dialog"));
    // The editor covers the whole of the dialog's place for it, its status line at the bottom
    // included: none of that place is left unpainted beside or below it.
    {
        const std::optional<Window> canvas = screen.deepestChildOfWidth(*dialog, 800);
        const std::optional<Window> own = canvas ? screen.parentOf(*canvas) : std::nullopt;
        const std::optional<Window> place = own ? screen.parentOf(*own) : std::nullopt;
        ASSERT_TRUE(place) << screen.tree(*dialog);
        const Rect ownArea = screen.geometry(*own), placeArea = screen.geometry(*place);
        EXPECT_TRUE(ownArea.width >= placeArea.width && ownArea.height >= placeArea.height)
            << "the editor is " << ownArea.width << "x" << ownArea.height << " in a place of " << placeArea.width << "x"
            << placeArea.height << " (" << shot("dialog") << ")\n" << screen.tree(*dialog);
        // The status line's plain strip left of its texts, where nothing of the host's shows.
        auto statusLineDrawn = [&] {
            const Pixels strip = screen.grab({placeArea.x + 10, placeArea.y + placeArea.height - 14, 300, 8});
            const Rgb first = strip.rgb.front();
            return first.red > 180 && std::all_of(strip.rgb.begin(), strip.rgb.end(), [&](const Rgb& c) {
                       return std::abs(c.red - first.red) < 10 && std::abs(c.green - first.green) < 10 &&
                              std::abs(c.blue - first.blue) < 10;
                   });
        };
        EXPECT_TRUE(waitUntil(statusLineDrawn, seconds(30))) << "no status line (" << screenOnFailure() << ")";
    }

    ASSERT_NO_FATAL_FAILURE(expectDeleteDeletesASelectedCable(screen, *dialog, editor, "audacity"));
    // The palette's module lands where the canvas was clicked last: left of the device, above
    // where the canvas's menu is opened below.
    screen.click(editor.x + 120, editor.y + 200);
    ASSERT_NO_FATAL_FAILURE(expectThePalettesSearchFieldKeepsItsKeys(screen, *dialog, editor, "audacity"));
    // A right click on the canvas's background opens its menu, and its choice is made while the
    // host's modal dialog is open: a module comes in.
    ASSERT_TRUE(insertFromTheCanvasMenu(screen, editor, shot("canvas-menu")))
        << "no module came in from the canvas's menu (" << screenOnFailure() << ")";
    screen.screenshot(*dialog, shot("inserted"));
    EXPECT_TRUE(audacity->running()) << log();
}

// A module dragged from the palette onto the canvas lands at the drop point, in the editor inside
// the modal Apply dialog, whose grab holds every other window's input.
TEST_F(AudacityGui, AModuleDraggedFromThePaletteLandsAtTheDropPointInTheApplyDialog) {
    ASSERT_NO_FATAL_FAILURE(openTheApplyDialog());
    ASSERT_NO_FATAL_FAILURE(expectAModuleDraggedFromThePaletteLandsAtTheDropPoint(screen, *window, editor, "audacity"));
    EXPECT_TRUE(audacity->running()) << log();
}

// After a drop from the palette the canvas draws its new module: the palette's pane and the status
// line stay drawn all the while (the editor's window is no part of Audacity's window tree, whose
// frames would take them away until the canvas's frame is done).
TEST_F(AudacityGui, ThePalettesPaneAndTheStatusLineStayDrawnAfterADrop) {
    ASSERT_NO_FATAL_FAILURE(openTheApplyDialog());
    std::pair<int, int> row;
    ASSERT_NO_FATAL_FAILURE(expectAModuleDraggedFromThePaletteLandsAtTheDropPoint(screen, *window, editor, "audacity-drawn", &row));
    // The ink (dark pixels) of the pane's rows and of the status line's texts below the canvas.
    const Rect pane{editor.x + editor.width - 250, editor.y + 60, 250, editor.height - 90};
    const Rect status{editor.x + 300, editor.y + editor.height - 16, 400, 14};
    auto ink = [&](const Pixels& pixels, const Rect& area) {
        long dark = 0;
        for (int y = area.y; y < area.y + area.height; ++y)
            for (int x = area.x; x < area.x + area.width; ++x) {
                const Rgb c = pixels.at(x, y);
                dark += c.red < 100 && c.green < 100 && c.blue < 100 ? 1 : 0;
            }
        return dark;
    };
    const Pixels before = screen.grab(editor);
    const long paneInk = ink(before, pane), statusInk = ink(before, status);
    ASSERT_GT(paneInk, 1000) << "no rows in the palette (" << screenOnFailure() << ")";
    ASSERT_GT(statusInk, 50) << "no status texts (" << screenOnFailure() << ")";
    // Another drop, and the editor looked at from about 100 ms after it for half a second.
    screen.drag(row.first, row.second, editor.x + 150, editor.y + 250);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    for (int look = 0; look < 10; ++look) {
        const Pixels now = screen.grab(editor);
        const long paneNow = ink(now, pane), statusNow = ink(now, status);
        ASSERT_TRUE(paneNow > paneInk / 2 && statusNow > statusInk / 2)
            << (100 + look * 50) << " ms after the drop the pane has " << paneNow << " dark pixels (" << paneInk
            << " before), the status line " << statusNow << " (" << statusInk << ") (" << screenOnFailure() << ")";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(audacity->running()) << log();
}

// The same in the realtime effect window.
TEST_F(AudacityGui, AModuleDraggedFromThePaletteLandsAtTheDropPointInTheRealtimeEffectWindow) {
    ASSERT_NO_FATAL_FAILURE(openTheRealtimeEffectWindow());
    ASSERT_NO_FATAL_FAILURE(expectAModuleDraggedFromThePaletteLandsAtTheDropPoint(screen, *window, editor, "audacity-realtime"));
    EXPECT_TRUE(audacity->running()) << log();
}

// Audacity takes the keys of its shortcuts in the realtime effect window unless the editor has
// them. After a click into the editor, Delete deletes a selected cable (not the audio), and the
// palette's search field keeps its keys, letters that are Audacity's shortcuts among them ("c"
// would start a cut preview, "x" cut the audio).
TEST_F(AudacityGui, TheRealtimeEffectWindowsEditorKeepsTheKeysTypedIntoIt) {
    ASSERT_NO_FATAL_FAILURE(openTheRealtimeEffectWindow());
    screen.screenshot(*window, shot("realtime"));
    ASSERT_NO_FATAL_FAILURE(expectDeleteDeletesASelectedCable(screen, *window, editor, "audacity-realtime"));
    screen.click(editor.x + 120, editor.y + 200);
    ASSERT_NO_FATAL_FAILURE(expectThePalettesSearchFieldKeepsItsKeys(screen, *window, editor, "audacity-realtime"));
    // More of Audacity's shortcut letters and Space into the field: no dialog of Audacity's comes
    // (a cut preview without a sound device ends in one).
    screen.type("crjx");
    screen.key("space");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    screen.screenshot(DefaultRootWindow(screen.display), shot("realtime-typed"));
    EXPECT_FALSE(screen.windowTitled("Error")) << "Audacity took a letter (" << shot("realtime-typed") << ")";
    EXPECT_TRUE(audacity->running()) << log();
}

}  // namespace
