/*
 * Turns a line of text into a drag icon and hands the drag itself to the toolkit. DoDragDrop first
 * checks that there is data, then has labelImage render the label and sets the result for copy,
 * move and refusal alike. The rendering goes through an opaque bitmap whose brightness becomes the
 * alpha channel of the final image.
 */
#include "gui/widgets/DropSourceEx.h"

#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

#include "gui/widgets/SystemColours.h"

namespace quorel {

DropSourceEx::DropSourceEx(wxWindow* window, const wxString& text) : wxDropSource(window), label(text) {}

wxImage DropSourceEx::labelImage(const wxString& text) {
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxBitmap probe(1, 1);
    wxMemoryDC measure(probe);
    measure.SetFont(font);
    // Empty text is measured as one blank, so the bitmap gets a usable width.
    const wxSize extent = measure.GetTextExtent(text.empty() ? wxString(" ") : text);
    measure.SelectObject(wxNullBitmap);

    // White text on black gives the coverage of each pixel; the image takes it as alpha.
    wxBitmap canvas(std::max(1, extent.x), imageHeight, 24);
    {
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetFont(font);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(text, 0, 0);
    }
    wxImage coverage = canvas.ConvertToImage();
    double red = 0, green = 0, blue = 0, alpha = 1;
    getControlTextColour(red, green, blue, alpha);
    wxImage image(coverage.GetWidth(), coverage.GetHeight());
    image.InitAlpha();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            image.SetRGB(x, y, static_cast<unsigned char>(red * 255), static_cast<unsigned char>(green * 255),
                         static_cast<unsigned char>(blue * 255));
            // Untouched black has coverage 0 and stays transparent; an edge pixel of coverage 128
            // with a colour alpha of 0.5 gets alpha 64.
            image.SetAlpha(x, y, static_cast<unsigned char>(coverage.GetRed(x, y) * alpha));
        }
    return image;
}

wxDragResult DropSourceEx::DoDragDrop(int flags) {
    wxDataObject* data = GetDataObject();
    if (data == nullptr || data->GetFormatCount(wxDataObject::Get) == 0) return wxDragNone;
    const wxIcon icon = [this] {
        wxIcon made;
        made.CopyFromBitmap(wxBitmap(labelImage(label)));
        return made;
    }();
    SetIcon(wxDragCopy, icon);
    SetIcon(wxDragMove, icon);
    SetIcon(wxDragNone, icon);
    return wxDropSource::DoDragDrop(flags);
}

}  // namespace quorel
