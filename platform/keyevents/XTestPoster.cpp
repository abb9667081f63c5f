// The X Test extension stands in for the desktop's event-posting service. libX11 and libXtst
// are opened at run time, so a build without them (or a host without X) still loads.

#include <X11/X.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "base/PluginLog.h"
#include "platform/keyevents/KeyEvents.h"

namespace quorel::keyevents {

namespace {

struct Entry {
    uint16_t code;
    unsigned long keysym;
};

// Virtual key codes and the keys they stand for; COMMAND goes to Super.
constexpr Entry table[] = {
    {0, XK_a},  {11, XK_b}, {8, XK_c},  {2, XK_d},  {14, XK_e}, {3, XK_f},  {5, XK_g},  {4, XK_h},  {34, XK_i},
    {38, XK_j}, {40, XK_k}, {37, XK_l}, {46, XK_m}, {45, XK_n}, {31, XK_o}, {35, XK_p}, {12, XK_q}, {15, XK_r},
    {1, XK_s},  {17, XK_t}, {32, XK_u}, {9, XK_v},  {13, XK_w}, {7, XK_x},  {16, XK_y}, {6, XK_z},
    {29, XK_0}, {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {23, XK_5}, {22, XK_6}, {26, XK_7}, {28, XK_8},
    {25, XK_9},
    {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up}, {51, XK_BackSpace}, {117, XK_Delete},
    {119, XK_End}, {76, XK_KP_Enter}, {53, XK_Escape}, {115, XK_Home}, {114, XK_Insert}, {121, XK_Page_Down},
    {116, XK_Page_Up}, {36, XK_Return}, {49, XK_space}, {48, XK_Tab},
    {82, XK_KP_0}, {83, XK_KP_1}, {84, XK_KP_2}, {85, XK_KP_3}, {86, XK_KP_4}, {87, XK_KP_5}, {88, XK_KP_6},
    {89, XK_KP_7}, {91, XK_KP_8}, {92, XK_KP_9}, {75, XK_KP_Divide}, {67, XK_KP_Multiply}, {78, XK_KP_Subtract},
    {69, XK_KP_Add},
    {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6}, {98, XK_F7}, {100, XK_F8},
    {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12}, {105, XK_F13},
    {58, XK_Alt_L}, {59, XK_Control_L}, {56, XK_Shift_L}, {55, XK_Super_L},
};

struct XDisplay;  // opaque: only handed back to the library

class XTestPoster : public Poster {
public:
    bool post(uint16_t code, bool down) override {
        std::lock_guard<std::mutex> held(lock);
        if (!open()) return false;
        const unsigned long keysym = keysymOf(code);
        if (keysym == 0) return false;
        const unsigned char keycode = keysymToKeycode(display, keysym);
        if (keycode == 0) return false;
        fakeKeyEvent(display, keycode, down ? 1 : 0, CurrentTime);
        flush(display);
        return true;
    }

private:
    // The first call decides; a missing display or extension is reported once.
    bool open() {
        if (tried) return display != nullptr;
        tried = true;
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xtst = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr) {
            logError() << "Key Sender: libX11 or libXtst is missing, no keys are posted";
            return false;
        }
        auto openDisplay = reinterpret_cast<XDisplay* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
        keysymToKeycode = reinterpret_cast<unsigned char (*)(XDisplay*, unsigned long)>(::dlsym(x11, "XKeysymToKeycode"));
        flush = reinterpret_cast<int (*)(XDisplay*)>(::dlsym(x11, "XFlush"));
        auto query = reinterpret_cast<int (*)(XDisplay*, int*, int*, int*, int*)>(::dlsym(xtst, "XTestQueryExtension"));
        fakeKeyEvent = reinterpret_cast<int (*)(XDisplay*, unsigned int, int, unsigned long)>(
            ::dlsym(xtst, "XTestFakeKeyEvent"));
        if (!openDisplay || !keysymToKeycode || !flush || !query || !fakeKeyEvent) {
            logError() << "Key Sender: the X libraries lack the calls it needs, no keys are posted";
            return false;
        }
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0' || (display = openDisplay(nullptr)) == nullptr) {
            logError() << "Key Sender: no X display, no keys are posted";
            return false;
        }
        int event = 0, error = 0, major = 0, minor = 0;
        if (!query(display, &event, &error, &major, &minor)) {
            logError() << "Key Sender: the X display has no XTest extension, no keys are posted";
            display = nullptr;  // left open: closing could run the host's error handlers
            return false;
        }
        return true;
    }

    std::mutex lock;
    bool tried = false;
    XDisplay* display = nullptr;
    unsigned char (*keysymToKeycode)(XDisplay*, unsigned long) = nullptr;
    int (*flush)(XDisplay*) = nullptr;
    int (*fakeKeyEvent)(XDisplay*, unsigned int, int, unsigned long) = nullptr;
};

}  // namespace

unsigned long keysymOf(uint16_t code) {
    for (const Entry& entry : table)
        if (entry.code == code) return entry.keysym;
    return 0;
}

Poster& systemPoster() {
    static XTestPoster poster;
    return poster;
}

}  // namespace quorel::keyevents
