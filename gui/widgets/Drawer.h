#pragma once
// A side pane docked in a window beside its main content, shown and hidden by toggle: the base
// of the module palette. An editor embedded in a host's window has no window edge to slide a
// drawer out of, so the pane takes room inside the window instead. The pane is made hidden at
// construction and docked into the given sizer at the first toggle. GUI thread.

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

namespace quorel {

class Drawer : public wxEvtHandler {
public:
    Drawer() = default;
    // The pane is a child of parent with the given size; dock is the parent's sizer it joins.
    Drawer(wxWindow* parent, wxSizer* dock, const wxSize& size);
    ~Drawer() override;

    // Puts a window into the pane, filling it; the window is moved into the pane when it has
    // another parent. A previous content window is destroyed. Null empties the pane.
    void setContent(wxWindow* window);
    wxWindow* getContent() const { return content; }
    // The pane: the parent to create content windows on.
    wxWindow* getPane() const { return pane; }

    // Opens the pane when it is closed and closes it when it is open; the first call docks it.
    virtual void toggle();
    bool isOpen() const { return open; }
    bool needsParent() const { return needsDocking; }

private:
    wxWeakRef<wxPanel> pane;
    wxWindow* parentWindow = nullptr;
    wxSizer* dock = nullptr;  // the parent's; valid while the parent lives
    wxWeakRef<wxWindow> content;
    bool needsDocking = true;
    bool open = false;

};

}  // namespace quorel
