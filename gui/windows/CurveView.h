#pragma once
// The curve editor of a graphical envelope: a floating frame holding one canvas that hosts the
// breakpoint graph layer over the module's points, with a horizontal scroll bar and a one-field
// status line showing the values of the point in hand. The canvas stands between the layer and
// the module as the layer's host and curve store. GUI thread.

#include <wx/frame.h>
#include <wx/window.h>

#include <string>

#include "core/GuiIdleListener.h"
#include "gui/windows/LayerHost.h"
#include "gui/windows/TimelineLayers.h"

namespace quorel {

class CurveView;
class DorvelContext;

// Told when the editor's canvas goes, so it forgets the frame.
class CurveViewOwner {
public:
    virtual ~CurveViewOwner() = default;
    virtual void curveViewClosed() = 0;
    // The curve store of the module (slide mode is kept there).
    virtual CurveDB& moduleCurve() = 0;
};

class CurveViewFrame : public wxFrame {
public:
    static constexpr int defaultX = 200, defaultY = 200, defaultWidth = 640, defaultHeight = 272;

    // context: the module's engine instance, where the canvas polls its layer from.
    CurveViewFrame(wxWindow* parent, CurveDB& store, CurveViewOwner* owner, DorvelContext* context);
    ~CurveViewFrame() override = default;
    CurveView* view() const { return canvas; }

    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);

private:
    CurveView* canvas = nullptr;
};

class CurveView : public wxWindow, public TLLayerGraphParent, public GuiIdleListener {
public:
    static constexpr double pollMilliseconds = 50.0;

    CurveView(CurveViewFrame* frame, CurveDB& store, CurveViewOwner* owner, DorvelContext* context);
    ~CurveView() override;

    TLLayerGraph* graph() const { return graphLayer; }
    LayerHost& host() { return layerHost; }
    const std::string& statusText() const { return lastStatus; }
    // The owner and the module go: no more polls, paints or store calls.
    void detach();

    // GuiIdleListener: polls the layers at most every 50 ms of accumulated tick time.
    void onGuiIdle(double elapsedMilliseconds) override;

    // TLLayerParent
    void virtualSizeChanged() override { layerHost.virtualSizeChanged(); }
    void captureMouse() override;
    void releaseMouse() override;
    void setCursor(LayerCursor cursor) override;
    wxWindow* dialogParent() override { return frame; }
    // TLLayerGraphParent: "x: %f y: %f", cut to 30 characters, in the status line.
    void showCoordinates(double x, double y) override;

    // CurveDB: the store's; slide mode is the module's.
    const std::map<double, double>& getPoints() override { return store.getPoints(); }
    double getPosition() override { return store.getPosition(); }
    void getPositions(std::vector<double>& positions) override { store.getPositions(positions); }
    bool hasMultiplePositions() override { return store.hasMultiplePositions(); }
    void addPoint(double x, double y) override { store.addPoint(x, y); }
    void deletePoint(double x) override { store.deletePoint(x); }
    void setSlideMode(bool flag) override;
    bool getSlideMode() override;

    void keyEvent(wxKeyEvent& event, bool down);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event) { keyEvent(event, true); }
    void OnKeyUp(wxKeyEvent& event) { keyEvent(event, false); }
    void OnWheel(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollEvent& event);

private:
    CurveDB& store;
    CurveViewOwner* owner;
    CurveViewFrame* frame;
    DorvelContext* context;
    LayerHost layerHost{*this};
    TLLayerGraph* graphLayer = nullptr;  // owned
    double idleTime = 0.0;
    bool paintingSuppressed = false;
    bool detached = false;
    std::string lastStatus;
};

}  // namespace quorel
