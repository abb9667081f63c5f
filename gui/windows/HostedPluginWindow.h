#pragma once
// What every window of a hosted plug-in (VST2, VST3, Audio Unit) shares: the frame, its two
// toolbars (the program control, program Rename, Load, Save, Params, Lock, Random and Mutate;
// module Rename, MIDI Learn, Mode and Sync), the program menu of the pull-up formats, MIDI learn
// and the parameter marks taken on the GUI tick. Each format adds its view below the toolbars
// and what its programs and preset files need. Main thread, except markParameterChanged (any
// thread, lock-free).

#include <wx/frame.h>

#include <map>
#include <string>
#include <vector>

#include "core/DorvelGUI.h"
#include "core/GuiIdleListener.h"
#include "core/NamedObject.h"
#include "core/SyncSource.h"
#include "devices/MIDIParamsSource.h"
#include "gui/windows/RefreshMarks.h"

class wxFlexGridSizer;
class wxMenu;
class Choice;
class StaticText;

namespace quorel {

class Dorvel;
class QButton;
class QPullUpButton;
class QToggleButton;
class QToolBar;

// Control ids of the toolbars, the same in every format.
namespace vstWindowIds {
constexpr int frame = 199;
constexpr int random = 200, programRename = 201, lock = 202, params = 203, mutate = 204;
constexpr int syncChoice = 205, syncLabel = 206;
constexpr int programChoice = 9999, load = 10000, save = 10001, rename = 10002, midiLearn = 10003;
constexpr int modeChoice = 10004, editorProgramBar = 10005, editorModuleBar = 10006;
constexpr int firstRow = 11000;  // the generic window's rows: slider, text box, display label
}  // namespace vstWindowIds

class HostedPluginWindow : public wxFrame,
                           public DorvelGUI,
                           public GuiIdleListener,
                           public ParameterUpdateCallback,
                           public SyncSourceListener,
                           public NameChangeListener,
                           public MIDIParamsSourceLifeListener,
                           public ControlListener {
public:
    // The program menu's ids: firstItem + program slot up to lastItem, the submenus' own (set
    // after they are made, so they may lie above the toolkit's menu ids).
    struct MenuIds {
        int firstItem = 0, lastItem = 0, topSubmenu = 0, innerSubmenu = 0;
    };
    struct Bars {
        int programBarId = -1, moduleBarId = -1;
        int syncLabelId = vstWindowIds::syncLabel;
        int syncWidth = -1;
        // A pull-up button with the program menu; otherwise a choice of the program names.
        bool programMenu = false;
        MenuIds menuIds;
        // The sync controls stay shown while the module follows a source it cannot follow, and
        // any mark of "Sync Source" shows them (not only once it is editable).
        bool syncShownWhileFollowed = false;
    };

    HostedPluginWindow(Dorvel& module, wxWindow* parent, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style);
    ~HostedPluginWindow() override;

    // DorvelGUI: the frame's real geometry; the rectangle kept is the module's.
    bool isShown() const override { return shownFlag; }
    WindowPlacement getWindowRect() const override;
    int getWidth() const override { return GetSize().GetWidth(); }
    int getHeight() const override { return GetSize().GetHeight(); }
    int getX() const override { return GetPosition().x; }
    int getY() const override { return GetPosition().y; }
    // Adopts a rectangle on a display with top at least 20 and a size.
    bool restoreGeometry(const WindowPlacement& rect) override;
    // Shown, raised and focused, or hidden.
    void showWindow(bool show) override;

    // The parameter the user just moved (a learn target), or null to end the current one.
    virtual void parameterTouched(Parameter* parameter);
    void parameterEdited(Parameter* parameter) override { parameterTouched(parameter); }

    // SyncSourceListener, NameChangeListener, MIDIParamsSourceLifeListener
    void syncSourceAdded(SyncSource* source) override;
    void syncSourceRemoved(SyncSource* source) override;
    void nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) override;
    void midiParamsSourceDestroyed(MIDIParamsSource* source) override;

    // ControlListener: 9999 gives "Preset Number", 10004 "Mode".
    Parameter* getParameterForControl(int controlId) override;

    // The GUI tick: marked standard ids (Sync, Mode, program), the rows of marked ids, the
    // learn poll.
    void onGuiIdle(double elapsedMilliseconds) override;

    // Both toolbars and the program menu.
    void OnCommand(wxCommandEvent& event);

    bool isLearning() const { return learning; }
    MIDIParamsSource* learningSource() const { return learnSource; }
    QToolBar* programBarControl() const { return programBar; }
    QToolBar* moduleBarControl() const { return moduleBar; }
    Choice* programChoiceControl() const { return programChoice; }
    QPullUpButton* programButton() const { return programPullUp; }
    QButton* programRenameControl() const { return programRename; }
    QButton* loadControl() const { return loadButton; }
    QButton* saveControl() const { return saveButton; }
    QToggleButton* midiLearnControl() const { return midiLearnToggle; }
    Choice* modeChoiceControl() const { return modeChoice; }
    Choice* syncChoiceControl() const { return syncChoice; }
    StaticText* syncLabelControl() const { return syncLabel; }

    // The program menu of the pull-up formats: its labels by slot, the root menu, the label the
    // button shows.
    wxMenu* programMenu() const;
    const std::map<std::string, int32_t>& programLabels() const { return labels; }
    const std::string& programButtonLabel() const { return shownProgramLabel; }
    int32_t currentProgramSlot() const { return currentSlot; }

protected:
    // Builds both toolbars into the sizer (the frame's own, one column) and registers listeners.
    void buildBars(const Bars& bars, wxFlexGridSizer* sizer);
    // The saved place when it lies on a display (moved there only when moveThere), else centred
    // with its top at 50 or below.
    void placeAt(const WindowPlacement& saved, bool moveThere);
    // The frame comes to the front when it is activated.
    void raiseWhenActive();

    // The program bar's own commands.
    virtual void renameProgram() = 0;
    virtual void loadPrograms() = 0;
    virtual void savePrograms() = 0;
    // A marked or chosen "Preset Number" (the choice formats show it in their choice).
    virtual void showProgram(int32_t number);
    // The status text (the generic window writes its status line; the others keep or drop it).
    virtual void showStatus(const std::string& text) { (void)text; }
    // Refused learn links: a message box from the pool, or silence.
    virtual bool quietLinks() const { return true; }
    // Learning starts or stops: the window becomes the module's learn listener or stops being it.
    virtual void learningChanged(bool on) { (void)on; }
    // A marked plug-in parameter (ids 0 and up); true when it has a row (its status is then kept).
    virtual bool refreshRow(int32_t id, std::string& status) {
        (void)id;
        (void)status;
        return false;
    }

    // The program menu rebuilt from the labels; the current slot's entry labels the button.
    void rebuildProgramMenu();
    void setProgramLabel(const std::string& text);
    // After the window changed a standard parameter: the learn target, then the module.
    void fire(Parameter* parameter);
    // Runs the destructor's listener and learn clean-up once.
    void detach();

    Dorvel& module;
    RefreshMarks marks;
    std::map<std::string, int32_t> labels;  // the program menu's entries: label -> slot
    int32_t currentSlot = -1;

private:
    void buildSyncList();
    void refreshStandard(int32_t id);
    void startLearning();
    void stopLearning();
    void pollLearned();
    wxMenu* programSubmenu(const std::string& label);
    void chooseProgramItem(int itemId);

    Bars bars;
    QToolBar* programBar = nullptr;
    QToolBar* moduleBar = nullptr;
    Choice* programChoice = nullptr;
    QPullUpButton* programPullUp = nullptr;
    QButton* programRename = nullptr;
    QButton* loadButton = nullptr;
    QButton* saveButton = nullptr;
    QToggleButton* midiLearnToggle = nullptr;
    Choice* modeChoice = nullptr;
    Choice* syncChoice = nullptr;
    StaticText* syncLabel = nullptr;
    std::map<std::string, wxMenu*> submenus;  // held by the pull-up button's menu
    std::string shownProgramLabel;
    bool learning = false;
    MIDIParamsSource* learnSource = nullptr;  // not owned; tells the window when it goes
    int32_t ccType = 0;
    bool listenersRegistered = false;
    bool detached = false;
    std::vector<int32_t> standardTaken, parametersTaken;  // reused by every tick
};

}  // namespace quorel
