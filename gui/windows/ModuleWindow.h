#pragma once
// The floating window of one module: a presets and parameters bar, a module bar, the module's
// panel and a one-field status line. The module owns it; closing it only hides it. Main thread,
// except markParameterChanged (any thread, lock-free).

#include <wx/frame.h>

#include <set>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "core/NamedObject.h"
#include "core/SyncSource.h"
#include "devices/MIDIParamsSource.h"
#include "gui/windows/ModuleWindowRules.h"
#include "gui/windows/RefreshMarks.h"

class wxFlexGridSizer;
class wxMenuItem;
class Choice;
class StaticText;

namespace quorel {

class Dorvel;
class QPullUpButton;
class QToggleButton;
class QToolBar;

class ModuleWindow : public wxFrame,
                     public GUIContainer,
                     public ParameterUpdateCallback,
                     public SyncSourceListener,
                     public NameChangeListener,
                     public MIDIParamsSourceLifeListener,
                     public ControlListener {
public:
    ModuleWindow(Dorvel& module, const WindowPlacement& remembered, wxWindow* parent);
    ~ModuleWindow() override;

    // DorvelGUI
    bool isShown() const override { return shownFlag; }
    WindowPlacement getWindowRect() const override;
    int getWidth() const override { return GetSize().GetWidth(); }
    int getHeight() const override { return GetSize().GetHeight(); }
    int getX() const override { return GetPosition().x; }
    int getY() const override { return GetPosition().y; }
    bool restoreGeometry(const WindowPlacement& rect) override;
    void showWindow(bool show) override;

    // GUIContainer
    void show(bool visible) override { showWindow(visible); }
    void onDorvelRenamed(const std::string& newName) override;
    void markParameterChanged(int32_t parameterId) override { marks.mark(parameterId); }
    void refreshPresetList() override;
    bool handleWindowCommand(const std::string& command, const std::string& argument) override {
        return processUIMessage(command, argument);
    }
    void onGuiIdle(double elapsedMilliseconds) override;
    bool processUIMessage(const std::string& message, const std::string& argument);

    // ParameterUpdateCallback: the MIDI learn target, from the panel and the window's controls.
    void parameterEdited(Parameter* parameter) override;
    void midiParamsSourceDestroyed(MIDIParamsSource* source) override;
    bool isLearning() const { return learning; }
    MIDIParamsSource* learningSource() const { return learnSource; }

    // SyncSourceListener, NameChangeListener
    void syncSourceAdded(SyncSource* source) override;
    void syncSourceRemoved(SyncSource* source) override;
    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override;

    // ControlListener: the standard parameters behind the window's own choices.
    Parameter* getParameterForControl(int controlId) override;

    // Panels take their control ids here: the next id, counting up from 221.
    int takeControlId() { return ++nextControlId; }
    ContainedGUI* panel() const { return contained; }
    Dorvel& shownModule() const { return module; }
    Choice* presetChoiceControl() const { return presetChoice; }
    Choice* modeChoiceControl() const { return modeChoice; }
    Choice* syncChoiceControl() const { return syncChoice; }
    StaticText* syncLabelControl() const { return syncLabel; }
    QToolBar* presetsBarControl() const { return presetsBar; }
    QToolBar* moduleBarControl() const { return moduleBar; }
    // Panels that add rows of their own above themselves (the waveform panel's toolbars).
    wxFlexGridSizer* mainSizerControl() const { return mainSizer; }
    QToggleButton* midiLearnControl() const { return midiLearnToggle; }

    void OnClose(wxCloseEvent& event);
    void OnMove(wxMoveEvent& event);
    // A window hidden while in full screen hides once it has left full screen.
    void OnFullScreen(wxFullScreenEvent& event);
    bool waitsForFullScreenExit() const { return hideAfterFullScreen; }
    // A group inside a wrapper (polyphonic container, rate adapter) shows the wrapper's Mode.
    bool showsModeOfOwner() const { return modeFromOwner; }
    void OnPresetsBarCommand(wxCommandEvent& event);
    void OnModuleBarCommand(wxCommandEvent& event);

    // The preset menu's file commands once a path is chosen. Loading refuses, with a message and
    // the presets unchanged, a file that does not parse or holds presets of another type.
    bool loadPresetFile(const std::string& path);
    void savePresetFile(const std::string& path);
    // "Add", "Add Copy" (read-only or not), "Add N" / "Add N copies" with their count, "Remove".
    void addPresets(int count, bool copy, bool readonly);
    void removeSelectedPreset();
    // The user presets folder, or empty when it does not exist.
    static std::string presetsFolder();

private:
    void buildPresetsBar(const WindowBars& bars);
    void buildModuleBar(const WindowBars& bars);
    void buildSyncList();
    void setPresetControlsEnabled(bool enabled);
    // The module whose Mode the Mode choice shows: the wrapper when the mode comes from it (null
    // once that wrapper is gone), else the module.
    Dorvel* modeTarget() const;
    // The room the panel asks for: the size it gave itself, and what its contents need now.
    wxSize panelNeed(wxWindow* panelWindow) const;
    // Once shown: grows the frame to what its contents need now that GTK has styled them.
    void OnIdleFit(wxIdleEvent& event);
    void fitToSettledContents();
    // How small the user may make the frame: the bars and what the panel can give up.
    void settleSmallestSize(wxWindow* panelWindow);
    // Limits the panel so that the whole frame fits the display's work area; the panel scrolls.
    void fitPanelToDisplay(wxWindow* panelWindow, const wxPoint& near);
    // After the window changed a standard parameter: the learn target, then the module.
    void fire(Parameter* parameter);
    void markEdited();
    void selectPreset(int32_t index);
    void endLearning();
    void startLearning();
    // Links the learned controller's parameter to the target when the source has one.
    void pollLearnedParameter();
    void refreshStandard(int32_t id);
    // Every parameter id of the module (a refresh after an id that had no bit).
    std::set<int> allParameterIds();

    Dorvel& module;
    ContainedGUI* contained = nullptr;  // owned
    RefreshMarks marks;
    QToolBar* presetsBar = nullptr;
    QToolBar* moduleBar = nullptr;
    std::vector<wxMenuItem*> presetItems;  // "Rename", "Remove", "Save", "Organize", "Remove multiple"
    QPullUpButton* presetsButton = nullptr;
    QToggleButton* midiLearnToggle = nullptr;
    int nextControlId = windowIds::lastWindowId;
    bool learning = false;
    MIDIParamsSource* learnSource = nullptr;  // not owned; tells the window when it goes
    int32_t learnCCType = 0;
    bool listenersRegistered = false;
    bool closing = false;
    wxFlexGridSizer* mainSizer = nullptr;
    Choice* presetChoice = nullptr;
    Choice* syncChoice = nullptr;
    StaticText* syncLabel = nullptr;
    Choice* modeChoice = nullptr;
    bool modeFromOwner = false;
    std::string modeOwnerUID;
    bool hideAfterFullScreen = false;  // the full-screen exit observer is registered
    wxSize panelAsked;                 // the panel's own size when it was built
    wxSize panelSmallest;              // and the minimum it set itself
    bool fitPending = false;           // sized from the contents, to be fitted again once shown
    std::vector<int32_t> standardTaken, parametersTaken;  // reused by every tick

    wxDECLARE_EVENT_TABLE();
};

// Installs the module window and panel factories into the core (once, at start-up).
void installModuleWindows();

}  // namespace quorel
