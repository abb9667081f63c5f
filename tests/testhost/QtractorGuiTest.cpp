// The effect build in Qtractor's GUI on a virtual display of the test's own, driven with X Test
// pointer and key events only. Qtractor holds GTK 2, so the build runs bridged there. Its audio
// engine is JACK's, here a server of the test's own on JACK's dummy driver; its MIDI engine needs
// the ALSA sequencer, which this machine may lack: Qtractor then says so in a dialog and runs on
// with audio only. The session (made beforehand, the build on its track) opens, a double click on
// the build in the track's plug-in list opens its editor, a module goes in from the canvas's menu,
// the editor closes, "Save As..." saves and Qtractor is closed; the saved state holds the module,
// and Qtractor opened again on the saved file shows it in the editor.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/InstrumentedBuild.h"
#include "tests/testhost/EditorInAHost.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* qtractorProgram = "/usr/bin/qtractor";

// A session of one audio track with the build on it (FOLDER and PLUGIN filled in).
constexpr const char* sessionText = R"text(<!DOCTYPE qtractorSession>
<session name="dorvel" version="Qtractor 0.9.31">
 <properties>
  <directory>FOLDER</directory>
  <description></description>
  <sample-rate>48000</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <devices>
  <audio-engine>
   <audio-bus mode="duplex" name="Master">
    <channels>2</channels>
    <auto-connect>1</auto-connect>
   </audio-bus>
  </audio-engine>
 </devices>
 <tracks>
  <track name="Track 1" type="audio">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
   </properties>
   <view>
    <height>96</height>
   </view>
   <plugins>
    <plugin type="VST2">
     <filename>PLUGIN</filename>
     <index>0</index>
     <label>Dorvel_VST</label>
     <activated>1</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
)text";

std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// The build's layout in the saved session: Qtractor keeps the chunk compressed once more by Qt
// (a big-endian length, then zlib's stream), in base64.
std::string savedLayout(const fs::path& sessionFile) {
    const std::vector<uint8_t> packed =
        base64Bytes(elementText(fileText(sessionFile.string()), "<config key=\"chunk\"", "</config>"));
    if (packed.size() <= 4) return {};
    uLongf size = (uLongf{packed[0]} << 24) | (uLongf{packed[1]} << 16) | (uLongf{packed[2]} << 8) | packed[3];
    if (size == 0 || size > (256u << 20)) return {};
    std::vector<uint8_t> chunk(size);
    if (uncompress(chunk.data(), &size, packed.data() + 4, static_cast<uLong>(packed.size() - 4)) != Z_OK) return {};
    chunk.resize(size);
    return TestHost::unwrapLayout(chunk);
}

// Qtractor's lit plug-in lamp: bright green.
bool isLamp(const Rgb& c) { return c.green > 220 && c.red < 80 && c.blue < 100; }

class QtractorGui : public ::testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        DORVEL_REQUIRE_UNINSTRUMENTED_BUILD("Qtractor");
        if (!fileExists(jackServer)) GTEST_SKIP() << "no " << jackServer << " (Debian package jackd2 absent)";
        if (const std::string missing = hostGuiMissing(qtractorProgram, "qtractor"); !missing.empty()) GTEST_SKIP() << missing;
        // A home of each test's own: a process may run several.
        home = fs::path(hostHome()) /
               ("qtractor-gui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(home / "runtime");
        fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const fs::path build = linkTheBuildInto(home / "vst");
        session = home / "session" / "dorvel.qtr";
        fs::create_directories(session.parent_path());
        std::ofstream(session) << replaced(replaced(sessionText, "FOLDER", session.parent_path().string()), "PLUGIN",
                                           build.string());
        jackName = "dorvel-test-" + std::to_string(::getpid());
    }

    fs::path shot(const std::string& name) const { return fs::path("screenshots") / ("qtractor-" + name + ".png"); }
    std::string screenOnFailure(const std::string& run) {
        screen.screenshot(DefaultRootWindow(screen.display), shot(run + "-failed"));
        return shot(run + "-failed").string();
    }
    std::string log(const std::string& run) const { return fileText((home / ("qtractor-" + run + ".log")).string()); }

    // Qtractor on the session, its engine dialog answered, until its main window shows the session.
    std::unique_ptr<HostProcess> startQtractor(const std::string& run, const fs::path& file) {
        auto qtractor = std::make_unique<HostProcess>(
            std::vector<std::string>{qtractorProgram, file.string()},
            std::vector<std::string>{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                     "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                     "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                     "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "JACK_DEFAULT_SERVER=" + jackName,
                                     "JACK_NO_START_SERVER=1", "VST_PATH=" + (home / "vst").string(),
                                     "LXVST_PATH=" + (home / "vst").string(), "DISPLAY=" + screen.displayName(),
                                     "NO_AT_BRIDGE=1"},
            home / ("qtractor-" + run + ".log"));
        EXPECT_TRUE(qtractor->started());
        return qtractor;
    }
    // The main window with the session, answering the dialog about the engine where it comes.
    std::optional<Window> waitForTheSession(HostProcess& qtractor, const fs::path& file) {
        std::optional<Window> main;
        waitUntil(
            [&] {
                if (screen.windowTitled("Error \u2014 Qtractor")) screen.key("Return");
                main = screen.windowTitled(file.filename().string() + " \u2014 Qtractor");
                return main.has_value() || !qtractor.running();
            },
            seconds(120));
        return main;
    }
    // A double click on the build in the track's plug-in list (right of its lamp, the lowest lit
    // lamp in the track list: the bus's icon above has one too), then the editor in its window.
    void openTheEditor(Window main, const std::string& run, int pins) {
        const Rect frame = screen.geometry(main);
        std::optional<std::pair<int, int>> lamp;
        ASSERT_TRUE(waitUntil(
            [&] {
                const Pixels list = screen.grab({frame.x, frame.y + frame.height / 6, frame.width / 3, frame.height / 2});
                lamp.reset();
                for (int y = 0; y < list.area.height; ++y)
                    for (int x = 0; x < list.area.width; ++x)
                        if (isLamp(list.rgb[static_cast<size_t>(y * list.area.width + x)]))
                            lamp = std::pair<int, int>{list.area.x + x, list.area.y + y};
                return lamp.has_value();
            },
            seconds(60)))
            << "no plug-in in the track list (" << screenOnFailure(run) << ")\n" << log(run);
        screen.screenshot(main, shot(run + "-session"));
        const int x = lamp->first + 25, y = lamp->second - 2;
        screen.doubleClick(x, y);
        window = screen.waitForWindowTitled("Dorvel VST - Track 1", seconds(90));
        ASSERT_TRUE(window) << "no plug-in window (" << screenOnFailure(run) << ")\n" << log(run);
        const std::optional<Rect> inside = editorIn(screen, *window, seconds(90));
        ASSERT_TRUE(inside) << "no editor in the plug-in window (" << screenOnFailure(run) << ")";
        editor = *inside;
        ASSERT_TRUE(waitUntil([&] { return audioPins(screen.grab(editor)) >= pins; }, seconds(90)))
            << "the editor drew " << audioPins(screen.grab(editor)) << " pins, not " << pins << " ("
            << screenOnFailure(run) << ")";
        EXPECT_FALSE(editorHasTheFocus(screen, *window, editor)) << "the editor took the keyboard unclicked (" << screenOnFailure(run) << ")";
    }
    // The editor's window closed (the window manager's Alt+F4), then Qtractor's.
    void closeTheEditorAndQuit(HostProcess& qtractor, const std::string& run) {
        screen.key("F4", {"alt"});
        ASSERT_TRUE(waitUntil([&] { return !screen.viewable(*window); }, seconds(60)))
            << "the plug-in window stayed (" << screenOnFailure(run) << ")";
        screen.key("F4", {"alt"});
        if (!waitUntil([&] { return !qtractor.running(); }, seconds(90)))
            FAIL() << "Qtractor did not end on Alt+F4 (" << screenOnFailure(run) << ")\n" << log(run);
    }

    fs::path home, session;
    std::string jackName;
    HostDisplay screen;
    std::unique_ptr<HostProcess> jack;
    std::optional<Window> window;
    Rect editor;
};

TEST_F(QtractorGui, AModuleInsertedInTheEditorIsSavedAndThereWhenTheSessionOpensAgain) {
    std::string why;
    ASSERT_TRUE(screen.start(home, why)) << why;
    ASSERT_NO_FATAL_FAILURE(startJackServer(jack, jackName, home / "jack.log"));
    ASSERT_TRUE(savedLayout(session).empty()) << "the session starts with the build's own state";
    const fs::path savedAs = session.parent_path() / "dorvel.1.qtr";
    {
        auto qtractor = startQtractor("first", session);
        const std::optional<Window> main = waitForTheSession(*qtractor, session);
        ASSERT_TRUE(main) << "Qtractor did not open the session (" << screenOnFailure("first") << ")\n" << log("first");
        // The pass-through layout: the device's two boxes with two audio pins each.
        ASSERT_NO_FATAL_FAILURE(openTheEditor(*main, "first", 4));
        screen.screenshot(*window, shot("editor"));
        ASSERT_NO_FATAL_FAILURE(expectDeleteDeletesASelectedCable(screen, *window, editor, "qtractor"));
        ASSERT_TRUE(insertFromTheCanvasMenu(screen, editor, shot("canvas-menu")))
            << "no module came in from the canvas's menu (" << screenOnFailure("first") << ")";
        screen.screenshot(*window, shot("editor-inserted"));
        screen.key("F4", {"alt"});
        ASSERT_TRUE(waitUntil([&] { return !screen.viewable(*window); }, seconds(60)))
            << "the plug-in window stayed (" << screenOnFailure("first") << ")";
        // Qtractor does not count an edit inside a plug-in's own editor as a change of the session:
        // its Save stays off, and a user saves with "Save As..." (Alt+F, A), whose file dialog
        // offers the next free name beside the session.
        screen.key("f", {"alt"});
        screen.key("a");
        ASSERT_TRUE(screen.waitForWindowTitled("Save Session", seconds(60)))
            << "no file dialog (" << screenOnFailure("first") << ")";
        screen.key("Return");
        ASSERT_TRUE(waitUntil([&] { return savedLayout(savedAs).find("com.quorel.AudioBuffer") != std::string::npos; },
                              seconds(60)))
            << "no saved state with the module in " << savedAs << " (" << screenOnFailure("first") << ")\n"
            << fileText(savedAs.string());
        screen.key("F4", {"alt"});
        ASSERT_TRUE(waitUntil([&] { return !qtractor->running(); }, seconds(90)))
            << "Qtractor did not end on Alt+F4 (" << screenOnFailure("first") << ")\n" << log("first");
    }
    {
        auto qtractor = startQtractor("second", savedAs);
        const std::optional<Window> main = waitForTheSession(*qtractor, savedAs);
        ASSERT_TRUE(main) << "Qtractor did not open the session (" << screenOnFailure("second") << ")\n" << log("second");
        // The device's boxes and the module's.
        ASSERT_NO_FATAL_FAILURE(openTheEditor(*main, "second", 8));
        screen.screenshot(*window, shot("editor-reopened"));
        ASSERT_NO_FATAL_FAILURE(closeTheEditorAndQuit(*qtractor, "second"));
    }
}

// A module dragged from the palette onto the canvas lands at the drop point, in the bridged editor
// inside Qtractor's plug-in window.
TEST_F(QtractorGui, AModuleDraggedFromThePaletteLandsAtTheDropPoint) {
    std::string why;
    ASSERT_TRUE(screen.start(home, why)) << why;
    ASSERT_NO_FATAL_FAILURE(startJackServer(jack, jackName, home / "jack.log"));
    auto qtractor = startQtractor("drag", session);
    const std::optional<Window> main = waitForTheSession(*qtractor, session);
    ASSERT_TRUE(main) << "Qtractor did not open the session (" << screenOnFailure("drag") << ")\n" << log("drag");
    ASSERT_NO_FATAL_FAILURE(openTheEditor(*main, "drag", 4));
    ASSERT_NO_FATAL_FAILURE(expectAModuleDraggedFromThePaletteLandsAtTheDropPoint(screen, *window, editor, "qtractor"));
}

}  // namespace
