#pragma once
// The waveform layer: the channels of an audio data provider as waveforms, one lane per channel
// (32 at most), at a zoom of 1 to 131072 frames per pixel and a vertical gain of 1 to 32, with a
// selection picked by the mouse and up to two markers of a context provider. Zoomed out it draws
// from the provider's peaks models; below one block per pixel it reads the samples. What it
// computes (vertices, edges, selection states) is apart from the stroking. GUI thread.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "gui/windows/TimelineLayers.h"
#include "media/AudioDataProvider.h"
#include "modules/audio/shared/AudioContextProvider.h"

namespace quorel {

class TLLayerWave : public TLLayer, public AudioDataProviderListener, public AudioContextProviderListener {
public:
    static constexpr uint32_t maximumChannels = 32;
    static constexpr uint32_t minimumFramesPerPixel = 1, maximumFramesPerPixel = 131072;
    static constexpr int32_t maximumGain = 32;
    static constexpr int edgeGrab = 5;

    TLLayerWave(TLLayerWaveParent* host, bool selectionEnabled);
    ~TLLayerWave() override;

    void setAudioDataProvider(AudioDataProvider* provider);
    void setAudioContextProvider(AudioContextProvider* provider);
    void onAudioDataEvent(const AudioDataEvent& event) override;
    void onAudioContextEvent(const AudioContextEvent& event) override;

    void draw(wxDC& dc, const wxRect& rect, int scrollX, int flags) override;
    void keyDown(int keyCode) override;
    void mouseDown(int x, int y) override;
    void mouseDoubleClick(int, int) override {}
    void mouseUp(int x, int y) override;
    void mouseMovedTo(int x, int y) override;
    void wheelUp(int x, int y) override;
    void wheelDown(int x, int y) override;
    void getVirtualSize(int& width, int& height) override;
    void getFocusPosition(int& x, int& y, int oldWidth) override;

    // What draw computes before stroking: the vertex buffers of every lane (view coordinates),
    // the virtual width and the edge pixels. Without data nothing is computed.
    void layout(const wxRect& rect, int scrollX);
    // The first and last visible fractions of the last layout.
    double firstVisible() const { return firstFraction; }
    double lastVisible() const { return lastFraction; }
    // The selection fill of the last layout: x and width, or false when nothing is filled.
    bool selectionFill(const wxRect& rect, double& x, double& width) const;
    // The markers to draw: view x and colour index (0 green, 1 yellow).
    std::vector<std::pair<double, int>> markerLines(const wxRect& rect) const;

    const std::vector<std::pair<double, double>>& vertices(uint32_t channel) const { return buffers[channel].points; }
    size_t vertexCount(uint32_t channel) const { return buffers[channel].count; }
    int laneCentre(const wxRect& rect, uint32_t channel) const;
    // Frame numbers of the selection as selectionChanged reports them.
    int64_t startFrame() const;
    int64_t endFrame() const;

    bool hasData() const { return dataShown; }
    uint32_t channelCount() const { return channels; }
    uint32_t getFramesPerPixel() const { return framesPerPixel; }
    int32_t getGain() const { return gain; }
    double getVirtualWidth() const { return virtualWidth; }
    double selectionStart() const { return start; }
    double selectionEnd() const { return end; }
    void setSelection(double from, double to) {
        start = from;
        end = to;
    }
    int startEdge() const { return startEdgePixel; }
    int endEdge() const { return endEdgePixel; }
    bool isCreating() const { return creating; }
    bool isDraggingStart() const { return draggingStart; }
    bool isDraggingEnd() const { return draggingEnd; }
    void setNotify(bool flag) { notifyWhileDragging = flag; }
    AudioDataProvider* dataProvider() const { return provider; }
    AudioContextProvider* contextProvider() const { return context; }

private:
    struct VertexBuffer {
        std::vector<std::pair<double, double>> points;
        size_t count = 0;
    };

    void acquireModels();
    void releaseModels();
    void recomputeVirtualWidth();
    double fractionAt(int x) const;
    bool nearEdge(int x, int edgePixel) const;
    // Moves the dragged edge by dx pixels; the edges swap roles when they pass each other.
    void dragEdge(int dx);
    void fixAfterSwap();
    void laneVertices(uint32_t channel, const wxRect& rect, int visible);
    void zoomIn();
    void zoomOut();

    TLLayerWaveParent* host;
    AudioDataProvider* provider = nullptr;
    AudioContextProvider* context = nullptr;
    uint32_t channels = 0;
    uint32_t frames = 0;
    std::array<const PeaksModel*, maximumChannels> models{};
    bool dataShown = false;
    uint32_t framesPerPixel = 32;
    int32_t gain = 1;
    int scrollX = 0;
    double virtualWidth = 0.0;
    int64_t virtualWidthInt = 0;
    double start = 0.0, end = 1.0;
    int startEdgePixel = -1, endEdgePixel = -1;
    int grabX = 0;
    bool draggingStart = false, draggingEnd = false;
    bool creating = false;
    bool movingStart = false;  // the edge a new selection moves: start when set, else end
    double focus = 0.0;
    double firstFraction = 0.0, lastFraction = 0.0;
    bool selectionEnabled;
    bool notifyWhileDragging = false;
    std::array<VertexBuffer, maximumChannels> buffers;
};

}  // namespace quorel
