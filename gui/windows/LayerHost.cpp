/*
 * Keeps a list of timeline layers and one horizontal scroll bar in step. A change in the layers'
 * virtual width moves the thumb and scrollX, and paint then draws each layer at that scrollX. The
 * thumb and its range count tens of pixels while scrollX counts pixels, so values are multiplied
 * by 10 on the way out of the bar.
 */
#include "gui/windows/LayerHost.h"

#include <wx/dc.h>
#include <wx/event.h>
#include <wx/scrolbar.h>
#include <wx/window.h>

#include "gui/windows/TimelineLayers.h"

namespace quorel {

int scrollPositionAfterResize(int width, int oldWidth, int position, int drawWidth, bool hasActive, int focusX) {
    // Without an active layer the thumb keeps its share of the width: position 30 in a width of
    // 1000, grown to 2000, gives 200 * 0.3 = 60.
    int start;
    // An active layer has its focus put in the middle of the view: focusX 2000 and drawWidth 800
    // give 200 - 40 = 160, so the focus lies 400 pixels from the left edge.
    if (hasActive)
        start = static_cast<int>(static_cast<float>(focusX) * 0.1f) - static_cast<int>(static_cast<float>(drawWidth) * 0.05f);
    else if (oldWidth < 1)
        start = position;
    else
        start = static_cast<int>(static_cast<float>(width) * 0.1f *
                                 (static_cast<float>(position) / (static_cast<float>(oldWidth) * 0.1f)));
    // Layers that fit the view need no scrolling, and a focus near the left edge would give a
    // negative start: focusX 100 with drawWidth 800 gives 10 - 40 = -30, which becomes 0.
    return drawWidth < width && start >= 0 ? start : 0;
}

void LayerHost::createScrollBar() {
    scrollBar = new wxScrollBar(&window, scrollBarId, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL,
                                wxDefaultValidator, "scrollBar");
    const wxSize client = window.GetClientSize();
    drawWidth = client.GetWidth();
    drawHeight = client.GetHeight() - scrollBarHeight;
}

void LayerHost::forEachLayer(const std::function<void(TLLayer&)>& step) {
    bool repaint = false;
    for (TLLayer* layer : layers) {
        step(*layer);
        if (!repaint) repaint = layer->needsRedraw();
        // When several layers ask in the same pass, the last one in the list becomes active.
        if (layer->takeActivateRequest()) activeLayer = layer;
    }
    if (repaint) window.Refresh(false);
}

void LayerHost::virtualSizeChanged() {
    int width = 0;
    for (TLLayer* layer : layers) {
        int w = 0, h = 0;
        layer->getVirtualSize(w, h);
        if (w > width) width = w;
    }
    // lastExtent starts at -1, so the first call gets past this test even when the width is 0.
    if (width == lastExtent) return;
    const int position = scrollBar != nullptr ? scrollBar->GetThumbPosition() : 0;
    const int old = lastExtent;
    lastExtent = width;
    int focusX = -1;
    if (activeLayer != nullptr) {
        int fy = 0;
        activeLayer->getFocusPosition(focusX, fy, old);
    }
    const int next = scrollPositionAfterResize(width, old, position, drawWidth, activeLayer != nullptr, focusX);
    scrollX = next * 10;
    if (scrollBar != nullptr) scrollBar->SetScrollbar(next, drawWidth / 10, width / 10 + 2, 10, true);
}

void LayerHost::paint(wxDC& dc) {
    window.PrepareDC(dc);
    dc.Clear();
    const wxRect area(0, 0, drawWidth, drawHeight);
    for (TLLayer* layer : layers) layer->draw(dc, area, scrollX, 0);
}

void LayerHost::sized() {
    const wxSize client = window.GetClientSize();
    if (scrollBar != nullptr) {
        scrollBar->SetSize(0, client.GetHeight() - scrollBarHeight, client.GetWidth() - 15, scrollBarHeight);
    }
    drawWidth = client.GetWidth();
    drawHeight = client.GetHeight() - scrollBarHeight;
    for (TLLayer* layer : layers) layer->resize(client.GetWidth(), client.GetHeight());
}

void LayerHost::scrolled() {
    if (scrollBar != nullptr) scrollX = scrollBar->GetThumbPosition() * 10;
    window.Refresh(false);
}

void LayerHost::wheel(wxMouseEvent& event, const std::function<void(TLLayer&, bool up)>& step) {
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) return;
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    wheelRotation += event.GetWheelRotation();
    const int steps = wheelRotation / delta;
    if (steps == 0) return;
    // The remainder is kept for the next event: with a delta of 120, three rotations of 50 make
    // 150, which is one step with 30 left over. Division truncates towards zero, so turning the
    // other way works alike.
    wheelRotation -= steps * delta;
    forEachLayer([&](TLLayer& layer) {
        for (int i = 0; i < (steps > 0 ? steps : -steps); ++i) step(layer, steps > 0);
    });
}

}  // namespace quorel
