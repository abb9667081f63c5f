/*
 * Turns a provider's channels into one polyline per lane and keeps a selection that the mouse
 * edits. Data enters through setAudioDataProvider and the provider's events, which acquire the
 * peaks models, derive the virtual width from the first one and set dataShown. draw runs layout,
 * which fills the vertex buffers, the visible range and the edge pixels; the selection fill, the
 * markers and the mouse hit tests read those results, so a layout has to come first. Start, end,
 * focus and markers are fractions of the virtual width, so a zoom leaves them unchanged.
 */
#include "gui/windows/WaveLayer.h"

#include <wx/dc.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorel {

namespace {

// Needed because a peak of -128 divided by 127 gives about -1.008, and samples may exceed full
// scale.
double clampUnit(double v) { return std::clamp(v, -1.0, 1.0); }

}  // namespace

TLLayerWave::TLLayerWave(TLLayerWaveParent* parent, bool withSelection)
    : TLLayer(parent), host(parent), selectionEnabled(withSelection) {}

// A gone event has already nulled the matching pointer, so the tests keep this from calling a
// provider that no longer exists. Otherwise the layer must leave both listener lists and hand its
// models back.
TLLayerWave::~TLLayerWave() {
    if (provider != nullptr) {
        provider->removeListener(this);
        releaseModels();
    }
    if (context != nullptr) context->removeListener(this);
}

// ---- Providers -----------------------------------------------------------------------------

void TLLayerWave::acquireModels() {
    // Channels past 32 are ignored, because models and buffers are fixed arrays of that size.
    channels = std::min(provider->getNumChannels(), maximumChannels);
    frames = provider->getNumFrames();
    models.fill(nullptr);
    for (uint32_t c = 0; c < channels; ++c) models[c] = provider->getPeaksModel(c);
}

// Empty slots are skipped, so a second call in a row releases nothing twice. The models go back to
// the current provider, so this has to run before the provider pointer is changed.
void TLLayerWave::releaseModels() {
    for (uint32_t c = 0; c < maximumChannels; ++c) {
        if (models[c] != nullptr && provider != nullptr) provider->releasePeaksModel(c);
        models[c] = nullptr;
    }
}

void TLLayerWave::recomputeVirtualWidth() {
    double width = 0.0;
    if (channels > 0 && models[0] != nullptr) {
        const PeaksModel& model = *models[0];
        // With 100 blocks of 256 frames, a remainder of 64 and 32 frames per pixel this is 25664 /
        // 32 = 802 pixels. The product is taken in 64 bits so that a long recording does not wrap.
        width = static_cast<double>(static_cast<uint64_t>(model.numBlocks) * model.blockSize + model.remainderFrames) /
                framesPerPixel;
    }
    // layout calls this on each pass with data; without the test every such paint would report a
    // size change to the host.
    if (width == virtualWidth) return;
    virtualWidth = width;
    virtualWidthInt = static_cast<int64_t>(width);
    host->virtualSizeChanged();
}

// The old provider is fully let go before the pointer moves on. A null provider is allowed and
// leaves the layer with no channels and nothing shown.
void TLLayerWave::setAudioDataProvider(AudioDataProvider* next) {
    if (provider != nullptr) {
        releaseModels();
        provider->removeListener(this);
    }
    provider = next;
    dataShown = false;
    if (provider == nullptr) {
        models.fill(nullptr);
        channels = 0;
        return;
    }
    provider->addListener(this);
    for (VertexBuffer& buffer : buffers) buffer = VertexBuffer{};
    acquireModels();
    recomputeVirtualWidth();
    // recomputeVirtualWidth stays silent when the new data has the same width as the old, so the
    // host is told here in either case.
    host->virtualSizeChanged();
    dataShown = channels > 0;
}

void TLLayerWave::setAudioContextProvider(AudioContextProvider* next) {
    if (context != nullptr) context->removeListener(this);
    context = next;
    if (context != nullptr) context->addListener(this);
}

void TLLayerWave::onAudioDataEvent(const AudioDataEvent& event) {
    if (event.provider != provider || provider == nullptr) return;
    switch (event.kind) {
        case AudioDataProviderListener::aboutToChange:
            // Cleared before the models go back, so a paint between this event and the next one
            // clears the view instead of reading data in flux.
            dataShown = false;
            releaseModels();
            break;
        case AudioDataProviderListener::changed:
            releaseModels();  // nothing held after kind 0; a lone kind 1 must not hold twice
            acquireModels();
            recomputeVirtualWidth();
            host->virtualSizeChanged();
            dataShown = channels > 0;
            host->refresh();
            break;
        case AudioDataProviderListener::gone:
            dataShown = false;
            // The models are forgotten, not released, and no removeListener follows, since the
            // provider is going away.
            provider = nullptr;
            models.fill(nullptr);
            channels = 0;
            break;
        default:
            break;
    }
}

// Marker positions are read from the context at drawing time, so a move needs just a repaint and
// nothing is cached here.
void TLLayerWave::onAudioContextEvent(const AudioContextEvent& event) {
    if (event.provider != context) return;
    if (event.kind == AudioContextProviderListener::gone)
        context = nullptr;
    else if (event.kind == AudioContextProviderListener::moved)
        host->refresh();
}

// ---- Zoom and gain -------------------------------------------------------------------------

void TLLayerWave::zoomIn() {
    // Halving from 32 keeps the zoom a power of two, down to 1 frame per pixel.
    if (!dataShown || framesPerPixel <= 1) return;
    framesPerPixel /= 2;
    recomputeVirtualWidth();
    redraw = true;
}

void TLLayerWave::zoomOut() {
    // 65536 may still double to 131072, the upper limit; at 131072 the call does nothing.
    if (!dataShown || framesPerPixel > 131071) return;
    framesPerPixel *= 2;
    recomputeVirtualWidth();
    redraw = true;
}

// '=' and '_' are accepted because on many keyboards they share a key with '+' and '-', so shift
// makes no difference.
void TLLayerWave::keyDown(int key) {
    if (key == '+' || key == '=' || key == WXK_ADD || key == WXK_NUMPAD_ADD)
        zoomIn();
    else if (key == '-' || key == '_' || key == WXK_SUBTRACT || key == WXK_NUMPAD_SUBTRACT)
        zoomOut();
}

void TLLayerWave::wheelUp(int, int) {
    // With the meta modifier the wheel changes the vertical gain, held to 1 to 32 here and in
    // wheelDown; without it the wheel zooms.
    if (modifiers & layerModifiers::meta) {
        if (gain <= 31) {
            ++gain;
            redraw = true;
        }
        return;
    }
    if (dataShown && framesPerPixel >= 2) zoomIn();
}

void TLLayerWave::wheelDown(int, int) {
    if (modifiers & layerModifiers::meta) {
        if (gain >= 2) {
            --gain;
            redraw = true;
        }
        return;
    }
    zoomOut();
}

void TLLayerWave::getVirtualSize(int& width, int& height) {
    // The 10 extra pixels are the margins of 5 on the left and right of the waveform, the same 5
    // that the vertices and edge pixels are shifted by.
    width = static_cast<int>(virtualWidthInt + 10);
    height = 0;
}

void TLLayerWave::getFocusPosition(int& x, int& y, int) {
    x = static_cast<int>(virtualWidth * focus + 5);
    y = 0;
}

// ---- Selection -----------------------------------------------------------------------------

double TLLayerWave::fractionAt(int x) const { return virtualWidth > 0.0 ? (x + scrollX) / virtualWidth : 0.0; }

// An edge pixel of -1 means that the edge is out of view and cannot be grabbed. An edge at 100 is
// caught from 95 to 105.
bool TLLayerWave::nearEdge(int x, int edgePixel) const {
    return edgePixel != -1 && x >= edgePixel - edgeGrab && x <= edgePixel + edgeGrab;
}

int64_t TLLayerWave::startFrame() const { return static_cast<int64_t>(start * virtualWidth * framesPerPixel); }
// Virtual width times frames per pixel gives back the total frame count, and the end is inclusive:
// with 802 pixels at 32 frames and end at 1.0 this is 25664 - 1 = 25663.
int64_t TLLayerWave::endFrame() const { return static_cast<int64_t>(end * virtualWidth * framesPerPixel) - 1; }

// Restores 0 to 1 after the edges have traded places. An end at or below zero is moved to a
// fraction worth two frames, so the selection does not collapse at the very start.
void TLLayerWave::fixAfterSwap() {
    if (!(end > 0.0)) end = virtualWidth > 0.0 ? 2.0 / (framesPerPixel * virtualWidth) : 0.0;
    if (end > 1.0) end = 1.0;
    if (start < 0.0) start = 0.0;
}

void TLLayerWave::mouseDown(int x, int) {
    if (modifiers & layerModifiers::shift) {
        // Both edges begin at the pointer; the first movement decides which one really moves.
        start = end = fractionAt(x);
        redraw = true;
        activateRequest = true;
        host->setCursor(LayerCursor::resizeHorizontal);
        host->captureMouse();
        creating = true;
        movingStart = false;
        return;
    }
    if (nearEdge(x, startEdgePixel)) {
        // The grab point is the edge, not the pointer, so the first move brings the edge under the
        // pointer: pressed at 103 on an edge at 100 and moved to 110, it shifts by 10. If both
        // edges are in reach both flags get set, and dragEdge then moves the start.
        grabX = startEdgePixel;
        draggingStart = true;
        activateRequest = true;
        focus = virtualWidth > 0.0 ? (startEdgePixel + scrollX) / virtualWidth : 0.0;
        host->setCursor(LayerCursor::resizeHorizontal);
        host->captureMouse();
    }
    if (nearEdge(x, endEdgePixel)) {
        grabX = endEdgePixel;
        draggingEnd = true;
        activateRequest = true;
        focus = virtualWidth > 0.0 ? (endEdgePixel + scrollX) / virtualWidth : 0.0;
        host->setCursor(LayerCursor::resizeHorizontal);
        host->captureMouse();
    }
}

void TLLayerWave::dragEdge(int dx) {
    const double step = virtualWidth > 0.0 ? dx / virtualWidth : 0.0;
    if (draggingStart) {
        start = std::max(0.0, start + step);
        // With start at 0.50, end at 0.505 and a step of 0.01, start becomes 0.51 and passes the
        // end. The swap gives 0.505 to 0.51, and the drag carries on with the end, so start <= end
        // holds.
        if (start > end) {
            std::swap(start, end);
            draggingStart = false;
            draggingEnd = true;
            fixAfterSwap();
        }
        focus = draggingStart ? start : end;
    } else if (draggingEnd) {
        end = std::min(1.0, end + step);
        if (end < start) {
            std::swap(start, end);
            draggingEnd = false;
            draggingStart = true;
            fixAfterSwap();
        }
        focus = draggingEnd ? end : start;
    }
}

void TLLayerWave::mouseMovedTo(int x, int) {
    if (creating) {
        if (modifiers & layerModifiers::shift) {
            (movingStart ? start : end) = fractionAt(x);
            // Pressed at 0.4 and pulled left to 0.3, the end lands before the start. The swap
            // makes it 0.3 to 0.4 and flips movingStart, so the next move writes the start and 0.4
            // stays fixed.
            if (start > end) {
                std::swap(start, end);
                movingStart = !movingStart;
            }
            if (notifyWhileDragging) host->selectionChanged(startFrame(), endFrame());
            redraw = true;
            return;
        }
        creating = false;
    }
    if (draggingStart || draggingEnd) {
        dragEdge(x - grabX);
        // dragEdge takes a difference, so the reference must follow the pointer or earlier
        // movement would be added again.
        grabX = x;
        redraw = true;
        activateRequest = true;
        if (notifyWhileDragging) host->selectionChanged(startFrame(), endFrame());
        return;
    }
    host->setCursor(nearEdge(x, startEdgePixel) || nearEdge(x, endEdgePixel) ? LayerCursor::resizeHorizontal
                                                                             : LayerCursor::standard);
}

void TLLayerWave::mouseUp(int x, int) {
    if (creating && (modifiers & layerModifiers::shift)) {
        (movingStart ? start : end) = fractionAt(x);
        if (start > end) {
            std::swap(start, end);
            movingStart = !movingStart;
        }
        // The final selection is reported whatever notifyWhileDragging says; that flag governs
        // just the reports during movement.
        host->selectionChanged(startFrame(), endFrame());
        creating = false;
    } else if (draggingStart || draggingEnd) {
        dragEdge(x - grabX);
        grabX = -1;
        host->selectionChanged(startFrame(), endFrame());
        draggingStart = draggingEnd = false;
    } else {
        creating = false;
        return;
    }
    host->releaseMouse();
    host->setCursor(LayerCursor::standard);
    redraw = true;
}

// ---- Drawing -------------------------------------------------------------------------------

int TLLayerWave::laneCentre(const wxRect& rect, uint32_t channel) const {
    // For two channels in a height of 300, half a lane is 75 and the centres are 75 and 225.
    // channels must not be zero.
    const double half = static_cast<double>(rect.GetHeight()) / (2.0 * channels);
    return static_cast<int>((rect.GetHeight() / static_cast<int>(channels)) * static_cast<int>(channel) + half);
}

void TLLayerWave::laneVertices(uint32_t c, const wxRect& rect, int visible) {
    VertexBuffer& buffer = buffers[c];
    // Reset before the early return, so that a lane without a model draws nothing instead of its
    // previous vertices.
    buffer.count = 0;
    const PeaksModel* model = models[c];
    const double* samples = provider->getChannelData(c);
    if (model == nullptr || visible <= 0) return;
    const double half = static_cast<double>(rect.GetHeight()) / (2.0 * channels);
    const int centre = laneCentre(rect, c);
    setOrigin(0, centre);
    // The buffer grows but does not shrink, so count, not the size of points, tells how many
    // vertices belong to this layout.
    if (buffer.points.size() < 2 * static_cast<size_t>(visible)) buffer.points.resize(2 * static_cast<size_t>(visible));
    auto put = [&](int pixel, double value) {
        // Screen y grows downwards, hence the subtraction. A gain above 1 can carry a peak out of
        // its own lane.
        buffer.points[buffer.count++] = {pixel + 5.0, centre - value * half * gain};
    };
    const int64_t blocks = model->numBlocks;
    const int8_t* pairs = model->pairs.get();
    if (framesPerPixel == model->blockSize) {
        // Scrolled past the last block this is zero or negative, and the loop does not run.
        const int64_t pixels = std::min<int64_t>(blocks - scrollX, visible);
        for (int64_t i = 0; i < pixels; ++i) {
            const int64_t pair = scrollX + i;
            put(static_cast<int>(i), pairs[2 * pair] / 127.0);
            put(static_cast<int>(i), pairs[2 * pair + 1] / 127.0);
        }
    } else if (framesPerPixel > model->blockSize) {
        const double perPixel = static_cast<double>(framesPerPixel) / model->blockSize;
        const int64_t span = static_cast<int64_t>(std::ceil(perPixel));
        for (int i = 0; i < visible; ++i) {
            // At 1024 frames per pixel and blocks of 256, a pixel covers 4 blocks; pixel 3 without
            // scrolling starts at block 12 and scans the pair values 24 to 31.
            const int64_t first = static_cast<int64_t>(std::floor((i + scrollX) * perPixel + 0.5));
            // The pairs of the pixel must all exist.
            if (first + span > blocks) break;
            int lowest = 127, highest = -127;
            for (int64_t p = 2 * first; p < 2 * (first + span); ++p) {
                lowest = std::min<int>(lowest, pairs[p]);
                highest = std::max<int>(highest, pairs[p]);
            }
            put(i, clampUnit(lowest / 127.0));
            put(i, clampUnit(highest / 127.0));
        }
    } else if (samples != nullptr) {
        for (int i = 0; i < visible; ++i) {
            const uint64_t first = static_cast<uint64_t>(i + scrollX) * framesPerPixel;
            // A last pixel with too few frames is left out, so no sample past the end is read.
            if (first + framesPerPixel > frames) break;
            double lowest = samples[first], highest = samples[first];
            uint64_t lowAt = first, highAt = first;
            for (uint64_t f = first; f < first + framesPerPixel; ++f) {
                if (samples[f] < lowest) {
                    lowest = samples[f];
                    lowAt = f;
                }
                if (samples[f] > highest) {
                    highest = samples[f];
                    highAt = f;
                }
            }
            // The two extremes are put down in the order they occur, so the polyline follows the
            // signal through time. If all samples are equal both values are the same and the order
            // does not matter.
            const bool lowFirst = lowAt < highAt;
            put(i, clampUnit(lowFirst ? lowest : highest));
            put(i, clampUnit(lowFirst ? highest : lowest));
        }
    }
}

void TLLayerWave::layout(const wxRect& rect, int scroll) {
    // Stored even without data, because the mouse methods turn pointer positions into fractions
    // with it.
    scrollX = scroll;
    if (!dataShown) return;
    const int visible = rect.GetWidth() - 10;
    for (uint32_t c = 0; c < channels; ++c) laneVertices(c, rect, visible);
    recomputeVirtualWidth();
    firstFraction = virtualWidth > 0.0 ? static_cast<float>(scrollX / virtualWidth) : 0.0;
    // For a rectangle 810 wide, a virtual width of 1600 and a scroll of 400, the visible range is
    // 0.25 to 0.75. It can pass 1 when the waveform is narrower than the view.
    lastFraction = virtualWidth > 0.0 ? firstFraction + visible / virtualWidth : 0.0;
    startEdgePixel = endEdgePixel = -1;
    if (!selectionEnabled) return;
    auto edgePixel = [&](double fraction) {
        return static_cast<int>(fraction * virtualWidth - scrollX) + 5;
    };
    if (start >= firstFraction && start <= lastFraction) startEdgePixel = edgePixel(start);
    if (end >= firstFraction && end <= lastFraction) endEdgePixel = edgePixel(end);
}

bool TLLayerWave::selectionFill(const wxRect& rect, double& x, double& width) const {
    if (!selectionEnabled || !dataShown) return false;
    // In that same view a selection from 0.375 to 0.9 has its start edge at 205 and no end edge,
    // so the fill runs from 205 for 810 - 5 - 205 = 600 pixels. With neither edge in view, it
    // fills the whole area only if the selection encloses it.
    if (startEdgePixel != -1 && endEdgePixel != -1) {
        x = startEdgePixel;
        width = endEdgePixel - startEdgePixel;
    } else if (endEdgePixel != -1) {
        x = 0;
        width = endEdgePixel;
    } else if (startEdgePixel != -1) {
        x = startEdgePixel;
        width = rect.GetWidth() - 5 - startEdgePixel;
    } else if (start < firstFraction && end > lastFraction) {
        x = 5;
        width = rect.GetWidth() - 10;
    } else {
        return false;
    }
    return true;
}

std::vector<std::pair<double, int>> TLLayerWave::markerLines(const wxRect&) const {
    std::vector<std::pair<double, int>> lines;
    if (context == nullptr || !dataShown) return lines;
    const uint32_t count = std::min<uint32_t>(context->getNumMarkers(), 2);
    for (uint32_t m = 0; m < count; ++m) {
        const double fraction = context->getMarkerPosition(m);
        if (fraction < firstFraction || fraction > lastFraction) continue;
        // The index stays with the marker even when the other one is out of view, so its colour
        // does not change while scrolling.
        lines.push_back({fraction * virtualWidth - scrollX + 5, static_cast<int>(m)});
    }
    return lines;
}

void TLLayerWave::draw(wxDC& dc, const wxRect& rect, int scroll, int) {
    if (!dataShown) {
        scrollX = scroll;
        dc.Clear();
        redraw = false;
        return;
    }
    // Must come first: the buffers, edge pixels and visible range used below are those of this
    // rectangle and scroll position.
    layout(rect, scroll);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (!gc) return;
    const double height = rect.GetHeight();
    gc->SetPen(wxPen(*wxBLACK));
    for (uint32_t c = 0; c < channels; ++c) {
        const VertexBuffer& buffer = buffers[c];
        if (buffer.count < 2) continue;
        std::vector<wxPoint2DDouble> points;
        points.reserve(buffer.count);
        // Copies just the vertices in use, since points may hold leftovers from a wider layout.
        for (size_t i = 0; i < buffer.count; ++i) points.emplace_back(buffer.points[i].first, buffer.points[i].second);
        gc->StrokeLines(points.size(), points.data());
    }
    double fillX = 0, fillWidth = 0;
    if (selectionFill(rect, fillX, fillWidth)) {
        gc->SetPen(*wxTRANSPARENT_PEN);
        // Drawn over the waveform with an opacity of 0.3, so the peaks stay visible beneath it.
        gc->SetBrush(wxBrush(layerColour(0, 0, 0.75, 0.3)));
        gc->DrawRectangle(fillX, 0, fillWidth, height);
        gc->SetPen(wxPen(layerColour(1, 0, 0, 1)));
        if (startEdgePixel != -1) gc->StrokeLine(startEdgePixel, 0, startEdgePixel, height);
        if (endEdgePixel != -1) gc->StrokeLine(endEdgePixel, 0, endEdgePixel, height);
    }
    gc->SetPen(wxPen(layerColour(0, 0, 1, 1)));
    const int lanes = 2 * static_cast<int>(channels);
    for (int k = 1; k < lanes; ++k) {
        // Two channels in a height of 300 give lines at 75, 150 and 225: odd k are lane centres,
        // even k the borders between lanes.
        const double y = k * rect.GetHeight() / lanes;
        gc->StrokeLine(5, y, rect.GetWidth() - 10, y);
    }
    for (const auto& [x, index] : markerLines(rect)) {
        gc->SetPen(wxPen(index == 0 ? layerColour(0, 1, 0, 1) : layerColour(1, 1, 0, 1)));
        gc->StrokeLine(x, 0, x, height);
    }
    redraw = false;
}

}  // namespace quorel
