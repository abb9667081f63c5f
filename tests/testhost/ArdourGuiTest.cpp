// The effect build in Ardour 7's own GUI on a virtual display of the test's own, driven as a user
// drives it, with X Test pointer and key events only: the session (made beforehand by Ardour's Lua
// tool, the build already on its track) opens, the mixer shows, the build's editor opens from the
// plug-in's context menu in the mixer strip and draws in Ardour's plug-in window, a module goes in
// from the canvas's menu, the window closes, Ctrl+S saves and Ctrl+Q quits. The saved state holds
// the module; Ardour's exporter renders the session; Ardour opens it again, the editor shows the
// module, it saves again, and the second render is the first, sample for sample. Ardour holds GTK 2,
// so the build runs bridged there.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "plugin/BridgeProtocol.h"
#include "tests/testhost/ArdourSessions.h"
#include "tests/testhost/EditorInAHost.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
using namespace quorel::test::ardour;
namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* ardourProgram = "/usr/bin/ardour";

// Ardour's own settings in the private home: no first-run wizard, the dummy backend offered and
// started without the audio set-up dialog.
constexpr const char* ardourConfig = R"text(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)text";

// Ardour's dark theme fills a plug-in before the fader with this colour in the processor box.
constexpr Rgb preFaderPlugin{116, 54, 54};

// Where PIXELS hold COLOUR (their bounding box), empty where nowhere.
std::optional<Rect> areaOf(const Pixels& pixels, const Rgb& colour) {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (int y = 0; y < pixels.area.height; ++y)
        for (int x = 0; x < pixels.area.width; ++x)
            if (sameColour(pixels.rgb[static_cast<size_t>(y * pixels.area.width + x)], colour)) {
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return std::nullopt;
    return Rect{pixels.area.x + left, pixels.area.y + top, right - left + 1, bottom - top + 1};
}

// A highlighted menu row of Ardour's theme: a blue band.
bool isMenuHighlight(const Rgb& c) { return c.blue > 150 && c.blue > c.red + 60; }

// The layout in the build's state as the saved session holds it (empty when there is none).
std::string savedLayout(const fs::path& sessionFile) {
    return TestHost::unwrapLayout(base64Bytes(elementText(fileText(sessionFile.string()), "<chunk ", "</chunk>")));
}

// The layout in the state the plug-in's process PID last kept in its shared block for a successor
// (empty while it keeps none, or is writing one).
std::string keptLayout(pid_t pid) {
    namespace bridge = quorel::bridge;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable).string().find("memfd:dorvel-bridge") == std::string::npos) continue;
        const int block = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (block < 0) continue;
        bridge::ControlHeader header;
        std::vector<uint8_t> kept;
        if (::pread(block, &header, sizeof header, bridge::controlOffset) == static_cast<ssize_t>(sizeof header) &&
            header.keptSerial.load() % 2 == 0 && header.keptSize > 0 && header.keptSize <= bridge::payloadCapacity) {
            kept.resize(header.keptSize);
            if (::pread(block, kept.data(), kept.size(), bridge::keptOffset) != static_cast<ssize_t>(kept.size())) kept.clear();
        }
        ::close(block);
        return TestHost::unwrapLayout(kept);
    }
    return {};
}

class ArdourGui : public ArdourSession {
protected:
    void SetUp() override {
        ArdourSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (const std::string missing = hostGuiMissing(ardourProgram, "ardour"); !missing.empty()) GTEST_SKIP() << missing;
    }

    // Ardour's GUI on the session, until its main window shows.
    std::unique_ptr<HostProcess> startArdour(const std::string& run) {
        auto ardour = std::make_unique<HostProcess>(
            std::vector<std::string>{ardourProgram, "--no-splash", "--no-announcements", (session / "level.ardour").string()},
            std::vector<std::string>{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                     "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                     "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                     "LXVST_PATH=" + (home / "vst").string(), "VST_PATH=" + (home / "vst").string(),
                                     "DISPLAY=" + screen.displayName(), "NO_AT_BRIDGE=1"},
            home / ("ardour-" + run + ".log"));
        EXPECT_TRUE(ardour->started());
        return ardour;
    }
    std::string log(const std::string& run) { return fileText((home / ("ardour-" + run + ".log")).string()); }
    fs::path shot(const std::string& name) const { return fs::path("screenshots") / ("ardour-" + name + ".png"); }

    // A pass-through session of LENGTH seconds for the test NAME, and Ardour's GUI on it (its log
    // and screenshots named RUN) with the build's editor open in its plug-in window: ARDOUR.
    void startWithTheEditor(const std::string& name, int64_t length, const std::string& run,
                            std::unique_ptr<HostProcess>& ardour) {
        ASSERT_NO_FATAL_FAILURE(prepare(name));
        ASSERT_NO_FATAL_FAILURE(makeLevelSession(length, TestHost::passThroughLayout(2)));
        writeFile(home / ".config/ardour7/config", ardourConfig);
        writeFile(home / ".config/ardour7/.a7", "");
        std::string why;
        ASSERT_TRUE(screen.start(home, why)) << why;
        ardour = startArdour(run);
        ASSERT_NO_FATAL_FAILURE(openTheEditor(*ardour, run, 4));
    }

    // In the shown session: the mixer (Alt+M), the build's entry in the track's strip found by its
    // colour, its context menu (right click) and its "Edit..." item, the row below the first one;
    // then the build's editor drawing inside Ardour's plug-in window, PINS audio pins or more.
    void openTheEditor(HostProcess& ardour, const std::string& run, int pins) {
        const std::optional<Window> main = screen.waitForWindowTitled("level - Ardour", seconds(120));
        ASSERT_TRUE(main) << "Ardour's main window did not show (" << screenOnFailure(run) << ")\n" << log(run);
        // The main window takes the keyboard with a click on its title bar; Alt+M shows the mixer
        // (asked again while it has not come: Ardour may still be busy with the session).
        const Rect frame = screen.geometry(*main);
        auto showMixer = [&] {
            screen.click(frame.centreX(), frame.y - 8);
            screen.key("m", {"alt"});
        };
        showMixer();
        // The strip lays itself out in steps: the entry counts once it stays put.
        std::optional<Rect> entry, last;
        auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil(
            [&] {
                if (std::chrono::steady_clock::now() - asked > seconds(10)) {
                    showMixer();
                    asked = std::chrono::steady_clock::now();
                }
                last = entry;
                entry = areaOf(screen.grab(screen.geometry(*main)), preFaderPlugin);
                if (!entry || !last || entry->x != last->x || entry->y != last->y) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(400));
                    return false;
                }
                return true;
            },
            seconds(90)))
            << "no plug-in entry in the mixer (" << screenOnFailure(run) << ")\n" << log(run);
        screen.screenshot(*main, shot(run + "-mixer"));
        screen.click(entry->centreX(), entry->centreY(), 3);
        // The menu opens at the pointer with its first row lit under it; "Edit..." is the next row.
        const int column = entry->centreX() + 40;
        int top = -1, bottom = -1;
        ASSERT_TRUE(waitUntil(
            [&] {
                const Pixels strip = screen.grab({column, entry->centreY() - 30, 1, 60});
                top = bottom = -1;
                for (int y = 0; y < strip.area.height; ++y)
                    if (isMenuHighlight(strip.rgb[static_cast<size_t>(y)])) {
                        if (top < 0) top = strip.area.y + y;
                        bottom = strip.area.y + y;
                    }
                return top >= 0 && bottom - top > 8;
            },
            seconds(30)))
            << "no context menu at the plug-in (" << screenOnFailure(run) << ")";
        const int editRow = bottom + 1 + (bottom - top + 1) / 2;
        screen.move(column, editRow);
        // (most of the row: its label's strokes are not)
        auto lit = [&](int row) {
            const Pixels line = screen.grab({column - 30, row, 60, 1});
            return std::count_if(line.rgb.begin(), line.rgb.end(), isMenuHighlight) > 40;
        };
        ASSERT_TRUE(waitUntil([&] { return lit(editRow); }, seconds(30)))
            << "the menu's second row did not light up under the pointer (" << screenOnFailure(run) << "; rows "
            << top << " to " << bottom << ")";
        screen.screenshot(DefaultRootWindow(screen.display), shot(run + "-context-menu"));
        screen.click(column, editRow);
        window = screen.waitForWindowTitled("Dorvel VST", seconds(90));
        ASSERT_TRUE(window) << "no plug-in window\n" << log(run);
        // The editor is a window of the bridge's process inside Ardour's.
        const std::optional<Rect> inside = editorIn(screen, *window, seconds(90));
        ASSERT_TRUE(inside) << "no editor in the plug-in window\n" << log(run) << pluginLog();
        editor = *inside;
        ASSERT_TRUE(waitUntil([&] { return audioPins(screen.grab(editor)) >= pins; }, seconds(90)))
            << "the editor drew " << audioPins(screen.grab(editor)) << " pins, not " << pins << "\n" << pluginLog();
        (void)ardour;
    }
    // Closes the plug-in window (the window manager's Alt+F4), saves (Ctrl+S: the session file
    // changes) and quits (Ctrl+Q: Ardour ends).
    void closeSaveAndQuit(HostProcess& ardour, const std::string& run) {
        screen.key("F4", {"alt"});
        ASSERT_TRUE(waitUntil([&] { return !screen.viewable(*window); }, seconds(60))) << "the plug-in window stayed";
        const fs::path file = session / "level.ardour";
        struct stat before {};
        ::stat(file.c_str(), &before);
        const std::string textBefore = fileText(file.string());
        screen.key("s", {"ctrl"});
        ASSERT_TRUE(waitUntil(
            [&] {
                struct stat now {};
                return ::stat(file.c_str(), &now) == 0 &&
                       (now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec);
            },
            seconds(60)))
            << "Ctrl+S saved nothing\n" << log(run);
        screen.key("q", {"ctrl"});
        if (!waitUntil([&] { return !ardour.running(); }, seconds(90))) {
            screen.screenshot(DefaultRootWindow(screen.display), shot(run + "-quit"));
            FAIL() << "Ardour did not quit on Ctrl+Q (" << shot(run + "-quit") << ")\n" << log(run);
        }
        EXPECT_EQ(ardour.status(), 0) << log(run);
    }
    // The whole screen, where a step did not come: its file's name.
    std::string screenOnFailure(const std::string& run) {
        screen.screenshot(DefaultRootWindow(screen.display), shot(run + "-failed"));
        return shot(run + "-failed").string();
    }
    std::string pluginLog() const {
        std::string text;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(home / ".local/share/Quorel/Dorvel", error))
            if (entry.path().extension() == ".log") text += fileText(entry.path().string());
        return text;
    }

    void expectDeleteKeepsThePlugin(const std::string& name, const std::string& run, bool keyboard);

    HostDisplay screen;
    std::optional<Window> window;  // Ardour's plug-in window
    Rect editor;                   // the build's editor in it
};

TEST_F(ArdourGui, AModuleInsertedInTheEditorIsSavedReopenedAndRendersTheSame) {
    ASSERT_NO_FATAL_FAILURE(prepare("ardour-gui"));
    constexpr int64_t length = 2;
    ASSERT_NO_FATAL_FAILURE(makeLevelSession(length, TestHost::passThroughLayout(2)));
    writeFile(home / ".config/ardour7/config", ardourConfig);
    writeFile(home / ".config/ardour7/.a7", "");
    ASSERT_EQ(savedLayout(session / "level.ardour").find("AudioBuffer"), std::string::npos);
    std::string why;
    ASSERT_TRUE(screen.start(home, why)) << why;

    {
        auto ardour = startArdour("first");
        // The pass-through layout: the device's two boxes with two audio pins each.
        ASSERT_NO_FATAL_FAILURE(openTheEditor(*ardour, "first", 4));
        screen.screenshot(*window, shot("editor"));
        ASSERT_TRUE(insertFromTheCanvasMenu(screen, editor, shot("canvas-menu")))
            << "no module came in from the canvas's menu (" << screenOnFailure("first") << ")";
        screen.screenshot(*window, shot("editor-inserted"));
        ASSERT_NO_FATAL_FAILURE(closeSaveAndQuit(*ardour, "first"));
    }
    const std::string firstLayout = savedLayout(session / "level.ardour");
    ASSERT_NE(firstLayout.find("type=\"com.quorel.AudioBuffer"), std::string::npos) << firstLayout;
    const Render first = exportSession("level", home / "first.wav");
    ASSERT_EQ(first.channels, 2) << output;
    ASSERT_EQ(first.samples.size(), static_cast<size_t>(length * rate) * 2) << output;
    // The level region passes the patch.
    EXPECT_EQ(first.samples[static_cast<size_t>(rate)], 0.25f) << nonZero(first);

    {
        auto ardour = startArdour("second");
        // The device's boxes and the module's.
        ASSERT_NO_FATAL_FAILURE(openTheEditor(*ardour, "second", 8));
        screen.screenshot(*window, shot("editor-reopened"));
        ASSERT_NO_FATAL_FAILURE(closeSaveAndQuit(*ardour, "second"));
    }
    const std::string secondLayout = savedLayout(session / "level.ardour");
    EXPECT_NE(secondLayout.find("type=\"com.quorel.AudioBuffer"), std::string::npos) << secondLayout;
    const Render second = exportSession("level", home / "second.wav");
    ASSERT_EQ(second.samples.size(), first.samples.size()) << output;
    size_t differing = 0;
    for (size_t i = 0; i < first.samples.size(); ++i) differing += first.samples[i] != second.samples[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "first:" << nonZero(first) << "\nsecond:" << nonZero(second);
}

// The plug-in's process killed while the transport rolls: a new one comes with the patch and
// opens the editor again in Ardour's plug-in window; closing that window and opening it again
// (a double click on the entry) five times never ends Ardour, and the session saves the patch.
TEST_F(ArdourGui, AKilledPluginProcessComesBackWithItsPatchAndEditor) {
    std::unique_ptr<HostProcess> ardour;
    ASSERT_NO_FATAL_FAILURE(startWithTheEditor("ardour-gui-kill", 60, "kill", ardour));
    ASSERT_TRUE(insertFromTheCanvasMenu(screen, editor, shot("kill-canvas-menu"))) << screenOnFailure("kill");
    const int pins = audioPins(screen.grab(editor));
    // This session's plug-in process: a dorvel-bridge with the test's home.
    auto pluginProcess = [&]() -> pid_t {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const std::string text = fileText((entry.path() / "environ").string());
            if (fs::read_symlink(entry.path() / "exe", error).filename() == "dorvel-bridge" &&
                text.find(std::string("HOME=") + home.string() + '\0') != std::string::npos)
                return static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
        }
        return -1;
    };
    const pid_t first = pluginProcess();
    ASSERT_GT(first, 0);
    const std::optional<Window> mainWindow = screen.windowTitled("level - Ardour");
    ASSERT_TRUE(mainWindow);
    const Rect mainFrame = screen.geometry(*mainWindow);
    // Space is Ardour's once the window manager has given the main window the keyboard (the
    // editor held it since the insert) for a click on its title bar where the plug-in window,
    // placed over the main window's middle, leaves it bare.
    const Rect pluginFrame = screen.geometry(*window);
    const int titleX = mainFrame.x + mainFrame.width - 150;
    ASSERT_GE(titleX, pluginFrame.x + pluginFrame.width) << screenOnFailure("kill");
    screen.click(titleX, mainFrame.y - 8);
    ASSERT_TRUE(waitUntil([&] { return screen.holdsFocus(*mainWindow); }, seconds(30))) << screenOnFailure("kill");
    screen.key("space");
    // The plug-in's process keeps its state for a successor every half second (less often when
    // busy): the kill comes once the kept state holds the module.
    ASSERT_TRUE(waitFor(*ardour, [&] { return keptLayout(first).find("type=\"com.quorel.AudioBuffer") != std::string::npos; },
                        seconds(60)))
        << "the plug-in's process kept no state with the module: " << keptLayout(first) << "\n" << pluginLog();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    pid_t next = -1;
    ASSERT_TRUE(waitFor(*ardour, [&] { return (next = pluginProcess()) > 0 && next != first; }, seconds(30)))
        << "no new plug-in process\n" << pluginLog();
    auto editorBack = [&](const std::string& what) {
        const std::optional<Rect> inside = editorIn(screen, *window, seconds(60));
        ASSERT_TRUE(inside) << "no editor " << what << " (" << screenOnFailure("kill") << ")\n" << pluginLog();
        editor = *inside;
        ASSERT_TRUE(waitUntil([&] { return audioPins(screen.grab(editor)) >= pins; }, seconds(60)))
            << "the editor " << what << " drew " << audioPins(screen.grab(editor)) << " pins, not " << pins << " ("
            << screenOnFailure("kill") << ")";
    };
    ASSERT_NO_FATAL_FAILURE(editorBack("after the kill"));
    screen.screenshot(*window, shot("kill-editor-again"));
    for (int time = 1; time <= 5; ++time) {
        const Rect frame = screen.geometry(*window);
        screen.click(frame.centreX(), frame.y - 8);
        screen.key("F4", {"alt"});
        ASSERT_TRUE(waitUntil([&] { return !screen.viewable(*window); }, seconds(60))) << "close " << time;
        std::optional<Rect> entry;
        ASSERT_TRUE(waitUntil([&] { return (entry = areaOf(screen.grab(mainFrame), preFaderPlugin)).has_value(); }, seconds(30)));
        if (time == 1) {
            // The strip's meter, after the plug-in, shows the level region's sound again.
            const Rect meter{entry->x + 50, entry->y + 200, 20, 260};
            auto lit = [&] {
                const Pixels bars = screen.grab(meter);
                return std::count_if(bars.rgb.begin(), bars.rgb.end(), [](const Rgb& c) { return c.green > 150 && c.green > c.red + 40; });
            };
            EXPECT_TRUE(waitUntil([&] { return lit() > 100; }, seconds(20)))
                << lit() << " lit meter pixels (" << screenOnFailure("kill") << ")";
            screen.screenshot(*mainWindow, shot("kill-mixer-again"));
        }
        screen.doubleClick(entry->centreX(), entry->centreY());
        ASSERT_TRUE(waitFor(*ardour, [&] { return (window = screen.windowTitled("Dorvel VST")).has_value(); }, seconds(60)))
            << "open " << time << ": Ardour " << (ardour->running() ? "shows no plug-in window" : "ended") << "\n" << log("kill");
        ASSERT_NO_FATAL_FAILURE(editorBack("opened again"));
    }
    screen.screenshot(DefaultRootWindow(screen.display), shot("kill-reopened"));
    EXPECT_EQ(pluginProcess(), next);
    const std::string plugin = pluginLog();
    EXPECT_NE(plugin.find("ended (killed by signal 9"), std::string::npos) << plugin;
    EXPECT_NE(plugin.find("started again (pid " + std::to_string(next)), std::string::npos) << plugin;
    const Rect frame = screen.geometry(*window);
    screen.click(frame.centreX(), frame.y - 8);
    ASSERT_NO_FATAL_FAILURE(closeSaveAndQuit(*ardour, "kill"));
    EXPECT_NE(savedLayout(session / "level.ardour").find("type=\"com.quorel.AudioBuffer"), std::string::npos);
}

// A module dragged from the palette onto the canvas lands at the drop point, in the bridged editor
// inside Ardour's plug-in window.
TEST_F(ArdourGui, AModuleDraggedFromThePaletteLandsAtTheDropPoint) {
    std::unique_ptr<HostProcess> ardour;
    ASSERT_NO_FATAL_FAILURE(startWithTheEditor("ardour-drag", 1, "drag", ardour));
    ASSERT_NO_FATAL_FAILURE(expectAModuleDraggedFromThePaletteLandsAtTheDropPoint(screen, *window, editor, "ardour"));
}

}  // namespace

namespace {

// Delete on a cable selected in the editor, with the plug-in selected in Ardour's mixer strip (its
// context menu opened the editor): the cable goes, and the key never becomes Ardour's shortcut,
// which would remove the plug-in from the strip with its whole patch. The saved session still has
// the plug-in, its patch less that cable. With KEYBOARD on, the plug-in window's keyboard-focus
// button (the toolbar's last, at its right end) is clicked on first: Ardour then hands the plug-in
// every key.
void ArdourGui::expectDeleteKeepsThePlugin(const std::string& name, const std::string& run, bool keyboard) {
    std::unique_ptr<HostProcess> ardour;
    ASSERT_NO_FATAL_FAILURE(startWithTheEditor(name, 1, run, ardour));
    if (keyboard) {
        const Rect frame = screen.geometry(*window);
        screen.click(frame.x + frame.width - 23, frame.y + 16);
        // The button lights green when on.
        const Rect button{frame.x + frame.width - 45, frame.y + 4, 40, 26};
        auto green = [&] {
            const Pixels pixels = screen.grab(button);
            return std::count_if(pixels.rgb.begin(), pixels.rgb.end(), [](const Rgb& c) { return c.green > 150 && c.green > c.red + 40; });
        };
        ASSERT_TRUE(waitUntil([&] { return green() > 100; }, seconds(20)))
            << "the keyboard-focus button did not come on (" << screenOnFailure(run) << ")\n" << screen.tree(*window);
        screen.screenshot(*window, shot(run + "-focus-button"));
    }
    ASSERT_NO_FATAL_FAILURE(expectDeleteDeletesASelectedCable(screen, *window, editor, "ardour-" + run));
    ASSERT_NO_FATAL_FAILURE(closeSaveAndQuit(*ardour, run));
    const std::string layout = savedLayout(session / "level.ardour");
    EXPECT_NE(layout.find("D_testhost"), std::string::npos) << "the plug-in left the session\n" << fileText((session / "level.ardour").string());
    size_t links = 0;
    for (size_t at = layout.find("<Link"); at != std::string::npos; at = layout.find("<Link", at + 1)) ++links;
    EXPECT_EQ(links, 1u) << layout;
}

// An edit in the editor (a cable deleted) marks Ardour's session modified (the "*" before its main
// window's title, as a value moved in Ardour's own controls does) soon after it is made; Ctrl+S
// clears the mark, and a module inserted after that save marks it again, so that Ctrl+Q asks
// whether to save and Ardour stays. The opened session is not marked.
TEST_F(ArdourGui, EditsInTheEditorMarkTheSessionModifiedAndCtrlQAsksToSave) {
    std::unique_ptr<HostProcess> ardour;
    ASSERT_NO_FATAL_FAILURE(startWithTheEditor("ardour-modified", 1, "modified", ardour));
    const std::optional<Window> main = screen.windowTitled("level - Ardour");
    ASSERT_TRUE(main);
    auto marked = [&] { return screen.title(*main).rfind("*", 0) == 0; };
    std::this_thread::sleep_for(seconds(2));
    EXPECT_FALSE(marked()) << "opened: " << screen.title(*main);

    ASSERT_NO_FATAL_FAILURE(expectDeleteDeletesASelectedCable(screen, *window, editor, "ardour-modified"));
    EXPECT_TRUE(waitUntil(marked, seconds(20))) << "a cable deleted: " << screen.title(*main) << " ("
                                                << screenOnFailure("modified") << ")";

    // Ctrl+S in the main window (its title bar clicked right of the plug-in window, which stays in
    // front) saves and clears the mark.
    const Rect frame = screen.geometry(*main);
    const int titleX = frame.x + frame.width - 200, titleY = frame.y - 8;
    screen.click(titleX, titleY);
    screen.key("s", {"ctrl"});
    ASSERT_TRUE(waitUntil([&] { return !marked(); }, seconds(30))) << "Ctrl+S: " << screen.title(*main);

    ASSERT_TRUE(insertFromTheCanvasMenu(screen, editor, shot("modified-canvas-menu")))
        << "no module came in from the canvas's menu (" << screenOnFailure("modified") << ")";
    EXPECT_TRUE(waitUntil(marked, seconds(20))) << "a module inserted after the save: " << screen.title(*main) << " ("
                                                << screenOnFailure("modified") << ")\n" << pluginLog();
    screen.screenshot(DefaultRootWindow(screen.display), shot("modified-marked-again"));

    screen.click(titleX, titleY);
    screen.key("q", {"ctrl"});
    const std::optional<Window> asked = screen.waitForWindowTitled("Unsaved Session", seconds(30));
    ASSERT_TRUE(asked) << "Ctrl+Q did not ask to save (" << screenOnFailure("modified") << ")\n" << log("modified");
    EXPECT_TRUE(ardour->running());
    screen.screenshot(DefaultRootWindow(screen.display), shot("modified-quit-asks"));
    // Its "Save and quit", the last of its three buttons at the bottom right.
    const Rect dialog = screen.geometry(*asked);
    screen.click(dialog.x + dialog.width - 64, dialog.y + dialog.height - 29);
    ASSERT_TRUE(waitUntil([&] { return !ardour->running(); }, seconds(90)))
        << "Ardour did not save and quit (" << screenOnFailure("modified") << ")\n" << log("modified");
    EXPECT_EQ(ardour->status(), 0) << log("modified");
    const std::string layout = savedLayout(session / "level.ardour");
    EXPECT_NE(layout.find("type=\"com.quorel.AudioBuffer"), std::string::npos) << layout;
}

TEST_F(ArdourGui, DeleteOnASelectedCableDeletesTheCableAndThePluginStays) {
    expectDeleteKeepsThePlugin("ardour-keys", "keys", false);
}

TEST_F(ArdourGui, WithTheKeyboardFocusButtonOnDeleteOnASelectedCableDeletesTheCableAndThePluginStays) {
    expectDeleteKeepsThePlugin("ardour-keys-focus", "keys-focus", true);
}

}  // namespace
