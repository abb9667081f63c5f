#pragma once
// Sizing of the windows that hold a plug-in's own editor.

#include <wx/toplevel.h>

namespace quorel {

// Gives the window an outer frame (title bar included) of width by height with its top edge and
// left side where they were. A null window is ignored.
void setWindowContentSizeKeepingTop(wxTopLevelWindow* window, unsigned width, unsigned height);

}  // namespace quorel
