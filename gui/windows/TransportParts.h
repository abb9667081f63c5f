#pragma once
// What the file players' panels share: the pictures of their transport buttons and a drop
// target that hands the dropped files on. GUI thread.

#include <wx/bitmap.h>
#include <wx/dnd.h>

#include <functional>
#include <string>
#include <vector>

namespace quorel {

// The button picture of that name from the plug-in's images; an empty bitmap, logged, when it
// cannot be read (the button still works).
wxBitmap transportImage(const char* name);

// Hands the dropped paths (UTF-8) to the function; its answer is the drop's.
class PathDropTarget : public wxFileDropTarget {
public:
    explicit PathDropTarget(std::function<bool(const std::vector<std::string>&)> take) : handOn(std::move(take)) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override;

private:
    std::function<bool(const std::vector<std::string>&)> handOn;
};

}  // namespace quorel
