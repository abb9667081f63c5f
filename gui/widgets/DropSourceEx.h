#pragma once
// A drag whose image is a line of text (the palette drags a module type by its name): the
// toolkit's drop source with the label drawn as the drag icon for every outcome. GUI thread;
// lives on its caller's stack for one drag.

#include <wx/dnd.h>
#include <wx/image.h>

namespace quorel {

class DropSourceEx : public wxDropSource {
public:
    static constexpr int imageHeight = 64;

    DropSourceEx(wxWindow* window, const wxString& label);
    ~DropSourceEx() override = default;

    // wxDragNone at once without data to offer; otherwise the toolkit's drag.
    wxDragResult DoDragDrop(int flags = wxDrag_CopyOnly) override;

    // The label in the default font and the control text colour, on a transparent image as
    // wide as the text and imageHeight high.
    static wxImage labelImage(const wxString& text);

    const wxString& getLabel() const { return label; }

private:
    wxString label;
};

}  // namespace quorel
