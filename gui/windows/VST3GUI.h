#pragma once
// The window around a hosted VST3 plug-in's own editor: the toolbars of every hosted plug-in's
// window (programs as a pull-up menu of the module's presets, .vstpreset Load and Save) above a
// panel whose X11 window the plug-in's view is attached to. The frame follows the view's resize
// requests with its top edge kept. The module owns it; its destructor (also after the close box)
// tells the module. GUI thread, except markParameterChanged (any thread, lock-free).

#include "gui/windows/HostedPluginWindow.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3Windows.h"

class wxPanel;

namespace quorel {

class VST3GUI : public HostedPluginWindow, public VST3EditorWindow, public VST3LearnListener {
public:
    // Program items carry ids of their own, above every toolbar and submenu id: firstProgramItem
    // + preset slot, up to the toolkit's highest menu id (slots beyond get no item).
    static constexpr int topSubmenu = 11998, innerSubmenu = 11999;
    static constexpr int firstProgramItem = 12000, lastProgramItem = 0x7ffe;
    // The panel's top: below the two toolbars, at 50 or lower (the toolkit's controls may be taller).
    static constexpr int panelTop = 50;

    // size: the panel's; the frame holds the toolbars above it.
    VST3GUI(DorvelVST3& module, wxWindow* parent, const wxString& title, const wxPoint& position, const wxSize& size,
            long style);
    ~VST3GUI() override;

    void showWindow(bool show) override;

    // VST3EditorWindow
    DorvelGUI& gui() override { return *this; }
    GuiIdleListener& idleListener() override { return *this; }
    void markParameterChanged(int32_t parameterId) override { marks.mark(parameterId); }
    uintptr_t viewParent() override;
    void resizeToView(int32_t width, int32_t height) override;
    void place(const WindowPlacement& saved) override { placeAt(saved, false); }
    void fillProgramMenu() override;
    void presetSaved(int32_t slot, const std::string& label) override;
    void updateTitle(const std::string& title) override { SetTitle(wxString::FromUTF8(title)); }
    void destroy() override;

    // Learn targets: the window's own controls and the parameters the plug-in's editor edits.
    void parameterTouched(Parameter* parameter) override { HostedPluginWindow::parameterTouched(parameter); }

    wxPanel* pluginPanel() const { return panel; }
    int viewTop() const { return top; }

protected:
    // Program Rename stays disabled.
    void renameProgram() override {}
    void loadPrograms() override;
    void savePrograms() override;
    void learningChanged(bool on) override;

private:
    // The frame's outer size for a view of that size: the toolbars above it, the frame's own
    // borders around its client area.
    wxSize frameSizeFor(int width, int height) const;

    DorvelVST3& plugin;
    wxPanel* panel = nullptr;
    bool resizing = false;
    wxSize frameSize;  // the outer size the view asks for
    int top = panelTop;
};

// Installs the editor window maker into the hosted VST3 module (once, at start-up).
void installVST3Windows();

}  // namespace quorel
