#pragma once
// The editor's content in a host window: the main window of the instance (tool strip, patch
// canvas with the palette pane, status line) built on the parent the runtime hands over.

#include <memory>

#include "platform/ui/EditorContent.h"

namespace quorel {

class DorvelInstance;
class DorvelMainWindow;

class MainWindowEditorContent : public ui::EditorContent {
public:
    explicit MainWindowEditorContent(const ui::EditorContentRequest& request);
    ~MainWindowEditorContent() override;

    wxWindow* window() override;
    void shown() override;
    void idle() override;
    void orphan() override;
    void teardown() override;

    DorvelMainWindow* main() const { return panel; }

private:
    DorvelInstance* instance;
    DorvelMainWindow* panel = nullptr;
};

// Makes the main window the content of the process's editors.
void installMainWindowEditorContent();

}  // namespace quorel
