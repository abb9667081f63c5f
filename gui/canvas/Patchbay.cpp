#include "gui/canvas/Patchbay.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <wx/dcclient.h>

#include <string>
#include <vector>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/DorvelPorts.h"
#include "core/Skin.h"
#include "engine/DorvelInstance.h"
#include "engine/FileSystem.h"
#include "engine/Preferences.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/CanvasPacing.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/Scene.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/SavedGLContext.h"
#include "persistence/PresetSerializer.h"
#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

const int glAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};


}  // namespace

wxBEGIN_EVENT_TABLE(Patchbay, wxGLCanvas)
    EVT_PAINT(Patchbay::onPaint)
    EVT_SIZE(Patchbay::onSize)
    EVT_ERASE_BACKGROUND(Patchbay::onEraseBackground)
    EVT_TIMER(Patchbay::blinkTimerId, Patchbay::onBlinkTimer)
    EVT_MENU(Patchbay::selectAllCommandId, Patchbay::onSelectAll)
    EVT_MENU(Patchbay::renameCommandId, Patchbay::onRename)
    EVT_LEFT_DOWN(Patchbay::onMouse)
    EVT_LEFT_UP(Patchbay::onMouse)
    EVT_LEFT_DCLICK(Patchbay::onMouse)
    EVT_MIDDLE_DOWN(Patchbay::onMouse)
    EVT_MIDDLE_UP(Patchbay::onMouse)
    EVT_MIDDLE_DCLICK(Patchbay::onMouse)
    EVT_RIGHT_DOWN(Patchbay::onMouse)
    EVT_MOTION(Patchbay::onMouse)
    EVT_MOUSEWHEEL(Patchbay::onWheel)
    EVT_KEY_DOWN(Patchbay::onKey)
wxEND_EVENT_TABLE()

Patchbay::Patchbay(DorvelInstance* owner, DorvelGroup* shown, wxWindow* parent, wxWindowID id, const wxPoint& position,
                   const wxSize& size)
    : wxGLCanvas(parent, id, glAttributes, position, size, 0, "Patchbay"), instance(owner), group(shown) {
    logInfo() << "Patchbay::Patchbay in";
    backingScale = GetContentScaleFactor();
    wheelZoom = readPreference(pref::uiMouseWheelAsZoom) == 1;
    wxAcceleratorEntry entries[2];
    entries[0].Set(wxACCEL_NORMAL, WXK_F2, renameCommandId);
    entries[1].Set(wxACCEL_ALT, 'A', selectAllCommandId);
    SetAcceleratorTable(wxAcceleratorTable(2, entries));
    refreshTimer = std::make_unique<wxTimer>(this, blinkTimerId);
    makeCurrent();
    scene = std::make_unique<Scene>(instance, group);
    scene->backingScale = backingScale;
    scene->askPortName = [this](std::string& name) {
        RenameDialog dialog(GetParent(), wxString::FromUTF8(name));
        if (dialog.ShowModal() != wxID_OK) return false;
        name = dialog.getValue().utf8_string();
        return true;
    };
    SetFocus();
    refreshTimer->Start(300, wxTIMER_CONTINUOUS);
    timedRefresh = readPreference(pref::glTimedRefresh) == 1;
    const double now = monotonicSeconds();
    paintPacer = makePacer(readPreference(pref::glMaxFPS), now);
    mousePacer = makePacer(readPreference(pref::glMaxMouseFPS), now);
    logInfo() << "Patchbay::Patchbay " << static_cast<const void*>(this);
    if (instance != nullptr && instance->isInitialised()) instance->addGuiIdleListener(this);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

Patchbay::~Patchbay() {
    if (HasCapture()) ReleaseMouse();
    if (instance != nullptr) {
        instance->removeGuiIdleListener(this);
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

void Patchbay::orphan() {
    orphaned = true;
    if (refreshTimer) refreshTimer->Stop();
    if (instance != nullptr) instance->removeGuiIdleListener(this);
}

bool Patchbay::makeCurrent() {
    if (orphaned) return false;
    if (!context) {
        context = std::make_unique<wxGLContext>(this);
        if (!context->IsOK()) logError() << "Patchbay: no OpenGL context";
    }
    return context->IsOK() && SetCurrent(*context);
}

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
    if (!firstPaint) {
        populateScene();
        scene->layoutBoundaryPins();
    }
    refreshCanvas();
}

void Patchbay::populateScene() {
    if (group != nullptr && scene) fillScene(*scene, *group);
}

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
    module->clearPresets();
    PresetSerializer serializer;
    serializer.loadPresetsFromFile(*module, path);
    module->loadCustomState();
    if (module->getPresets().empty()) return;
    if (Parameter* number = module->getParameter(Dorvel::idPresetNumber)) {
        module->setParameterValue(number, static_cast<int32_t>(0));
        module->fireParameterUpdate(number, true);
    }
}

void Patchbay::onPluginPinsChanged(Dorvel* module, const int32_t (&values)[4]) {
    (void)module;
    (void)values;
    refreshCanvas();
}

void Patchbay::onDevicePinsChanged(Dorvel* module, const int32_t (&values)[4]) {
    (void)module;
    (void)values;
    refreshCanvas();
}

void Patchbay::onGuiIdle(double elapsedMilliseconds) {
    (void)elapsedMilliseconds;
    if (orphaned) return;
    if (dirty || (instance != nullptr && instance->redrawRequested.load() != 0)) Refresh(false);
}

void Patchbay::sizeScene() {
    const wxSize client = GetClientSize();
    scene->resize(client.x, client.y);
}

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

void Patchbay::onPaint(wxPaintEvent& event) {
    (void)event;
    wxPaintDC dc(this);
    if (orphaned) return;
    const bool inBlock = group != nullptr && instance != nullptr && instance->getRootGroup() != nullptr &&
                         instance->getRootGroup()->isProcessing();
    if (orphaned || !IsShownOnScreen() || inBlock || (instance != nullptr && instance->documentOpening != 0)) {
        inPaint = false;
        return;
    }
    if (firstPaint) {
        if (group == nullptr) return;
        SavedGLContext host;
        if (!makeCurrent()) return;
        scene->initGL();
        populateScene();
        firstPaint = false;
        sizeScene();
        inPaint = true;
        Refresh(false);
        drawFrame(false);
        return;
    }
    const bool forced = dirty || inPaint || (instance != nullptr && instance->redrawRequested.load() != 0);
    if (!forced && !pacerDue(paintPacer, monotonicSeconds())) {
        ++droppedPaints;
        inPaint = false;
        return;
    }
    drawFrame(true);
    inPaint = false;
}

void Patchbay::onSize(wxSizeEvent& event) {
    event.Skip();
    if (!scene || scene->needsGLInit) return;
    SavedGLContext host;
    if (!makeCurrent()) return;
    sizeScene();
    refreshCanvas();
}

void Patchbay::onBlinkTimer(wxTimerEvent& event) {
    (void)event;
    if (scene) scene->blinkPhase = blinkCount % 2;
    ++blinkCount;
    if (timedRefresh) refreshCanvas();
}

void Patchbay::onSelectAll(wxCommandEvent& event) {
    (void)event;
    if (!scene) return;
    for (GLObject* node : scene->getChildren())
        if (dynamic_cast<Body*>(node) != nullptr || dynamic_cast<Cable*>(node) != nullptr) node->setSelected(true);
    refreshCanvas();
}

void Patchbay::onRename(wxCommandEvent& event) {
    (void)event;
    if (!scene) return;
    // The one selected module (its box or its pins) gets a new name.
    std::vector<GLObject*> selection;
    scene->selectedObjects(selection);
    Dorvel* module = nullptr;
    for (GLObject* node : selection)
        if (auto* box = dynamic_cast<Body*>(node)) {
            if (module != nullptr && module != box->getModule()) return;
            module = box->getModule();
        }
    if (module == nullptr) return;
    RenameDialog dialog(GetParent(), wxString::FromUTF8(module->getName()));
    if (dialog.ShowModal() != wxID_OK) return;
    module->setName(dialog.getValue().utf8_string());
    if (instance != nullptr) instance->modified = 1;
    refreshCanvas();
}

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

void Patchbay::onMouse(wxMouseEvent& event) {
    if (!scene || scene->needsGLInit) return;
    const PointerEvent pointer = pointerEventOf(event);
    if (pointer.type == PointerEvent::move) {
        if (pointer.leftHeld || pointer.middleHeld) {
            if (scene->onDrag(pointer)) refreshCanvas();
        } else if (pacerDue(mousePacer, monotonicSeconds()) && scene->onMove(pointer)) {
            refreshCanvas();
        }
        return;
    }
    lastClick = wxPoint(static_cast<int>(pointer.x * backingScale), static_cast<int>(pointer.y * backingScale));
    if (pointer.type == PointerEvent::leftDown) {
        SetFocus();
        if (!HasCapture()) CaptureMouse();
    } else if (pointer.type == PointerEvent::leftUp && HasCapture()) {
        ReleaseMouse();
    }
    scene->onButton(pointer);
    if (pointer.type != PointerEvent::middleDown && pointer.type != PointerEvent::middleUp) refreshCanvas();
}

void Patchbay::onWheel(wxMouseEvent& event) {
    if (!scene || scene->needsGLInit) return;
    if (wheelZoom) {
        if (event.GetWheelRotation() != 0) scene->handleKey(0, event.GetWheelRotation() > 0 ? 366 : 367);
    } else {
        scene->setPosition(scene->panX(), scene->panY() - event.GetWheelRotation() / 12.0, 0.0);
    }
    refreshCanvas();
}

void Patchbay::onKey(wxKeyEvent& event) {
    if (!scene || !scene->handleKey(0, event.GetKeyCode())) {
        event.Skip();
        return;
    }
    refreshCanvas();
}

}  // namespace quorel
