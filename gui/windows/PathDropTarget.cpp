/*
 * Collects the dropped names, in their given order, for one call of the stored function.
 */
#include "gui/windows/PathDropTarget.h"

namespace quorel {

bool PathDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(name.utf8_string());
    return handOn(paths);
}

}  // namespace quorel
