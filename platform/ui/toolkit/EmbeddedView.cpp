#include "platform/ui/toolkit/EmbeddedView.h"

#include <wx/window.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace quorel::ui {

namespace {

Display* toolkitDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

// Errors inside (a view the plug-in destroyed meanwhile) are swallowed, not fatal.
class Trap {
public:
    Trap() : display(gdk_display_get_default()) {
        if (display != nullptr) gdk_x11_display_error_trap_push(display);
    }
    ~Trap() {
        if (display != nullptr) gdk_x11_display_error_trap_pop_ignored(display);
    }
    Trap(const Trap&) = delete;
    Trap& operator=(const Trap&) = delete;

private:
    GdkDisplay* display;
};

}  // namespace

uintptr_t nativeWindowId(wxWindow* window) {
    if (window == nullptr || toolkitDisplay() == nullptr) return 0;
    GtkWidget* widget = window->GetHandle();
    if (widget == nullptr) return 0;
    gtk_widget_realize(widget);
    GdkWindow* own = gtk_widget_get_window(widget);
    if (own == nullptr) return 0;
    // A child window of GTK 3 has no X window of its own until it is made native.
    if (!gdk_window_ensure_native(own)) return 0;
    const auto id = static_cast<uintptr_t>(gdk_x11_window_get_xid(own));
    // The plug-in uses the id on a connection of its own: the window must be on the server.
    gdk_display_sync(gdk_window_get_display(own));
    return id;
}

bool firstChildView(uintptr_t parent, int32_t& width, int32_t& height, bool moveToOrigin) {
    width = height = 0;
    Display* display = toolkitDisplay();
    if (display == nullptr || parent == 0) return false;
    Trap trap;
    // The plug-in draws on a connection of its own: what it made must reach the server first.
    XSync(display, False);
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, static_cast<Window>(parent), &root, &parentOfParent, &children, &count) == 0) return false;
    const Window view = count > 0 ? children[0] : 0;
    if (children != nullptr) XFree(children);
    if (view == 0) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, view, &attributes) == 0) return false;
    width = attributes.width;
    height = attributes.height;
    if (moveToOrigin && (attributes.x != 0 || attributes.y != 0)) XMoveWindow(display, view, 0, 0);
    XSync(display, False);
    return true;
}

}  // namespace quorel::ui
