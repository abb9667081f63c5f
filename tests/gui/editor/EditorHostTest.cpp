// The editor of a real plug-in build inside the test host's own X11 windows, each run a process
// of its own (the toolkit starts once per process): drawing, reopening, two instances with the
// library unloaded between cycles, a host that destroys its window first, a GLib-loop host, a
// GTK 2 or GTK 4 host, no display, and a cable and a box move made with XTest input on the canvas.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <wx/image.h>
#include <wx/imagpng.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/XClipboardPeer.h"

namespace quorel::test {
namespace {

std::string pluginPath() { return std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2.so"; }

struct HostRun {
    int status = -1;  // the exit code
    std::string output;
    bool has(const std::string& line) const { return ("\n" + output).find("\n" + line + "\n") != std::string::npos; }
    int count(const std::string& line) const {
        int n = 0;
        std::istringstream lines(output);
        for (std::string l; std::getline(lines, l);) n += l == line ? 1 : 0;
        return n;
    }
};

class EditorHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / ("dorvel-editor-" + std::to_string(getpid()) + "-" +
                                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder / "home");
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr && wxImage::FindHandler("PNG file") == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The test host in editor mode with a private HOME; a GTK critical ends it (and fails the run)
    // unless the environment sets G_DEBUG itself.
    HostRun run(const std::string& options, const std::string& environment = "") const {
        return runHost("--editor --plugin '" + pluginPath() + "' " + options, environment);
    }
    HostRun runHost(const std::string& arguments, const std::string& environment, int retries = 2) const {
        const bool ownDebug = environment.find("G_DEBUG=") != std::string::npos;
        // A host run that hangs (a box nobody answers, a loop that never ends) fails as one.
        const std::string command = "timeout 120 env " + environment + " HOME='" + (folder / "home").string() +
                                    "' XDG_DATA_HOME= XDG_CONFIG_HOME= GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 "
                                    "NO_AT_BRIDGE=1 " + (ownDebug ? "" : "G_DEBUG=fatal-criticals ") + "'" +
                                    DORVEL_TESTHOST_PROGRAM + "' " + arguments + " 2>&1";
        HostRun result;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Now and then LeakSanitizer's own thread-stopping tracer crashes at a toolkit process's
        // exit, before any check (a fault of the sanitizer's runtime, not of the run): such a run
        // is made again, so that its leaks are checked after all.
        const bool tracerCrashed = result.output.find("Tracer caught signal") != std::string::npos &&
                                   result.output.find("LeakSanitizer has encountered a fatal error") != std::string::npos;
        if (result.status != 0 && tracerCrashed && retries > 0) return runHost(arguments, environment, retries - 1);
        return result;
    }
    std::string file(const std::string& name) const { return (folder / name).string(); }
    // The build's plug-in and resource folder in a folder of the test's own, less the named
    // entries of the resources (links to the build's files).
    std::string installedWithout(const std::string& left, const std::string& into = "installed") const {
        const std::filesystem::path installed = folder / into;
        const std::filesystem::path resources = std::filesystem::path(DORVEL_PLUGIN_FOLDER) / "DORVELVSTP2";
        std::filesystem::create_directories(installed / "DORVELVSTP2");
        std::filesystem::create_symlink(pluginPath(), installed / "DORVELVSTP2.so");
        for (const auto& entry : std::filesystem::directory_iterator(resources))
            if (entry.path().filename() != left)
                std::filesystem::create_symlink(entry.path(), installed / "DORVELVSTP2" / entry.path().filename());
        return (installed / "DORVELVSTP2.so").string();
    }
    // The plug-in's log in the private home.
    std::filesystem::path logFile() const {
        return folder / "home/.local/share/Quorel/Dorvel/dorvelpluginVSTdorvel-testhost.log";
    }
    // A first run of the editor with a screenshot (and the options): the default layout's
    // device shows as two boxes with two audio pins each, found in the picture by rows.
    void firstLook(const std::string& options, wxImage& shot, std::vector<std::vector<struct Point>>& rows) const;
    std::string paletteGainScript(const std::string& fieldKeys) const;
    bool expectNoEditor(const struct NoEditorCase& c, std::string& skipped) const;

    std::filesystem::path folder;
};

struct Point {
    int x = 0, y = 0;
};

bool isPinColour(const wxImage& image, int x, int y) {
    const Rgb c = pixelAt(image, x, y);
    return c.red > 200 && c.green > 170 && c.green < 230 && c.blue < 100;
}

// The centres of the audio pins (yellow squares; cables are too thin to hold a 5 by 5 block),
// by rows from the top, left to right.
std::vector<std::vector<Point>> audioPinRows(const wxImage& image) {
    std::vector<Point> corners;
    for (int y = 0; y + 5 < image.GetHeight(); ++y)
        for (int x = 0; x + 5 < image.GetWidth(); ++x) {
            bool block = true;
            for (int dy = 0; dy < 5 && block; ++dy)
                for (int dx = 0; dx < 5 && block; ++dx) block = isPinColour(image, x + dx, y + dy);
            const bool known = std::any_of(corners.begin(), corners.end(), [&](const Point& p) {
                return std::abs(p.x - x) < 8 && std::abs(p.y - y) < 8;
            });
            if (block && !known) corners.push_back({x, y});
        }
    std::vector<std::vector<Point>> rows;
    for (const Point& corner : corners) {
        const Point centre{corner.x + 2, corner.y + 2};
        auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<Point>& r) { return std::abs(r[0].y - centre.y) < 4; });
        if (row == rows.end())
            rows.push_back({centre});
        else
            row->push_back(centre);
    }
    for (auto& row : rows) std::sort(row.begin(), row.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[0].y < b[0].y; });
    return rows;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<Point> boxPlacements(const std::string& layout) {
    std::vector<Point> places;
    static const std::regex geometry("<Geometry x=\"(-?[0-9]+)\" y=\"(-?[0-9]+)\" w=\"100\"");
    for (auto it = std::sregex_iterator(layout.begin(), layout.end(), geometry); it != std::sregex_iterator(); ++it)
        places.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
    return places;
}

TEST_F(EditorHostTest, OpensDrawsAndReopensThreeTimesWhileTheHostKeepsItsXErrors) {
    REQUIRE_DISPLAY();
    const HostRun result = run("--cycles 3 --x-error-handler --screenshot '" + file("editor.png") + "'", "LC_ALL=C.UTF-8");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.count("locale C"), 3) << "the toolkit's start leaves the host's locale alone";
    EXPECT_EQ(result.count("glib names (none) (none)"), 3) << "and GLib's program name unset, as the host left it";
    EXPECT_EQ(result.count("editor flag 0 1"), 3) << result.output;
    EXPECT_EQ(result.count("rect 0 799 599"), 3);
    EXPECT_EQ(result.count("open 0 1"), 3);
    EXPECT_EQ(result.count("closed 0"), 3);
    EXPECT_TRUE(result.has("host x errors 1")) << "the host's own handler hears its own errors";
    EXPECT_TRUE(result.has("screenshot 1"));

    wxImage shot;
    ASSERT_TRUE(shot.LoadFile(file("editor.png"), wxBITMAP_TYPE_PNG));
    saveScreenshot(shot, "editor_in_host_window", 1);
    ASSERT_EQ(shot.GetWidth(), 799);
    ASSERT_EQ(shot.GetHeight(), 599);
    // The canvas's dark background above, the light status line below, and the default layout's
    // plug-in device: two boxes, their two audio pins each.
    const Rgb canvas = pixelAt(shot, 50, 50);
    EXPECT_LT(canvas.red, 100) << canvas;
    const Rgb status = pixelAt(shot, 200, 590);
    EXPECT_GT(status.red, 200) << status;
    const auto rows = audioPinRows(shot);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[1].size(), 2u);
}

TEST_F(EditorHostTest, TwoInstancesAtOnceWithTheLibraryUnloadedBetweenCyclesAndTwoBuilds) {
    REQUIRE_DISPLAY();
    const HostRun result = run("--instances 2 --reload --cycles 3 --idle-ms 200");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.count("open 0 1"), 3) << result.output;
    EXPECT_EQ(result.count("open 1 1"), 3);
    EXPECT_EQ(result.count("closed 1"), 3);

    // Two builds in one process: the second finds the toolkit the first one started, its GUI
    // object's classes clash with none of the first's, and GLib's program name stays the host's.
    const HostRun builds = run("--plugin '" + std::string(DORVEL_PLUGIN_FOLDER) +
                               "/DORVELVSTIP2.so' --instances 2 --cycles 2 --idle-ms 200 --program-name the-host");
    ASSERT_EQ(builds.status, 0) << builds.output;
    EXPECT_EQ(builds.count("open 0 1"), 2) << builds.output;
    EXPECT_EQ(builds.count("open 1 1"), 2);
    EXPECT_EQ(builds.count("glib names the-host the-host"), 2) << builds.output;
    EXPECT_EQ(builds.output.find("RTTI"), std::string::npos) << builds.output;
    const std::string log = readText(logFile().string());
    EXPECT_NE(log.find("GUI object loaded: " + std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTIP2/"), std::string::npos) << log;
    EXPECT_EQ(log.find("wx assertion"), std::string::npos) << log;
}

TEST_F(EditorHostTest, HostThatDestroysItsWindowFirstAndAGLibLoopHost) {
    REQUIRE_DISPLAY();
    // Both ways into the host's window: the toolkit's wrapper of it, and a frame moved into it.
    for (const std::string embedding : {"", "DORVEL_EDITOR_EMBEDDING=reparent"}) {
        const HostRun destroyed = run("--destroy-first --cycles 2 --x-error-handler --screenshot '" + file("destroyed.png") + "'", embedding);
        ASSERT_EQ(destroyed.status, 0) << embedding << "\n" << destroyed.output;
        EXPECT_EQ(destroyed.count("open 0 1"), 2) << destroyed.output;
        EXPECT_TRUE(destroyed.has("host x errors 1"));
        const std::string log = readText(logFile().string());
        EXPECT_NE(log.find("the host destroyed its window"), std::string::npos) << embedding;
        wxImage shot;
        ASSERT_TRUE(shot.LoadFile(file("destroyed.png"), wxBITMAP_TYPE_PNG));
        EXPECT_EQ(audioPinRows(shot).size(), 2u) << embedding;
    }

    // The host's GLib loop runs the toolkit's events: our pump stays out, the canvas still draws.
    const HostRun glib = run("--glib --cycles 2 --screenshot '" + file("glib.png") + "'");
    ASSERT_EQ(glib.status, 0) << glib.output;
    EXPECT_EQ(glib.count("open 0 1"), 2) << glib.output;
    wxImage shot;
    ASSERT_TRUE(shot.LoadFile(file("glib.png"), wxBITMAP_TYPE_PNG));
    EXPECT_EQ(audioPinRows(shot).size(), 2u);
}

// Where no editor can open, the host is told so at once and its editor calls do no harm: no
// flag, no rectangle, no editor opened, and one line of the start-up says why.
struct NoEditorCase {
    const char* what;
    std::string environment, options;
    const char* flag;
    const char* logLine;  // the one line of the start-up about the editor
};

// True when the run was skipped (exit 77: the host's toolkit did not start), with what it said.
bool EditorHostTest::expectNoEditor(const NoEditorCase& c, std::string& skipped) const {
    std::error_code ignored;
    std::filesystem::remove(logFile(), ignored);
    const HostRun result = run(c.options, c.environment);
    if (result.status == 77) {
        skipped = std::string(c.what) + " skipped: " + result.output;
        return true;
    }
    EXPECT_EQ(result.status, 0) << c.what << "\n" << result.output;
    EXPECT_TRUE(result.has(c.flag)) << c.what << "\n" << result.output;
    EXPECT_TRUE(result.has("rect 0 none")) << c.what;
    EXPECT_FALSE(result.has("open 0 1")) << c.what;
    EXPECT_TRUE(result.has("editor host done")) << c.what;
    const std::string log = readText(logFile().string());
    EXPECT_NE(log.find(c.logLine), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(log.find("Editor: ", log.find("Editor: ") + 1), std::string::npos) << c.what << ": said twice";
    return false;
}

TEST_F(EditorHostTest, NoEditorWithoutADisplay) {
    REQUIRE_DISPLAY();
    const NoEditorCase cases[] = {
        {"no DISPLAY", "-u DISPLAY", "", "editor flag 0 0", "Editor: not available: no display named"},
        // known only at the start
        {"unreachable display", "DISPLAY=:4711", "", "editor flag 0 1", "Editor: available"},
    };
    for (const NoEditorCase& c : cases) {
        std::string skipped;
        if (expectNoEditor(c, skipped)) std::printf("%s", skipped.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove(logFile(), ignored);
    const HostRun shown = run("--cycles 1 --idle-ms 100");
    ASSERT_EQ(shown.status, 0) << shown.output;
    const std::string log = readText(logFile().string());
    EXPECT_NE(log.find("Editor: available"), std::string::npos) << log;
    EXPECT_EQ(log.find("No GUI started"), std::string::npos) << log;
}

// GTK 2 or GTK 4, loaded globally and started by the host before the plug-in: GTK 3 cannot join
// them, so the plug-in runs in a process of its own and its editor opens inside the host's window
// from there: it draws, closes and reopens, and the host's process never loads the toolkit.
TEST_F(EditorHostTest, OpensFromAProcessOfItsOwnInAGtk2OrGtk4Host) {
    REQUIRE_DISPLAY();
    for (const auto& [option, name] : {std::pair<std::string, std::string>{"--gtk2", "GTK 2"}, {"--gtk4", "GTK 4"}}) {
        std::error_code ignored;
        std::filesystem::remove(logFile(), ignored);
        const std::string shotFile = file(option.substr(2) + ".png");
        const HostRun result = run(option + " --cycles 2 --screenshot '" + shotFile + "'");
        if (result.status == 77) {
            std::printf("%s host skipped: %s", name.c_str(), result.output.c_str());
            continue;
        }
        ASSERT_EQ(result.status, 0) << name << "\n" << result.output;
        EXPECT_EQ(result.count("editor flag 0 1"), 2) << name << "\n" << result.output;
        EXPECT_EQ(result.count("rect 0 799 599"), 2) << name;
        EXPECT_EQ(result.count("open 0 1"), 2) << name;
        EXPECT_EQ(result.count("closed 0"), 2) << name;
        EXPECT_TRUE(result.has("toolkit gtk3 0 gui object 0")) << name << "\n" << result.output;
        const std::string log = readText(logFile().string());
        EXPECT_NE(log.find("Editor: available (in a process of its own: " + name + " is in the host's process)"),
                  std::string::npos)
            << name << "\n" << log;

        wxImage shot;
        ASSERT_TRUE(shot.LoadFile(shotFile, wxBITMAP_TYPE_PNG)) << name;
        saveScreenshot(shot, "editor_bridged_" + option.substr(2), 1);
        ASSERT_EQ(shot.GetWidth(), 799);
        EXPECT_LT(pixelAt(shot, 50, 50).red, 100) << name;
        EXPECT_GT(pixelAt(shot, 200, 590).red, 200) << name << ": the status line";
        const auto rows = audioPinRows(shot);
        EXPECT_EQ(rows.size(), 2u) << name;
    }

    // Two builds side by side in a GTK 2 host: each in a process of its own.
    std::error_code ignored;
    std::filesystem::remove(logFile(), ignored);
    const HostRun two = run("--gtk2 --plugin '" + std::string(DORVEL_PLUGIN_FOLDER) +
                            "/DORVELVSTIP2.so' --instances 2 --cycles 2 --idle-ms 200");
    if (two.status == 77) return;
    ASSERT_EQ(two.status, 0) << two.output;
    EXPECT_EQ(two.count("open 0 1"), 2) << two.output;
    EXPECT_EQ(two.count("open 1 1"), 2);
    const std::string log = readText(logFile().string());
    EXPECT_NE(log.find("Bridge: Dorvel VST runs in a process of its own"), std::string::npos) << log;
    EXPECT_NE(log.find("Bridge: Dorvel VSTi runs in a process of its own"), std::string::npos) << log;
}

// A host that loads the build, even with a display, gets no toolkit: GTK 3 and the build's GUI
// object come with the first editor request where an editor can open, never without a display,
// in a GTK 2 or GTK 4 host or from a build installed without its GUI object.
TEST_F(EditorHostTest, TheToolkitComesWithTheFirstEditorRequestOnly) {
    REQUIRE_DISPLAY();
    struct Case {
        const char* what;
        std::string environment, arguments;
        const char* objects;
    };
    const std::string plugin = " --plugin '" + pluginPath() + "'";
    const Case cases[] = {
        {"loaded, opened, asked about itself", "", "--info" + plugin, "toolkit gtk3 0 gui object 0"},
        {"editor asked without a display", "-u DISPLAY", "--editor" + plugin, "toolkit gtk3 0 gui object 0"},
        {"editor asked in a GTK 2 host", "", "--editor --gtk2" + plugin, "toolkit gtk3 0 gui object 0"},
        {"editor asked in a GTK 4 host", "", "--editor --gtk4" + plugin, "toolkit gtk3 0 gui object 0"},
        {"editor shown", "", "--editor --cycles 1 --idle-ms 100" + plugin, "toolkit gtk3 1 gui object 1"},
    };
    for (const Case& c : cases) {
        const HostRun result = runHost(c.arguments, c.environment);
        if (result.status == 77) {
            std::printf("%s skipped: %s", c.what, result.output.c_str());
            continue;
        }
        ASSERT_EQ(result.status, 0) << c.what << "\n" << result.output;
        EXPECT_TRUE(result.has(c.objects)) << c.what << "\n" << result.output;
    }

    // The build installed without its GUI object beside it: no editor, said at the start.
    const HostRun headless = runHost("--editor --plugin '" + installedWithout("DorvelGUI.bundle") + "'", "");
    ASSERT_EQ(headless.status, 0) << headless.output;
    EXPECT_TRUE(headless.has("editor flag 0 0")) << headless.output;
    EXPECT_TRUE(headless.has("toolkit gtk3 0 gui object 0")) << headless.output;
    const std::string log = readText((folder / "home/.local/share/Quorel/Dorvel/dorvelpluginVSTdorvel-testhost.log").string());
    EXPECT_NE(log.find("Editor: not available: the build has no GUI object beside it"), std::string::npos) << log;
}

// The script of the palette's gain: the palette opens (Ctrl+B after a click on the canvas), "gain"
// typed into its search field and "Use Next" put the module where the canvas was clicked last
// (its box stands on the point, its body just above); a click selects it: state s0.xml. Then a
// click into the search field and FIELDKEYS (script lines): state s1.xml; a click on the box and
// Delete: state s2.xml.
std::string EditorHostTest::paletteGainScript(const std::string& fieldKeys) const {
    const int width = 799;
    const Point insertAt{120, 200}, box{insertAt.x + 30, insertAt.y - 10}, search{width - 210, 33}, useNext{width - 49, 34};
    std::ostringstream script;
    script << "click " << insertAt.x << " " << insertAt.y << "\nkey b ctrl\nwait 300\nclick " << search.x << " " << search.y
           << "\nkey g\nkey a\nkey i\nkey n\nclick " << useNext.x << " " << useNext.y << "\nwait 200\nclick " << box.x << " "
           << box.y << "\nstate " << file("s0.xml") << "\nclick " << search.x << " " << search.y << "\n"
           << fieldKeys << "state " << file("s1.xml") << "\nclick " << box.x << " " << box.y << "\nkey Delete\nstate "
           << file("s2.xml") << "\n";
    return script.str();
}

void EditorHostTest::firstLook(const std::string& options, wxImage& shot, std::vector<std::vector<Point>>& rows) const {
    const HostRun before = run("--screenshot '" + file("before.png") + "' " + options);
    if (before.status == 77) GTEST_SKIP() << "the host's toolkit did not start: " << before.output;
    ASSERT_EQ(before.status, 0) << before.output;
    ASSERT_TRUE(shot.LoadFile(file("before.png"), wxBITMAP_TYPE_PNG));
    rows = audioPinRows(shot);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 2u);
}

// In the host's process, and from a process of its own in a GTK 2 and a GTK 4 host.
class EditorHostToolkits : public EditorHostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EditorHostToolkits, CableDrawnAndBoxMovedWithXTestReachTheState) {
    REQUIRE_DISPLAY();
    const std::string host = GetParam();
    wxImage shot;
    std::vector<std::vector<Point>> rows;
    ASSERT_NO_FATAL_FAILURE(firstLook(host + " --state-out '" + file("before.xml") + "'", shot, rows));
    if (IsSkipped()) return;
    // Upper box: the device's outputs into the patch; lower box: its inputs from the patch, whose
    // body starts right under its pins.
    const Point from = rows[0][0];
    const Point to = rows[1][1];
    const Point box{rows[1][0].x + 40, rows[1][0].y + 14};
    const Rgb body = pixelAt(shot, box.x, box.y);
    ASSERT_GT(body.red, 150) << "no box body at " << box.x << "," << box.y << ": " << body;

    std::ofstream(file("input.txt")) << "drag " << from.x << " " << from.y << " " << to.x << " " << to.y << "\n"
                                     << "wait 150\n"
                                     << "drag " << box.x << " " << box.y << " " << box.x + 100 << " " << box.y + 60
                                     << "\nwait 150\n";
    const HostRun after = run(host + " --xtest '" + file("input.txt") + "' --state-out '" + file("after.xml") + "'");
    ASSERT_EQ(after.status, 0) << after.output;
    ASSERT_TRUE(after.has("script 1")) << after.output;
    ASSERT_TRUE(after.has("state 1"));

    const std::string layoutBefore = readText(file("before.xml"));
    const std::string layoutAfter = readText(file("after.xml"));
    const std::string newCable = "producerChannel=\"0\" listenerId=\"D_default\" listenerChannel=\"1\"";
    EXPECT_EQ(layoutBefore.find(newCable), std::string::npos);
    EXPECT_NE(layoutAfter.find(newCable), std::string::npos) << layoutAfter;
    const auto placesBefore = boxPlacements(layoutBefore);
    const auto placesAfter = boxPlacements(layoutAfter);
    ASSERT_EQ(placesBefore.size(), 2u) << layoutBefore;
    ASSERT_EQ(placesAfter.size(), 2u) << layoutAfter;
    // One box moved, by the drag in scene units (zoom 1, y upwards); the other stayed.
    int moved = 0;
    for (size_t i = 0; i < placesBefore.size(); ++i) {
        if (placesAfter[i].x == placesBefore[i].x && placesAfter[i].y == placesBefore[i].y) continue;
        ++moved;
        EXPECT_EQ(placesAfter[i].x - placesBefore[i].x, 100);
        EXPECT_EQ(placesAfter[i].y - placesBefore[i].y, -60);
    }
    EXPECT_EQ(moved, 1) << layoutAfter;
}

// A host that holds the keyboard as GTK hosts do (the X focus on a proxy window of its own, so
// that every key lands there wherever the pointer is) and passes the keys it gets on to the editor
// (effEditKeyDown): after a click into the editor its keys reach the editor and not the host, the
// canvas's (Ctrl+B, Delete) and the search field's (typing, Ctrl+A, Ctrl+X, Backspace); once the
// pointer has left the editor the host has the keyboard again, and what it passes on (Ctrl+Z) is
// used by the editor.
TEST_P(EditorHostToolkits, KeysAfterAClickIntoTheEditorReachItFromAHostThatHoldsTheKeyboard) {
    REQUIRE_DISPLAY();
    const std::string host = GetParam();
    std::ofstream(file("input.txt")) << paletteGainScript("key a ctrl\nkey x ctrl\nkey BackSpace\nkey v ctrl\n") << "move "
                                     << 799 + 150 << " 300\nwait 200\nkey z ctrl\nwait 200\nstate " << file("s3.xml") << "\n";
    const HostRun result = run(host + " --pass-keys --xtest '" + file("input.txt") + "'");
    if (result.status == 77) GTEST_SKIP() << result.output;
    ASSERT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(result.has("script 1")) << result.output;
    for (const char* state : {"s0.xml", "s1.xml", "s2.xml", "s3.xml"})
        ASSERT_TRUE(result.has("state " + file(state) + " 1")) << result.output;
    auto modules = [](const std::string& layout) {
        static const std::regex element("<Dorvel id=\"[^\"]+\" type=\"[^\"]+\"");
        return std::distance(std::sregex_iterator(layout.begin(), layout.end(), element), std::sregex_iterator());
    };
    EXPECT_EQ(modules(readText(file("s0.xml"))), 2) << "Ctrl+B, typing and the palette's module\n" << result.output;
    EXPECT_EQ(modules(readText(file("s1.xml"))), 2) << "the field's keys changed the patch";
    EXPECT_EQ(modules(readText(file("s2.xml"))), 1) << "Delete on the canvas deletes the selected box\n" << result.output;
    EXPECT_EQ(modules(readText(file("s3.xml"))), 2) << "Ctrl+Z from the host undoes the deletion\n" << result.output;
    for (const char* key : {"b", "g", "a", "x", "BackSpace", "Delete"})
        EXPECT_FALSE(result.has(std::string("host key ") + key)) << key << " reached the host\n" << result.output;
    EXPECT_TRUE(result.has("host key z")) << "the host has the keyboard again\n" << result.output;
    EXPECT_TRUE(result.has("host passed key z 1")) << result.output;
}

// Before any click, with the pointer outside, the editor leaves the X focus where the host keeps
// it (the toolkit activates the editor's top-level as its controls take the focus at the start);
// a click takes it, the pointer leaving gives it back.
TEST_P(EditorHostToolkits, WithoutAClickTheHostKeepsTheKeyboard) {
    REQUIRE_DISPLAY();
    const std::string host = GetParam();
    std::ofstream(file("input.txt")) << "move 1200 900\nwait 1000\nfocus\nkey q\nclick 400 500\nfocus\nkey w\n"
                                        "move 1200 900\nwait 200\nfocus\nkey e\n";
    const HostRun result = run(host + " --hold-keys --xtest '" + file("input.txt") + "'");
    if (result.status == 77) GTEST_SKIP() << result.output;
    ASSERT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(result.has("script 1")) << result.output;
    std::vector<std::string> focus;
    static const std::regex line("\nfocus ([a-z]+)");
    const std::string output = "\n" + result.output;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        focus.push_back((*it)[1]);
    EXPECT_EQ(focus, (std::vector<std::string>{"host", "editor", "host"})) << result.output;
    EXPECT_TRUE(result.has("host key q")) << result.output;
    EXPECT_FALSE(result.has("host key w")) << result.output;
    EXPECT_TRUE(result.has("host key e")) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorHostToolkits, ::testing::Values("", "--gtk2", "--gtk4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string host = info.param;
                             return std::string(host.empty() ? "InProcess" : host == "--gtk2" ? "Gtk2HostBridged" : "Gtk4HostBridged");
                         });

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

bool hasCable(const std::string& layout) {
    return layout.find("producerChannel=\"0\" listenerId=\"D_default\" listenerChannel=\"1\"") != std::string::npos;
}

// In the host's process, and from a process of its own in a GTK 2 host.
class EditorHostPalette : public EditorHostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EditorHostPalette, ModulesFromTheMenuAndThePaletteAreCabledReplacedPastedDeletedUndoneAndRedone) {
    REQUIRE_DISPLAY();
    const std::string host = GetParam();
    wxImage shot;
    std::vector<std::vector<Point>> rows;
    ASSERT_NO_FATAL_FAILURE(firstLook(host, shot, rows));
    if (IsSkipped()) return;
    const Point from = rows[0][0], to = rows[1][1];
    const int width = shot.GetWidth();
    // Where the background menu inserts (the right click) and where the palette's module goes
    // (the last click on the canvas); a box stands on the point, its body just above it. The view
    // keeps its centre, so while the palette pane is open the canvas (and what the palette adds)
    // sits half the pane's width further left than once the pane is closed again.
    const Point insertAt{120, 420}, paletteAt{120, 200};
    const Point menuBox{insertAt.x + 30, insertAt.y - 10}, paletteBox{paletteAt.x + 265 / 2 + 30, paletteAt.y - 10};
    const Point undoButton{439, 12}, redoButton{482, 12}, plusButton{270, 12}, minusButton{253, 12};

    std::ofstream script(file("input.txt"));
    // A click first: the editor has the keyboard from then on.
    script << "click " << insertAt.x << " " << insertAt.y << "\nright " << insertAt.x << " " << insertAt.y
           << "\nwait 300\nscreen " << file("menu-background.png")
           << "\nkey Down\nkey Right\nwait 100\nkey Return\nstate " << file("s1.xml") << "\n"
           // The palette: its search field and "Use Next", at the right edge of the editor.
           << "click " << paletteAt.x << " " << paletteAt.y << "\nkey b ctrl\nwait 300\nshot " << file("palette.png")
           << "\nclick " << width - 210 << " 33\nkey g\nkey a\nkey i\nkey n\nclick " << width - 49 << " 34\nstate "
           << file("s2.xml") << "\nkey b ctrl\nwait 200\n"
           << "drag " << from.x << " " << from.y << " " << to.x << " " << to.y << "\nstate " << file("s3.xml") << "\n"
           << "key z ctrl\nstate " << file("s4.xml") << "\nkey z ctrl shift\nstate " << file("s5.xml") << "\n"
           // The strip's "Undo" and "Redo" buttons (where this build's font puts them in an 800-pixel strip).
           << "click " << undoButton.x << " " << undoButton.y << "\nstate " << file("u1.xml") << "\n"
           << "click " << redoButton.x << " " << redoButton.y << "\nstate " << file("u2.xml") << "\n"
           // Re-initialise the menu's module from its selection menu (the item's mnemonic), undo, redo.
           << "click " << menuBox.x << " " << menuBox.y << "\nright " << menuBox.x << " " << menuBox.y
           << "\nwait 300\nscreen " << file("menu-selection.png") << "\nkey i\nstate " << file("s6.xml") << "\n"
           << "key z ctrl\nstate " << file("s7.xml") << "\nkey z ctrl shift\nstate " << file("s8.xml") << "\n"
           // Copy and paste the palette's module, undo; delete it, undo.
           << "click " << paletteBox.x << " " << paletteBox.y << "\nkey c ctrl\nkey v ctrl\nstate " << file("s9.xml")
           << "\nkey z ctrl\nstate " << file("s10.xml") << "\n"
           << "click " << paletteBox.x << " " << paletteBox.y << "\nkey Delete\nstate " << file("s11.xml") << "\n"
           << "key z ctrl\nstate " << file("s12.xml") << "\n"
           // "+" and then "-": the host is asked for 1.2 times the editor and then 0.8333 times that.
           << "click " << plusButton.x << " " << plusButton.y << "\nwait 300\nclick " << minusButton.x << " "
           << minusButton.y << "\nwait 300\n";
    script.close();
    const HostRun after = run(host + " --xtest '" + file("input.txt") + "'");
    ASSERT_EQ(after.status, 0) << after.output;
    ASSERT_TRUE(after.has("script 1")) << after.output;

    auto modules = [](const std::string& layout) {
        std::vector<std::string> found;
        static const std::regex element("<Dorvel id=\"([^\"]+)\" type=\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(layout.begin(), layout.end(), element); it != std::sregex_iterator(); ++it)
            found.push_back((*it)[2].str());
        return found;
    };
    std::vector<std::vector<std::string>> steps;
    std::vector<bool> cables;
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "s" + std::to_string(i) + ".xml";
        ASSERT_TRUE(after.has("state " + file(name) + " 1")) << name << "\n" << after.output;
        const std::string layout = readText(file(name));
        steps.push_back(modules(layout));
        cables.push_back(hasCable(layout));
    }
    EXPECT_FALSE(hasCable(readText(file("u1.xml")))) << "Undo";
    EXPECT_TRUE(hasCable(readText(file("u2.xml")))) << "Redo";
    // The editor is 800 by 600; the status line's height stays out of the scaling.
    std::vector<std::pair<int, int>> asked;
    static const std::regex sizeLine("sizeWindow ([0-9]+) ([0-9]+)");
    for (auto it = std::sregex_iterator(after.output.begin(), after.output.end(), sizeLine); it != std::sregex_iterator(); ++it)
        asked.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    ASSERT_EQ(asked.size(), 2u) << after.output;
    EXPECT_EQ(asked[0].first, static_cast<int>(800 * 1.2));
    EXPECT_GT(asked[0].second, 600);
    EXPECT_EQ(asked[1].first, static_cast<int>(asked[0].first * 0.8333));
    EXPECT_LT(asked[1].second, asked[0].second);
    // s1: the device and the menu's module; s2: and the palette's gain.
    ASSERT_EQ(steps[0].size(), 2u) << readText(file("s1.xml"));
    const std::string menuType = steps[0][1];
    ASSERT_EQ(steps[1].size(), 3u) << readText(file("s2.xml"));
    EXPECT_NE(steps[1][2].find("Gain"), std::string::npos) << steps[1][2];
    EXPECT_EQ(cables, (std::vector<bool>{false, false, true, false, true, true, true, true, true, true, true, true}));
    for (int i : {3, 4, 5, 6, 7, 8, 10, 12}) EXPECT_EQ(steps[static_cast<size_t>(i) - 1].size(), 3u) << "s" << i;
    EXPECT_EQ(steps[8].size(), 4u) << "s9: the pasted copy";
    EXPECT_EQ(steps[10].size(), 2u) << "s11: the palette's module deleted";
    auto sorted = [](std::vector<std::string> types) {
        std::sort(types.begin(), types.end());
        return types;
    };
    EXPECT_EQ(sorted(steps[5]), sorted(steps[4])) << "a module of the same type";
    EXPECT_NE(readText(file("s6.xml")), readText(file("s5.xml"))) << "re-initialised: a new module";

    std::filesystem::create_directories("screenshots");
    for (const char* picture : {"menu-background.png", "menu-selection.png", "palette.png"}) {
        SCOPED_TRACE(picture);
        ASSERT_TRUE(std::filesystem::exists(file(picture))) << after.output;
        std::filesystem::copy_file(file(picture), std::string("screenshots/host-") + (host.empty() ? "" : "gtk2-") + picture,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

// A host on the editor's own toolkit (GTK 3, as Audacity is) shows the editor inside a modal dialog
// of its own, whose grab would take every click: the cable drag still reaches the state. GTK's
// complaints about the reparented window of a host that knows the parent window itself are not
// made fatal here.
TEST_F(EditorHostTest, AModalDialogOfAHostOnTheSameToolkitLeavesTheEditorItsClicks) {
    REQUIRE_DISPLAY();
    const std::string modal = "--gtk3-modal --screenshot '" + file("modal.png") + "'";
    const HostRun first = run(modal, "G_DEBUG=");
    if (first.status == 77) GTEST_SKIP() << first.output;
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_TRUE(first.has("modal dialog 1")) << first.output;
    wxImage shot;
    ASSERT_TRUE(shot.LoadFile(file("modal.png"), wxBITMAP_TYPE_PNG)) << first.output;
    saveScreenshot(shot, "editor_in_gtk3_modal_dialog", 1);
    const auto rows = audioPinRows(shot);
    ASSERT_EQ(rows.size(), 2u) << "the editor draws in the dialog";
    ASSERT_EQ(rows[1].size(), 2u);
    std::ofstream(file("input.txt")) << "drag " << rows[0][0].x << " " << rows[0][0].y << " " << rows[1][1].x << " "
                                     << rows[1][1].y << "\nwait 150\n";
    const HostRun after = run("--gtk3-modal --xtest '" + file("input.txt") + "' --state-out '" + file("after.xml") + "'", "G_DEBUG=");
    ASSERT_EQ(after.status, 0) << after.output;
    ASSERT_TRUE(after.has("script 1")) << after.output;
    EXPECT_TRUE(hasCable(readText(file("after.xml")))) << readText(file("after.xml"));
}

TEST_F(EditorHostTest, ThePalettesSearchFieldKeepsItsKeys) {
    REQUIRE_DISPLAY();
    // Typing, selecting all, cutting, Backspace, Delete and pasting in the palette's search field:
    // none of it reaches the canvas. Delete on the canvas then deletes the box.
    std::ofstream(file("input.txt"))
        << paletteGainScript("key a ctrl\nkey x ctrl\nkey BackSpace\nkey Delete\nkey v ctrl\nkey a ctrl\nkey BackSpace\n");
    const HostRun result = run("--xtest '" + file("input.txt") + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(result.has("script 1")) << result.output;
    for (const char* state : {"s0.xml", "s1.xml", "s2.xml"}) ASSERT_TRUE(result.has("state " + file(state) + " 1")) << result.output;
    // The modules and cables of a layout, one line each.
    auto patch = [](const std::string& layout) {
        std::vector<std::string> found;
        static const std::regex element("<Dorvel id=\"[^\"]+\" type=\"[^\"]+\"|producerChannel=\"[^>]+");
        for (auto it = std::sregex_iterator(layout.begin(), layout.end(), element); it != std::sregex_iterator(); ++it)
            found.push_back(it->str());
        return found;
    };
    const auto before = patch(readText(file("s0.xml")));
    auto modules = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("<Dorvel ", 0) == 0; });
    };
    ASSERT_EQ(modules(before), 2) << "the device and the palette's gain\n" << readText(file("s0.xml"));
    EXPECT_EQ(patch(readText(file("s1.xml"))), before) << "the keys in the field changed the patch";
    EXPECT_EQ(modules(patch(readText(file("s2.xml")))), 1) << "Delete on the canvas deletes the selected box";
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorHostPalette, ::testing::Values("", "--gtk2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param ? "Gtk2HostBridged" : "InProcess");
                         });

TEST_F(EditorHostTest, TheHostGrantsEachResizeAtOnceAndScreenshotsTakeTheNewSize) {
    REQUIRE_DISPLAY();
    // "+" and "-" of the strip (where this build's font puts them), a screenshot after each.
    std::ofstream(file("input.txt")) << "wait 200\nclick 270 12\nwait 400\nshot " << file("plus.png")
                                     << "\nclick 253 12\nwait 400\nshot " << file("minus.png") << "\n";
    const HostRun result = run("--xtest '" + file("input.txt") + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    const size_t plus = result.output.find("sizeWindow 960 716\n");
    const size_t plusShot = result.output.find("shot " + file("plus.png") + " 1\n");
    const size_t minus = result.output.find("sizeWindow 799 599\n");
    ASSERT_NE(plus, std::string::npos) << result.output;
    ASSERT_NE(plusShot, std::string::npos) << result.output;
    ASSERT_NE(minus, std::string::npos) << result.output;
    EXPECT_LT(plus, plusShot) << "told when asked";
    EXPECT_LT(plusShot, minus);
    for (const auto& [picture, size] : {std::pair<std::string, wxSize>{"plus.png", {960, 716}}, {"minus.png", {799, 599}}}) {
        SCOPED_TRACE(picture);
        wxImage shot;
        ASSERT_TRUE(shot.LoadFile(file(picture), wxBITMAP_TYPE_PNG));
        EXPECT_EQ(shot.GetSize(), size);
        // The editor fills the granted window: the status line's light grey at its bottom edge.
        EXPECT_GT(pixelAt(shot, size.x / 4, size.y - 3).red, 200);
    }
}

TEST_F(EditorHostTest, NewHostChannelsRebuildTheDeviceBoxesAndKeepTheCablesThatFit) {
    REQUIRE_DISPLAY();
    // The two-channel build shrinks to one channel and grows back: the second channel's cable goes.
    std::ofstream(file("input.txt")) << "wait 200\nspeakers 1 1\nwait 400\nshot " << file("one.png") << "\nstate "
                                     << file("one.xml") << "\nspeakers 2 2\nwait 400\nshot " << file("two.png")
                                     << "\nstate " << file("two.xml") << "\n";
    const HostRun changes = run("--xtest '" + file("input.txt") + "'");
    ASSERT_EQ(changes.status, 0) << changes.output;
    ASSERT_TRUE(changes.has("speakers 1 1 1")) << changes.output;
    ASSERT_TRUE(changes.has("speakers 2 2 1")) << changes.output;
    const std::string first = "producerChannel=\"0\" listenerId=\"D_default\" listenerChannel=\"0\"";
    const std::string second = "producerChannel=\"1\" listenerId=\"D_default\" listenerChannel=\"1\"";
    const std::string one = readText(file("one.xml")), two = readText(file("two.xml"));
    EXPECT_NE(one.find("<CustomData name=\"numAudioInsToUse\">1</CustomData>"), std::string::npos) << one;
    EXPECT_NE(one.find(first), std::string::npos);
    EXPECT_EQ(one.find(second), std::string::npos);
    EXPECT_NE(two.find("<CustomData name=\"numAudioInsToUse\">2</CustomData>"), std::string::npos) << two;
    EXPECT_NE(two.find(first), std::string::npos);
    for (const auto& [picture, pins] : {std::pair<std::string, size_t>{"one.png", 1}, {"two.png", 2}}) {
        SCOPED_TRACE(picture);
        wxImage shot;
        ASSERT_TRUE(shot.LoadFile(file(picture), wxBITMAP_TYPE_PNG));
        const auto rows = audioPinRows(shot);
        ASSERT_EQ(rows.size(), 2u) << "the device's two boxes";
        EXPECT_EQ(rows[0].size(), pins);
        EXPECT_EQ(rows[1].size(), pins);
    }
    std::filesystem::create_directories("screenshots");
    std::filesystem::copy_file(file("one.png"), "screenshots/host-one-channel.png",
                               std::filesystem::copy_options::overwrite_existing);
}


// The pointer as a user's hand moves it: hovering over a canvas menu's first item opens its
// submenu, a click there inserts that submenu's first module, and a double click on a box opens
// the module's window.
TEST_F(EditorHostTest, AHoverOpensASubmenuAndADoubleClickOpensAModuleWindow) {
    REQUIRE_DISPLAY();
    wxImage shot;
    std::vector<std::vector<Point>> rows;
    ASSERT_NO_FATAL_FAILURE(firstLook("", shot, rows));
    const Point box{rows[1][0].x + 40, rows[1][0].y + 14};
    // The menu opens at the right click; its first item's row is just below that point.
    const Point menuAt{120, 420}, firstItem{menuAt.x + 30, menuAt.y + 14};
    auto light = [](const wxImage& image, int x, int y) {
        const Rgb c = pixelAt(image, x, y);
        return c.red > 180 && c.green > 180 && c.blue > 180;
    };
    // Where the menu ends along its first row, in a run that only opens it (the fonts decide).
    std::ofstream(file("menu.txt")) << "click " << menuAt.x << " " << menuAt.y << "\nright " << menuAt.x << " "
                                    << menuAt.y << "\nwait 400\nscreen " << file("menu.png") << "\nkey Escape\n";
    const HostRun opened = run("--xtest '" + file("menu.txt") + "'");
    ASSERT_TRUE(opened.has("script 1")) << opened.output;
    wxImage menu;
    ASSERT_TRUE(menu.LoadFile(file("menu.png"), wxBITMAP_TYPE_PNG));
    // (a label's strokes and the submenu arrow are a few pixels wide, the canvas beyond is dark)
    int menuEnd = firstItem.x;
    for (int x = firstItem.x, dark = 0; x < menu.GetWidth() && dark < 12; ++x) {
        dark = light(menu, x, firstItem.y) ? 0 : dark + 1;
        if (dark == 0) menuEnd = x;
    }
    ASSERT_GT(menuEnd, firstItem.x + 40) << "no menu in menu.png";
    // (inside the submenu's left margin, before its labels)
    const Point inSubmenu{menuEnd + 8, firstItem.y};
    EXPECT_FALSE(light(menu, inSubmenu.x, inSubmenu.y)) << "a submenu before any hover";

    std::ofstream(file("hover.txt")) << "click " << menuAt.x << " " << menuAt.y << "\nright " << menuAt.x << " "
                                     << menuAt.y << "\nwait 400\nmove " << firstItem.x << " " << firstItem.y
                                     << "\nwait 700\nscreen " << file("hover.png") << "\nmove " << inSubmenu.x << " "
                                     << inSubmenu.y << "\nwait 300\nclick " << inSubmenu.x << " " << inSubmenu.y
                                     << "\nwait 300\ndouble " << box.x << " " << box.y << "\nwait 800\nscreen "
                                     << file("window.png") << "\nstate " << file("after.xml") << "\n";
    const HostRun after = run("--xtest '" + file("hover.txt") + "'");
    ASSERT_EQ(after.status, 0) << after.output;
    ASSERT_TRUE(after.has("script 1")) << after.output;
    wxImage hover;
    ASSERT_TRUE(hover.LoadFile(file("hover.png"), wxBITMAP_TYPE_PNG));
    EXPECT_TRUE(light(hover, inSubmenu.x, inSubmenu.y)) << "the hover opened no submenu (hover.png)";
    const std::string layout = readText(file("after.xml"));
    EXPECT_NE(layout.find("type=\"com.quorel.AudioBuffer"), std::string::npos)
        << "the submenu's click inserted no module\n" << layout;
    EXPECT_NE(layout.find("<Gui state=\"normal\" hidden=\"false\""), std::string::npos)
        << "the double click opened no window\n" << layout;
    std::filesystem::create_directories("screenshots");
    for (const char* picture : {"hover.png", "window.png"})
        std::filesystem::copy_file(file(picture), std::string("screenshots/host-pointer-") + picture,
                                   std::filesystem::copy_options::overwrite_existing);
}

// A partial install without the skins, or with an empty "Skins" folder: the editor opens with what
// it has and the host's thread goes on; what is missing is named in one log line, and no skin or
// image file is looked for.
TEST_F(EditorHostTest, WithoutTheSkinsFolderTheEditorOpensAndTheHostGoesOn) {
    REQUIRE_DISPLAY();
    const struct {
        const char* into;
        bool emptyFolder;
        const char* line;  // before the folder's path
    } cases[] = {
        {"installed", false, "No Skins folder at "},
        {"installed-empty", true, "No default skin in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.into);
        const std::string plugin = installedWithout("Skins", c.into);
        const std::filesystem::path skins = folder / c.into / "DORVELVSTP2/Skins";
        if (c.emptyFolder) std::filesystem::create_directory(skins);
        const HostRun result = runHost("--editor --cycles 2 --idle-ms 600 --plugin '" + plugin + "'", "");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.count("open 0 1"), 2) << result.output;
        EXPECT_EQ(result.count("closed 0"), 2) << result.output;
        std::istringstream log(readText(logFile().string()));
        std::vector<std::string> skinLines;
        for (std::string line; std::getline(log, line);)
            if (line.starts_with("E:") && (line.find("Skin") != line.npos || line.find(".png") != line.npos))
                skinLines.push_back(line);
        ASSERT_EQ(skinLines.size(), 1u) << ::testing::PrintToString(skinLines);
        EXPECT_TRUE(skinLines[0].ends_with(c.line + skins.string() + ": the built-in look is used")) << skinLines[0];
    }
}

// The clipboard between the editor and another X client, as a user moves texts: what Ctrl+C
// copies in the editor (a comment beyond ASCII among it) is there for another program at once, in
// every text form the clipboard lists, and a selection that other program copies afterwards is
// what Ctrl+V then pastes.
TEST_F(EditorHostTest, ACopyIsThereForAnotherClientAtOnceAndWhatItCopiesIsWhatThePastePastes) {
    REQUIRE_DISPLAY();
    XClipboardPeer peer;
    ASSERT_TRUE(peer.connected());
    std::ofstream(file("layout.dorvel"), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n\t<DorvelGroup id=\"G_copied\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_copied\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.Comment\" id=\"C_note\" displayName=\"Note\">\n"
           "\t\t\t<Parameter id=\"0\">caf\xE9</Parameter>\n\t\t</Dorvel>\n\t</DorvelGroup>\n</BoardLayout>\n";
    // The other client's reads and its own copy fit well inside the wait before Ctrl+V.
    std::ofstream(file("input.txt")) << "click 120 420\nkey a ctrl\nkey c ctrl\nshot " << file("copied.png")
                                     << "\nwait 4000\nkey v ctrl\nstate " << file("pasted.xml") << "\n";
    HostRun result;
    std::atomic<bool> ended{false};
    std::thread host([&] {
        result = run("--layout '" + file("layout.dorvel") + "' --xtest '" + file("input.txt") + "'");
        ended = true;
    });
    // The copy was made before the shot was taken.
    while (!ended && !std::filesystem::exists(file("copied.png")))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A request waits for the editor's next idle call, which a host makes every 20 ms or so.
    constexpr auto atOnce = std::chrono::milliseconds(1000);
    const std::vector<std::string> offered = peer.targets(atOnce);
    const std::optional<std::string> copied = peer.read("UTF8_STRING", atOnce);
    std::vector<std::string> refused;
    for (const std::string& target : offered) {
        if (target == "TARGETS" || target == "TIMESTAMP" || target == "MULTIPLE" || target == "SAVE_TARGETS") continue;
        const std::optional<std::string> text = peer.read(target, atOnce);
        if (!text || text->find("<DorvelSelection") == std::string::npos) refused.push_back(target);
    }
    const std::string outside =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DorvelSelection parentGroup=\"G_default\">\n"
        "\t<Dorvel id=\"A_outside\" type=\"com.quorel.Gain\" displayName=\"Outside Gain\">\n"
        "\t\t<Geometry x=\"100\" y=\"100\" w=\"100\" h=\"40\"/>\n\t</Dorvel>\n</DorvelSelection>\n";
    const bool owned = !ended && peer.own(outside);
    while (!ended) peer.serve(std::chrono::milliseconds(50));
    host.join();

    ASSERT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(result.has("script 1")) << result.output;
    ASSERT_TRUE(copied.has_value()) << "no copy on the clipboard a second after Ctrl+C";
    EXPECT_NE(copied->find("caf\xC3\xA9"), std::string::npos) << copied->substr(0, 400);
    EXPECT_TRUE(refused.empty()) << "offered but not answered: " << ::testing::PrintToString(refused)
                                 << " of " << ::testing::PrintToString(offered);
    ASSERT_TRUE(owned) << "the other client could not take the clipboard";
    ASSERT_TRUE(result.has("state " + file("pasted.xml") + " 1")) << result.output;
    const std::string layout = readText(file("pasted.xml"));
    EXPECT_NE(layout.find("displayName=\"Outside Gain\""), std::string::npos) << "the paste took the older copy\n"
                                                                               << layout;
}

// A sound file dragged from a file manager onto the canvas joins the media pool, and the state
// the host saves next holds it.
TEST_F(EditorHostTest, AWavFileDroppedOnTheCanvasIsInTheNextSavedState) {
    REQUIRE_DISPLAY();
    const std::string tone = file("dropped tone.wav");
    {
        // A mono 16-bit file of 441 silent frames.
        const uint32_t bytes = 441 * 2;
        std::ofstream out(tone, std::ios::binary);
        auto word = [&](uint32_t value, int size) { out.write(reinterpret_cast<const char*>(&value), size); };
        out << "RIFF";
        word(36 + bytes, 4);
        out << "WAVEfmt ";
        // Chunk size, PCM, one channel, rate, bytes per second, bytes per frame, bits.
        const std::pair<uint32_t, int> format[] = {{16, 4}, {1, 2}, {1, 2}, {44100, 4}, {88200, 4}, {2, 2}, {16, 2}};
        for (const auto& [value, size] : format) word(value, size);
        out << "data";
        word(bytes, 4);
        out << std::string(bytes, '\0');
    }
    std::ofstream(file("input.txt")) << "wait 200\ndrop 400 450 " << tone << "\nwait 300\nstate "
                                     << file("after.xml") << "\n";
    const HostRun result = run("--xtest '" + file("input.txt") + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(result.has("drop dropped")) << result.output;
    ASSERT_TRUE(result.has("state " + file("after.xml") + " 1")) << result.output;
    const std::string layout = readText(file("after.xml"));
    EXPECT_NE(layout.find("<MediaEntry filename =\"" + tone + "\" />"), std::string::npos) << layout;
}

// A module dragged from the palette's tree by X Test input (press, moves, release) lands where the
// button comes up, and nowhere when Escape ends the drag first: the palette tracks the drag itself, as no host's top-level window takes part in
// the toolkit's drag protocol. In the host's process, and bridged in a GTK 2 and a GTK 4 host.
class EditorHostPaletteDrag : public EditorHostTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EditorHostPaletteDrag, AModuleDraggedFromThePaletteLandsAtTheDropPoint) {
    REQUIRE_DISPLAY();
    const std::string host = GetParam();
    // With the palette open: a click on the canvas at clickAt and "gain" found and used there (the
    // tree's row stays selected); the picture shows where the row is.
    const Point clickAt{200, 300}, dropAt{350, 450}, search{589, 33}, useNext{750, 34};
    const std::string found = "click 300 40\nkey b ctrl\nwait 400\nclick " + std::to_string(clickAt.x) + " " +
                              std::to_string(clickAt.y) + "\nclick " + std::to_string(search.x) + " " +
                              std::to_string(search.y) + "\nkey g\nkey a\nkey i\nkey n\nclick " +
                              std::to_string(useNext.x) + " " + std::to_string(useNext.y) + "\nwait 300\n";
    std::ofstream(file("look.txt")) << found << "shot " << file("found.png") << "\n";
    const HostRun look = run(host + " --xtest '" + file("look.txt") + "'");
    ASSERT_EQ(look.status, 0) << look.output;
    wxImage shot;
    ASSERT_TRUE(shot.LoadFile(file("found.png"), wxBITMAP_TYPE_PNG)) << look.output;
    // The selected row: the selection's blue, in the palette's pane at the right.
    std::vector<Point> selected;
    for (int y = 0; y < shot.GetHeight(); ++y)
        for (int x = shot.GetWidth() - 250; x < shot.GetWidth(); ++x) {
            const Rgb c = pixelAt(shot, x, y);
            if (c.blue > 180 && c.red < 100 && c.green > 90 && c.green < 160) selected.push_back({x, y});
        }
    ASSERT_GT(selected.size(), 100u) << "no selected row in the palette";
    const Point row{selected[selected.size() / 2].x, selected[selected.size() / 2].y};

    std::ofstream(file("input.txt")) << found << "drag " << row.x << " " << row.y << " " << dropAt.x << " " << dropAt.y
                                     << "\nwait 300\nshot " << file("dropped.png") << "\nstate " << file("after.xml")
                                     << "\n";
    const HostRun after = run(host + " --xtest '" + file("input.txt") + "'");
    ASSERT_EQ(after.status, 0) << after.output;
    ASSERT_TRUE(after.has("state " + file("after.xml") + " 1")) << after.output;
    std::filesystem::create_directories("screenshots");
    std::filesystem::copy_file(file("dropped.png"), "screenshots/host-palette-drag" + host + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    // The gains' places: the one "Use Next" put at the click, the dragged one; the drop point is
    // as far from the click in scene units (zoom 1, y upwards) as on the screen.
    auto gainsIn = [](const std::string& layout) {
        std::vector<std::pair<double, double>> gains;
        static const std::regex gain("type=\"com\\.quorel\\.Gain\"[^]*?<Geometry x=\"(-?[0-9.]+)\" y=\"(-?[0-9.]+)\"");
        for (auto it = std::sregex_iterator(layout.begin(), layout.end(), gain); it != std::sregex_iterator(); ++it)
            gains.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
        return gains;
    };
    const std::string layout = readText(file("after.xml"));
    const auto gains = gainsIn(layout);
    ASSERT_EQ(gains.size(), 2u) << "the drag brought no module in\n" << layout;
    EXPECT_NEAR(gains[1].first - gains[0].first, dropAt.x - clickAt.x, 1.0);
    EXPECT_NEAR(gains[1].second - gains[0].second, -(dropAt.y - clickAt.y), 1.0);

    // The same drag with Escape pressed on the canvas before the release: nothing comes in.
    std::ostringstream escaped;
    escaped << found << "move " << row.x << " " << row.y << "\nwait 60\ndown\nwait 60\n";
    for (int step = 1; step <= 8; ++step)
        escaped << "move " << row.x + (dropAt.x - row.x) * step / 8 << " " << row.y + (dropAt.y - row.y) * step / 8
                << "\nwait 40\n";
    escaped << "wait 100\nkey Escape\nwait 100\nup\nwait 300\nstate " << file("escaped.xml") << "\n";
    std::ofstream(file("escape.txt")) << escaped.str();
    const HostRun cancelled = run(host + " --xtest '" + file("escape.txt") + "'");
    ASSERT_EQ(cancelled.status, 0) << cancelled.output;
    ASSERT_TRUE(cancelled.has("state " + file("escaped.xml") + " 1")) << cancelled.output;
    EXPECT_EQ(gainsIn(readText(file("escaped.xml"))).size(), 1u) << "Escape did not end the drag\n" << cancelled.output;
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorHostPaletteDrag, ::testing::Values("", "--gtk2", "--gtk4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string host = info.param;
                             return std::string(host.empty() ? "InProcess" : host == "--gtk2" ? "Gtk2HostBridged" : "Gtk4HostBridged");
                         });

}  // namespace
}  // namespace quorel::test

namespace quorel::test {
namespace {

// The "displays N M" lines of a run: the host's audioMasterUpdateDisplay calls so far, and the
// most of them in one of its idle ticks.
std::vector<std::pair<int, int>> displayCounts(const std::string& output) {
    std::vector<std::pair<int, int>> counts;
    static const std::regex line("(^|\n)displays ([0-9]+) ([0-9]+)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        counts.emplace_back(std::stoi((*it)[2]), std::stoi((*it)[3]));
    return counts;
}

// In the host's process, and from a process of its own in a GTK 2 host.
class EditorHostNotice : public EditorHostTest, public ::testing::WithParamInterface<const char*> {};

// The host hears of the user's edits (audioMasterUpdateDisplay, which hosts take for a changed
// project) on its idle tick, once a tick at most, and again for an edit after it took the state;
// not of the state it gave, the editor's opening, nor a copy.
TEST_P(EditorHostNotice, EachEditInTheEditorTellsTheHostOnceATick) {
    REQUIRE_DISPLAY();
    const std::string host = GetParam();
    wxImage shot;
    std::vector<std::vector<Point>> rows;
    ASSERT_NO_FATAL_FAILURE(firstLook(host, shot, rows));
    if (IsSkipped()) return;
    const Point from = rows[0][0], to = rows[1][1];
    const int width = shot.GetWidth();
    const Point insertAt{120, 420};
    // The default patch once more, as a state the host gives.
    const std::string layout = std::string(DORVEL_PLUGIN_FOLDER) + "/DORVELVSTP2/layouts/defaultVST.dorvel";
    std::ofstream(file("input.txt")) << "wait 300\ndisplays\n"
                                     // Everything selected and copied: no edit.
                                     << "click " << insertAt.x << " " << insertAt.y
                                     << "\nkey a ctrl\nkey c ctrl\nwait 400\ndisplays\n"
                                     // A Gain from the palette: its search field and "Use Next".
                                     << "click " << insertAt.x << " " << insertAt.y << "\nkey b ctrl\nwait 300\nclick "
                                     << width - 210 << " 33\nkey g\nkey a\nkey i\nkey n\nclick " << width - 49
                                     << " 34\nwait 400\ndisplays\nkey b ctrl\nwait 200\n"
                                     // The host takes the state, as it saves; nothing changes meanwhile.
                                     << "state " << file("saved.xml") << "\nwait 400\ndisplays\n"
                                     // A cable after the save.
                                     << "drag " << from.x << " " << from.y << " " << to.x << " " << to.y
                                     << "\nwait 400\ndisplays\n";
    const HostRun after = run(host + " --layout '" + layout + "' --xtest '" + file("input.txt") + "'");
    ASSERT_EQ(after.status, 0) << after.output;
    ASSERT_TRUE(after.has("script 1")) << after.output;
    ASSERT_TRUE(after.has("state " + file("saved.xml") + " 1")) << after.output;
    EXPECT_NE(readText(file("saved.xml")).find("com.quorel.Gain"), std::string::npos) << "the palette's Gain";
    const auto counts = displayCounts(after.output);
    ASSERT_EQ(counts.size(), 5u) << after.output;
    EXPECT_EQ(counts[0].first, 0) << "the host's own layout and the editor's opening";
    EXPECT_EQ(counts[1].first, 0) << "a selection and its copy (Ctrl+A, Ctrl+C)";
    EXPECT_GE(counts[2].first, 1) << "a module added";
    EXPECT_EQ(counts[3].first, counts[2].first) << "the state taken";
    EXPECT_GT(counts[4].first, counts[3].first) << "a cable drawn after the host took the state";
    EXPECT_EQ(counts[4].second, 1) << "once a tick at most";
}

INSTANTIATE_TEST_SUITE_P(Hosts, EditorHostNotice, ::testing::Values("", "--gtk2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(*info.param == 0 ? "InProcess" : "Gtk2HostBridged");
                         });

}  // namespace
}  // namespace quorel::test
