#pragma once
// The editor's content while no main window is plugged into the runtime: the patch canvas on
// the instance's root group over a one-line status text. It is the instance's main window and
// patch canvas while it exists.

#include <memory>

#include "engine/EditorInterfaces.h"
#include "platform/ui/EditorContent.h"

class wxPanel;
class wxStaticText;

namespace quorel {

class Patchbay;

class CanvasEditorContent : public ui::EditorContent, public MainWindowInterface {
public:
    static constexpr int statusHeight = 20;  // logical pixels

    explicit CanvasEditorContent(const ui::EditorContentRequest& request);
    ~CanvasEditorContent() override;

    // ---- EditorContent ---------------------------------------------------------------------------
    wxWindow* window() override;
    MainWindowInterface* mainWindow() override { return this; }
    void orphan() override;
    void teardown() override;

    // ---- MainWindowInterface ---------------------------------------------------------------------
    void onPlayToggleKey() override;
    void close() override { teardown(); }
    WindowPlacement getWindowPlacement() override;
    wxWindow* getParentWindow() override;
    void setInformationText(const std::string& text) override;

    Patchbay* canvas() const { return patchbay; }

private:
    DorvelInstance* instance;
    wxPanel* panel = nullptr;
    Patchbay* patchbay = nullptr;
    wxStaticText* status = nullptr;
};

// Makes the canvas content the factory of the process's editors.
void installCanvasEditorContent();

}  // namespace quorel
