#include "gui/main/MainWindowEditorContent.h"

#include "engine/DorvelInstance.h"
#include "engine/PluginHostInterface.h"
#include "gui/main/DorvelMainWindow.h"

namespace quorel {

MainWindowEditorContent::MainWindowEditorContent(const ui::EditorContentRequest& request)
    : instance(request.instance), panel(DorvelMainWindow::open(request.parent, request.instance, request.hostMode)) {
    // A stored editor geometry that resizes the panel asks the host for the new window size.
    panel->hostSizeRequest = [instance = instance](int width, int height) {
        if (instance->hostLink != nullptr) instance->hostLink->sizeWindow(width, height);
    };
    // The runtime sized the parent to the editor's rectangle; the panel fills it.
    panel->SetSize(0, 0, request.width, request.height);
    panel->Show(true);
}

MainWindowEditorContent::~MainWindowEditorContent() { teardown(); }

wxWindow* MainWindowEditorContent::window() { return panel; }

void MainWindowEditorContent::shown() { instance->mainWindow = panel; }

void MainWindowEditorContent::idle() {
    if (panel != nullptr) panel->idle();
}

void MainWindowEditorContent::orphan() {
    if (panel != nullptr) panel->markOrphaned();
}

void MainWindowEditorContent::teardown() {
    if (panel == nullptr) return;
    if (instance->mainWindow == panel) instance->mainWindow = nullptr;
    DorvelMainWindow* closing = panel;
    panel = nullptr;
    closing->close();
    delete closing;  // with the canvas, the palette pane and the status line
}

void installMainWindowEditorContent() {
    ui::setEditorContentFactory([](const ui::EditorContentRequest& request) -> std::unique_ptr<ui::EditorContent> {
        return std::make_unique<MainWindowEditorContent>(request);
    });
}

}  // namespace quorel
