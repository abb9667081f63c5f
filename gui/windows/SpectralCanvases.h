#pragma once
// The drawing surfaces of the per-bin graph windows: a logarithmic frequency axis (every 64
// horizontal units the same frequency ratio) against a linear or dB value axis (0 dB at the top,
// -100 dB at the bottom), the bin and value under the pointer in the window's status line, curves
// drawn with the mouse, and curves dragged from a frozen analyzer onto a drawn graph. GUI thread.
//
// Curves are held as points in a 240-pixel reference height: 20 is the top of the graph (the
// maximum), 260 its bottom, whatever height the canvas has now.

#include <wx/dnd.h>
#include <wx/pen.h>
#include <wx/scrolwin.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

class ModuleWindow;
class SpectralDisplayGraphGUI;
class SpectralUsingGraph;

class BaseSpectralCanvas : public wxScrolledWindow {
public:
    static constexpr int top = 20;              // pixels above the graph area
    static constexpr int referenceHeight = 240;  // the height points are stored in
    enum ScaleKind { linearScale = 0, decibelScale = 1 };

    BaseSpectralCanvas(wxWindow* parent, SpectralUsingGraph& module, ModuleWindow& statusWindow);
    ~BaseSpectralCanvas() override;

    void setScaleKind(int kind) { scaleKind = kind; }
    int getScaleKind() const { return scaleKind; }
    bool inDecibels() const { return scaleKind == decibelScale; }
    int getMargin() const { return margin; }
    int getGraphHeight() const { return graphHeight; }
    int getGraphWidth() const { return graphWidth; }
    int32_t getBins() const { return bins; }

    // A value (normalised) as a point at the current height and scale.
    float pointOf(double value) const;
    // Where a point is drawn.
    int screenY(float point) const;
    // A pointer height (unscrolled) as a value, and as a point.
    double valueOfY(int y) const;
    float pointOfY(int y) const;
    // The bin units of an unscrolled x, and the bin they show.
    int32_t unitsOf(int x) const;
    int32_t binOfUnits(int32_t units) const;
    // The frequency under tick i (1 .. bins / 64) of the frequency axis.
    double tickFrequency(int i) const;

    // The bin and value under the pointer (client coordinates) in the window's status line,
    // when the pointer is over the graph.
    void showPointerInfo(int x, int y);

    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);

protected:
    virtual void drawGraph(wxDC& dc) = 0;
    // The polyline every curve is drawn as.
    void drawCurve(wxDC& dc, const float* points) const;
    // One step of a drawing stroke at the pointer (client coordinates) on `points` (the drawn
    // curve): the bin under it and the bins passed since the last step take the pointer's height.
    void dragStep(float* points, int x, int y);
    void endStroke() { lastDragX = lastDragY = -1; }
    void setStatus(const char* text);

    SpectralUsingGraph& module;
    ModuleWindow& statusWindow;
    int margin = 30;
    int scaleKind = linearScale;
    float displayMaximum = 1.0f;
    int graphHeight = referenceHeight;
    int graphWidth = 0;
    int lastDragX = -1, lastDragY = -1;
    float valueMaximum = 1.0f;
    int32_t bins = 0;

private:
    // The stroke's status: the bin and the value the pointer height gives.
    void showDragInfo(int32_t bin, int y);
    // The bin line of the status: "(number) frequencyHz: " for bin j.
    int binLabel(char* text, size_t size, int32_t bin) const;
};

class GraphDropTarget;

// One curve drawn with the mouse: the module's graph.
class GraphCanvas : public BaseSpectralCanvas {
public:
    GraphCanvas(wxWindow* parent, SpectralUsingGraph& module, ModuleWindow& statusWindow);

    void setPoint(int32_t bin, double normalised);
    float point(int32_t bin) const { return points[static_cast<size_t>(bin)]; }
    // One stroke step at the pointer (client coordinates), as a drag with the button held does.
    void dragTo(int x, int y) { dragStep(points.data(), x, y); }
    void OnMouse(wxMouseEvent& event);

    GraphDropTarget* dropTarget = nullptr;  // owned by the window it is set on

protected:
    void drawGraph(wxDC& dc) override;

private:
    std::vector<float> points;
};

// A read-only curve per channel, each with its own pen; a frozen one-channel display lets its
// curve be dragged out.
class DisplayGraphCanvas : public BaseSpectralCanvas {
public:
    DisplayGraphCanvas(wxWindow* parent, SpectralUsingGraph& module, ModuleWindow& statusWindow,
                       SpectralDisplayGraphGUI& panel);

    // The index counts bins over all channels; an index past the last channel is ignored.
    void setPoint(int32_t index, double normalised);
    float point(int32_t index) const { return points[static_cast<size_t>(index)]; }
    void setPen(int32_t channel, const wxPen& pen);
    const wxPen& getPen(int32_t channel) const { return pens[static_cast<size_t>(channel)]; }
    // The drag's data: channel 0's values as a curve text, in the graphs' private format.
    wxCustomDataObject* makeCurveData() const;
    void OnMouse(wxMouseEvent& event);

protected:
    void drawGraph(wxDC& dc) override;

private:
    SpectralDisplayGraphGUI& panel;
    int32_t channels;
    std::vector<float> points;
    std::vector<wxPen> pens;
};

// The Magnitude EQ's gain curve (drawn), the input peaks and their product, in dB.
class EditorGraphCanvas : public BaseSpectralCanvas {
public:
    EditorGraphCanvas(wxWindow* parent, SpectralUsingGraph& module, ModuleWindow& statusWindow);

    // 0 .. bins - 1 the gain curve, bins .. 2 bins - 1 the input curve; the product follows.
    void setPoint(int32_t index, double value);
    // 0 gain, 1 input, 2 product.
    float point(int32_t curve, int32_t bin) const {
        return points[static_cast<size_t>(curve) * static_cast<size_t>(bins) + static_cast<size_t>(bin)];
    }
    void dragTo(int x, int y) { dragStep(points.data(), x, y); }
    void OnMouse(wxMouseEvent& event);

    GraphDropTarget* dropTarget = nullptr;  // owned by the window it is set on

protected:
    void drawGraph(wxDC& dc) override;

private:
    std::vector<float> points;  // gain, input, product: bins each
};

// The graphs' private drag-and-drop format: a curve text (each value followed by ";").
wxDataFormat curveDataFormat();

// Takes a curve dragged out of a display and writes it into the module's graph.
class GraphDropTarget : public wxDropTarget {
public:
    explicit GraphDropTarget(SpectralUsingGraph& module);

    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) override;
    virtual bool OnDropText(wxCoord x, wxCoord y, std::string_view text);
    wxCustomDataObject& curveData() { return *data; }

private:
    SpectralUsingGraph& module;
    wxCustomDataObject* data;  // owned by the target
};

}  // namespace quorel
