#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace quorel {

// Moves the pointer with X Test input to a point given in a window's own coordinates, the way a
// hand moves a mouse: a stream of motion events a few pixels and milliseconds apart from where the
// pointer is, each one synced, so that the toolkit sees the pointer enter, cross and hover over
// what lies on the way (menus open their submenus on hover, boxes their highlight) rather than
// appear at the end in one jump.
inline void moveXTestPointer(Display* display, Window window, int x, int y) {
    const Window root = DefaultRootWindow(display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, x, y, &rootX, &rootY, &child);
    int fromX = rootX, fromY = rootY, windowX = 0, windowY = 0;
    unsigned mask = 0;
    Window pointerRoot = 0, pointerChild = 0;
    XQueryPointer(display, root, &pointerRoot, &pointerChild, &fromX, &fromY, &windowX, &windowY, &mask);
    const int distance = std::max(std::abs(rootX - fromX), std::abs(rootY - fromY));
    const int steps = std::min(std::max(distance / 12, 1), 16);
    for (int step = 1; step <= steps; ++step) {
        XTestFakeMotionEvent(display, DefaultScreen(display), fromX + (rootX - fromX) * step / steps,
                             fromY + (rootY - fromY) * step / steps, CurrentTime);
        XSync(display, False);
        if (step < steps) std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
}

}  // namespace quorel
