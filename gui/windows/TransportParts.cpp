/*
 * Loads a transport button's picture by name and turns dropped file names into UTF-8 paths for a
 * callback.
 */
#include "gui/windows/TransportParts.h"

#include <wx/image.h>

#include "gui/widgets/ImageFiles.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

wxBitmap transportImage(const char* name) {
    std::string path;
    getBundleImagePath(name, path);
    wxImage image;
    // Without a path the load is not tried; both failures end in the same invalid bitmap.
    if (path.empty() || !loadImageFile(path, image, "loading through stream failed! for: ", true)) return wxBitmap();
    return wxBitmap(image);
}

bool PathDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) {
    std::vector<std::string> paths;
    for (const wxString& name : names) paths.push_back(name.utf8_string());
    return handOn(paths);
}

}  // namespace quorel
