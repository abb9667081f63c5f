#pragma once
// A file dragged from another program and dropped at a point of a window, as a file manager
// does it: the XDND protocol (version 5) from a window of the caller's own X connection, the
// file offered as text/uri-list.

#include <X11/Xlib.h>

#include <string>

namespace quorel {

// Drops the file at x, y of the window (its own coordinates) and serves the data. Answers
// what became of it: "dropped" when the target took it and said it finished, else where it
// stopped ("no target", "refused", "no finish").
std::string dropFileWithXdnd(Display* display, Window window, int x, int y, const std::string& path);

}  // namespace quorel
