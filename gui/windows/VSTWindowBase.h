#pragma once
// What every window of a hosted plug-in shares: the frame, its two toolbars (programs, program
// files, parameter dialogs, Random and Mutate; module rename, MIDI learn, Mode and Sync), the
// program-list operations the hosting module calls, MIDI learn and the parameter marks taken on
// the GUI tick. The generic window and the editor window add their content below the toolbars.
// Main thread, except markParameterChanged (any thread, lock-free).

#include <wx/frame.h>

#include <vector>

#include "core/NamedObject.h"
#include "core/SyncSource.h"
#include "devices/MIDIParamsSource.h"
#include "gui/windows/RefreshMarks.h"
#include "hosting/vst2/VSTWindows.h"

class wxFlexGridSizer;
class Choice;
class StaticText;

namespace quorel {

class DorvelVST;
class QButton;
class QToggleButton;
class QToolBar;

// Control ids of the toolbars.
namespace vstWindowIds {
constexpr int frame = 199;
constexpr int random = 200, programRename = 201, lock = 202, params = 203, mutate = 204;
constexpr int syncChoice = 205, syncLabel = 206;
constexpr int programChoice = 9999, load = 10000, save = 10001, rename = 10002, midiLearn = 10003;
constexpr int modeChoice = 10004, editorProgramBar = 10005, editorModuleBar = 10006;
constexpr int firstRow = 11000;  // the generic window's rows: slider, text box, display label
}  // namespace vstWindowIds

// The path saveFx gets: the bank extension under the first filter, the program one otherwise,
// in place of any extension typed.
std::string fxPathForFilter(const std::string& chosen, int filterIndex);

class VSTWindowBase : public wxFrame,
                      public DorvelGUI,
                      public GuiIdleListener,
                      public VSTPluginWindow,
                      public SyncSourceListener,
                      public NameChangeListener,
                      public MIDIParamsSourceLifeListener,
                      public ControlListener {
public:
    struct Bars {
        int programBarId = -1, moduleBarId = -1;
        int syncWidth = -1;
        // The generic window hides the sync controls whenever the module cannot follow sync; the
        // editor window only when it also follows nothing.
        bool hideSyncUnlessFollowed = false;
    };

    VSTWindowBase(DorvelVST& module, wxWindow* parent, const wxString& title, const wxPoint& position,
                  const wxSize& size, long style);
    ~VSTWindowBase() override;

    // DorvelGUI
    bool isShown() const override { return shownFlag; }
    WindowPlacement getWindowRect() const override;
    int getWidth() const override { return GetSize().GetWidth(); }
    int getHeight() const override { return GetSize().GetHeight(); }
    int getX() const override { return GetPosition().x; }
    int getY() const override { return GetPosition().y; }

    // VSTPluginWindow
    DorvelGUI& gui() override { return *this; }
    GuiIdleListener& idleListener() override { return *this; }
    void markParameterChanged(int32_t parameterId) override { marks.mark(parameterId); }
    void updateTitle(const std::string& title) override { SetTitle(wxString::FromUTF8(title)); }
    int32_t selectedProgram() const override;
    std::string selectedProgramText() const override;
    void place(const WindowPlacement& saved) override;
    void bringToFront() override { showWindow(true); }
    void destroy() override;

    // VSTGUIBase
    void parameterTouched(Parameter* parameter) override;
    void enableProgramControls(bool enable) override;
    void addProgramName(const std::string& name) override;
    void clearProgramNames() override;
    void setCurrentProgram(int32_t index) override;
    void setCurrentProgramName(const std::string& name) override;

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

    void OnProgramBar(wxCommandEvent& event);
    void OnModuleBar(wxCommandEvent& event);

    DorvelVST& hostingModule() const { return module; }
    bool isLearning() const { return learning; }
    MIDIParamsSource* learningSource() const { return learnSource; }
    Choice* programChoiceControl() const { return programChoice; }
    Choice* modeChoiceControl() const { return modeChoice; }
    Choice* syncChoiceControl() const { return syncChoice; }
    StaticText* syncLabelControl() const { return syncLabel; }
    QToggleButton* midiLearnControl() const { return midiLearnToggle; }
    QToolBar* programBarControl() const { return programBar; }
    QToolBar* moduleBarControl() const { return moduleBar; }

protected:
    // Builds both toolbars into the sizer (the frame's own, one column) and registers listeners.
    void buildBars(const Bars& bars, wxFlexGridSizer* sizer);
    // The status text (the generic window writes its status line, the editor window keeps it).
    virtual void showStatus(const std::string& text) = 0;
    // Refused learn links: a message box from the pool, or silence.
    virtual bool quietLinks() const = 0;
    // Learning starts or stops (the editor window becomes the module's learn listener).
    virtual void learningChanged(bool on) { (void)on; }
    // A marked plug-in parameter (ids 0 and up); true when it has a row (its status is then kept).
    virtual bool refreshRow(int32_t id, std::string& status) {
        (void)id;
        (void)status;
        return false;
    }
    // After the window changed a standard parameter: the learn target, then the module.
    void fire(Parameter* parameter);
    // Runs the destructor's listener and learn clean-up once.
    void detach();

    DorvelVST& module;
    RefreshMarks marks;
    bool learning = false;
    MIDIParamsSource* learnSource = nullptr;  // not owned; tells the window when it goes
    int32_t ccType = 0;

private:
    void buildSyncList();
    void refreshStandard(int32_t id);
    void startLearning();
    void stopLearning();
    void pollLearned();
    void loadOrSave(bool save);

    QToolBar* programBar = nullptr;
    QToolBar* moduleBar = nullptr;
    Choice* programChoice = nullptr;
    QButton* programRename = nullptr;
    QToggleButton* midiLearnToggle = nullptr;
    Choice* modeChoice = nullptr;
    Choice* syncChoice = nullptr;
    StaticText* syncLabel = nullptr;
    bool selectFirstProgram = true;
    bool listenersRegistered = false;
    bool detached = false;
    std::vector<int32_t> standardTaken, parametersTaken;  // reused by every tick
};

// Installs the generic and editor window makers into the hosted VST2 module (once, at start-up).
void installVSTWindows();

}  // namespace quorel
