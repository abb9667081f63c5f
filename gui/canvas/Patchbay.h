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

#include <memory>

#include <wx/glcanvas.h>
#include <wx/timer.h>

#include "core/GuiIdleListener.h"
#include "core/IdleListenerList.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Scene.h"

namespace quorel {

class Dorvel;
class DorvelGroup;
class DorvelInstance;

class Patchbay : public wxGLCanvas, public PatchbayInterface, public GuiIdleListener {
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

    // Repaints when something changed.
    void onGuiIdle(double elapsedMilliseconds) override;

    // Fills the scene from the group: a box per module, the boundary pins, a cable per link
    // (a cable whose pins are missing is dropped at once), then the pins' layout.
    void populateScene();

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
    const ElapsedTime& getPaintPacer() const { return paintPacer; }
    const ElapsedTime& getMousePacer() const { return mousePacer; }
    bool isTimedRefresh() const { return timedRefresh; }
    bool isWheelZoom() const { return wheelZoom; }
    // The preferences' wheel-zoom switch, in force from the next wheel event.
    void setWheelZoom(bool on) { wheelZoom = on; }
    int getBlinkCount() const { return blinkCount; }
    // How many frames were drawn, and how many paints were dropped by the pacing.
    int drawnFrames = 0;
    int droppedPaints = 0;
    wxPoint lastClick{100, 100};  // device pixels; where new modules go

private:
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onEraseBackground(wxEraseEvent& event) { (void)event; }
    void onBlinkTimer(wxTimerEvent& event);
    void onSelectAll(wxCommandEvent& event);
    void onRename(wxCommandEvent& event);
    void onMouse(wxMouseEvent& event);
    void onWheel(wxMouseEvent& event);
    void onKey(wxKeyEvent& event);
    // The paint itself, with the host's GL context put back afterwards.
    void drawFrame(bool clearRequests);
    void sizeScene();

    bool dirty = true;
    DorvelInstance* instance;  // not owned
    DorvelGroup* group;        // not owned; null while none is shown
    ElapsedTime mousePacer;
    ElapsedTime paintPacer;
    bool timedRefresh = false;
    std::unique_ptr<Scene> scene;
    int blinkCount = 0;
    std::unique_ptr<wxTimer> refreshTimer;
    bool firstPaint = true;
    bool inPaint = false;
    bool orphaned = false;
    double backingScale = 1.0;
    bool wheelZoom = true;
    std::unique_ptr<wxGLContext> context;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace quorel
