/*
 * Gives an editor a child window inside the host's X11 window and paints lines of text there until
 * something else covers them. All places share one lazily opened xcb connection, and one mutex
 * guards that connection, the list of open places and their fields. A place joins the list in
 * open, passes its entry on in handOver and leaves it in close. Painting happens directly in show,
 * or in serve once the server reports an exposed area, so serve has to be called regularly. The
 * list holds plain pointers, so a place must be closed or handed over before its object goes away.
 */
#include "platform/bridge/EditorPlace.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quorel::bridge {

namespace {

// libxcb, looked up at the first place (the host's process has it where it has an X window).
struct Xcb {
    xcb_connection_t* (*connect)(const char*, int*) = nullptr;
    int (*hasError)(xcb_connection_t*) = nullptr;
    const xcb_setup_t* (*getSetup)(xcb_connection_t*) = nullptr;
    xcb_screen_iterator_t (*roots)(const xcb_setup_t*) = nullptr;
    void (*nextScreen)(xcb_screen_iterator_t*) = nullptr;
    uint32_t (*generateId)(xcb_connection_t*) = nullptr;
    xcb_void_cookie_t (*createWindow)(xcb_connection_t*, uint8_t, xcb_window_t, xcb_window_t, int16_t, int16_t,
                                      uint16_t, uint16_t, uint16_t, uint16_t, xcb_visualid_t, uint32_t,
                                      const void*) = nullptr;
    xcb_void_cookie_t (*configureWindow)(xcb_connection_t*, xcb_window_t, uint16_t, const void*) = nullptr;
    xcb_void_cookie_t (*mapWindow)(xcb_connection_t*, xcb_window_t) = nullptr;
    xcb_void_cookie_t (*destroyWindow)(xcb_connection_t*, xcb_window_t) = nullptr;
    xcb_void_cookie_t (*openFont)(xcb_connection_t*, xcb_font_t, uint16_t, const char*) = nullptr;
    xcb_void_cookie_t (*createGc)(xcb_connection_t*, xcb_gcontext_t, xcb_drawable_t, uint32_t, const void*) = nullptr;
    xcb_void_cookie_t (*clearArea)(xcb_connection_t*, uint8_t, xcb_window_t, int16_t, int16_t, uint16_t,
                                   uint16_t) = nullptr;
    xcb_void_cookie_t (*imageText)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t, int16_t, int16_t,
                                   const char*) = nullptr;
    xcb_generic_event_t* (*pollForEvent)(xcb_connection_t*) = nullptr;
    xcb_get_geometry_cookie_t (*getGeometry)(xcb_connection_t*, xcb_drawable_t) = nullptr;
    xcb_get_geometry_reply_t* (*getGeometryReply)(xcb_connection_t*, xcb_get_geometry_cookie_t,
                                                  xcb_generic_error_t**) = nullptr;
    int (*flush)(xcb_connection_t*) = nullptr;

    // Set only as the last step of a successful ready(), so a non-null value means that the
    // functions, the screen and the graphics context are usable too.
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_gcontext_t gc = 0;
    bool tried = false;

    template <typename F>
    bool find(void* library, F& entry, const char* name) {
        entry = reinterpret_cast<F>(::dlsym(library, name));
        return entry != nullptr;
    }

    // The first call decides.
    bool ready() {
        if (tried) return connection != nullptr;
        tried = true;
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return false;
        void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        if (!find(library, connect, "xcb_connect") || !find(library, hasError, "xcb_connection_has_error") ||
            !find(library, getSetup, "xcb_get_setup") || !find(library, roots, "xcb_setup_roots_iterator") ||
            !find(library, nextScreen, "xcb_screen_next") || !find(library, generateId, "xcb_generate_id") ||
            !find(library, createWindow, "xcb_create_window") ||
            !find(library, configureWindow, "xcb_configure_window") || !find(library, mapWindow, "xcb_map_window") ||
            !find(library, destroyWindow, "xcb_destroy_window") || !find(library, openFont, "xcb_open_font") ||
            !find(library, createGc, "xcb_create_gc") || !find(library, clearArea, "xcb_clear_area") ||
            !find(library, imageText, "xcb_image_text_8") || !find(library, pollForEvent, "xcb_poll_for_event") ||
            !find(library, getGeometry, "xcb_get_geometry") ||
            !find(library, getGeometryReply, "xcb_get_geometry_reply") || !find(library, flush, "xcb_flush"))
            return false;
        int screenNumber = 0;
        xcb_connection_t* opened = connect(nullptr, &screenNumber);
        if (opened == nullptr || hasError(opened) != 0) return false;
        xcb_screen_iterator_t screens = roots(getSetup(opened));
        // connect reports the display's default screen number, and the iterator has to be stepped
        // there one screen at a time.
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) nextScreen(&screens);
        if (screens.rem <= 0) return false;
        screen = screens.data;
        // The server's own core font, which every X server has.
        const xcb_font_t font = generateId(opened);
        static constexpr char fontName[] = "fixed";
        openFont(opened, font, static_cast<uint16_t>(std::strlen(fontName)), fontName);
        gc = generateId(opened);
        // The values must follow the order of the mask bits: foreground, background, font. The
        // background equals the windows' back pixel, so the box that image text fills behind its
        // letters does not show.
        const uint32_t values[] = {screen->white_pixel, 0x202020, font};
        createGc(opened, gc, screen->root, XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_FONT, values);
        connection = opened;
        return true;
    }

    // Drops the events and errors that came (an error for a window the host destroyed first is
    // ours alone); true when one asked for a redraw.
    bool drainEvents() {
        bool exposed = false;
        while (xcb_generic_event_t* event = pollForEvent(connection)) {
            // The top bit only marks events sent by another client, so it is masked off: 0x8c
            // becomes 12, which is Expose. The loop goes on after a hit to empty the queue.
            exposed = exposed || (event->response_type & 0x7f) == XCB_EXPOSE;
            std::free(event);
        }
        return exposed;
    }
};

std::mutex s_lock;  // the connection and every place
Xcb s_xcb;
std::vector<EditorPlace*> s_places;

}  // namespace

uint32_t EditorPlace::open(uint32_t parent, int w, int h) {
    // Done before locking, because close takes the same non-recursive mutex. Opening again
    // therefore replaces the earlier window.
    close();
    std::lock_guard<std::mutex> held(s_lock);
    if (parent == 0 || !s_xcb.ready()) return 0;
    // The host's window must exist (the answer also orders our requests after the host's).
    xcb_get_geometry_reply_t* geometry = s_xcb.getGeometryReply(s_xcb.connection, s_xcb.getGeometry(s_xcb.connection, parent), nullptr);
    if (geometry == nullptr) return 0;
    std::free(geometry);
    // X refuses windows with a zero width or height, so 1 is the smallest size.
    width = std::max(w, 1);
    height = std::max(h, 1);
    own = s_xcb.generateId(s_xcb.connection);
    const uint32_t values[] = {0x202020, XCB_EVENT_MASK_EXPOSURE};
    s_xcb.createWindow(s_xcb.connection, XCB_COPY_FROM_PARENT, own, parent, 0, 0, static_cast<uint16_t>(width),
                       static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                       XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    s_xcb.mapWindow(s_xcb.connection, own);
    // Made before the editor's process is told about it.
    xcb_get_geometry_reply_t* made = s_xcb.getGeometryReply(s_xcb.connection, s_xcb.getGeometry(s_xcb.connection, own), nullptr);
    if (made == nullptr) {
        own = 0;
        return 0;
    }
    std::free(made);
    s_places.push_back(this);
    return own;
}

void EditorPlace::resize(int w, int h) {
    std::lock_guard<std::mutex> held(s_lock);
    // A size that is not positive is ignored and the old one kept, unlike in open, which raises it
    // to 1.
    if (own == 0 || w <= 0 || h <= 0) return;
    width = w;
    height = h;
    const uint32_t values[] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    s_xcb.configureWindow(s_xcb.connection, own, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    // Requests are only buffered by xcb, and nothing here waits for an answer that would send
    // them.
    s_xcb.flush(s_xcb.connection);
}

void EditorPlace::show(const std::vector<std::string>& lines) {
    std::lock_guard<std::mutex> held(s_lock);
    // Kept even without a window, so text given before open is painted at the first expose.
    text = lines;
    if (own == 0) return;
    // Zero width and height mean up to the window's edges. Clearing first removes the ends of
    // longer old lines, and the 0 flag asks for no expose event since the text is drawn right
    // after.
    s_xcb.clearArea(s_xcb.connection, 0, own, 0, 0, 0, 0);
    draw();
    s_xcb.flush(s_xcb.connection);
}

void EditorPlace::serve() {
    std::lock_guard<std::mutex> held(s_lock);
    if (s_xcb.connection == nullptr || !s_xcb.drainEvents()) return;
    // drainEvents does not say which window was exposed, so every open place is painted again.
    for (EditorPlace* place : s_places) place->draw();
    s_xcb.flush(s_xcb.connection);
}

// Callers hold s_lock and flush afterwards. Baselines lie 18 pixels apart: 40, 58, 76 and so on.
void EditorPlace::draw() {
    if (own == 0) return;
    int y = 40;
    for (const std::string& line : text) {
        // The request stores the length in one byte, so a line is cut at 255 bytes.
        const std::string shown = line.substr(0, 255);
        s_xcb.imageText(s_xcb.connection, static_cast<uint8_t>(shown.size()), own, s_xcb.gc, 24, static_cast<int16_t>(y),
                        shown.c_str());
        y += 18;
    }
}

void EditorPlace::close() {
    std::lock_guard<std::mutex> held(s_lock);
    // Makes repeated calls harmless, including the one at the start of open.
    if (own == 0) return;
    s_places.erase(std::remove(s_places.begin(), s_places.end(), this), s_places.end());
    // Where the host destroyed its window first, ours went with it: the error comes to this
    // connection only, and is dropped.
    s_xcb.destroyWindow(s_xcb.connection, own);
    s_xcb.flush(s_xcb.connection);
    s_xcb.drainEvents();
    own = 0;
}

void EditorPlace::handOver(EditorPlace& another) {
    // Without this test the close below would destroy the very window that is to be kept.
    if (&another == this) return;
    another.close();
    std::lock_guard<std::mutex> held(s_lock);
    if (own == 0) return;
    // The window moves to the other object without any X request, so its id stays valid for
    // whoever draws in it. The list entry is swapped rather than added, which keeps one entry per
    // window.
    std::replace(s_places.begin(), s_places.end(), this, &another);
    another.own = own;
    another.width = width;
    another.height = height;
    another.text = std::move(text);
    // Gives up ownership, so a later close of this object leaves the window alone.
    own = 0;
}

// 0 means that no window is open.
uint32_t EditorPlace::window() const {
    std::lock_guard<std::mutex> held(s_lock);
    return own;
}

}  // namespace quorel::bridge
