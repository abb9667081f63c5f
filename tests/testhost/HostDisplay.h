#pragma once
// A virtual display of a test's own with a window manager, on which a real host's GUI is driven as
// a user drives it: X Test pointer and key events only, windows found by their titles and in the X
// tree, pixels read back from the screen and screenshots taken with ImageMagick's import.

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/testhost/HostProcess.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/XTestPointer.h"

namespace quorel::test {

struct Rgb {
    int red = 0, green = 0, blue = 0;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;  // in root coordinates
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

// The pixels of a part of the screen.
struct Pixels {
    Rect area;
    std::vector<Rgb> rgb;  // by rows
    Rgb at(int rootX, int rootY) const {
        const int x = rootX - area.x, y = rootY - area.y;
        if (x < 0 || y < 0 || x >= area.width || y >= area.height) return {};
        return rgb[static_cast<size_t>(y) * static_cast<size_t>(area.width) + static_cast<size_t>(x)];
    }
};

inline bool sameColour(const Rgb& a, const Rgb& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Polls CONDITION until it holds or LIMIT passes.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

class HostDisplay {
public:
    // Why this machine cannot give a host a display of its own with a window manager (empty when
    // it can).
    static std::string missing() {
        for (const char* program : {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/import"})
            if (!fileExists(program)) return std::string("no ") + program + " (Debian packages xvfb, openbox, imagemagick)";
        return {};
    }

    // Starts Xvfb on a free display number (it picks one and says which) and openbox on it, logs
    // in FOLDER; false with the reason in why when either does not come up.
    bool start(const std::filesystem::path& folder, std::string& why) {
        const std::filesystem::path number = folder / "display-number";
        std::filesystem::remove(number);
        server = std::make_unique<HostProcess>(
            std::vector<std::string>{"sh", "-c",
                                     "exec Xvfb -displayfd 3 -screen 0 1600x1200x24 +extension GLX -nolisten tcp "
                                     "-noreset 3>'" + number.string() + "'"},
            std::vector<std::string>{}, folder / "xvfb.log");
        if (!waitFor(*server, [&] { return fileText(number.string()).find('\n') != std::string::npos; },
                     std::chrono::seconds(60))) {
            why = "Xvfb did not start: " + fileText((folder / "xvfb.log").string());
            return false;
        }
        name = ":" + fileText(number.string()).substr(0, fileText(number.string()).find('\n'));
        // Windows come and go while the tests walk the tree: an X error about one that went is no fault.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(name.c_str());
        if (display == nullptr) {
            why = "cannot open the display " + name;
            return false;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
            why = "the display has no X Test extension";
            return false;
        }
        manager = std::make_unique<HostProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                                std::vector<std::string>{"DISPLAY=" + name, "HOME=" + folder.string(),
                                                                         "XDG_CONFIG_HOME=" + (folder / ".config").string()},
                                                folder / "openbox.log");
        // A window manager announces itself on the root window.
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        if (!waitFor(*manager, [&] { return windowProperty(DefaultRootWindow(display), check) != 0; },
                     std::chrono::seconds(60))) {
            why = "openbox did not start: " + fileText((folder / "openbox.log").string());
            return false;
        }
        return true;
    }
    ~HostDisplay() {
        if (display != nullptr) XCloseDisplay(display);
        manager.reset();
        server.reset();
    }

    const std::string& displayName() const { return name; }

    // The first window (depth first, from the root) whose title holds PART and that is shown.
    std::optional<Window> windowTitled(const std::string& part) {
        std::optional<Window> found;
        visit(DefaultRootWindow(display), [&](Window window) {
            if (found || title(window).find(part) == std::string::npos || !viewable(window)) return;
            found = window;
        });
        return found;
    }
    std::optional<Window> waitForWindowTitled(const std::string& part, std::chrono::seconds limit) {
        std::optional<Window> found;
        waitUntil([&] { return (found = windowTitled(part)).has_value(); }, limit);
        return found;
    }
    // The first shown window titled exactly NAME (and wider than MINWIDTH: hosts keep tiny windows
    // of their own names).
    std::optional<Window> windowNamed(const std::string& name, int minWidth = 1) {
        std::optional<Window> found;
        visit(DefaultRootWindow(display), [&](Window window) {
            if (!found && title(window) == name && viewable(window) && geometry(window).width > minWidth) found = window;
        });
        return found;
    }
    std::optional<Window> waitForWindowNamed(const std::string& name, std::chrono::seconds limit) {
        std::optional<Window> found;
        waitUntil([&] { return (found = windowNamed(name)).has_value(); }, limit);
        return found;
    }
    // The shown windows straight below the root (frames, and the menus a toolkit pops up there).
    std::vector<Window> shownTopLevels() {
        std::vector<Window> shown;
        for (Window window : children(DefaultRootWindow(display)))
            if (viewable(window)) shown.push_back(window);
        return shown;
    }
    // A window that shows straight below the root and was not among BEFORE (a menu that opened).
    std::optional<Window> waitForNewTopLevel(const std::vector<Window>& before, std::chrono::seconds limit) {
        std::optional<Window> found;
        waitUntil(
            [&] {
                for (Window window : shownTopLevels())
                    if (std::find(before.begin(), before.end(), window) == before.end()) found = window;
                return found.has_value();
            },
            limit);
        return found;
    }
    // The deepest shown window inside WINDOW that is WIDTH wide (the first of them at that depth).
    std::optional<Window> deepestChildOfWidth(Window window, int width) {
        std::optional<Window> found;
        int foundDepth = 0;
        std::function<void(Window, int)> walk = [&](Window w, int depth) {
            if (depth > 0 && viewable(w) && geometry(w).width == width && depth > foundDepth) {
                found = w;
                foundDepth = depth;
            }
            for (Window child : children(w)) walk(child, depth + 1);
        };
        walk(window, 0);
        return found;
    }
    std::optional<Window> parentOf(Window window) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &list, &count) == 0) return std::nullopt;
        if (list != nullptr) XFree(list);
        return parent;
    }
    // Whether the keyboard's focus is WINDOW or a window inside it.
    bool holdsFocus(Window window) {
        Window focused = None;
        int revert = 0;
        XGetInputFocus(display, &focused, &revert);
        for (std::optional<Window> at = focused; at && *at != None && *at != PointerRoot; at = parentOf(*at))
            if (*at == window) return true;
        return false;
    }
    // The windows inside WINDOW with their sizes, one a line, for a message.
    std::string tree(Window window, int depth = 0) {
        const Rect r = geometry(window);
        std::string text = std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(window) + " " +
                           std::to_string(r.width) + "x" + std::to_string(r.height) + (viewable(window) ? "" : " hidden") +
                           " \"" + title(window) + "\"\n";
        const std::vector<Window> list = children(window);
        for (Window child : list) text += tree(child, depth + 1);
        return text;
    }
    bool viewable(Window window) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    Rect geometry(Window window) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0) return {};
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return {x, y, attributes.width, attributes.height};
    }
    std::string title(Window window) {
        const Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False), utf8 = XInternAtom(display, "UTF8_STRING", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(display, window, utf8Name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        if (!text.empty()) return text;
        char* plain = nullptr;
        if (XFetchName(display, window, &plain) != 0 && plain != nullptr) {
            text = plain;
            XFree(plain);
        }
        return text;
    }

    // The screen's pixels in AREA.
    Pixels grab(const Rect& area) {
        Pixels pixels{area, {}};
        XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
        if (image == nullptr) return pixels;
        pixels.rgb.reserve(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                pixels.rgb.push_back({static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                                      static_cast<int>(p & 0xff)});
            }
        XDestroyImage(image);
        return pixels;
    }
    // A PNG of WINDOW as it is on the screen, for a person to look at.
    bool screenshot(Window window, const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::string output;
        return runCommand("DISPLAY=" + name + " import -window " + std::to_string(window) + " '" + file.string() + "'",
                          output) == 0;
    }

    // X Test input: the pointer moves there in steps, as a hand moves it; buttons; keys by keysym
    // name with modifiers held ("ctrl", "alt", "shift").
    void move(int rootX, int rootY) { moveXTestPointer(display, DefaultRootWindow(display), rootX, rootY); }
    void click(int rootX, int rootY, unsigned button = 1) {
        move(rootX, rootY);
        pause(60);
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XSync(display, False);
        pause(40);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XSync(display, False);
        pause(60);
    }
    // Two clicks at one point in quick succession, each held a moment as a finger holds it.
    void doubleClick(int rootX, int rootY) {
        move(rootX, rootY);
        pause(60);
        for (int click = 0; click < 2; ++click) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XSync(display, False);
            pause(30);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XSync(display, False);
            pause(80);
        }
    }
    // The left button pressed at the first point, the pointer moved in steps to the second (past any
    // drag threshold), released there after a moment.
    void drag(int fromX, int fromY, int toX, int toY) {
        move(fromX, fromY);
        pause(60);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        pause(60);
        for (int step = 1; step <= 8; ++step) {
            move(fromX + (toX - fromX) * step / 8, fromY + (toY - fromY) * step / 8);
            pause(40);
        }
        pause(100);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        pause(60);
    }
    void key(const std::string& keysym, const std::vector<std::string>& modifiers = {}) {
        std::vector<KeyCode> held;
        for (const std::string& m : modifiers)
            held.push_back(XKeysymToKeycode(display, m == "ctrl" ? XK_Control_L : m == "alt" ? XK_Alt_L : XK_Shift_L));
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
        for (KeyCode m : held) XTestFakeKeyEvent(display, m, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        pause(30);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        for (auto m = held.rbegin(); m != held.rend(); ++m) XTestFakeKeyEvent(display, *m, False, CurrentTime);
        XSync(display, False);
        pause(60);
    }
    void type(const std::string& text) {
        for (char c : text) key(std::string(1, c));
    }

    Display* display = nullptr;

private:
    static void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    std::vector<Window> children(Window window) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &list, &count) == 0) return {};
        const std::vector<Window> result(list, list + count);
        if (list != nullptr) XFree(list);
        return result;
    }
    void visit(Window window, const std::function<void(Window)>& each) {
        each(window);
        for (Window child : children(window)) visit(child, each);
    }
    unsigned long windowProperty(Window window, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0, value = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            if (count == 1) value = *reinterpret_cast<unsigned long*>(data);
            XFree(data);
        }
        return value;
    }

    std::unique_ptr<HostProcess> server, manager;
    std::string name;
};

// A display of the test's own, named in DISPLAY (a bridged editor's connection is made once a
// process, on the display named then; a child started later takes it too), and a host's window on
// it: override-redirect, so no window manager's frame or delay comes between.
inline void openHostWindow(HostDisplay& screen, const std::string& folder, int width, int height, Window& window) {
    std::string why;
    std::filesystem::create_directories(hostHome() + "/" + folder);
    ASSERT_TRUE(screen.start(hostHome() + "/" + folder, why)) << why;
    ::setenv("DISPLAY", screen.displayName().c_str(), 1);
    Display* x = screen.display;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, width, height, 0, 0, 0);
    XChangeWindowAttributes(x, window, CWOverrideRedirect, &attributes);
    XMapWindow(x, window);
    XSync(x, False);
    ASSERT_TRUE(waitUntil([&] { return screen.viewable(window); }, std::chrono::seconds(20)));
}

}  // namespace quorel::test
