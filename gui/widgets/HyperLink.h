#pragma once
// A label that shows a web address, turns the pointer into a hand over it and opens the address
// in the desktop's browser when clicked, then shows the visited colour. Only http and https
// addresses are opened: the address comes from outside (a skin's "author.url"). GUI thread.

#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/stattext.h>

class wxHyperLink : public wxStaticText {
public:
    wxHyperLink() = default;
    wxHyperLink(wxWindow* parent, int id, const wxString& label, const wxString& address);

    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnClick(wxMouseEvent& event);
    bool isVisited() const { return visited; }

    // What a click does with the address (the desktop's URL handler); tests replace it.
    static void (*openAddress)(const std::string& address);

private:
    wxString address;
    bool visited = false;
    wxCursor hoverCursor;
    wxColour linkColour;
    wxColour visitedColour;
    wxColour backgroundColour;
    wxDECLARE_EVENT_TABLE();
};
