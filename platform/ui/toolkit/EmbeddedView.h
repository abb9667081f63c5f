#pragma once
// A foreign editor view inside a window of ours: the X11 window a hosted plug-in opens its
// editor in, and the view the plug-in put there. GUI thread.

#include <cstdint>

class wxWindow;

namespace quorel::ui {

// The X11 window id of the toolkit window (made native and realised first); 0 without one.
uintptr_t nativeWindowId(wxWindow* window);

// The first child window of the X11 window and its size; false (0 by 0) when there is none.
// With moveToOrigin the child is moved to the parent's top-left corner.
bool firstChildView(uintptr_t parent, int32_t& width, int32_t& height, bool moveToOrigin);

}  // namespace quorel::ui
