#pragma once
// A drop target that hands the dropped files on, for the panels that take files. GUI thread.

#include <wx/dnd.h>

#include <functional>
#include <string>
#include <vector>

namespace quorel {

// Hands the dropped paths (UTF-8) to the function; its answer is the drop's.
class PathDropTarget : public wxFileDropTarget {
public:
    explicit PathDropTarget(std::function<bool(const std::vector<std::string>&)> take) : handOn(std::move(take)) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override;

private:
    std::function<bool(const std::vector<std::string>&)> handOn;
};

}  // namespace quorel
