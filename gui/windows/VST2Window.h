#pragma once
// What the two windows of a hosted VST2 plug-in (the generic window and the editor window) add to
// every hosted plug-in's window: the program choice the module fills, program Rename through the
// plug-in, Load and Save of ".fxp"/".fxb" files, and the window side the VST2 module drives.
// Main thread, except markParameterChanged (any thread, lock-free).

#include "gui/windows/HostedPluginWindow.h"
#include "hosting/vst2/VSTWindows.h"

namespace quorel {

class DorvelVST;

// The path saveFx gets: the bank extension under the first filter, the program one otherwise,
// in place of any extension typed.
std::string fxPathForFilter(const std::string& chosen, int filterIndex);

class VST2Window : public HostedPluginWindow, public VSTPluginWindow {
public:
    VST2Window(DorvelVST& module, wxWindow* parent, const wxString& title, const wxPoint& position,
               const wxSize& size, long style);

    // VSTPluginWindow
    DorvelGUI& gui() override { return *this; }
    GuiIdleListener& idleListener() override { return *this; }
    void markParameterChanged(int32_t parameterId) override { marks.mark(parameterId); }
    void updateTitle(const std::string& title) override { SetTitle(wxString::FromUTF8(title)); }
    int32_t selectedProgram() const override;
    std::string selectedProgramText() const override;
    void place(const WindowPlacement& saved) override { placeAt(saved, true); }
    void bringToFront() override { showWindow(true); }
    void destroy() override;

    // VSTGUIBase
    void parameterTouched(Parameter* parameter) override { HostedPluginWindow::parameterTouched(parameter); }
    void enableProgramControls(bool enable) override;
    void addProgramName(const std::string& name) override;
    void clearProgramNames() override;
    void setCurrentProgram(int32_t index) override;
    void setCurrentProgramName(const std::string& name) override;

    DorvelVST& hostingModule() const { return plugin; }

protected:
    void renameProgram() override;
    void loadPrograms() override { loadOrSave(false); }
    void savePrograms() override { loadOrSave(true); }
    void showProgram(int32_t number) override { setCurrentProgram(number); }

    DorvelVST& plugin;

private:
    void loadOrSave(bool save);

    bool selectFirstProgram = true;
};

// Installs the generic and editor window makers into the hosted VST2 module (once, at start-up).
void installVSTWindows();

}  // namespace quorel
