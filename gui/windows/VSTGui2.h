#pragma once
// The window around a hosted VST2 plug-in's own editor: the two toolbars above an editor panel
// whose X11 window the plug-in opens its view in. The frame follows the editor's size, key
// presses go to the plug-in, and the program, Mode and Sync controls follow the module's marks.
// The module owns it; the close box destroys it, and the plug-in's editor is closed first.
// Main thread, except the marks.

#include "gui/windows/VST2Window.h"

class wxPanel;

namespace quorel {

class VSTGui2 : public VST2Window {
public:
    VSTGui2(DorvelVST& module, wxWindow* parent, int id, const wxString& title, const wxPoint& position,
            const wxSize& size, long style);
    ~VSTGui2() override;

    // Adopts a rectangle on a display with top at least 20 and a size; otherwise applies a
    // positive size alone and answers false.
    bool restoreGeometry(const WindowPlacement& rect) override;

    uintptr_t editorParent() override;
    bool takeEditorView(int32_t& width, int32_t& height) override;
    void fitToEditor(int32_t width, int32_t height) override;
    void sizeWindowRequest(int32_t width, int32_t height) override;
    void onGuiIdle(double elapsedMilliseconds) override;

    void OnKey(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);

    wxPanel* editorPanel() const { return panel; }
    // The top of the editor panel: below the two toolbars.
    int editorTop() const;
    // The window's client width beside an editor of that width.
    int clientWidthFor(int32_t editorWidth) const;
    const std::string& pendingStatus() const { return pending; }

protected:
    void showStatus(const std::string& text) override;
    void learningChanged(bool on) override;

private:
    // Tells the module once that the window goes (it closes the plug-in's editor).
    void tellModule();
    // The plug-in resized its own view: the panel and the frame follow.
    void followView();

    wxPanel* panel = nullptr;
    std::string pending;
    bool pendingSet = false;
    bool told = false;
};

// The frame style of the editor window from the two preferences.
long vstEditorStyle(bool noFloating, bool manualResize);

}  // namespace quorel
