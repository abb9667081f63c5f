#pragma once
// The editor window of a hosted Audio Unit: two tool strips (preset menu with Rename, Load and
// Save of ".aupreset" files, Params, Lock, Random, Mutate; module Rename, MIDI Learn, Mode,
// Sync) above the unit's view. The module owns it while it is open; closing the frame destroys
// it and tells the module. Main thread, except markParameterChanged (any thread, try-lock).

#include <wx/frame.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/NamedObject.h"
#include "core/SyncSource.h"
#include "devices/MIDIParamsSource.h"
#include "hosting/au/AUEditor.h"

class wxMenu;
class wxPanel;
class Choice;
class StaticText;

namespace quorel {

class AUViewObserver;
class DorvelAU;
class QButton;
class QPullUpButton;
class QToggleButton;
class QToolBar;

namespace auEditorIds {
constexpr int frame = 199;
constexpr int random = 200;
constexpr int rename = 201;
constexpr int lock = 202;
constexpr int params = 203;
constexpr int mutate = 204;
constexpr int sync = 205;
constexpr int presetButton = 9999;
constexpr int load = 10000;
constexpr int save = 10001;
constexpr int moduleRename = 10002;
constexpr int midiLearn = 10003;
constexpr int mode = 10004;
constexpr int firstPreset = 1000;
constexpr int folder = 35100;
constexpr int subfolder = 35101;
}  // namespace auEditorIds

class AUGUI : public wxFrame,
              public AUEditor,
              public SyncSourceListener,
              public NameChangeListener,
              public MIDIParamsSourceLifeListener,
              public ControlListener {
public:
    AUGUI(DorvelAU& module, wxWindow* parent, const wxString& title, const wxPoint& position, long style);
    ~AUGUI() override;

    // The frame style: floating tool window unless floating windows are off, resizable only
    // with the manual-resize preference.
    static long editorStyle();

    // DorvelGUI
    bool isShown() const override { return shownFlag; }
    WindowPlacement getWindowRect() const override;
    int getWidth() const override { return GetSize().GetWidth(); }
    int getHeight() const override { return GetSize().GetHeight(); }
    int getX() const override { return GetPosition().x; }
    int getY() const override { return GetPosition().y; }
    bool restoreGeometry(const WindowPlacement& rect) override;
    void showWindow(bool show) override;
    bool AcceptsFocus() const override { return true; }

    // AUEditor
    bool markParameterChanged(int32_t id) override;
    void setPresetLabels(const std::map<int32_t, std::string>& labels) override;
    void selectPreset(int32_t index) override;
    int32_t selectedPreset() const override { return currentPresetIndex; }
    std::string presetLabel() const override;
    void setPresetLabel(const std::string& label) override;
    void retitle(const std::string& title) override;
    void placeAndShow() override;
    void destroyEditor() override;

    // The unit's view: the generic parameter view (panner form for panners), its observer
    // given to the window. Sizes the window to the view with the view's top edge kept.
    void setView(wxWindow* view, std::unique_ptr<AUViewObserver> observer, const wxSize& size);
    bool holdsView() const { return observer != nullptr; }
    wxWindow* unitView() const { return view; }
    // Sizes the view panel to the view and the frame to it plus the two strips and the title.
    void fitToViewSize(int width, int height);
    void rebuildPresetMenu();

    // GuiIdleListener: the marked standard parameters, the view's values, the learn poll.
    void onGuiIdle(double elapsedMilliseconds) override;
    // ParameterUpdateCallback: the parameter just touched becomes the learn target.
    void parameterEdited(Parameter* parameter) override;
    void midiParamsSourceDestroyed(MIDIParamsSource* source) override;
    void syncSourceAdded(SyncSource* source) override;
    void syncSourceRemoved(SyncSource* source) override;
    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override;
    Parameter* getParameterForControl(int controlId) override;

    void OnToolbarButton(wxCommandEvent& event);
    void onActivate(wxActivateEvent& event);
    // The Load command once a file is chosen: 0 and the file's preset name on the preset
    // button, else the error code in the log and the label kept.
    int32_t loadPresetFile(const std::string& path);

    wxPanel* viewPanel() const { return panel; }
    QToolBar* presetStrip() const { return presetToolBar; }
    QToolBar* moduleStrip() const { return moduleToolBar; }
    QPullUpButton* presetMenuButton() const { return presetButton; }
    QButton* renameButton() const { return renameButtonControl; }
    QButton* loadButton() const { return loadButtonControl; }
    QButton* saveButton() const { return saveButtonControl; }
    QToggleButton* learnButton() const { return learnToggle; }
    Choice* modeChoice() const { return modeChoiceControl; }
    Choice* syncChoice() const { return syncChoiceControl; }
    StaticText* syncLabel() const { return syncLabelControl; }
    wxMenu* presetMenu() const { return presetMenuControl; }
    bool isLearning() const { return learning; }
    Parameter* learnTarget() const { return currentParameter; }
    MIDIParamsSource* learningSource() const { return learnSource; }

private:
    void fillSyncChoice();
    bool listsSyncSource(SyncSource* source) const;
    void appendSyncSource(SyncSource* source);
    wxMenu* getPresetSubmenu(const std::string& path);
    void updatePresetButtons(int32_t index);
    void commonTail(Parameter* parameter);
    void startLearning();
    void stopLearning();
    void pollLearnedParameter();
    void refreshStandard(int32_t id);
    void saveWithDialog();
    void loadWithDialog();

    DorvelAU& module;
    QToolBar* presetToolBar = nullptr;
    QToolBar* moduleToolBar = nullptr;
    QPullUpButton* presetButton = nullptr;
    QButton* renameButtonControl = nullptr;
    QButton* loadButtonControl = nullptr;
    QButton* saveButtonControl = nullptr;
    QToggleButton* learnToggle = nullptr;
    Choice* modeChoiceControl = nullptr;
    Choice* syncChoiceControl = nullptr;
    StaticText* syncLabelControl = nullptr;
    wxMenu* presetMenuControl = nullptr;  // owned by the preset button while attached
    std::map<std::string, wxMenu*> presetSubmenus;
    std::map<std::string, int32_t> presetIndexByLabel;
    int32_t currentPresetIndex = -1;
    bool takeFirstPresetIndex = true;
    std::set<int32_t> changedIds;
    MutexOLD changedIdsMutex{"DAUG2"};
    bool learning = false;
    MIDIParamsSource* learnSource = nullptr;
    int32_t learnCCType = 0;
    wxPanel* panel = nullptr;
    wxWindow* view = nullptr;
    std::unique_ptr<AUViewObserver> observer;
    bool resizing = false;
    bool listenersRegistered = false;
};

// Installs the editor maker into the Audio Unit module (once, at start-up).
void installAUEditor();

}  // namespace quorel
