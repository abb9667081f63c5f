#pragma once
// The build's editor inside a real host's window, as its tests read it from the screen and drive
// it: its audio pins counted in the pixels, a module inserted from the canvas's menu, the palette's
// search field typed into, the saved state's layout read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/testhost/HostDisplay.h"

namespace quorel::test {

inline bool isPinColour(const Rgb& c) { return c.red > 200 && c.green > 170 && c.green < 230 && c.blue < 100; }

// Where the editor's audio pins are (the top left corners of yellow 5 by 5 squares: cables are
// too thin to hold one) in the picture, in root coordinates.
inline std::vector<std::pair<int, int>> audioPinCorners(const Pixels& pixels) {
    std::vector<std::pair<int, int>> corners;
    const Rect& a = pixels.area;
    for (int y = a.y; y + 5 < a.y + a.height; ++y)
        for (int x = a.x; x + 5 < a.x + a.width; ++x) {
            bool block = true;
            for (int dy = 0; dy < 5 && block; ++dy)
                for (int dx = 0; dx < 5 && block; ++dx) block = isPinColour(pixels.at(x + dx, y + dy));
            if (!block) continue;
            bool known = false;
            for (const auto& [cx, cy] : corners) known = known || (std::abs(cx - x) < 8 && std::abs(cy - y) < 8);
            if (!known) corners.emplace_back(x, y);
        }
    return corners;
}
inline int audioPins(const Pixels& pixels) { return static_cast<int>(audioPinCorners(pixels).size()); }

// The editor in the host's window HOST, once it shows (empty after LIMIT): the window that holds
// the canvas, the deepest window of the editor's width (800; the host may give the editor itself
// a little less).
inline std::optional<Rect> editorIn(HostDisplay& screen, Window host, std::chrono::seconds limit) {
    std::optional<Window> editor;
    if (!waitUntil(
            [&] {
                const std::optional<Window> canvas = screen.deepestChildOfWidth(host, 800);
                editor = canvas ? screen.parentOf(*canvas) : std::nullopt;
                return editor && *editor != host && screen.geometry(*editor).height > 500;
            },
            limit))
        return std::nullopt;
    return screen.geometry(*editor);
}

// Whether the X focus is on a window of the editor's in the host's window HOST: one of the X
// client that made the canvas, within the editor's place EDITOR and no larger (a host on the
// editor's toolkit shares its client; its windows are elsewhere). Before any click into it the
// host keeps the keyboard.
inline bool editorHasTheFocus(HostDisplay& screen, Window host, const Rect& editor) {
    Window focused = None;
    int revert = 0;
    XGetInputFocus(screen.display, &focused, &revert);
    const std::optional<Window> canvas = screen.deepestChildOfWidth(host, 800);
    if (focused == None || focused == PointerRoot || !canvas) return false;
    constexpr Window clientBits = ~Window{0x1fffff};  // the client's part of an id (above X's default resource mask)
    if ((focused & clientBits) != (*canvas & clientBits)) return false;
    const Rect area = screen.geometry(focused);
    return area.width > 1 && area.x >= editor.x && area.y >= editor.y && area.x + area.width <= editor.x + editor.width &&
           area.y + area.height <= editor.y + editor.height;
}

// A click into a text field of the editor at (X, Y), and the wait until the editor has the keyboard
// that the field takes on a click (a host that passes its keys on keeps it: there the wait ends after
// a few seconds, and what the keys do shows what they reached).
inline void clickIntoTheField(HostDisplay& screen, Window host, const Rect& editor, int x, int y) {
    screen.click(x, y);
    waitUntil([&] { return editorHasTheFocus(screen, host, editor); }, std::chrono::seconds(5));
}

// Whether the canvas's menu is open at the pointer (X, Y): it opens there (higher where the
// screen ends below), light where the canvas is dark; most of a patch right of the pointer is
// light (the labels' strokes are not).
inline bool canvasMenuAt(HostDisplay& screen, int x, int y) {
    const Pixels patch = screen.grab({x + 20, y + 2, 40, 16});
    const auto light = std::count_if(patch.rgb.begin(), patch.rgb.end(),
                                     [](const Rgb& c) { return c.red > 150 && c.green > 150 && c.blue > 150; });
    return light > static_cast<long>(patch.rgb.size()) / 2;
}

// A click on the canvas's background at the editor's (120, 420), then its menu there (a right
// click): the first submenu's first module (Down lights the menu's first row, Right opens its
// submenu, Return takes its first entry). True once the module's pins show; the menu's picture
// goes to MENUSHOT.
inline bool insertFromTheCanvasMenu(HostDisplay& screen, const Rect& editor, const std::filesystem::path& menuShot) {
    const int x = editor.x + 120, y = editor.y + 420;
    screen.click(x, y);
    // The click takes away any selection, whose boxes' pins are drawn lighter: count the pins once
    // the canvas has stayed the same for a while.
    int before = audioPins(screen.grab(editor));
    for (int same = 0; same < 4;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const int now = audioPins(screen.grab(editor));
        same = now == before ? same + 1 : 0;
        before = now;
    }
    screen.click(x, y, 3);
    if (!waitUntil([&] { return canvasMenuAt(screen, x, y); }, std::chrono::seconds(30))) return false;
    screen.screenshot(DefaultRootWindow(screen.display), menuShot);
    screen.key("Down");
    screen.key("Right");
    screen.key("Return");
    return waitUntil([&] { return audioPins(screen.grab(editor)) > before; }, std::chrono::seconds(60));
}

// A host test's screenshot of step WHAT: "screenshots/<NAME>-<WHAT>.png".
inline std::filesystem::path stepShot(const std::string& name, const std::string& what) {
    return std::filesystem::path("screenshots") / (name + "-" + what + ".png");
}

// The whole screen where a step of the host test NAME fails: the picture's path.
inline std::string failureShot(HostDisplay& screen, const std::string& name) {
    screen.screenshot(DefaultRootWindow(screen.display), stepShot(name, "failed"));
    return stepShot(name, "failed").string();
}

// The pass-through layout's left cable (from the upper box's first output pin down to the lower
// box's first input pin) selected with a click on its middle, then the Delete key: the cable is
// no longer drawn there, and the host's window HOST is still there (a host that took the key for
// its own would remove the plug-in with its window). Screenshots of HOST go to
// "screenshots/<NAME>-cable-selected.png" and "-cable-deleted.png"; the whole screen where a step fails.
inline void expectDeleteDeletesASelectedCable(HostDisplay& screen, Window host, const Rect& editor, const std::string& name) {
    auto shot = [&](const std::string& what) { return stepShot(name, what); };
    auto onFailure = [&] { return failureShot(screen, name); };
    auto corners = audioPinCorners(screen.grab(editor));
    ASSERT_EQ(corners.size(), 4u) << "not the pass-through layout (" << onFailure() << ")";
    // Rows top to bottom, each left to right.
    std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) {
        return a.second < b.second - 3 || (std::abs(a.second - b.second) <= 3 && a.first < b.first);
    });
    const int x = (corners[0].first + corners[2].first) / 2 + 2, y = (corners[0].second + corners[2].second) / 2 + 2;
    auto at = [&](int px, int py) { return screen.grab({px, py, 1, 1}).rgb[0]; };
    // The canvas's background, beside the boxes.
    const Rgb background = at(editor.x + 60, y);
    const Rgb unselected = at(x, y);
    ASSERT_FALSE(sameColour(unselected, background)) << "no cable at " << x << "," << y << " (" << onFailure() << ")";
    // The key goes once the editor took the click: the cable is drawn in its selected colour.
    screen.click(x, y);
    ASSERT_TRUE(waitUntil([&] { return !sameColour(at(x, y), unselected); }, std::chrono::seconds(30)))
        << "the clicked cable is not drawn selected (" << onFailure() << ")";
    screen.screenshot(host, shot("cable-selected"));
    screen.key("Delete");
    EXPECT_TRUE(waitUntil([&] { return sameColour(at(x, y), background); }, std::chrono::seconds(30)))
        << "the cable is still drawn (" << onFailure() << ")";
    screen.screenshot(host, shot("cable-deleted"));
    EXPECT_TRUE(screen.viewable(host)) << "the host's window went (" << onFailure() << ")";
}

// The palette (the strip's "Palette" button, where this build's font puts it), its search field and
// "Use Next" (at the editor's right edge): the first module whose name holds "gain" comes in; it is
// selected, and then typing and the field's selecting, cutting, deleting and pasting keys go into
// the field: the field shows the new text, and the module is still there. Screenshots of the host's
// window HOST go to "screenshots/<NAME>-...png"; the whole screen where a step fails.
inline void expectThePalettesSearchFieldKeepsItsKeys(HostDisplay& screen, Window host, const Rect& editor,
                                                      const std::string& name) {
    using std::chrono::seconds;
    auto shot = [&](const std::string& what) { return stepShot(name, what); };
    auto onFailure = [&] { return failureShot(screen, name); };
    auto pins = [&] { return audioPins(screen.grab(editor)); };
    const int devicePins = pins();
    struct Point {
        int x = 0, y = 0;
    };
    screen.click(editor.x + 727, editor.y + 10);
    const Point search{editor.x + editor.width - 210, editor.y + 33}, useNext{editor.x + editor.width - 49, editor.y + 34};
    // The pane's light background where the canvas was.
    ASSERT_TRUE(waitUntil([&] { return screen.grab({search.x, search.y + 60, 1, 1}).rgb[0].red > 150; }, seconds(30)))
        << "no palette (" << onFailure() << ") in the editor at " << editor.x << "," << editor.y << " " << editor.width
        << "x" << editor.height << "\n" << screen.tree(host);
    clickIntoTheField(screen, host, editor, search.x, search.y);
    screen.type("gain");
    screen.click(useNext.x, useNext.y);
    ASSERT_TRUE(waitUntil([&] { return pins() > devicePins; }, seconds(30))) << "no module from the palette (" << onFailure() << ")";
    const auto before = audioPinCorners(screen.grab(editor));
    screen.screenshot(host, shot("palette-gain"));
    // The module's box, between its pins' rows: its pins are the ones left of the device's (the
    // palette's module lands where the canvas was clicked last, left of the device).
    int left = 1 << 30, top = 1 << 30, bottom = -1;
    const int deviceLeft = std::max_element(before.begin(), before.end())->first;
    for (const auto& [px, py] : before)
        if (px < deviceLeft - 50) left = std::min(left, px), top = std::min(top, py), bottom = std::max(bottom, py);
    ASSERT_GT(bottom, top) << "the module's pins not found (" << shot("palette-gain") << ")";
    const Point box{left + 20, (top + bottom) / 2 + 2};

    screen.click(box.x, box.y);
    clickIntoTheField(screen, host, editor, search.x, search.y);
    // The ink of the field's text: its dark pixels (the text cursor alone has about ten).
    auto ink = [&] {
        const Pixels field = screen.grab({search.x - 45, search.y - 6, 90, 12});
        return std::count_if(field.rgb.begin(), field.rgb.end(),
                             [](const Rgb& c) { return c.red < 100 && c.green < 100 && c.blue < 100; });
    };
    auto hasText = [&] { return ink() > 20; };
    auto isEmpty = [&] { return ink() < 15; };
    ASSERT_TRUE(waitUntil(hasText, seconds(30))) << "the search field lost its text (" << onFailure() << ")";
    // Select all and cut: the field empties; Backspace and Delete there, then paste: the text
    // again; select all and Backspace: empty; typing: new text.
    screen.key("a", {"ctrl"});
    screen.key("x", {"ctrl"});
    ASSERT_TRUE(waitUntil(isEmpty, seconds(30))) << "Ctrl+A and Ctrl+X did not empty the field (" << onFailure() << ")";
    screen.key("BackSpace");
    screen.key("Delete");
    screen.key("v", {"ctrl"});
    ASSERT_TRUE(waitUntil(hasText, seconds(30))) << "Ctrl+V did not bring the text back (" << onFailure() << ")";
    screen.key("a", {"ctrl"});
    screen.key("BackSpace");
    ASSERT_TRUE(waitUntil(isEmpty, seconds(30))) << "Ctrl+A and Backspace did not empty the field (" << onFailure() << ")";
    screen.type("mix");
    ASSERT_TRUE(waitUntil(hasText, seconds(30))) << "the search field shows no typed text (" << onFailure() << ")";
    screen.screenshot(host, shot("search-typed"));
    // Every pin is still where it was, the selected box's lighter.
    auto allPinsStay = [&] {
        const Pixels now = screen.grab(editor);
        return std::all_of(before.begin(), before.end(), [&](const std::pair<int, int>& corner) {
            const Rgb c = now.at(corner.first + 2, corner.second + 2);
            return isPinColour(c) || (c.red > 240 && c.green > 225 && c.blue > 100 && c.blue < 140);
        });
    };
    EXPECT_TRUE(waitUntil(allPinsStay, seconds(30))) << "the keys in the field changed the patch (" << onFailure() << ")";
}

// The palette (the strip's "Palette" button) with "gain" found by "Find Next" (its row selected in
// the tree), and that row dragged by X Test input (press, moves, release) to the canvas's (350, 450),
// where nothing stands: the module comes in there, its lower left pin on the drop point. The picture
// of the host's window HOST goes to "screenshots/<NAME>-palette-drag.png"; the whole screen's where a
// step fails. DRAGGEDROW, where given, is where the row was pressed on (root coordinates).
inline void expectAModuleDraggedFromThePaletteLandsAtTheDropPoint(HostDisplay& screen, Window host, const Rect& editor,
                                                                   const std::string& name,
                                                                   std::pair<int, int>* draggedRow = nullptr) {
    using std::chrono::seconds;
    auto shot = [&](const std::string& what) { return stepShot(name, what); };
    auto onFailure = [&] { return failureShot(screen, name); };
    const int dropX = editor.x + 350, dropY = editor.y + 450;
    auto pinAtTheDropPoint = [&] {
        const auto corners = audioPinCorners(screen.grab(editor));
        return std::any_of(corners.begin(), corners.end(), [&](const std::pair<int, int>& c) {
            return std::abs(c.first - dropX) <= 8 && std::abs(c.second - dropY) <= 8;
        });
    };
    ASSERT_FALSE(pinAtTheDropPoint()) << "a pin at the drop point before the drag (" << onFailure() << ")";
    screen.click(editor.x + 727, editor.y + 10);
    const int searchX = editor.x + editor.width - 210, searchY = editor.y + 33;
    ASSERT_TRUE(waitUntil([&] { return screen.grab({searchX, searchY + 60, 1, 1}).rgb[0].red > 150; }, seconds(30)))
        << "no palette (" << onFailure() << ")";
    clickIntoTheField(screen, host, editor, searchX, searchY);
    screen.type("gain");
    screen.click(editor.x + editor.width - 118, editor.y + 34);
    // The selected row: the selection's blue in the palette's pane.
    const Rect pane{editor.x + editor.width - 250, editor.y + 60, 250, editor.height - 90};
    std::optional<std::pair<int, int>> row;
    ASSERT_TRUE(waitUntil(
        [&] {
            const Pixels pixels = screen.grab(pane);
            std::vector<std::pair<int, int>> blue;
            for (int y = 0; y < pane.height; ++y)
                for (int x = 0; x < pane.width; ++x) {
                    const Rgb c = pixels.rgb[static_cast<size_t>(y * pane.width + x)];
                    if (c.blue > 180 && c.red < 100 && c.green > 90 && c.green < 160) blue.emplace_back(pane.x + x, pane.y + y);
                }
            if (blue.size() > 100) row = blue[blue.size() / 2];
            return row.has_value();
        },
        seconds(30)))
        << "no selected row in the palette (" << onFailure() << ")";
    if (draggedRow != nullptr) *draggedRow = *row;
    // A release the host's server delivers before the editor took the drag (its pointer grab comes
    // with the first moves it handles, late on a loaded machine) drops nothing: the drag is made
    // again until the module is there.
    ASSERT_TRUE(waitUntil(
        [&] {
            screen.drag(row->first, row->second, dropX, dropY);
            return waitUntil(pinAtTheDropPoint, seconds(10));
        },
        seconds(60)))
        << "no module at the drop point (" << onFailure() << ")";
    screen.screenshot(host, shot("palette-drag"));
}

// Why a host's GUI cannot be driven here: its PROGRAM (from Debian's package PACKAGE) or what the
// test's own display needs is missing; empty when it can.
inline std::string hostGuiMissing(const std::string& program, const std::string& package) {
    if (!fileExists(program)) return "no " + program + " (Debian package " + package + " absent)";
    return HostDisplay::missing();
}

// The two-channel effect build and its resource folder in the plug-in folder FOLDER of a host's
// private home (links to this tree's build); the build's path there.
inline std::filesystem::path linkTheBuildInto(const std::filesystem::path& folder) {
    const PluginBuild& build = pluginBuild("DORVELVSTP2");
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (std::string(build.file) + ".so");
    std::filesystem::create_symlink(pluginBuildPath(build), file);
    std::filesystem::create_symlink(std::filesystem::path(DORVEL_PLUGIN_BUILDS) / build.file, folder / build.file);
    return file;
}

inline constexpr const char* jackServer = "/usr/bin/jackd";

// A JACK server of a test's own, named NAME, on JACK's dummy driver (48 kHz, 1,024-sample periods),
// for a host whose audio engine is JACK's or that takes its time from it; its log in LOG. Fails
// when no client reaches it within a minute.
inline void startJackServer(std::unique_ptr<HostProcess>& jack, const std::string& name, const std::filesystem::path& log) {
    jack = std::make_unique<HostProcess>(std::vector<std::string>{jackServer, "-n", name, "-d", "dummy", "-r", "48000", "-p", "1024"},
                                         std::vector<std::string>{"JACK_NO_AUDIO_RESERVATION=1"}, log);
    std::string output;
    ASSERT_TRUE(waitFor(
        *jack,
        [&] {
            output.clear();
            return runCommand("env JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=" + name + " jack_lsp", output) == 0;
        },
        std::chrono::seconds(60)))
        << "JACK did not start: " << fileText(log.string()) << output;
}

// A text cursor that does not blink, for the GTK 3 of a host whose settings live under CONFIG (its
// XDG_CONFIG_HOME), so that a text field's pixels change only with its text.
inline void steadyTextCursor(const std::filesystem::path& config) {
    std::filesystem::create_directories(config / "gtk-3.0");
    std::ofstream(config / "gtk-3.0/settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
}

// The bytes of base64 TEXT; characters outside the alphabet (line breaks, indentation) are skipped.
inline std::vector<uint8_t> base64Bytes(const std::string& text) {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '+') value = 62;
        else if (c == '/') value = 63;
        if (value < 0) continue;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return bytes;
}

// The text between OPEN (an element's start, up to its '>') and CLOSE after it in TEXT.
inline std::string elementText(const std::string& text, const std::string& open, const std::string& close) {
    const size_t element = text.find(open);
    if (element == std::string::npos) return {};
    const size_t start = text.find('>', element), end = text.find(close, element);
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return text.substr(start + 1, end - start - 1);
}

}  // namespace quorel::test
