#pragma once
// What a user would find wrong with a window's layout, read from its controls' places: a control
// that lies outside what holds it (cut off, unreachable), one squashed below the height it needs,
// two that lie over each other, a panel smaller than its contents, an area whose contents do not
// fit and that shows no scrollbar (or only GTK's overlay one, which shows while hovered).

#include <wx/toplevel.h>

#include <string>
#include <vector>

namespace quorel::test {

std::vector<std::string> layoutProblems(wxTopLevelWindow* frame);

// The control's class, label and place, for messages.
std::string describe(wxWindow* window);

}  // namespace quorel::test
