// The X Test poster against a real X server: a window of the test's own takes the focus and must
// receive the posted key and modifier. Uses the DISPLAY given, else starts an Xvfb of its own;
// skips with a message when neither works or the server lacks XTest.

// gtest first: Xlib's macros (None, True, False) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyevents/KeyEvents.h"

namespace quorel::keyevents {
namespace {

// The few Xlib calls the test makes, opened at run time as the poster opens them.
struct Xlib {
    void* handle = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    template <class F>
    F get(const char* name) {
        return handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
    }
    Display* (*openDisplay)(const char*) = get<Display* (*)(const char*)>("XOpenDisplay");
    Window (*rootWindow)(Display*) = get<Window (*)(Display*)>("XDefaultRootWindow");
    Window (*createWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) =
        get<Window (*)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long)>(
            "XCreateSimpleWindow");
    int (*selectInput)(Display*, Window, long) = get<int (*)(Display*, Window, long)>("XSelectInput");
    int (*mapRaised)(Display*, Window) = get<int (*)(Display*, Window)>("XMapRaised");
    int (*sync)(Display*, int) = get<int (*)(Display*, int)>("XSync");
    int (*setFocus)(Display*, Window, int, Time) = get<int (*)(Display*, Window, int, Time)>("XSetInputFocus");
    int (*pending)(Display*) = get<int (*)(Display*)>("XPending");
    int (*nextEvent)(Display*, XEvent*) = get<int (*)(Display*, XEvent*)>("XNextEvent");
    KeySym (*lookupKeysym)(XKeyEvent*, int) = get<KeySym (*)(XKeyEvent*, int)>("XLookupKeysym");
    int (*closeDisplay)(Display*) = get<int (*)(Display*)>("XCloseDisplay");
};

class OwnServer {
public:
    ~OwnServer() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // A display for the test: the one given, else an Xvfb started here. Empty when none.
    std::string display() {
        if (const char* given = std::getenv("DISPLAY"); given != nullptr && *given != '\0') return given;
        if (::access("/usr/bin/Xvfb", X_OK) != 0) return "";
        const std::string name = ":" + std::to_string(180 + ::getpid() % 300);
        pid = ::fork();
        if (pid == 0) {
            ::execl("/usr/bin/Xvfb", "Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + name.substr(1);
        for (int i = 0; i < 100 && ::access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (::access(socket.c_str(), F_OK) != 0) return "";
        ::setenv("DISPLAY", name.c_str(), 1);
        return name;
    }

private:
    pid_t pid = -1;
};

TEST(KeyEvents, PostedKeysReachTheFocusedWindow) {
    OwnServer server;
    Xlib x;
    const std::string name = server.display();
    if (name.empty() || x.handle == nullptr || x.openDisplay == nullptr) GTEST_SKIP() << "no X display and no Xvfb";
    Display* display = x.openDisplay(name.c_str());
    if (display == nullptr) GTEST_SKIP() << "cannot open the X display " << name;
    const Window window = x.createWindow(display, x.rootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    x.selectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    x.mapRaised(display, window);
    x.sync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x.setFocus(display, window, RevertToParent, CurrentTime);
    x.sync(display, False);

    Poster& poster = systemPoster();
    // COMMAND (Super) around "a", as the key sender posts them.
    const bool posted = poster.post(55, true) && poster.post(0, true) && poster.post(0, false) && poster.post(55, false);
    if (!posted) {
        x.closeDisplay(display);
        GTEST_SKIP() << "the X server has no XTest extension";
    }
    std::vector<std::pair<KeySym, bool>> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (seen.size() < 4 && std::chrono::steady_clock::now() < deadline) {
        if (x.pending(display) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        XEvent event;
        x.nextEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease)
            seen.push_back({x.lookupKeysym(&event.xkey, 0), event.type == KeyPress});
    }
    x.closeDisplay(display);
    EXPECT_EQ(seen, (std::vector<std::pair<KeySym, bool>>{
                        {XK_Super_L, true}, {XK_a, true}, {XK_a, false}, {XK_Super_L, false}}));
}

}  // namespace
}  // namespace quorel::keyevents
