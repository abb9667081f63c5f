#include "tools/testhost/EditorHost.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <glib.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tools/testhost/TestHost.h"
#include "tools/testhost/XTestPointer.h"
#include "tools/testhost/XdndSource.h"

// The XTest script, one command a line, coordinates in pixels of the first host window:
//   move X Y            the pointer to X, Y
//   down / up           the left button
//   drag X1 Y1 X2 Y2    press at the first point, move in steps to the second, release
//   click X Y / right X Y   a left or right click at X, Y
//   double X Y          a left double click at X, Y (a module's box opens its window)
//   key NAME [ctrl] [shift] a key by its X name (Delete, z, plus), with modifiers held
//   wait MS             idle for MS milliseconds
//   state FILE          the state chunk's layout now; shot FILE the host window now (PNG)
//   screen FILE         the whole screen now (PNG), open menus included
//   speakers IN OUT     the host offers IN inputs and OUT outputs (suspending the plug-in around it)
//   drop X Y PATH       the file dragged from another program and dropped at X, Y (XDND)
//   focus               where the X focus is: "focus host" (the host's proxy), "focus editor" (a
//                       window inside the host's window), "focus elsewhere"
//   displays            "displays N M": the first plug-in's audioMasterUpdateDisplay calls so far,
//                       and the most of them in one beat
// Between commands the script waits 30 ms, so the editor sees each event on its own; the host
// beats all the while.

namespace quorel {

namespace {

int s_hostErrors = 0;
Display* s_hostDisplay = nullptr;

int countHostErrors(Display* display, XErrorEvent*) {
    if (display == s_hostDisplay) ++s_hostErrors;
    return 0;
}

using Clock = std::chrono::steady_clock;

struct Instance {
    std::unique_ptr<TestHost> host;
    Window window = 0;
    Window focusProxy = 0;  // where the host keeps the keyboard (--hold-keys)
    int32_t width = 0, height = 0;
    bool open = false;
    ChannelBuffers<float> ins, outs;
};

// A GTK 3 host's modal dialog with a native child window for the editor, as a host on the editor's
// own toolkit shows an effect (its grab is in the process's default window group). GTK 3 is loaded
// and started first; its events are dispatched by the GLib iterations of the editor's idle.
class GtkHostDialog {
public:
    // The child window's id; 0 when GTK 3 is not there.
    Window open(int32_t width, int32_t height) {
        void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (gtk == nullptr) return 0;
        auto call = [gtk](const char* name) { return dlsym(gtk, name); };
        auto windowNew = reinterpret_cast<void* (*)(int)>(call("gtk_window_new"));
        auto setModal = reinterpret_cast<void (*)(void*, int)>(call("gtk_window_set_modal"));
        auto areaNew = reinterpret_cast<void* (*)()>(call("gtk_drawing_area_new"));
        auto sizeRequest = reinterpret_cast<void (*)(void*, int, int)>(call("gtk_widget_set_size_request"));
        auto add = reinterpret_cast<void (*)(void*, void*)>(call("gtk_container_add"));
        auto showAll = reinterpret_cast<void (*)(void*)>(call("gtk_widget_show_all"));
        auto realize = reinterpret_cast<void (*)(void*)>(call("gtk_widget_realize"));
        auto gdkWindow = reinterpret_cast<void* (*)(void*)>(call("gtk_widget_get_window"));
        auto ensureNative = reinterpret_cast<int (*)(void*)>(call("gdk_window_ensure_native"));
        auto xid = reinterpret_cast<Window (*)(void*)>(call("gdk_x11_window_get_xid"));
        destroy = reinterpret_cast<void (*)(void*)>(call("gtk_widget_destroy"));
        if (!windowNew || !setModal || !areaNew || !sizeRequest || !add || !showAll || !realize || !gdkWindow ||
            !ensureNative || !xid || !destroy)
            return 0;
        dialog = windowNew(0);
        setModal(dialog, 1);
        void* area = areaNew();
        sizeRequest(area, width, height);
        add(dialog, area);
        realize(area);
        void* own = gdkWindow(area);
        if (own == nullptr || ensureNative(own) == 0) return 0;
        showAll(dialog);
        for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
        return xid(own);
    }
    void close() {
        if (dialog != nullptr && destroy != nullptr) destroy(dialog);
        dialog = nullptr;
        for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    }

private:
    void* dialog = nullptr;
    void (*destroy)(void*) = nullptr;
};

class EditorSession {
public:
    EditorSession(const EditorHostOptions& options, Display* display) : o(options), display(display) {}

    bool load() {
        for (int32_t i = 0; i < o.instances; ++i) {
            auto instance = std::make_unique<Instance>();
            instance->host = std::make_unique<TestHost>();
            TestHost& host = *instance->host;
            host.maxBlockSize = o.block;
            if (!o.product.empty()) host.productString = o.product;
            std::string error;
            if (!host.load(o.plugins[static_cast<size_t>(i) % o.plugins.size()], error)) {
                std::printf("load failed: %s\n", error.c_str());
                return false;
            }
            host.resume();
            if (!o.layout.empty() && !host.setLayoutFile(o.layout, error)) {
                std::printf("layout failed: %s\n", error.c_str());
                return false;
            }
            instance->ins.resize(host.effect()->numInputs, o.block);
            instance->outs.resize(host.effect()->numOutputs, o.block);
            Instance* raw = instance.get();
            // Granted as asked: the window takes the size, and screenshots take it from then on.
            host.onSizeWindow = [this, raw](int32_t width, int32_t height) {
                std::printf("sizeWindow %d %d\n", width, height);
                std::fflush(stdout);
                if (width <= 0 || height <= 0) return;
                raw->width = width;
                raw->height = height;
                if (this->display != nullptr && raw->window != 0) {
                    XResizeWindow(this->display, raw->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
                    XSync(this->display, False);
                }
            };
            instances.push_back(std::move(instance));
        }
        return true;
    }

    void unload() {
        for (auto& instance : instances) instance->host->unload();
        instances.clear();
    }

    void openAll() {
        int32_t x = 0;
        for (size_t i = 0; i < instances.size(); ++i) {
            Instance& instance = *instances[i];
            TestHost& host = *instance.host;
            const bool flag = (host.effect()->flags & effFlagsHasEditor) != 0;
            std::printf("editor flag %zu %d\n", i, flag ? 1 : 0);
            ERect* rect = nullptr;
            const VstIntPtr hasRect = host.dispatch(effEditGetRect, 0, 0, &rect);
            if (hasRect != 0 && rect != nullptr) {
                instance.width = rect->right - rect->left;
                instance.height = rect->bottom - rect->top;
                std::printf("rect %zu %d %d\n", i, instance.width, instance.height);
            } else {
                std::printf("rect %zu none\n", i);
                instance.width = 320;
                instance.height = 200;
            }
            if (display == nullptr) continue;
            if (o.gtk3Modal) {
                instance.window = modalDialog.open(instance.width, instance.height);
                std::printf("modal dialog %d\n", instance.window != 0 ? 1 : 0);
            } else {
                instance.window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, 0,
                                                      static_cast<unsigned>(instance.width),
                                                      static_cast<unsigned>(instance.height), 0, 0, 0x202020);
                if (o.holdKeys) takeFocusFromTheWindowManager(instance.window);
                XMapWindow(display, instance.window);
                if (o.holdKeys) holdTheKeyboard(instance);
            }
            x += instance.width + 10;
            XSync(display, False);
            const VstIntPtr opened =
                host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(instance.window)));
            instance.open = opened != 0;
            std::printf("open %zu %d\n", i, instance.open ? 1 : 0);
        }
        std::fflush(stdout);
    }

    void closeAll() {
        if (o.destroyFirst && display != nullptr) {
            for (auto& instance : instances) destroyWindow(*instance);
            idle(200);
        }
        for (size_t i = 0; i < instances.size(); ++i) {
            Instance& instance = *instances[i];
            instance.host->dispatch(effEditClose);
            instance.open = false;
            std::printf("closed %zu\n", i);
            destroyWindow(instance);
        }
        std::fflush(stdout);
    }

    // One beat: a block for every instance, then the editor idle (and the host's own X events).
    void beat() {
        for (auto& instance : instances) ++instance->host->tick;
        for (auto& instance : instances) {
            const auto start = Clock::now();
            instance->host->processFloat(instance->ins.pointers(), instance->outs.pointers(), o.block);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (seconds > o.block / instance->host->sampleRate) ++lateBlocks;
            ++blocks;
        }
        for (auto& instance : instances)
            if (instance->open) instance->host->dispatch(effEditIdle);
        drainHostEvents();
    }

    void idle(int32_t milliseconds) {
        if (o.glibLoop) {
            idleInGLibLoop(milliseconds);
            return;
        }
        const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < end) {
            const auto next = Clock::now() + std::chrono::milliseconds(20);
            beat();
            std::this_thread::sleep_until(next);
        }
    }

    bool screenshot(const std::string& path) {
        if (display == nullptr || instances.empty() || instances[0]->window == 0) return false;
        const Instance& instance = *instances[0];
        return writePNG(display, instance.window, instance.width, instance.height, path);
    }

    static bool writePNG(Display* from, Window window, int width, int height, const std::string& path) {
        // A rectangle beyond the window, or a window not on screen, is an X error that ends us.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(from, window, &attributes) == 0 || attributes.map_state != IsViewable) return false;
        width = std::min(width, attributes.width);
        height = std::min(height, attributes.height);
        if (width <= 0 || height <= 0) return false;
        XImage* image = XGetImage(from, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        bool written = false;
        if (file != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, file);
            png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                         PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            std::vector<png_byte> row(static_cast<size_t>(image->width) * 3);
            for (int y = 0; y < image->height; ++y) {
                for (int x = 0; x < image->width; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y);
                    row[static_cast<size_t>(x) * 3 + 0] = static_cast<png_byte>((pixel & image->red_mask) >> 16);
                    row[static_cast<size_t>(x) * 3 + 1] = static_cast<png_byte>((pixel & image->green_mask) >> 8);
                    row[static_cast<size_t>(x) * 3 + 2] = static_cast<png_byte>(pixel & image->blue_mask);
                }
                png_write_row(png, row.data());
            }
            png_write_end(png, nullptr);
            written = true;
        }
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (file != nullptr) std::fclose(file);
        XDestroyImage(image);
        return written;
    }

    // The script's input comes from a thread of its own with its own X connection while this
    // thread goes on beating: a context menu runs a nested loop inside the editor's idle call,
    // and the script must be able to click into it. "state" and "shot" of the host window are
    // handed to this thread (a state waits while a menu is open, as a host's would); "screen"
    // is taken by the script thread from the whole screen, so it shows open menus.
    bool runScript(const std::string& path) {
        std::ifstream in(path);
        if (!in || display == nullptr || instances.empty() || instances[0]->window == 0) return false;
        int xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) return false;
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::atomic<bool> done{false};
        std::atomic<bool> ok{true};
        std::thread worker([&] {
            ok = runScriptLines(lines);
            done = true;
        });
        while (!done) {
            const auto next = Clock::now() + std::chrono::milliseconds(20);
            beat();
            if (requestsWaiting()) settle();
            serveRequests();
            std::this_thread::sleep_until(next);
        }
        worker.join();
        settle();
        serveRequests();
        return ok;
    }

    bool writeState(const std::string& path) {
        return !instances.empty() && instances[0]->host->writeStateLayout(path);
    }

    void focusTheProxies() {
        for (auto& instance : instances)
            if (instance->focusProxy != 0) XSetInputFocus(display, instance->focusProxy, RevertToParent, CurrentTime);
        XSync(display, False);
    }

    int64_t blocks = 0;
    int64_t lateBlocks = 0;

private:
    bool runScriptLines(const std::vector<std::string>& lines) {
        Display* input = XOpenDisplay(nullptr);
        if (input == nullptr) return false;
        const Window target = instances[0]->window;
        auto pause = [](int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
        auto moveTo = [&](int x, int y) { moveXTestPointer(input, target, x, y); };
        bool ok = true;
        for (const std::string& line : lines) {
            std::istringstream words(line);
            std::string command;
            if (!(words >> command) || command[0] == '#') continue;
            if (command == "move") {
                int x = 0, y = 0;
                words >> x >> y;
                moveTo(x, y);
            } else if (command == "down" || command == "up") {
                XTestFakeButtonEvent(input, 1, command == "down", CurrentTime);
                XFlush(input);
            } else if (command == "click" || command == "right" || command == "double") {
                int x = 0, y = 0;
                words >> x >> y;
                const unsigned button = command == "right" ? 3 : 1;
                moveTo(x, y);
                pause(60);
                // A double click's second press comes well inside the toolkit's double-click time.
                for (int press = 0; press < (command == "double" ? 2 : 1); ++press) {
                    if (press > 0) pause(40);
                    XTestFakeButtonEvent(input, button, True, CurrentTime);
                    XSync(input, False);
                    pause(command == "double" ? 30 : 60);
                    XTestFakeButtonEvent(input, button, False, CurrentTime);
                    XSync(input, False);
                }
            } else if (command == "drag") {
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                words >> x1 >> y1 >> x2 >> y2;
                moveTo(x1, y1);
                XTestFakeButtonEvent(input, 1, True, CurrentTime);
                XFlush(input);
                pause(60);
                for (int step = 1; step <= 8; ++step) {
                    moveTo(x1 + (x2 - x1) * step / 8, y1 + (y2 - y1) * step / 8);
                    pause(40);
                }
                // Once more at the end after a pause: an editor that paces its pointer handling
                // may have skipped the last step of a busy moment.
                pause(80);
                moveTo(x2, y2);
                pause(80);
                XTestFakeButtonEvent(input, 1, False, CurrentTime);
                XFlush(input);
            } else if (command == "key") {
                std::string name, modifier;
                words >> name;
                std::vector<KeyCode> held;
                while (words >> modifier)
                    held.push_back(XKeysymToKeycode(input, modifier == "shift" ? XK_Shift_L : XK_Control_L));
                const KeyCode code = XKeysymToKeycode(input, XStringToKeysym(name.c_str()));
                if (code == 0) {
                    std::printf("script: unknown key %s\n", name.c_str());
                    ok = false;
                    break;
                }
                for (KeyCode modifierCode : held) XTestFakeKeyEvent(input, modifierCode, True, CurrentTime);
                XTestFakeKeyEvent(input, code, True, CurrentTime);
                XTestFakeKeyEvent(input, code, False, CurrentTime);
                for (KeyCode modifierCode : held) XTestFakeKeyEvent(input, modifierCode, False, CurrentTime);
                XFlush(input);
            } else if (command == "drop") {
                int x = 0, y = 0;
                std::string file;
                words >> x >> y;
                std::getline(words >> std::ws, file);
                std::printf("drop %s\n", dropFileWithXdnd(input, target, x, y, file).c_str());
                std::fflush(stdout);
            } else if (command == "focus") {
                std::printf("focus %s\n", whereTheFocusIs(input));
                std::fflush(stdout);
            } else if (command == "wait") {
                int milliseconds = 0;
                words >> milliseconds;
                pause(milliseconds);
                continue;
            } else if (command == "state" || command == "shot" || command == "speakers" || command == "displays") {
                // "speakers IN OUT": the host offers other channel counts (suspended around it).
                std::string file;
                if (command == "speakers") {
                    std::string outputs;
                    words >> file >> outputs;
                    file += " " + outputs;
                } else {
                    words >> file;
                }
                pause(100);
                // What the script sent has reached the server, and so the editor's queue.
                XSync(input, False);
                if (!request(command, file)) {
                    ok = false;
                    break;
                }
                continue;
            } else if (command == "screen") {
                std::string file;
                words >> file;
                pause(150);
                const Screen* screen = DefaultScreenOfDisplay(input);
                std::printf("screen %s %d\n", file.c_str(),
                            writePNG(input, DefaultRootWindow(input), WidthOfScreen(screen), HeightOfScreen(screen), file) ? 1 : 0);
                std::fflush(stdout);
                continue;
            } else {
                std::printf("script: unknown command %s\n", command.c_str());
                ok = false;
                break;
            }
            pause(30);
        }
        XCloseDisplay(input);
        return ok;
    }

    const char* whereTheFocusIs(Display* input) const {
        Window focused = None;
        int revert = 0;
        XGetInputFocus(input, &focused, &revert);
        if (focused != None && focused == instances[0]->focusProxy) return "host";
        // Up from the focus to the root, through the host's window or not.
        for (Window window = focused; window != None && window != PointerRoot;) {
            if (window == instances[0]->window) return "editor";
            Window root = None, parent = None, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(input, window, &root, &parent, &children, &count) == 0) break;
            if (children != nullptr) XFree(children);
            window = parent == root ? None : parent;
        }
        return "elsewhere";
    }

    // A request of the script thread, served by the beating thread; returns once it is, or after
    // 10 s (a menu or dialog left open), when the script stops.
    bool request(const std::string& command, const std::string& file) {
        std::unique_lock<std::mutex> lock(requestMutex);
        requests.push_back({command, file});
        if (requestDone.wait_for(lock, std::chrono::seconds(10), [this] { return requests.empty(); })) return true;
        std::printf("script: %s %s not served (a menu or dialog is still open)\n", command.c_str(), file.c_str());
        std::fflush(stdout);
        return false;
    }

    bool requestsWaiting() {
        std::lock_guard<std::mutex> lock(requestMutex);
        return !requests.empty();
    }

    // A request, and the script's end, come after the input the script sent before them, as a user
    // who saves waits to see what a click did: the beats go on while the toolkit has events waiting
    // (at most 2 s). Only an editor in this process shares the host's GLib context; a bridged one
    // is paced in its child.
    void settle() {
        if (o.gtk2 || o.gtk4) return;
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (g_main_context_pending(nullptr) && Clock::now() < end) beat();
    }

    void serveRequests() {
        std::lock_guard<std::mutex> lock(requestMutex);
        for (const auto& [command, file] : requests) {
            bool written = false;
            if (command == "speakers") {
                std::istringstream counts(file);
                int32_t inputs = 0, outputs = 0;
                counts >> inputs >> outputs;
                TestHost& host = *instances[0]->host;
                host.suspend();
                written = host.setSpeakerArrangement(inputs, outputs);
                host.resume();
                instances[0]->ins.resize(inputs, o.block);
                instances[0]->outs.resize(outputs, o.block);
            } else if (command == "displays") {
                const TestHost& host = *instances[0]->host;
                std::printf("displays %zu %d\n", host.updateDisplayCalls(), host.updateDisplayCallsInOneTick());
                std::fflush(stdout);
                continue;
            } else {
                written = command == "state" ? writeState(file) : screenshot(file);
            }
            std::printf("%s %s %d\n", command.c_str(), file.c_str(), written ? 1 : 0);
            std::fflush(stdout);
        }
        requests.clear();
        requestDone.notify_all();
    }

    std::mutex requestMutex;
    std::condition_variable requestDone;
    std::vector<std::pair<std::string, std::string>> requests;

    void destroyWindow(Instance& instance) {
        if (display == nullptr || instance.window == 0) return;
        if (o.gtk3Modal) {
            modalDialog.close();
            instance.window = 0;
            return;
        }
        XDestroyWindow(display, instance.window);
        XSync(display, False);
        instance.window = 0;
    }


    // A GTK host's top-level: a 1 by 1 input window outside its area takes the X focus, so that
    // keys go there whichever window the pointer is in.
    void holdTheKeyboard(Instance& instance) {
        instance.focusProxy = XCreateWindow(display, instance.window, -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                            CopyFromParent, 0, nullptr);
        XSelectInput(display, instance.focusProxy, KeyPressMask | KeyReleaseMask);
        XMapWindow(display, instance.focusProxy);
        XSync(display, False);
        // Only a viewable window takes the focus.
        for (int tries = 0; tries < 100; ++tries) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, instance.focusProxy, &attributes) != 0 && attributes.map_state == IsViewable)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        focusTheProxies();
    }

    // A key the host got: printed, and passed on as a host with a "keys to the plug-in" switch
    // does (the interface's virtual key numbers, else the character; Shift 1, Control 4).
    void hostKey(const XKeyEvent& key) {
        for (auto& instance : instances) {
            if (instance->focusProxy != key.window) continue;
            const KeySym symbol = XLookupKeysym(const_cast<XKeyEvent*>(&key), 0);
            const char* name = XKeysymToString(symbol);
            const bool pressed = key.type == KeyPress;
            if (pressed) std::printf("host key %s\n", name != nullptr ? name : "?");
            if (o.passKeys && instance->open) {
                static constexpr std::pair<KeySym, int> virtualKeys[] = {
                    {XK_BackSpace, 1}, {XK_Tab, 2}, {XK_Return, 4}, {XK_Escape, 6}, {XK_space, 7}, {XK_End, 9},
                    {XK_Home, 10}, {XK_Left, 11}, {XK_Up, 12}, {XK_Right, 13}, {XK_Down, 14}, {XK_Insert, 21},
                    {XK_Delete, 22}};
                int virtualKey = 0;
                for (const auto& [sym, number] : virtualKeys)
                    if (sym == symbol) virtualKey = number;
                const int character = virtualKey == 0 && symbol < 0x100 ? static_cast<int>(symbol) : 0;
                const float modifiers = static_cast<float>(((key.state & ShiftMask) != 0 ? 1 : 0) |
                                                           ((key.state & ControlMask) != 0 ? 4 : 0));
                const VstIntPtr answer = instance->host->dispatch(pressed ? effEditKeyDown : effEditKeyUp, character,
                                                                  virtualKey, nullptr, modifiers);
                if (pressed) std::printf("host passed key %s %d\n", name != nullptr ? name : "?", answer != 0 ? 1 : 0);
            }
            std::fflush(stdout);
        }
    }

    void drainHostEvents() {
        if (display == nullptr) return;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress || event.type == KeyRelease) hostKey(event.xkey);
            if (event.type == ClientMessage) focusOffered(event.xclient);
        }
    }

    // A GTK host's top-level takes the focus a window manager offers it (WM_TAKE_FOCUS, no input
    // hint) and puts it on its proxy, at the time of the offer: a focus set since then stays.
    void takeFocusFromTheWindowManager(Window window) {
        Atom takeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
        XSetWMProtocols(display, window, &takeFocus, 1);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = False;
        XSetWMHints(display, window, &hints);
    }

    void focusOffered(const XClientMessageEvent& message) {
        if (message.message_type != XInternAtom(display, "WM_PROTOCOLS", False) ||
            static_cast<Atom>(message.data.l[0]) != XInternAtom(display, "WM_TAKE_FOCUS", False))
            return;
        for (auto& instance : instances)
            if (instance->window == message.window && instance->focusProxy != 0)
                XSetInputFocus(display, instance->focusProxy, RevertToParent, static_cast<Time>(message.data.l[1]));
    }

    void idleInGLibLoop(int32_t milliseconds) {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        const guint beatSource = g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                static_cast<EditorSession*>(data)->beat();
                return G_SOURCE_CONTINUE;
            },
            this);
        g_timeout_add(
            static_cast<guint>(milliseconds),
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop);
        g_main_loop_run(loop);
        g_source_remove(beatSource);
        g_main_loop_unref(loop);
    }

    const EditorHostOptions& o;
    Display* display;
    std::vector<std::unique_ptr<Instance>> instances;
    GtkHostDialog modalDialog;
};

// The host's own toolkit, loaded into the global scope and started before any plug-in, as a GTK
// host has it.
struct HostToolkit {
    bool wanted;
    const char* name;
    const char* library;
    bool initTakesArguments;  // GTK 4's gtk_init_check takes none
};

bool startToolkit(const HostToolkit& toolkit) {
    void* gtk = dlopen(toolkit.library, RTLD_NOW | RTLD_GLOBAL);
    if (gtk == nullptr) return false;
    void* init = dlsym(gtk, "gtk_init_check");
    if (init == nullptr) return false;
    if (!toolkit.initTakesArguments) return reinterpret_cast<int (*)()>(init)() != 0;
    return reinterpret_cast<int (*)(int*, char***)>(init)(nullptr, nullptr) != 0;
}

}  // namespace

int runEditorHost(const EditorHostOptions& o) {
    for (const HostToolkit& toolkit : {HostToolkit{o.gtk2, "GTK 2", "libgtk-x11-2.0.so.0", true},
                                       HostToolkit{o.gtk4, "GTK 4", "libgtk-4.so.1", false},
                                       HostToolkit{o.gtk3Modal, "GTK 3", "libgtk-3.so.0", true}})
        if (toolkit.wanted && !startToolkit(toolkit)) {
            std::printf("skip: %s (%s) did not start\n", toolkit.name, toolkit.library);
            return 77;
        }
    if (!o.programName.empty()) g_set_prgname(o.programName.c_str());
    Display* display = XOpenDisplay(nullptr);
    s_hostDisplay = display;
    std::printf("host display %d\n", display != nullptr ? 1 : 0);
    if (display != nullptr && o.ownErrorHandler) XSetErrorHandler(countHostErrors);

    EditorSession session(o, display);
    bool ok = session.load();
    for (int32_t cycle = 0; ok && cycle < o.cycles; ++cycle) {
        if (cycle > 0 && o.reload) ok = session.load();
        if (!ok) break;
        session.openAll();
        session.idle(o.idleMilliseconds);
        // The process locale is the host's: the editor must leave it as the host set it.
        std::printf("locale %s\n", std::setlocale(LC_ALL, nullptr));
        // So are GLib's program and application names, which the host's own messages carry.
        const gchar* program = g_get_prgname();
        const gchar* application = g_get_application_name();
        std::printf("glib names %s %s\n", program != nullptr ? program : "(none)",
                    application != nullptr ? application : "(none)");
        if (cycle == 0 && !o.screenshot.empty())
            std::printf("screenshot %d\n", session.screenshot(o.screenshot) ? 1 : 0);
        if (cycle == 0 && !o.script.empty()) {
            std::printf("script %d\n", session.runScript(o.script) ? 1 : 0);
            session.idle(200);
        }
        if (cycle + 1 == o.cycles && !o.stateOut.empty())
            std::printf("state %d\n", session.writeState(o.stateOut) ? 1 : 0);
        session.closeAll();
        session.idle(60);
        std::printf("cycle %d done\n", cycle);
        std::fflush(stdout);
        if (o.reload && cycle + 1 < o.cycles) session.unload();
    }
    if (display != nullptr && o.ownErrorHandler) {
        // A request of the host's own that fails: its handler must still be the one that hears it.
        XMapWindow(display, static_cast<Window>(0x7ffffff0));
        XSync(display, False);
        std::printf("host x errors %d\n", s_hostErrors);
    }
    session.unload();
    std::printf("blocks %lld late %lld\n", static_cast<long long>(session.blocks),
                static_cast<long long>(session.lateBlocks));
    if (display != nullptr) XCloseDisplay(display);
    std::printf("%s\n", loadedToolkitLine().c_str());
    std::printf("editor host done\n");
    return ok ? 0 : 1;
}

}  // namespace quorel
