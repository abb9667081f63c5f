#pragma once
// Timeline layers: drawable, mouse- and keyboard-driven objects that a scrolling host window
// stacks on one horizontal time axis, and the breakpoint graph layer that shows and edits a curve
// of points (x, y) held by a curve store. What the graph computes (mapping, zoom, hit tests, the
// point model and its edits) is kept apart from its stroking, so it is tested without a display.
// GUI thread only.

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/kbdstate.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "modules/audio/shared/CurveDB.h"

class wxDC;
class wxGraphicsContext;
class wxWindow;

namespace quorel {

enum class LayerCursor { standard, resizeHorizontal };

// Modifier bits of the last mouse button event, and mouse states.
namespace layerModifiers {
constexpr uint8_t alt = 0x01, shift = 0x02, control = 0x04, meta = 0x08;
}
namespace mouseStates {
constexpr uint32_t leftReleased = 0x01, leftHeld = 0x02, dragging = 0x10, motion = 0x20;
}

// The host of one or more layers.
class TLLayerParent {
public:
    virtual ~TLLayerParent() = default;
    // A layer's virtual width changed: the host recomputes its scroll bar.
    virtual void virtualSizeChanged() = 0;
    virtual void captureMouse() = 0;
    virtual void releaseMouse() = 0;
    virtual void setCursor(LayerCursor cursor) = 0;
    // The window dialogs of the layers are parented to; null without one.
    virtual wxWindow* dialogParent() { return nullptr; }
};

class TLLayerGraphParent : public TLLayerParent, public CurveDB {
public:
    // Shows a point's values to the user.
    virtual void showCoordinates(double x, double y) = 0;
};

class TLLayerWaveParent : public TLLayerParent {
public:
    virtual void selectionChanged(int64_t startFrame, int64_t endFrame) = 0;
    virtual void refresh() = 0;
};

// A stroke or fill colour from components 0..1.
wxColour layerColour(double red, double green, double blue, double alpha);

// The modifier mask of a toolkit event: Alt, Shift, Ctrl (Command) and Meta.
uint8_t layerModifiersOf(const wxKeyboardState& event);

class TLLayer {
public:
    explicit TLLayer(TLLayerParent* host) : layerHost(host) {}
    virtual ~TLLayer() = default;
    TLLayer(const TLLayer&) = delete;
    TLLayer& operator=(const TLLayer&) = delete;

    // rect holds the host's drawable width and height; x and y are view coordinates.
    virtual void draw(wxDC& dc, const wxRect& rect, int scrollX, int flags) = 0;
    virtual void keyDown(int keyCode) = 0;
    virtual void keyUp(int keyCode) { (void)keyCode; }
    virtual void mouseDown(int x, int y) = 0;
    virtual void mouseDoubleClick(int x, int y) = 0;
    virtual void mouseUp(int x, int y) = 0;
    virtual void mouseMovedTo(int x, int y) = 0;
    virtual void wheelUp(int x, int y) = 0;
    virtual void wheelDown(int x, int y) = 0;
    virtual bool needsRedraw() const { return redraw; }
    virtual bool takeActivateRequest() {
        const bool requested = activateRequest;
        activateRequest = false;
        return requested;
    }
    virtual void setOrigin(int x, int y) { origin = wxPoint(x, y); }
    virtual void getVirtualSize(int& width, int& height) = 0;
    // Pixel x to keep in view after a zoom.
    virtual void getFocusPosition(int& x, int& y, int oldWidth) = 0;
    uint8_t getModifiers() const { return modifiers; }
    void setModifiers(uint8_t bits) { modifiers = bits; }
    void addModifiers(uint8_t bits) { modifiers |= bits; }
    void removeModifiers(uint8_t bits) { modifiers &= static_cast<uint8_t>(~bits); }
    uint32_t getMouseState() const { return mouseState; }
    void setMouseState(uint32_t bits) { mouseState = bits; }
    void addMouseState(uint32_t bits) { mouseState |= bits; }
    void removeMouseState(uint32_t bits) { mouseState &= ~bits; }
    virtual void resize(int width, int height) {
        (void)width;
        (void)height;
    }
    virtual void idle(double elapsedMilliseconds) { (void)elapsedMilliseconds; }
    wxPoint getOrigin() const { return origin; }

protected:
    TLLayerParent* layerHost;
    wxPoint origin{0, 0};
    bool redraw = false;
    bool activateRequest = false;
    uint8_t modifiers = 0;
    uint32_t mouseState = 0;
};

// The breakpoint graph. View point (vx, vy) is graph point (vx - 5, vy - 12); graph column n is
// drawn at view x n - scroll x + 5; "unscrolled pixel" is the graph column plus the scroll.
class TLLayerGraph : public TLLayer {
public:
    static constexpr int leftMargin = 5, topMargin = 12;
    static constexpr uint32_t minimumScale = 1, maximumScale = 8192;
    static constexpr int hitTolerance = 3;

    struct PointRecord {
        int64_t id = 0;
        double x = 0.0, y = 0.0;
        double px = 0.0, py = 0.0;  // unscrolled pixel x, graph pixel y (whole numbers)
    };
    // Vertices of one draw, in view coordinates, as the stroking steps use them.
    struct Line {
        double x1, y1, x2, y2;
    };

    explicit TLLayerGraph(TLLayerGraphParent* host);
    ~TLLayerGraph() override = default;

    void draw(wxDC& dc, const wxRect& rect, int scrollX, int flags) override;
    void keyDown(int keyCode) override;
    void mouseDown(int x, int y) override;
    void mouseDoubleClick(int x, int y) override;
    void mouseUp(int x, int y) override;
    void mouseMovedTo(int x, int y) override;
    void wheelUp(int x, int y) override;
    void wheelDown(int x, int y) override;
    void getVirtualSize(int& width, int& height) override;
    void getFocusPosition(int& x, int& y, int oldWidth) override;
    void idle(double elapsedMilliseconds) override;

    bool getPointPixels(double px, std::pair<double, double>& out) const;
    void deletePointAtPixel(double px);
    void deletePointById(int64_t id);
    void deletePointAtX(double x);
    void addPointAtPixel(int gx, int gy);
    void addPointFromStore(double x, double y);
    void loadFromStore();
    // After the store's owner replaced its points (a preset recall).
    void reload();
    void movePointAutomated(double x, double y);
    int64_t pointAt(int px, int py) const;
    int64_t pointNearX(int px) const;
    int64_t otherPointNearX(int64_t id, int px) const;
    int xToPixel(double x) const;
    int yToPixel(double y) const;
    double pixelToX(double px) const;
    double pixelToY(double py) const;
    void updatePixels();
    void dragPointTo(int64_t id, int gx, int gy);
    void movePointTo(int64_t id, double x, double y);
    void slidePointTo(int64_t id, int gx, int gy);
    PointRecord shiftPoint(int64_t id, int delta);
    void removePoint(int64_t id, double x, double px);
    void deleteSelectedPoints();
    // The reposition dialog's result: false (the point stays) when the new x is another
    // point's, so the layer and the store keep the same points.
    bool repositionPoint(int64_t id, double x, double y);

    // The layout of a draw without stroking: sets the height, scroll and visible width, rebuilds
    // the pixel index when due and recomputes the virtual width (what draw does first).
    void layout(const wxRect& rect, int scrollX);
    // What drawPoints would draw: centres of the point ellipses with their selected state.
    struct Dot {
        double x, y;
        bool selected;
    };
    std::vector<Dot> pointDots() const;
    // Grid lines with their labels, playhead lines, and the in-view part of the segment left of
    // the view (whether there is one).
    std::vector<std::pair<Line, unsigned>> gridLines() const;
    std::vector<Line> playheadLines();
    bool leftSegment(Line& line) const;

    uint32_t getScale() const { return scale; }
    int getGraphHeight() const { return graphHeight; }
    int getVisibleWidth() const { return visibleWidth; }
    int getScrollX() const { return scrollX; }
    int64_t getVirtualWidth() const { return virtualWidthInt; }
    const std::set<double>& getSelection() const { return selection; }
    std::set<double>& selectionSet() { return selection; }
    const std::map<double, PointRecord>& getRecords() const { return records; }
    const std::map<double, double>& getPixelIndex() const { return pixelIndex; }
    bool isDragged() const { return dragged; }
    bool showsPlayheads() const { return playheadVisible; }
    size_t polylineCapacity() const { return polylineCapacityCount; }

private:
    void zoomIn();
    void zoomOut();
    void recomputeVirtualWidth();
    void setVirtualWidth(double width);
    const PointRecord* recordOfId(int64_t id) const;
    bool playheadInView(double position) const;
    void drawGraph(wxGraphicsContext& gc);
    void drawGrid(wxGraphicsContext& gc);
    void drawLeftSegment(wxGraphicsContext& gc);
    void drawPoints(wxGraphicsContext& gc);
    void drawPolyline(wxGraphicsContext& gc);

    TLLayerGraphParent* store;
    std::map<double, PointRecord> records;
    std::map<int64_t, double> idIndex;
    std::map<double, double> pixelIndex;
    std::set<double> selection;
    int64_t idCounter = 0;
    int lastGX = 0, lastGY = 0;
    int64_t pendingDrag = 0;
    bool dragged = false;
    bool pixelsDirty = false;
    bool justLoaded = false;
    std::vector<std::pair<double, double>> polyline;
    size_t polylineCapacityCount = 100;
    size_t polylineCount = 0;
    bool gridShown = true;
    int32_t gridStep = 1;
    double lastPosition = 0.0;
    std::vector<double> lastPositions;
    std::vector<double> scratchPositions;
    bool severalPositions = false;
    bool playheadVisible = false;
    double virtualWidth = 0.0;
    int64_t virtualWidthInt = 0;
    uint32_t scale = 128;
    int scrollX = 0;
    int visibleWidth = -1;
    int graphHeight = 555;
    double rightmostPixel = 0.0;
    bool slideMode = false;
};

}  // namespace quorel
