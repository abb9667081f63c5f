/*
 * Builds the patch canvas and its status line inside a panel and registers the canvas with the
 * instance. The constructor does all the building; teardown() undoes it and runs from close() or
 * the destructor, whichever comes first. After teardown the window pointers are null, which the
 * later calls check for or hand back.
 */
#include "gui/main/CanvasEditorContent.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "core/DorvelGroup.h"
#include "engine/DorvelInstance.h"
#include "gui/canvas/Patchbay.h"

namespace quorel {

CanvasEditorContent::CanvasEditorContent(const ui::EditorContentRequest& request) : instance(request.instance) {
    panel = new wxPanel(request.parent, wxID_ANY, wxPoint(0, 0), wxSize(request.width, request.height));
    // The canvas gets what the status line leaves, but at least one pixel: a requested height of
    // 15 would otherwise give -5.
    const wxSize canvasSize(request.width, std::max(1, request.height - statusHeight));
    patchbay = new Patchbay(instance, instance->getRootGroup(), panel, wxID_ANY, wxPoint(0, 0), canvasSize);
    // The commands reach the canvas through this pointer, so teardown() has to take it back.
    instance->patchbay = patchbay;
    status = new wxStaticText(panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(request.width, statusHeight),
                              wxST_NO_AUTORESIZE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(patchbay, 1, wxEXPAND);
    sizer->Add(status, 0, wxEXPAND | wxLEFT, 4);
    panel->SetSizer(sizer);
    panel->Layout();
    // A count from the moment of opening; setInformationText() later replaces it.
    if (DorvelGroup* root = instance->getRootGroup())
        status->SetLabel(wxString::Format("%d modules", static_cast<int>(root->getMembers().size())));
}

CanvasEditorContent::~CanvasEditorContent() { teardown(); }

wxWindow* CanvasEditorContent::window() { return panel; }

void CanvasEditorContent::orphan() {
    if (patchbay != nullptr) patchbay->orphan();
}

void CanvasEditorContent::teardown() {
    // A second call, such as the destructor's after close(), ends here.
    if (panel == nullptr) return;
    // The pointers are cleared only while they still refer to this content, so another one that
    // has registered since keeps its place.
    if (instance->patchbay == patchbay) instance->patchbay = nullptr;
    if (instance->mainWindow == this) instance->mainWindow = nullptr;
    // The canvas lets go of the group while it still exists; the next line destroys it as a child
    // of the panel.
    patchbay->setGroup(nullptr);
    delete panel;  // with the canvas and the status text
    panel = nullptr;
    patchbay = nullptr;
    status = nullptr;
}

// Inside a host the host's transport runs the patch: the canvas has no play command.
void CanvasEditorContent::onPlayToggleKey() {}

WindowPlacement CanvasEditorContent::getWindowPlacement() {
    // Only the size is filled in; the position keeps its defaults, as does everything once the
    // panel is gone.
    WindowPlacement placement;
    if (panel != nullptr) {
        const wxSize size = panel->GetSize();
        placement.width = static_cast<float>(size.x);
        placement.height = static_cast<float>(size.y);
    }
    return placement;
}

wxWindow* CanvasEditorContent::getParentWindow() { return panel; }

void CanvasEditorContent::setInformationText(const std::string& text) {
    if (status != nullptr) status->SetLabel(wxString::FromUTF8(text));
}

void installCanvasEditorContent() {
    ui::setEditorContentFactory([](const ui::EditorContentRequest& request) -> std::unique_ptr<ui::EditorContent> {
        return std::make_unique<CanvasEditorContent>(request);
    });
}

}  // namespace quorel
