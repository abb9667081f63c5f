#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quorel {

// Moves the pointer with X Test input to a point given in a window's own coordinates.
inline void moveXTestPointer(Display* display, Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XFlush(display);
}

}  // namespace quorel
