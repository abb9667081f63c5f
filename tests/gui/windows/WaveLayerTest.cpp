// The waveform layer's vertices, zoom, gain, selection and markers, without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gui/windows/WaveLayer.h"

namespace quorel {
namespace {

// Drives the waveform layer with samples held in memory and a host that counts callbacks, so no
// window is needed. Input events change zoom, gain or selection, and a call to layout then works
// out the vertices and edge pixels that the tests read. The provider hands each channel a copy of
// the same samples and counts the holds on its peak data, which shows whether the layer gives back
// what it takes. Providers are declared before the layers that use them in most tests, and one
// test ends a provider's life early on purpose.
class Provider : public AudioDataProvider, public AudioContextProvider {
public:
    Provider(uint32_t channels, std::vector<double> samples) : data(channels, std::move(samples)) {}
    uint32_t getNumFrames() override { return data.empty() ? 0 : static_cast<uint32_t>(data[0].size()); }
    uint32_t getNumChannels() override { return static_cast<uint32_t>(data.size()); }
    const double* getChannelData(uint32_t c) override { return c < data.size() ? data[c].data() : nullptr; }
    uint32_t getNumMarkers() override { return static_cast<uint32_t>(markers.size()); }
    float getMarkerPosition(uint32_t index) override { return index < markers.size() ? markers[index] : 0.0f; }
    using AudioContextProvider::addListener;
    using AudioContextProvider::removeListener;
    using AudioDataProvider::addListener;
    using AudioDataProvider::removeListener;
    std::vector<std::vector<double>> data;
    std::vector<float> markers;
};

// Records the layer's requests instead of acting on them. The selections arrive as frame numbers
// with the end included.
class Host : public TLLayerWaveParent {
public:
    void virtualSizeChanged() override { ++sizeChanges; }
    void captureMouse() override { ++captures; }
    void releaseMouse() override { ++releases; }
    void setCursor(LayerCursor cursor) override { lastCursor = cursor; }
    void selectionChanged(int64_t start, int64_t end) override { selections.push_back({start, end}); }
    void refresh() override { ++refreshes; }
    int sizeChanges = 0, captures = 0, releases = 0, refreshes = 0;
    LayerCursor lastCursor = LayerCursor::standard;
    std::vector<std::pair<int64_t, int64_t>> selections;
};

// A ramp from -1 to 1 over the frames.
std::vector<double> ramp(size_t frames) {
    std::vector<double> out(frames);
    // Dividing by frames - 1 makes the last sample exactly 1, so at least two frames are needed.
    for (size_t i = 0; i < frames; ++i) out[i] = -1.0 + 2.0 * static_cast<double>(i) / (frames - 1);
    return out;
}

// A margin of 5 pixels on each side leaves the 200, and the data's first visible pixel is drawn at
// x = 5.
const wxRect view(0, 0, 210, 200);  // 200 visible pixels

TEST(TLLayerWave, LanesPerChannelUpTo32) {
    Host host;
    for (uint32_t channels : {1u, 3u, 40u}) {
        Provider provider(channels, std::vector<double>(3200, 0.0));
        TLLayerWave layer(&host, true);
        layer.setAudioDataProvider(&provider);
        EXPECT_TRUE(layer.hasData());
        EXPECT_EQ(layer.channelCount(), std::min(channels, 32u));
        layer.layout(view, 0);
        if (channels == 3) {
            // The lanes are 200 / 3 cut to 66 pixels high, so the centres are 33, then 33 + 66 =
            // 99, then 165.
            EXPECT_EQ(layer.laneCentre(view, 0), 33);
            EXPECT_EQ(layer.laneCentre(view, 1), 99);
            EXPECT_EQ(layer.laneCentre(view, 2), 165);
        }
        // Index 31 is the last channel that can be shown. It is held once when there are 40
        // channels, and the channel after it is never taken.
        EXPECT_EQ(provider.holdCount(31), channels > 31 ? 1 : -1);
        EXPECT_EQ(provider.holdCount(32), -1);
    }
}

TEST(TLLayerWave, VerticesFromPairsOrSamplesByZoom) {
    Host host;
    Provider provider(1, ramp(32 * 300));
    TLLayerWave layer(&host, false);
    layer.setAudioDataProvider(&provider);
    // The test takes the peak data for itself here and gives it back at the end.
    const PeaksModel* model = provider.getPeaksModel(0);
    const double centre = 100, half = 100;
    // Turns a row back into an amplitude. Rows grow downwards, so the centre is 0 and the top row
    // is 1.
    auto valueOf = [&](double y) { return (centre - y) / half; };

    // 32 frames per pixel: one stored pair per pixel, in stored order.
    layer.layout(view, 10);
    // There are two vertices for each of the 200 pixels. Scrolled by 10, the first pixel shows
    // pair 10, stored at entries 20 and 21.
    ASSERT_EQ(layer.vertexCount(0), 400u);
    EXPECT_DOUBLE_EQ(layer.vertices(0)[0].first, 5.0);
    EXPECT_NEAR(valueOf(layer.vertices(0)[0].second), model->pairs[20] / 127.0, 1e-12);
    EXPECT_NEAR(valueOf(layer.vertices(0)[1].second), model->pairs[21] / 127.0, 1e-12);
    EXPECT_DOUBLE_EQ(layer.getVirtualWidth(), 300.0);

    // 64: two pairs combined, minimum then maximum.
    layer.keyDown('-');
    layer.layout(view, 0);
    EXPECT_EQ(layer.getFramesPerPixel(), 64u);
    // The same 9600 frames now fill only 150 pixels, fewer than the view has.
    EXPECT_EQ(layer.vertexCount(0), 2u * 150);
    // Pixel 1 covers pairs 2 and 3: their minimums are entries 4 and 6, their maximums entries 5
    // and 7.
    EXPECT_NEAR(valueOf(layer.vertices(0)[2].second), std::min(model->pairs[4], model->pairs[6]) / 127.0, 1e-12);
    EXPECT_NEAR(valueOf(layer.vertices(0)[3].second), std::max(model->pairs[5], model->pairs[7]) / 127.0, 1e-12);

    // 1: one sample per pixel, joined in order.
    for (int i = 0; i < 10; ++i) layer.keyDown('+');
    // Six halvings lead from 64 to 1; the remaining key presses must stop there.
    EXPECT_EQ(layer.getFramesPerPixel(), 1u);
    layer.layout(view, 3);
    ASSERT_EQ(layer.vertexCount(0), 400u);
    // Vertices 4 and 5 both belong to pixel 2, which is sample 3 + 2 = 5 after the scroll.
    EXPECT_NEAR(valueOf(layer.vertices(0)[4].second), provider.data[0][5], 1e-12);
    EXPECT_NEAR(valueOf(layer.vertices(0)[5].second), provider.data[0][5], 1e-12);
    provider.releasePeaksModel(0);
}

TEST(TLLayerWave, ZoomAndGainLimits) {
    Host host;
    Provider provider(1, std::vector<double>(64, 0.5));
    TLLayerWave layer(&host, true);
    layer.keyDown('-');  // no data: zoom does nothing
    EXPECT_EQ(layer.getFramesPerPixel(), 32u);
    layer.setAudioDataProvider(&provider);
    for (int i = 0; i < 30; ++i) layer.wheelDown(0, 0);
    // Twelve doublings lead from 32 to 131072, so the other 18 steps test the limit.
    EXPECT_EQ(layer.getFramesPerPixel(), 131072u);
    for (int i = 0; i < 30; ++i) layer.wheelUp(0, 0);
    EXPECT_EQ(layer.getFramesPerPixel(), 1u);
    // With this modifier the wheel changes the gain and leaves the zoom alone, which the last line
    // of the test confirms.
    layer.setModifiers(layerModifiers::meta);
    for (int i = 0; i < 40; ++i) layer.wheelUp(0, 0);
    EXPECT_EQ(layer.getGain(), 32);
    for (int i = 0; i < 40; ++i) layer.wheelDown(0, 0);
    EXPECT_EQ(layer.getGain(), 1);
    EXPECT_EQ(layer.getFramesPerPixel(), 1u);
}

struct Selecting : ::testing::Test {
    // 6400 frames at 32 per pixel: a virtual width of 200, all in view.
    Selecting() : provider(1, std::vector<double>(6400, 0.0)), layer(&host, true) {
        layer.setAudioDataProvider(&provider);
        layer.layout(view, 0);
    }
    // Shift starts a new selection. The layout at the end is needed because the edge pixels are
    // worked out there.
    void shiftDrag(int from, int to) {
        layer.setModifiers(layerModifiers::shift);
        layer.mouseDown(from, 50);
        layer.mouseMovedTo((from + to) / 2, 50);
        layer.mouseMovedTo(to, 50);
        layer.mouseUp(to, 50);
        layer.setModifiers(0);
        layer.layout(view, 0);
    }
    // Without shift the press must land on an edge, so the callers pass startEdge() or endEdge().
    void edgeDrag(int from, int to) {
        layer.mouseDown(from, 50);
        layer.mouseMovedTo(to, 50);
        layer.mouseUp(to, 50);
        layer.layout(view, 0);
    }
    Host host;
    Provider provider;
    TLLayerWave layer;
};

TEST_F(Selecting, ADragFromRightToLeftKeepsItsStartAsTheEnd) {
    shiftDrag(150, 50);
    EXPECT_DOUBLE_EQ(layer.selectionStart(), 50.0 / 200);
    EXPECT_DOUBLE_EQ(layer.selectionEnd(), 150.0 / 200);
    // 0.25 x 6400 is frame 1600 and 0.75 x 6400 is 4800; the end is reported as the last frame
    // included, 4799.
    EXPECT_EQ(host.selections.back(), std::make_pair(int64_t{1600}, int64_t{4799}));
    EXPECT_EQ(host.captures, 1);
    EXPECT_EQ(host.releases, 1);
    // The edge is drawn at 5 + 0.25 x 200 = 55, the margin added to its place in the data.
    EXPECT_EQ(layer.startEdge(), 55);
    EXPECT_EQ(layer.endEdge(), 155);
    double x = 0, width = 0;
    ASSERT_TRUE(layer.selectionFill(view, x, width));
    EXPECT_EQ(x, 55);
    EXPECT_EQ(width, 100);
}

TEST_F(Selecting, EdgesSwapWhenTheyPassAndAnEndDraggedPastZeroLeavesTwoFrames) {
    shiftDrag(50, 100);
    // The start edge dragged past the end: the drag goes on with the other edge. The grab is
    // the edge's own pixel, 4 pixels left of the press.
    layer.mouseDown(layer.startEdge() + 4, 50);
    EXPECT_TRUE(layer.isDraggingStart());
    // No layout has run since the press, so startEdge() still gives 55 and the pointer goes to
    // 139, 84 pixels from the grabbed edge.
    layer.mouseMovedTo(layer.startEdge() + 4 + 80, 50);
    EXPECT_TRUE(layer.isDraggingEnd());
    layer.mouseUp(layer.startEdge() + 4 + 80, 50);
    // The old end, 0.5, has become the start, and the dragged edge is now the end.
    EXPECT_DOUBLE_EQ(layer.selectionStart(), 100.0 / 200);
    EXPECT_DOUBLE_EQ(layer.selectionEnd(), 0.25 + 84.0 / 200);
    layer.layout(view, 0);
    // Drag the start edge to the left end, then the end edge left past it.
    edgeDrag(layer.startEdge(), -200);
    EXPECT_DOUBLE_EQ(layer.selectionStart(), 0.0);
    edgeDrag(layer.endEdge(), -300);
    EXPECT_DOUBLE_EQ(layer.selectionStart(), 0.0);
    // The selection never shrinks to nothing here: two frames of 6400 remain, reported as 0 to 1.
    EXPECT_DOUBLE_EQ(layer.selectionEnd(), 2.0 / 6400);
    EXPECT_EQ(host.selections.back(), std::make_pair(int64_t{0}, int64_t{1}));
}

TEST_F(Selecting, FillAndEdgesByWhatIsInView) {
    // Zoomed in to 8 frames per pixel the virtual width is 800: the whole selection spans the view.
    layer.keyDown('+');
    layer.keyDown('+');
    // The edges lie at 80 and 720 of 800 while the view shows 200 to 400, so both are reported as
    // -1 and the fill covers the view.
    layer.setSelection(0.1, 0.9);
    layer.layout(view, 200);
    double x = 0, width = 0;
    ASSERT_TRUE(layer.selectionFill(view, x, width));
    EXPECT_EQ(layer.startEdge(), -1);
    EXPECT_EQ(layer.endEdge(), -1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(width, 200);
    layer.setSelection(0.3, 0.9);  // only the start in view (pixel 240 - 200 + 5)
    layer.layout(view, 200);
    ASSERT_TRUE(layer.selectionFill(view, x, width));
    EXPECT_EQ(x, 45);
    EXPECT_EQ(width, 210 - 5 - 45);
    // The start is at 0.6 x 800 = 480, past the view's right end at 400.
    layer.setSelection(0.6, 0.9);  // neither in view, not spanning it
    layer.layout(view, 200);
    EXPECT_FALSE(layer.selectionFill(view, x, width));
}

TEST_F(Selecting, MarkersInViewOnlyAndNoThird) {
    layer.setAudioContextProvider(&provider);
    provider.markers = {0.25f, 0.5f, 0.75f};
    auto lines = layer.markerLines(view);
    // The third marker would be in view too, at 155, but only the first two are drawn. Each pair
    // is the x position and the marker's index.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(55.0, 0));
    EXPECT_EQ(lines[1], std::make_pair(105.0, 1));
    layer.keyDown('+');
    layer.keyDown('+');
    layer.layout(view, 0);  // the view shows a quarter of the data
    provider.markers = {0.1f, 0.5f};
    lines = layer.markerLines(view);
    // At a width of 800 the first marker is at 80, while the second is at 400, beyond the 200
    // pixels shown.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, 0);
    provider.notifyContext(AudioContextProviderListener::moved);
    // Nothing earlier in this test asked the host for a refresh, so the count comes from this
    // notice alone.
    EXPECT_EQ(host.refreshes, 1);
}

TEST_F(Selecting, DataEventsReleaseReacquireAndForget) {
    EXPECT_EQ(provider.holdCount(0), 1);
    provider.notify(AudioDataProviderListener::aboutToChange);
    EXPECT_FALSE(layer.hasData());
    // The layer has to let go before the samples change, as resizing the vector can move them in
    // memory.
    EXPECT_EQ(provider.holdCount(0), 0);
    provider.data[0].resize(12800, 0.0);
    provider.notify(AudioDataProviderListener::changed);
    EXPECT_TRUE(layer.hasData());
    EXPECT_EQ(provider.holdCount(0), 1);
    // The new length is read again on the notice: 12800 / 32 = 400 pixels.
    EXPECT_DOUBLE_EQ(layer.getVirtualWidth(), 400.0);
    {
        // This provider dies at the end of the block while the layer still uses it; the layer must
        // then drop its pointer, which is checked below.
        Provider gone(1, std::vector<double>(64, 0.0));
        layer.setAudioDataProvider(&gone);
        // Switching providers gives back the hold on the earlier one.
        EXPECT_EQ(provider.holdCount(0), 0);
    }
    EXPECT_FALSE(layer.hasData());
    EXPECT_EQ(layer.dataProvider(), nullptr);
}

}  // namespace
}  // namespace quorel
