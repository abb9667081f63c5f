/*
 * Draws a static text as a link and handles its pointer events. An empty address turns all three
 * handlers into no-ops, so the label then acts as plain coloured text. A click passes the scheme
 * check first, then marks the link visited, and last goes through the replaceable openAddress
 * pointer.
 */
#include "gui/widgets/HyperLink.h"

#include "base/PluginLog.h"
#include "core/OpenURL.h"

namespace {

void openThroughDesktop(const std::string& address) { quorel::openURL(address); }

}  // namespace

void (*wxHyperLink::openAddress)(const std::string& address) = &openThroughDesktop;

wxBEGIN_EVENT_TABLE(wxHyperLink, wxStaticText)
    EVT_ENTER_WINDOW(wxHyperLink::OnEnterWindow)
    EVT_LEAVE_WINDOW(wxHyperLink::OnLeaveWindow)
    EVT_LEFT_DOWN(wxHyperLink::OnClick)
    EVT_LEFT_DCLICK(wxHyperLink::OnClick)
wxEND_EVENT_TABLE()

wxHyperLink::wxHyperLink(wxWindow* parent, int id, const wxString& label, const wxString& url)
    : wxStaticText(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, "HyperLink"),
      address(url),
      hoverCursor(wxCURSOR_HAND),
      linkColour("BLUE"),
      visitedColour("PURPLE"),
      backgroundColour(GetBackgroundColour()) {
    SetForegroundColour(linkColour);
    SetFont(*wxSMALL_FONT);
}

void wxHyperLink::OnEnterWindow(wxMouseEvent&) {
    if (address.empty()) return;
    SetCursor(hoverCursor);
    Refresh();
}

void wxHyperLink::OnLeaveWindow(wxMouseEvent&) {
    if (address.empty()) return;
    SetCursor(wxNullCursor);
    Refresh();
}

void wxHyperLink::OnClick(wxMouseEvent&) {
    if (address.empty()) return;
    // The address as UTF-8 bytes, never through the host's C-library locale.
    const std::string bytes = address.utf8_string();
    // A refused address returns before anything changes, so the link keeps its unvisited colour
    // and openAddress isn't called.
    if (!quorel::isWebAddress(bytes)) {
        quorel::logInfo() << "HyperLink: only http and https addresses are opened";
        return;
    }
    visited = true;
    SetForegroundColour(visitedColour);
    SetBackgroundColour(backgroundColour);
    Refresh();
    // Called last, so code behind the pointer already finds isVisited() true and the new colours
    // set.
    openAddress(bytes);
}
