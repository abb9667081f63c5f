/*
 * Hosts the patch scene in a wxGLCanvas: toolkit events become scene calls, and changes become
 * paced repaints. Input handlers make the GL context current, pass a PointerEvent to the scene and
 * usually end in refreshCanvas, which sets dirty; OnPaint then decides whether a frame is drawn,
 * and the flag stays up until a frame has gone out, so a skipped paint is asked for again from
 * onGuiIdle. GL set-up and the filling of the scene wait for the first paint that finds a group to
 * show. Context menus are plain models turned into toolkit menus at each popup, and their commands
 * come back through an id map before the event table sends them on.
 */
#include "gui/canvas/Patchbay.h"
#include "gui/main/ClipboardCommands.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <wx/dcclient.h>
#include <wx/menu.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/Preferences.h"
#include "core/Skin.h"
#include "engine/DorvelInstance.h"
#include "engine/FileSystem.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/CanvasPacing.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/Scene.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/SavedGLContext.h"
#include "persistence/PresetSerializer.h"
#include "platform/ui/toolkit/PopupMenus.h"
#include "plugin/DorvelApp.h"
#include "registry/Factory.h"

namespace quorel {

namespace {

// The list is read up to its terminating 0, which therefore has to stay last.
const int glAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};


}  // namespace

// Order matters for menu events: the wxID_ANY entry sees every command first, translates the ids
// of a popup and skips all others, and a skipped event goes on to the entries below it. Put after
// the ranges, it would lose any popup id that happens to fall inside one of them.
wxBEGIN_EVENT_TABLE(Patchbay, wxGLCanvas)
    EVT_PAINT(Patchbay::OnPaint)
    EVT_SIZE(Patchbay::OnSize)
    EVT_ERASE_BACKGROUND(Patchbay::OnEraseBackground)
    EVT_TIMER(Patchbay::blinkTimerId, Patchbay::OnTimer)
    EVT_LEFT_DOWN(Patchbay::OnLeftDown)
    EVT_LEFT_UP(Patchbay::OnLeftUp)
    EVT_LEFT_DCLICK(Patchbay::OnLeftDClick)
    EVT_MIDDLE_DOWN(Patchbay::OnMiddleDown)
    EVT_MIDDLE_UP(Patchbay::OnMiddleUp)
    EVT_MIDDLE_DCLICK(Patchbay::OnMiddleDClick)
    EVT_RIGHT_DOWN(Patchbay::OnRightDown)
    EVT_RIGHT_UP(Patchbay::OnRightUp)
    EVT_MOTION(Patchbay::OnMotion)
    EVT_MOUSEWHEEL(Patchbay::OnMouseWheel)
    EVT_KEY_DOWN(Patchbay::onKey)
    EVT_MENU(wxID_ANY, Patchbay::onPopupCommand)
    EVT_MENU_RANGE(menuid::addFirst, menuid::addLast, Patchbay::onAddModuleMenu)
    EVT_MENU_RANGE(menuid::replaceBase, menuid::replaceLast, Patchbay::OnReplace)
    EVT_MENU(menuid::reInit, Patchbay::OnReplace)
    EVT_MENU_RANGE(menuid::rename, menuid::monitor, Patchbay::onMenuCommand)
    EVT_MENU(menuid::groupSelection, Patchbay::groupSelection)
    EVT_MENU(menuid::selectAll, Patchbay::onSelectAll)
    EVT_MENU_RANGE(menuid::alignFirst, menuid::alignLast, Patchbay::onAlign)
    EVT_MENU(menuid::hideAllWindows, Patchbay::onHideAllWindows)
    EVT_MENU(menuid::replaceWithPaste, Patchbay::onReplaceWithPaste)
    EVT_MENU_RANGE(menuid::changeColour, menuid::resetColour, Patchbay::onColour)
    EVT_MENU(menuid::polyphony, Patchbay::editPolyphony)
    EVT_MENU_RANGE(menuid::locateSource, menuid::locateTarget, Patchbay::locateInParameters)
    EVT_MENU_RANGE(menuid::useFades, menuid::modeBypass, Patchbay::onProcessingMode)
    EVT_MENU_RANGE(menuid::midiControlFirst, menuid::midiControlLast, Patchbay::onControlFromMIDI)
    EVT_MENU_RANGE(menuid::syncFirst, menuid::syncLast, Patchbay::onSyncTo)
    EVT_MENU(menuid::unSync, Patchbay::onSyncTo)
    EVT_MENU_RANGE(menuid::feedbackFirst, menuid::feedbackLast, Patchbay::onMIDIFeedback)
    EVT_MENU_RANGE(menuid::oscFirst, menuid::oscLast, Patchbay::onOSCServer)
    EVT_MENU(menuid::saveCurrentGroup, Patchbay::onSaveCurrentGroup)
    EVT_MENU(menuid::saveSelectedGroup, Patchbay::onSaveSelectedGroup)
    EVT_MENU(menuid::groupProperties, Patchbay::editGroupProperties)
    EVT_MENU(menuid::currentGroupProperties, Patchbay::onCurrentGroupProperties)
    EVT_MENU(menuid::expandGroup, Patchbay::onExpandGroup)
    EVT_MENU(menuid::parentGroup, Patchbay::onParentGroup)
    EVT_MENU(menuid::groupParameters, Patchbay::editGroupParameters)
    EVT_MENU(menuid::dspOneSample, Patchbay::onDSPAdapter)
    EVT_MENU_RANGE(menuid::dspRateFirst, menuid::dspRateLast, Patchbay::onDSPAdapter)
wxEND_EVENT_TABLE()

CanvasCommandHooks& canvasCommandHooks() {
    // Built on the first call and shared by all canvases from then on, so hooks can be set before
    // any canvas exists.
    static CanvasCommandHooks hooks;
    return hooks;
}

// Prepares everything that needs no GL set-up; scene->initGL and buildScene are left to the first
// paint. The scale is read first because the scene gets a copy of it, and the preferences for
// pacing are read once here, so later changes to them do not reach this canvas.
Patchbay::Patchbay(DorvelInstance* owner, DorvelGroup* shown, wxWindow* parent, wxWindowID id, const wxPoint& position,
                   const wxSize& size)
    : wxGLCanvas(parent, id, glAttributes, position, size, 0, "Patchbay"), instance(owner), group(shown) {
    logInfo() << "Patchbay::Patchbay in";
    backingScale = GetContentScaleFactor();
    wheelZoom = readPreference(pref::uiMouseWheelAsZoom) == 1;
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    objectMenu = buildObjectMenu(types);
    backgroundMenu = buildBackgroundMenu(types);
    wxAcceleratorEntry entries[2];
    entries[0].Set(wxACCEL_NORMAL, WXK_F2, renameCommandId);
    entries[1].Set(wxACCEL_ALT, 'A', selectAllCommandId);
    SetAcceleratorTable(wxAcceleratorTable(2, entries));
    refreshTimer = std::make_unique<wxTimer>(this, blinkTimerId);
    makeCurrent();
    scene = std::make_unique<Scene>(instance, group);
    scene->backingScale = backingScale;
    // Writes the name only after OK; a cancelled dialog returns false and leaves the caller's
    // string as it was. Capturing this is sound because the canvas owns the scene that holds the
    // callback.
    scene->askPortName = [this](std::string& name) {
        RenameDialog dialog(GetParent(), wxString::FromUTF8(name));
        if (dialog.ShowModal() != wxID_OK) return false;
        name = dialog.getValue().utf8_string();
        return true;
    };
    SetFocus();
    refreshTimer->Start(300, wxTIMER_CONTINUOUS);
    timedRefresh = readPreference(pref::glTimedRefresh) == 1;
    paintLimiter = FrameLimiter(readPreference(pref::glMaxFPS));
    mouseLimiter = FrameLimiter(readPreference(pref::glMaxMouseFPS));
    SetDropTarget(new PatchbayDropTarget(this));
    Factory::instance()->addListener(this);
    logInfo() << "Patchbay::Patchbay " << static_cast<const void*>(this);
    if (instance != nullptr && instance->isInitialised()) instance->addGuiIdleListener(this);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

// Unhooks the canvas from everything that could call it before the scene goes, then frees the
// scene while a GL context can still be arranged for it. The context itself is released last,
// since the scene's GL objects belong to it.
Patchbay::~Patchbay() {
    releaseToolkitIds(popupIds);
    Factory::instance()->removeListener(this);
    if (HasCapture()) ReleaseMouse();
    if (instance != nullptr) {
        instance->removeGuiIdleListener(this);
        // Another canvas may have taken this place in the instance already; its pointer must
        // survive.
        if (instance->patchbay == this) instance->patchbay = nullptr;
    }
    if (!orphaned) {
        makeCurrent();
        scene.reset();
    } else {
        // The window under the canvas is gone: the scene's GL objects go with no context
        // current (their deletions do nothing), and a host's context is put back afterwards.
        Display* display = glXGetCurrentDisplay();
        GLXContext current = glXGetCurrentContext();
        GLXDrawable drawable = glXGetCurrentDrawable();
        // If the current drawable is this canvas's own window, it no longer exists and must not be
        // made current again; only a foreign context is restored.
        const bool ours = drawable == static_cast<GLXDrawable>(GetXWindow());
        if (display != nullptr) glXMakeCurrent(display, None, nullptr);
        scene.reset();
        if (display != nullptr && current != nullptr && !ours) glXMakeCurrent(display, drawable, current);
    }
    refreshTimer->Stop();
    refreshTimer.reset();
    group = nullptr;
    context.reset();
}

// Setting the flag is what stops the GL work: makeCurrent refuses from here on, and the paint and
// idle handlers return early. The destructor also picks its branch by it.
void Patchbay::orphan() {
    orphaned = true;
    if (refreshTimer) refreshTimer->Stop();
    if (instance != nullptr) instance->removeGuiIdleListener(this);
}

// A context that failed to come up is kept, so the error is logged once and later calls just
// return false instead of trying again at every event.
bool Patchbay::makeCurrent() {
    if (orphaned) return false;
    if (!context) {
        context = std::make_unique<wxGLContext>(this);
        if (!context->IsOK()) logError() << "Patchbay: no OpenGL context";
    }
    return context->IsOK() && SetCurrent(*context);
}

// The flag is what gets the paint past the pacer in OnPaint; a bare Refresh could be dropped
// there.
void Patchbay::refreshCanvas() {
    dirty = true;
    Refresh(true);
}

void Patchbay::setGroup(DorvelGroup* shown) {
    group = shown;
    if (scene) {
        scene->reset(group);
    } else {
        scene = std::make_unique<Scene>(instance, group);
        scene->backingScale = backingScale;
        if (makeCurrent()) scene->initGL();
        sizeScene();
    }
    // Before the first paint the scene only learns its group; OnPaint fills it once GL is ready.
    // Afterwards nobody else would, so it is refilled here.
    if (!firstPaint) {
        buildScene();
        scene->layoutBoundaryPins();
    }
    refreshCanvas();
}

void Patchbay::buildScene() {
    if (group != nullptr && scene) fillScene(*scene, *group);
}

// The user's file wins over the installed one. For a type id "abc" the name is
// "/presets/default/abc.dprs" under the first user data folder, then under the configured base
// folder; with neither file there, the module is left untouched.
void Patchbay::loadDefaultPreset(Dorvel* module) {
    if (module == nullptr || !module->hasFlags(Dorvel::flagPresets)) return;
    const std::string tail = "/presets/default/" + module->getTypeId() + ".dprs";
    std::string path;
    if (const DorvelApp* app = currentDorvelApp(); app != nullptr && !app->userDataFolders.empty())
        path = app->userDataFolders[0] + tail;
    if (!pathExists(path)) {
        std::string base;
        readConfigString(pref::applicationBaseDir.name, &base);
        if (base.empty()) return;
        path = base + tail;
        if (!pathExists(path)) return;
    }
    // A file that holds no presets for the module leaves it the presets it was made with.
    std::string reason;
    if (PresetSerializer::checkPresetFile(*module, path, reason) != PresetSerializer::FileFit::fits) {
        logError() << "Default preset " << path << " refused: " << reason;
        return;
    }
    // Cleared only now that the file is known to fit, because loading follows straight on and the
    // old presets are gone from here.
    module->clearPresets();
    PresetSerializer serializer;
    serializer.loadPresetsFromFile(*module, path);
    module->loadCustomState();
    // With no preset loaded there is nothing for number 0 to select.
    if (module->getPresets().empty()) return;
    if (Parameter* number = module->getParameter(Dorvel::idPresetNumber)) {
        module->setParameterValue(number, static_cast<int32_t>(0));
        module->fireParameterUpdate(number, true);
    }
}

void Patchbay::onGuiIdle(double elapsedMilliseconds) {
    (void)elapsedMilliseconds;
    if (orphaned) return;
    // While a menu is open the stale flag simply stays set, and the first idle call after it
    // closes does the rebuild.
    if (menusStale && !menuOpen) rebuildMenus();
    // Neither request is cleared here. If the paint is skipped, for instance because a block is
    // being processed, the next idle call asks again.
    if (dirty || (instance != nullptr && instance->redrawRequested.load() != 0)) Refresh(false);
}

void Patchbay::typesAdded(const std::vector<ModuleInfo>& types) {
    (void)types;
    // May run on a thread other than the GUI's, so it touches nothing but the atomic flag; the
    // menus are rebuilt from the idle call.
    menusStale = true;
}

void Patchbay::typesRemoved(const std::vector<ModuleInfo>& types) {
    (void)types;
    menusStale = true;
}

void Patchbay::rebuildMenus() {
    // Lowered before the types are read: a change arriving during the rebuild raises it again and
    // leads to another one, where clearing it at the end would lose that change.
    menusStale = false;
    ModuleInfoList types;
    Factory::instance()->getTypeIds(types);
    // The Replace item is made again; it comes back right after the first separator.
    objectMenu->destroy(menuid::replace);
    MenuItem replaceItem;
    replaceItem.id = menuid::replace;
    replaceItem.text = translate("R&eplace");
    replaceItem.submenu = buildModuleTree(types, true);
    // Index 5 is the place after the five leading entries, counted with the old item already
    // removed. Adding or removing an entry ahead of Replace means changing these numbers too. With
    // exactly five left, appending gives the same index.
    if (objectMenu->items.size() >= 6)
        objectMenu->items.insert(objectMenu->items.begin() + 5, std::move(replaceItem));
    else if (objectMenu->items.size() == 5)
        objectMenu->items.push_back(std::move(replaceItem));
    backgroundMenu = buildBackgroundMenu(types);
}

// Needs a scene, and its callers make the canvas's context current first. The size is in window
// units; the scene holds the backing scale separately.
void Patchbay::sizeScene() {
    const wxSize client = GetClientSize();
    scene->resize(client.x, client.y);
}

// The host's context has to be saved before makeCurrent replaces it; the saver's destructor
// restores it on every way out, the early return included. Without clearRequests the frame is
// drawn but dirty and the engine's request stay up, so another paint will draw again.
void Patchbay::drawFrame(bool clearRequests) {
    SavedGLContext host;
    if (!makeCurrent()) return;
    scene->paint();
    glFlush();
    SwapBuffers();
    ++drawnFrames;
    if (clearRequests) {
        if (instance != nullptr) instance->redrawRequested.store(0);
        dirty = false;
    }
}

void Patchbay::OnPaint(wxPaintEvent& event) {
    (void)event;
    if (orphaned) {
        wxPaintDC dc(this);  // the paint is taken, nothing is drawn
        return;
    }
    const bool requested = instance != nullptr && instance->redrawRequested.load() != 0;
    // The pacer is asked last, so it is consulted only for paints that nothing else calls for.
    if (!dirty && !requested && !forcedPaint && !paintLimiter.check()) {
        ++droppedPaints;
        return;
    }
    // The requests are not cleared when a block is running, so the frame is postponed rather than
    // lost.
    const bool inBlock = group != nullptr && instance != nullptr && instance->getRootGroup() != nullptr &&
                         instance->getRootGroup()->isProcessing();
    if (!inBlock && IsShownOnScreen()) {
        wxPaintDC dc(this);
        if (context && context->IsOK() && (instance == nullptr || instance->documentOpening == 0)) {
            if (!firstPaint) {
                drawFrame(true);
            } else if (group != nullptr) {
                SavedGLContext host;
                if (makeCurrent()) {
                    // The order is fixed: GL set-up, then the boxes and cables, then the size.
                    // firstPaint drops only after the filling, since OnSize and setGroup take it
                    // as the sign that the scene is ready.
                    scene->initGL();
                    buildScene();
                    firstPaint = false;
                    sizeScene();
                    forcedPaint = true;
                    Refresh(false);
                    sizeScene();
                    // Requests are kept on purpose: dirty is still true from construction, so the
                    // paint queued by the Refresh above draws a second, complete frame and clears
                    // it.
                    drawFrame(false);
                }
            }
        }
    }
    forcedPaint = false;
}

// Until the first paint there is nothing to size, as OnPaint does that itself. Later a resize sets
// no dirty flag, so forcedPaint is what carries its paint past the pacer.
void Patchbay::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (firstPaint || !scene) return;
    if (context && context->IsOK()) {
        SavedGLContext host;
        if (makeCurrent()) sizeScene();
    }
    forcedPaint = true;
    Refresh(false);
}

// The phase alternates 0, 1, 0 at each tick, but a tick alone draws nothing: the new phase shows
// with the next frame, unless timed refresh asks for one here.
void Patchbay::OnTimer(wxTimerEvent& event) {
    (void)event;
    if (scene) scene->blinkPhase = blinkCount % 2;
    ++blinkCount;
    if (timedRefresh) refreshCanvas();
}

// Events outside this chain, such as motion or a right release, keep PointerEvent's default type;
// for them the position, modifiers and held buttons are what counts. Coordinates stay in window
// units, unlike lastClick.
PointerEvent Patchbay::pointerEventOf(const wxMouseEvent& event) {
    PointerEvent pointer;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN)
        pointer.type = PointerEvent::leftDown;
    else if (type == wxEVT_LEFT_UP)
        pointer.type = PointerEvent::leftUp;
    else if (type == wxEVT_LEFT_DCLICK)
        pointer.type = PointerEvent::leftDouble;
    else if (type == wxEVT_MIDDLE_DOWN)
        pointer.type = PointerEvent::middleDown;
    else if (type == wxEVT_MIDDLE_UP)
        pointer.type = PointerEvent::middleUp;
    else if (type == wxEVT_MIDDLE_DCLICK)
        pointer.type = PointerEvent::middleDouble;
    else if (type == wxEVT_RIGHT_DOWN)
        pointer.type = PointerEvent::rightDown;
    pointer.x = event.GetX();
    pointer.y = event.GetY();
    pointer.shift = event.ShiftDown();
    pointer.control = event.ControlDown();
    pointer.alt = event.AltDown();
    pointer.leftHeld = event.LeftIsDown();
    pointer.middleHeld = event.MiddleIsDown();
    return pointer;
}

void Patchbay::record(const wxMouseEvent& event) {
    lastClick = wxPoint(static_cast<int>(event.GetX() * backingScale), static_cast<int>(event.GetY() * backingScale));
}

// The scene ignores pointer events until its GL set-up is done (the first paint).
void Patchbay::sceneButton(const wxMouseEvent& event) {
    if (scene) scene->onButton(pointerEventOf(event));
}

void Patchbay::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    makeCurrent();
    // Capture keeps the drag and the release coming when the pointer leaves the window; OnMotion
    // ignores a held button without it. The check avoids capturing twice.
    if (!HasCapture()) CaptureMouse();
    record(event);
    sceneButton(event);
    refreshCanvas();
    updateEditMenu();
}

void Patchbay::OnLeftUp(wxMouseEvent& event) {
    // A left release during a right press cancels the menu: OnRightUp finds the flag down and
    // returns.
    rightPressed = false;
    if (HasCapture()) ReleaseMouse();
    makeCurrent();
    record(event);
    sceneButton(event);
    refreshCanvas();
    updateEditMenu();
}

void Patchbay::OnLeftDClick(wxMouseEvent& event) {
    makeCurrent();
    sceneButton(event);
    refreshCanvas();
}

// Middle presses are not recorded, so panning or similar use leaves the place for new modules
// alone. No redraw is asked for either; one follows from OnMotion if the drag changes something.
void Patchbay::OnMiddleDown(wxMouseEvent& event) {
    if (!HasCapture()) CaptureMouse();
    makeCurrent();
    sceneButton(event);
}

void Patchbay::OnMiddleUp(wxMouseEvent& event) {
    if (HasCapture()) ReleaseMouse();
    makeCurrent();
    sceneButton(event);
}

void Patchbay::OnMiddleDClick(wxMouseEvent& event) { OnLeftDClick(event); }

void Patchbay::OnRightDown(wxMouseEvent& event) {
    rightPressed = true;
    makeCurrent();
    record(event);
    sceneButton(event);
    if (scene) {
        // A right press on an unselected box makes it the only selection; on a selected box
        // the selection stays for the menu.
        for (GLObject* node : scene->getChildren()) {
            auto* box = dynamic_cast<Body*>(node);
            if (box == nullptr || !box->isHover()) continue;
            if (scene->countSelected() == 0 || !box->isSelected()) {
                scene->unselectAll();
                // The qualified call bypasses virtual dispatch and runs the base version whatever
                // Body overrides; the pins are therefore selected one by one below.
                box->GLObject::setSelected(true);
                box->setDirty(true);
                for (GLObject* pin : box->getChildren()) pin->setSelected(true);
            }
            // Only the first hovered box counts, even if boxes overlap.
            break;
        }
    }
    refreshCanvas();
    updateEditMenu();
}

void Patchbay::OnMotion(wxMouseEvent& event) {
    if (!scene) return;
    if (event.LeftIsDown() || event.MiddleIsDown()) {
        // The button was pressed elsewhere and dragged in, or the capture was lost; either way
        // this is no drag of the scene.
        if (!HasCapture()) return;
        makeCurrent();
        if (scene->onDrag(pointerEventOf(event))) refreshCanvas();
        return;
    }
    // Only plain hovering is paced. Drags returned above, so no step of one is dropped.
    if (!mouseLimiter.check()) return;
    makeCurrent();
    if (scene->onMove(pointerEventOf(event))) refreshCanvas();
}

// Fine-grained wheels send fractions of a notch, which add up in remainder. With a delta of 120, a
// rotation of 60 gives 0 notches and keeps 60; a second 60 gives one notch, taking 1.0 to 1.1 and
// the remainder to 0. Division truncates toward zero, so -180 is one notch down with -60 kept.
// From 0.3 one notch down would give 0.2 and is held at 0.25. A delta of zero or less changes
// nothing, which also avoids dividing by zero.
double Patchbay::wheelZoomStep(double zoom, int rotation, int delta, int& remainder) {
    if (delta <= 0) return zoom;
    remainder += rotation;
    const int notches = remainder / delta;
    remainder -= notches * delta;
    return std::max(zoom + 0.1 * notches, 0.25);
}

void Patchbay::OnMouseWheel(wxMouseEvent& event) {
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || !scene || group == nullptr) return;
    makeCurrent();
    if (!wheelZoom) return;
    const double before = group->getZoom();
    const double after = wheelZoomStep(before, event.GetWheelRotation(), event.GetWheelDelta(), wheelRemainder);
    // The scene needs the old zoom as well as the new one, and setZoom below overwrites the
    // group's only copy.
    scene->previousZoom = before;
    scene->zoomChanged = true;
    group->setZoom(after);
    refreshCanvas();
}

void Patchbay::onKey(wxKeyEvent& event) {
    if (!scene || !scene->handleKey(0, event.GetKeyCode())) {
        // Keys the scene has no use for must travel on, or the toolkit and the parent windows
        // would never see them.
        event.Skip();
        return;
    }
    refreshCanvas();
}

// Runs twice for a popup command. The first pass finds the toolkit id and sends a new event with
// the menu's own id; that one is not expected in the map, so it is skipped here and reaches its
// handler further down the event table.
void Patchbay::onPopupCommand(wxCommandEvent& event) {
    auto found = popupIds.find(event.GetId());
    if (found == popupIds.end()) {
        event.Skip();
        return;
    }
    wxCommandEvent command(wxEVT_MENU, found->second);
    command.SetEventObject(this);
    command.SetInt(event.GetInt());
    GetEventHandler()->ProcessEvent(command);
}

std::vector<GLObject*> Patchbay::selection() {
    std::vector<GLObject*> selected;
    if (scene) GLObject::collectSelected(scene.get(), selected);
    return selected;
}

// Returns true when the object menu is the one to show, false for the background menu. Paste
// counts as possible only if the clipboard yields text that is not empty.
bool Patchbay::prepareContextMenu() {
    MenuContext facts;
    facts.instance = instance;
    facts.shownGroup = group;
    facts.selection = selection();
    facts.selectedBodies = scene ? scene->countSelectedBodies() : 0;
    std::string text;
    facts.copied = clipboardAccess().getText(text) && !text.empty();
    // The clipboard may have changed since the last popup (a copy in another window).
    updateEditMenu();
    return updateContextMenus(*objectMenu, *backgroundMenu, facts, idMaps);
}

void Patchbay::OnRightUp(wxMouseEvent& event) {
    if (!rightPressed) return;
    // Idle calls can still arrive while the popup runs its own loop; the flag keeps rebuildMenus
    // from replacing the models under the open menu, and is lowered only at the very end.
    menuOpen = true;
    rightPressed = false;
    makeCurrent();
    record(event);
    const bool objects = prepareContextMenu();
    // Also fills popupIds, which outlives the toolkit menu freed at the end of this handler, so
    // onPopupCommand can still translate a command that arrives afterwards.
    std::unique_ptr<wxMenu> menu(toToolkitMenu(objects ? *objectMenu : *backgroundMenu, popupIds));
    if (popupHook)
        popupHook(*menu, objects);
    else
        ui::popUpMenu(*this, *menu, event.GetPosition());
    refreshCanvas();
    updateEditMenu();
    menuOpen = false;
}

}  // namespace quorel
