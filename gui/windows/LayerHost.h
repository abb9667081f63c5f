#pragma once
// What the windows that host timeline layers share: the layer list with its active layer, the
// horizontal scroll bar in units of 10 pixels kept in step with the layers' virtual width, the
// draw area, the repaint and activation rules after each event and the wheel steps. The curve
// view and the waveform views each hold one. GUI thread.

#include <functional>
#include <vector>

class wxDC;
class wxMouseEvent;
class wxScrollBar;
class wxWindow;

namespace quorel {

class TLLayer;

// The scroll bar after the layers' virtual width changed from oldWidth to width: the new thumb
// position (units of 10 pixels). focusX is the active layer's focus position, or -1 without an
// active layer; position is the thumb's position before.
int scrollPositionAfterResize(int width, int oldWidth, int position, int drawWidth, bool hasActive, int focusX);

class LayerHost {
public:
    static constexpr int scrollBarId = 1020;
    static constexpr int scrollBarHeight = 16;

    explicit LayerHost(wxWindow& window) : window(window) {}
    // The horizontal scroll bar (id 1020, "scrollBar"), a child of the window.
    void createScrollBar();

    // Runs each layer through the step, then applies the activation and repaint rules.
    void forEachLayer(const std::function<void(TLLayer&)>& step);
    void virtualSizeChanged();
    void paint(wxDC& dc);
    void sized();
    void scrolled();
    // Whole wheel steps only: smooth-scrolling deltas add up until they reach one.
    void wheel(wxMouseEvent& event, const std::function<void(TLLayer&, bool up)>& step);

    std::vector<TLLayer*> layers;
    TLLayer* activeLayer = nullptr;
    wxScrollBar* scrollBar = nullptr;
    int drawWidth = 0, drawHeight = 0;
    int scrollX = 0;
    int lastExtent = -1;
    int wheelRotation = 0;

private:
    wxWindow& window;
};

}  // namespace quorel
