#pragma once
// The patch canvas window: an OpenGL window that shows one group of the patch as a scene of
// boxes, pins and cables, and repaints it at a paced rate. It owns the scene, a 300 ms blink
// timer (the rubber band's marching dashes, and the timed refresh) and two pacers, one for
// paints nothing forces ("GL.maxFPS") and one for hover processing ("GL.maxMouseFPS").
//
// Redraw policy: whoever changes what is shown sets dirty (refreshCanvas); the engine
// instance has its own redraw request, set from any thread. A paint draws when either is set,
// and otherwise only when the paint pacer is due. Paints are dropped while the audio thread is
// inside a block and while the window is not on screen.
//
// GUI thread only. The host's current GLX context is saved and restored around each paint.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dnd.h>
#include <wx/glcanvas.h>
#include <wx/timer.h>

#include "core/GuiIdleListener.h"
#include "core/IdleListenerList.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/CanvasMenus.h"
#include "gui/canvas/CanvasPacing.h"
#include "gui/canvas/Scene.h"
#include "registry/FactoryListener.h"

namespace quorel {

class Body;
class DSPAdapter;
class Dorvel;
class DorvelGroup;
class DorvelInstance;

class GLObject;
class UndoableCommand;
struct PolyphonyChoice;

// Commands the canvas hands out whose classes live with the other editing commands, and the
// parameters window's locate; an unset hook leaves its menu item doing nothing (logged).
struct CanvasCommandHooks {
    std::function<UndoableCommand*(const std::vector<GLObject*>& selection, DorvelInstance* instance, int32_t mode)>
        makeAlign;
    // The module replaced by the saved selection on the clipboard.
    std::function<UndoableCommand*(DorvelGroup* group, Dorvel* module, DorvelInstance* instance,
                                   const std::string& clipboardText)>
        makeReplaceFromText;
    std::function<void(wxWindow* canvas, const std::string& moduleUID, bool target)> locate;
    // The group-file save dialog (the main window's): true with the chosen path.
    std::function<bool(wxWindow* canvas, const std::string& proposedName, std::string& path)> chooseGroupFile;
};
CanvasCommandHooks& canvasCommandHooks();

class Patchbay : public wxGLCanvas, public PatchbayInterface, public GuiIdleListener, public FactoryListener {
public:
    static constexpr int blinkTimerId = 2001;
    static constexpr int renameCommandId = 60000;
    static constexpr int selectAllCommandId = 60017;

    Patchbay(DorvelInstance* instance, DorvelGroup* group, wxWindow* parent, wxWindowID id, const wxPoint& position,
             const wxSize& size);
    ~Patchbay() override;
    Patchbay(const Patchbay&) = delete;
    Patchbay& operator=(const Patchbay&) = delete;

    // ---- PatchbayInterface -----------------------------------------------------------------
    // Shows another group, or none (null empties the scene).
    void setGroup(DorvelGroup* group) override;
    DorvelGroup* getGroup() override { return group; }
    Scene* getScene() override { return scene.get(); }
    void refreshCanvas() override;
    void onPluginPinsChanged(Dorvel* module, const int32_t (&values)[4]) override;
    void onDevicePinsChanged(Dorvel* module, const int32_t (&values)[4]) override;

    // Repaints when something changed; rebuilds the module-type menus after a change of the
    // factory's types, unless a context menu is open.
    void onGuiIdle(double elapsedMilliseconds) override;

    // ---- FactoryListener -------------------------------------------------------------------
    void typesAdded(const std::vector<ModuleInfo>& types) override;
    void typesRemoved(const std::vector<ModuleInfo>& types) override;
    void dorvelCreated(const std::string& typeId) override { (void)typeId; }

    // Fills the scene from the group: a box per module, the boundary pins, a cable per link
    // (a cable whose pins are missing is dropped at once), then the pins' layout.
    void buildScene();

    // ---- Editing ---------------------------------------------------------------------------
    // A module of the type at the canvas point under the last mouse position, as an undoable
    // add; then the recorded position moves by (dx, dy). False, with a message, for a type id
    // the factory does not know or cannot create.
    bool addDorvel(const std::string& typeId, int dx, int dy);
    // The same at a window point (window units), for drops; lastClick stays where it was.
    bool addDorvelAt(const std::string& typeId, const wxPoint& windowPoint);
    // A palette drag released at the screen point: the type's module there, as addDorvelAt puts
    // it; false, with nothing added, when the point is off the canvas.
    bool dropDorvelAt(const std::string& typeId, const wxPoint& screenPoint);
    // The canvas's window point under the screen point; none off the canvas.
    std::optional<wxPoint> dropPointOf(const wxPoint& screenPoint) const;
    // Dropped files in order: media files into the pool, ".dorvel" layouts merged into the
    // shown group as one "Insert Layout" step, ".dgrp" groups added as one module each. A
    // missing or unreadable file is logged and skipped; the others are still handled.
    void dropFiles(const std::vector<std::string>& paths);
    // A new module of the type from the factory; null after the message, log line and status
    // notice of a failure.
    Dorvel* createModule(const std::string& typeId, const char* caller);
    // Cut, Copy and Delete of both menus follow the selection, Paste the clipboard.
    void updateEditMenu();
    // Hides the window of every module of the group, nested groups included.
    static void hideAllWindows(DorvelGroup* group);
    // The canvas point (canvas units) under a device-pixel point, y from the top.
    glm::vec2 canvasPointOf(const wxPoint& devicePoint) const;
    // Every command the canvas makes goes through here; the default submits it to the
    // instance's undo processor. Tests record what arrives.
    std::function<bool(UndoableCommand*)> commandSink;
    bool submitCommand(UndoableCommand* command);
    // Asks for a colour; false when cancelled. The default shows the toolkit's colour dialog.
    std::function<bool(wxColour& colour)> askColour;
    // Asks for the polyphony settings of the first qualifying module (tests answer here); unset,
    // the polyphony dialog is shown.
    std::function<PolyphonyChoice(Dorvel* module)> askPolyphony;

    MenuModel& getObjectMenu() { return *objectMenu; }
    MenuModel& getBackgroundMenu() { return *backgroundMenu; }
    const MenuIdMaps& getMenuIdMaps() const { return idMaps; }
    // The state update of a popup, without showing anything (what OnRightUp does first).
    bool prepareContextMenu();
    // Called with the menu that is about to be shown instead of showing it, when set (tests
    // and screenshots).
    std::function<void(wxMenu& menu, bool objectMenu)> popupHook;

    // Loads the module type's default presets ("presets/default/<type id>.dprs" in the first
    // user data folder, else under "Application.baseDir") and selects the first one.
    static void loadDefaultPreset(Dorvel* module);

    // The scene's pointer event of a toolkit mouse event.
    static PointerEvent pointerEventOf(const wxMouseEvent& event);

    // Makes the canvas's GL context current (made on first use); false without one, and once
    // orphaned.
    bool makeCurrent();
    // The window under the canvas is gone (a host destroyed it): the timers stop and no GL call
    // is made again, the destruction included.
    void orphan();
    bool isOrphaned() const { return orphaned; }

    DorvelInstance* getInstance() const { return instance; }
    bool isDirty() const { return dirty; }
    bool isFirstPaint() const { return firstPaint; }
    double getBackingScale() const { return backingScale; }
    const FrameLimiter& getPaintLimiter() const { return paintLimiter; }
    const FrameLimiter& getMouseLimiter() const { return mouseLimiter; }
    bool isTimedRefresh() const { return timedRefresh; }
    bool isMenuOpen() const { return menuOpen; }
    bool isRightPressed() const { return rightPressed; }
    bool isWheelZoom() const { return wheelZoom; }
    // The preferences' wheel-zoom switch, in force from the next wheel event.
    void setWheelZoom(bool on) { wheelZoom = on; }
    int getBlinkCount() const { return blinkCount; }
    // How many frames were drawn, and how many paints were dropped by the pacing.
    int drawnFrames = 0;
    int droppedPaints = 0;
    wxPoint lastClick{100, 100};  // device pixels; where new modules go

    // ---- Menu commands (also called directly by the main window) -------------------------
    void onMenuCommand(wxCommandEvent& event);
    void onAddModuleMenu(wxCommandEvent& event);
    void OnReplace(wxCommandEvent& event);
    void onReplaceWithPaste(wxCommandEvent& event);
    void onAlign(wxCommandEvent& event);
    void onSelectAll(wxCommandEvent& event);
    void onHideAllWindows(wxCommandEvent& event);
    void onColour(wxCommandEvent& event);
    void editPolyphony(wxCommandEvent& event);
    // One-sample and rate DSP adapters: wrapping groups, unwrapping adapters, another rate.
    void onDSPAdapter(wxCommandEvent& event);
    void locateInParameters(wxCommandEvent& event);
    void groupSelection(wxCommandEvent& event);

    // Module settings of the selection, straight on the modules (not undoable).
    void onProcessingMode(wxCommandEvent& event);
    void onControlFromMIDI(wxCommandEvent& event);
    void onSyncTo(wxCommandEvent& event);
    void onMIDIFeedback(wxCommandEvent& event);
    void onOSCServer(wxCommandEvent& event);
    // The main window's mode commands: 0 Processing, 1 Mute, 2 Bypass of the selection.
    void postCommand(int32_t mode);
    // Whether the module is the sync source of the uid or one of its followers, down the chain:
    // following that source would close a cycle.
    static bool syncTreeContains(Dorvel* module, const std::string& uid);
    // Flips the module's export to the OSC server; a group's members each flip their own.
    static void toggleOSCExport(Dorvel* module, int32_t serverId);

    // Groups: files, properties, entering and leaving, exported parameters, DSP adapters.
    void onSaveCurrentGroup(wxCommandEvent& event);
    void onSaveSelectedGroup(wxCommandEvent& event);
    void editGroupProperties(wxCommandEvent& event);
    void onCurrentGroupProperties(wxCommandEvent& event);
    void onExpandGroup(wxCommandEvent& event);
    void onParentGroup(wxCommandEvent& event);
    void editGroupParameters(wxCommandEvent& event);
    // Asks for a ".dgrp" file, renames the group after it, writes it and offers it as a type.
    // A failed write puts the group's type id, name and display path back.
    void saveGroupFile(DorvelGroup* group);
    // Stand in for the file dialog and the Yes/No question when set (tests).
    std::function<bool(const std::string& proposedName, std::string& path)> chooseGroupFile;
    std::function<bool(const std::string& question)> askYesNo;

    // The selected objects, children before parents, and the selected boxes among them.
    std::vector<GLObject*> selection();
    std::vector<Body*> selectedBodies();
    // The boxes among the objects that show a module, in order.
    static std::vector<Body*> bodiesOf(const std::vector<GLObject*>& objects);

    // The zoom after a wheel event of the rotation: whole notches of delta add 0.1 each (the
    // rest waits in remainder for the next event), never below 0.25.
    static double wheelZoomStep(double zoom, int rotation, int delta, int& remainder);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event) { (void)event; }
    void OnTimer(wxTimerEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnMiddleDClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    // A command of a popped-up menu, under its toolkit id: handled again under the menu's id.
    void onPopupCommand(wxCommandEvent& event);
    void onKey(wxKeyEvent& event);
    // The paint itself, with the host's GL context put back afterwards.
    void drawFrame(bool clearRequests);
    void sizeScene();
    void record(const wxMouseEvent& event);
    void sceneButton(const wxMouseEvent& event);
    void rebuildMenus();
    // addDorvel's work at a device-pixel point, lastClick untouched.
    bool placeNewModule(const std::string& typeId, const wxPoint& devicePoint, const char* caller);
    // Takes the module's box and cables off the scene, lets the graph rebuild its pins and
    // cables, and shows the result in the old box's place and size.
    void rebuildModulePins(Dorvel* module, const std::function<void()>& rebuildPorts);

    bool dirty = true;
    DorvelInstance* instance;  // not owned
    DorvelGroup* group;        // not owned; null while none is shown
    FrameLimiter mouseLimiter;
    FrameLimiter paintLimiter;
    bool menuOpen = false;
    bool rightPressed = false;
    std::atomic<bool> menusStale{false};  // set from whichever thread changed the types
    int wheelRemainder = 0;
    std::unique_ptr<MenuModel> objectMenu;
    std::unique_ptr<MenuModel> backgroundMenu;
    MenuIdMaps idMaps;
    std::map<int, int32_t> popupIds;  // toolkit id -> menu id, of the last popup
    bool timedRefresh = false;
    std::unique_ptr<Scene> scene;
    int blinkCount = 0;
    std::unique_ptr<wxTimer> refreshTimer;
    bool firstPaint = true;
    bool orphaned = false;
    bool forcedPaint = false;
    double backingScale = 1.0;
    bool wheelZoom = true;
    std::unique_ptr<wxGLContext> context;

    wxDECLARE_EVENT_TABLE();
};

// Where a drag released at the screen point drops on a canvas whose client area lies at
// clientOrigin (screen) with clientSize: that point in the canvas's window units, which
// addDorvelAt turns into canvas units with the shown group's zoom and scroll; none outside.
std::optional<wxPoint> canvasDropPoint(const wxPoint& screenPoint, const wxPoint& clientOrigin, const wxSize& clientSize);

// Drops on the canvas: a text is a module type id and becomes a module at the drop point (an
// unknown one the factory's placeholder); files are loaded into the media pool, merged as
// layouts or added as groups (see Patchbay::dropFiles).
class PatchbayDropTarget : public wxDropTarget {
public:
    explicit PatchbayDropTarget(Patchbay* canvas);
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;
    bool OnDropText(wxCoord x, wxCoord y, const wxString& text);
    // What OnData does once the toolkit has filled the composite (tests fill it themselves).
    wxDragResult handleReceived(wxCoord x, wxCoord y, wxDragResult suggested);
    wxDataObjectComposite* getComposite() const { return composite; }

private:
    Patchbay* canvas;               // owns the target
    wxDataObjectComposite* composite;  // owned by the target
    wxFileDataObject* files;        // owned by the composite
    wxTextDataObject* text;
};

}  // namespace quorel
