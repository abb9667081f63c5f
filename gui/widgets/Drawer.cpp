/*
 * Keeps a panel that waits undocked until the first toggle and is then shown or hidden inside the
 * parent's layout. The panel and its content are held by weak references that turn null when the
 * toolkit destroys the window first, so the methods test them before use.
 */
#include "gui/widgets/Drawer.h"

namespace quorel {


Drawer::Drawer(wxWindow* parent, wxSizer* dockSizer, const wxSize& size) : parentWindow(parent), dock(dockSizer) {
    pane = new wxPanel(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxNO_BORDER, "drawer");
    pane->SetMinSize(size);
    pane->SetSizer(new wxBoxSizer(wxVERTICAL));
    pane->Hide();
}

Drawer::~Drawer() {
    // A null pane means the window is already gone, and then neither the sizer nor the parent is
    // touched.
    if (wxPanel* window = pane) {
        if (!needsDocking && dock != nullptr) dock->Detach(window);
        window->Destroy();
        if (parentWindow != nullptr && !parentWindow->IsBeingDeleted()) parentWindow->Layout();
    }
}

void Drawer::setContent(wxWindow* window) {
    if (pane == nullptr) return;
    if (wxWindow* previous = content; previous != nullptr && previous != window) {
        pane->GetSizer()->Detach(previous);
        previous->Destroy();
    }
    content = window;
    if (window == nullptr) return;
    if (window->GetParent() != pane) window->Reparent(pane);
    // Setting the same window again must not add a second sizer item for it.
    if (pane->GetSizer()->GetItem(window) == nullptr) pane->GetSizer()->Add(window, 1, wxEXPAND);
    pane->Layout();
}

void Drawer::toggle() {
    if (pane == nullptr) return;
    if (needsDocking) {
        if (dock != nullptr) dock->Add(pane, 0, wxEXPAND);
        needsDocking = false;
    }
    open = !open;
    pane->Show(open);
    if (parentWindow != nullptr) parentWindow->Layout();
    if (wxWindow* window = content) {
        window->SetSize(pane->GetClientSize());
        pane->Layout();
    }
}

}  // namespace quorel
