#pragma once
// The editor window of a hosted Audio Unit: the toolbars of every hosted plug-in's window (the
// preset menu with Rename and Load of the User entry and Save of ".aupreset" files) above the
// unit's view. The module owns it while it is open; closing the frame destroys it and tells the
// module. Main thread, except markParameterChanged (any thread, lock-free).

#include <map>
#include <memory>
#include <string>

#include "gui/windows/HostedPluginWindow.h"
#include "hosting/au/AUEditor.h"

class wxPanel;

namespace quorel {

class AUViewObserver;
class DorvelAU;

// The preset menu's ids; the toolbars' are those of every hosted plug-in's window.
namespace auEditorIds {
constexpr int firstPreset = 1000;
constexpr int folder = 35100;
constexpr int subfolder = 35101;
}  // namespace auEditorIds

class AUGUI : public HostedPluginWindow, public AUEditor {
public:
    AUGUI(DorvelAU& module, wxWindow* parent, const wxString& title, const wxPoint& position, long style);
    ~AUGUI() override;

    // The frame style: floating tool window unless floating windows are off, resizable only
    // with the manual-resize preference.
    static long editorStyle();

    void showWindow(bool show) override;
    bool AcceptsFocus() const override { return true; }

    // AUEditor
    DorvelGUI& gui() override { return *this; }
    GuiIdleListener& idleListener() override { return *this; }
    bool markParameterChanged(int32_t id) override;
    void setPresetLabels(const std::map<int32_t, std::string>& labels) override;
    void selectPreset(int32_t index) override { showProgram(index); }
    int32_t selectedPreset() const override { return currentProgramSlot(); }
    std::string presetLabel() const override { return programButtonLabel(); }
    void setPresetLabel(const std::string& label) override { setProgramLabel(label); }
    void retitle(const std::string& title) override { SetTitle(wxString::FromUTF8(title)); }
    void placeAndShow() override;
    void destroyEditor() override { delete this; }

    // The unit's view: the generic parameter view (panner form for panners), its observer
    // given to the window. Sizes the window to the view with the view's top edge kept.
    void setView(wxWindow* view, std::unique_ptr<AUViewObserver> observer, const wxSize& size);
    bool holdsView() const { return observer != nullptr; }
    wxWindow* unitView() const { return view; }
    // Sizes the view panel to the view and the frame to it plus the two strips and the title.
    void fitToViewSize(int width, int height);

    // The base's tick, then the view's values.
    void onGuiIdle(double elapsedMilliseconds) override;
    // The Load command once a file is chosen: 0 and the file's preset name on the preset
    // button, else the error code in the log and the label kept.
    int32_t loadPresetFile(const std::string& path);

    wxPanel* viewPanel() const { return panel; }

protected:
    void renameProgram() override;
    void loadPrograms() override;
    void savePrograms() override;
    // Rename and Load serve the User entry (the last) only.
    void showProgram(int32_t number) override;
    void learningChanged(bool on) override;

private:
    DorvelAU& unit;
    bool takeFirstPresetIndex = true;
    wxPanel* panel = nullptr;
    wxWindow* view = nullptr;
    std::unique_ptr<AUViewObserver> observer;
    bool resizing = false;
};

// Installs the editor maker into the Audio Unit module (once, at start-up).
void installAUEditor();

}  // namespace quorel
