#pragma once
// The window around a hosted VST3 plug-in's own editor: the two toolbars of every hosted-plug-in
// window (programs as a pull-up menu of the module's presets, .vstpreset Load and Save, parameter
// dialogs, Random, Mutate; module rename, MIDI learn, Mode and Sync) above a panel whose X11
// window the plug-in's view is attached to. The frame follows the view's resize requests with its
// top edge kept. The module owns it; its destructor (also after the close box) tells the module.
// GUI thread, except markParameterChanged (any thread, lock-free).

#include <wx/frame.h>

#include <map>
#include <string>
#include <vector>

#include "core/NamedObject.h"
#include "core/SyncSource.h"
#include "devices/MIDIParamsSource.h"
#include "gui/windows/RefreshMarks.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3Windows.h"

class wxMenu;
class wxPanel;
class Choice;
class StaticText;

namespace quorel {

class QButton;
class QPullUpButton;
class QToggleButton;
class QToolBar;

class VST3GUI : public wxFrame,
                public DorvelGUI,
                public GuiIdleListener,
                public VST3EditorWindow,
                public VST3LearnListener,
                public ParameterUpdateCallback,
                public SyncSourceListener,
                public NameChangeListener,
                public MIDIParamsSourceLifeListener,
                public ControlListener {
public:
    // Program items carry ids of their own, above every toolbar and submenu id: firstProgramItem
    // + preset slot, up to the toolkit's highest menu id (slots beyond get no item).
    static constexpr int topSubmenu = 11998, innerSubmenu = 11999;
    static constexpr int firstProgramItem = 12000, lastProgramItem = 0x7ffe;
    // The panel's top: below the two toolbars, at 50 or lower (the toolkit's controls may be taller).
    static constexpr int panelTop = 50;

    // size: the panel's; the frame holds the toolbars above it.
    VST3GUI(DorvelVST3& module, wxWindow* parent, int id, const wxString& title, const wxPoint& position,
            const wxSize& size, long style, const wxString& name);
    ~VST3GUI() override;

    // DorvelGUI: the frame's real geometry.
    bool isShown() const override { return shownFlag; }
    WindowPlacement getWindowRect() const override { return module.getWindowPosition(); }
    int getWidth() const override { return GetSize().GetWidth(); }
    int getHeight() const override { return GetSize().GetHeight(); }
    int getX() const override { return GetPosition().x; }
    int getY() const override { return GetPosition().y; }
    bool restoreGeometry(const WindowPlacement& rect) override;
    void showWindow(bool show) override;

    // VST3EditorWindow
    DorvelGUI& gui() override { return *this; }
    GuiIdleListener& idleListener() override { return *this; }
    void markParameterChanged(int32_t parameterId) override { marks.mark(parameterId); }
    uintptr_t viewParent() override;
    void resizeToView(int32_t width, int32_t height) override;
    void place(const WindowPlacement& saved) override;
    void fillProgramMenu() override;
    void presetSaved(int32_t slot, const std::string& label) override;
    void updateTitle(const std::string& title) override { SetTitle(wxString::FromUTF8(title)); }
    void destroy() override;

    // Learn targets: the window's own controls and the parameters the plug-in's editor edits.
    void parameterTouched(Parameter* parameter) override;
    void parameterEdited(Parameter* parameter) override { parameterTouched(parameter); }

    // SyncSourceListener, NameChangeListener, MIDIParamsSourceLifeListener, ControlListener
    void syncSourceAdded(SyncSource* source) override;
    void syncSourceRemoved(SyncSource* source) override;
    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override;
    void midiParamsSourceDestroyed(MIDIParamsSource* source) override;
    Parameter* getParameterForControl(int controlId) override;

    // The GUI tick: marked Mode, program and Sync; the learn poll.
    void onGuiIdle(double elapsedMilliseconds) override;

    // Both toolbars and the program menu.
    void OnToolbarButton(wxCommandEvent& event);
    void OnActivate(wxActivateEvent& event);

    // Rebuilds the program menu from the program labels.
    void buildProgramMenu();
    // The menu that holds the item of a label with "/", made with its parents when missing.
    wxMenu* programSubmenu(const std::string& label);

    wxPanel* pluginPanel() const { return panel; }
    int viewTop() const { return top; }
    wxMenu* programMenu() const { return rootMenu; }
    QPullUpButton* programButton() const { return programPullUp; }
    const std::string& programButtonLabel() const { return shownProgramLabel; }
    const std::map<std::string, int32_t>& programLabels() const { return labels; }
    int32_t currentPresetSlot() const { return currentSlot; }
    Choice* modeChoiceControl() const { return modeChoice; }
    Choice* syncChoiceControl() const { return syncChoice; }
    StaticText* syncLabelControl() const { return syncLabel; }
    QToggleButton* midiLearnControl() const { return midiLearnToggle; }
    bool isLearning() const { return learning; }
    QToolBar* programBarControl() const { return programBar; }
    QToolBar* moduleBarControl() const { return moduleBar; }

private:
    void buildBars(wxSizer* sizer);
    // The frame's outer size for a view of that size: the toolbars above it, the frame's own
    // borders around its client area.
    wxSize frameSizeFor(int width, int height) const;
    void refreshStandard(int32_t id);
    void setProgramLabel(const wxString& text);
    void chooseProgram(int itemId);
    void startLearning();
    void stopLearning();
    void pollLearned();
    void fire(Parameter* parameter);

    DorvelVST3& module;
    RefreshMarks marks;
    wxPanel* panel = nullptr;
    bool resizing = false;
    wxSize frameSize;  // the outer size the view asks for
    int top = panelTop;
    QToolBar* programBar = nullptr;
    QToolBar* moduleBar = nullptr;
    QPullUpButton* programPullUp = nullptr;
    QButton* programRename = nullptr;
    QToggleButton* midiLearnToggle = nullptr;
    Choice* modeChoice = nullptr;
    Choice* syncChoice = nullptr;
    StaticText* syncLabel = nullptr;
    wxMenu* rootMenu = nullptr;  // held by the pull-up button, which deletes it
    std::map<std::string, wxMenu*> submenus;
    std::map<std::string, int32_t> labels;
    int32_t currentSlot = -1;
    std::string shownProgramLabel;
    bool learning = false;
    MIDIParamsSource* learnSource = nullptr;  // not owned; tells the window when it goes
    int32_t ccType = 0;
    bool listenersRegistered = false;
    std::vector<int32_t> standardTaken, parametersTaken;  // reused by every tick
};

// Installs the editor window maker into the hosted VST3 module (once, at start-up).
void installVST3Windows();

}  // namespace quorel
