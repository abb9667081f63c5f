// The breakpoint graph layer's model and editing, without a display.
#include <gtest/gtest.h>
#include <wx/defs.h>

#include <map>
#include <vector>

#include "gui/windows/GraphCommands.h"
#include "gui/windows/LayerHost.h"
#include "gui/windows/TimelineLayers.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// A curve store that refuses a second point at an existing x, as the envelope does.
class FakeStore : public TLLayerGraphParent {
public:
    // The counters let a test check how often the layer called back; the cursor change below is
    // ignored.
    void virtualSizeChanged() override { ++sizeChanges; }
    void captureMouse() override { ++captures; }
    void releaseMouse() override { ++releases; }
    void setCursor(LayerCursor) override {}
    void showCoordinates(double x, double y) override { shown.push_back({x, y}); }
    const std::map<double, double>& getPoints() override { return points; }
    double getPosition() override { return position; }
    // Appends to the caller's vector without clearing it, so the caller has to pass an empty one
    // to get just these positions.
    void getPositions(std::vector<double>& out) override { out.insert(out.end(), positions.begin(), positions.end()); }
    bool hasMultiplePositions() override { return several; }
    // emplace leaves an existing entry alone, so adding at an x already taken keeps the old y and
    // reports nothing.
    void addPoint(double x, double y) override { points.emplace(x, y); }
    void deletePoint(double x) override { points.erase(x); }
    void setSlideMode(bool flag) override { slide = flag; }
    bool getSlideMode() override { return slide; }

    std::map<double, double> points;
    double position = 0.0;
    std::vector<double> positions;
    bool several = false, slide = false;
    int sizeChanges = 0, captures = 0, releases = 0;
    std::vector<std::pair<double, double>> shown;
};

// Graph height 100 (rows 0..99) and a visible width of 400, as a 410 x 124 canvas gives.
constexpr int height = 100;
const wxRect area(0, 0, 410, height + 24);

struct Graph {
    explicit Graph(const std::map<double, double>& points = std::map<double, double>()) {
        // The points go in before the layer exists, so its construction and the first layout both
        // find them in the store.
        store.points = points;
        layer = std::make_unique<TLLayerGraph>(&store);
        layer->layout(area, 0);
    }
    // View coordinates of a graph point.
    void press(int gx, int gy, uint8_t modifiers = 0) {
        // Modifiers go in before the press that reads them. The offsets 5 and 12 are half of the
        // 10 and 24 pixels by which the canvas exceeds the graph, so graph point (0, 0) is canvas
        // point (5, 12).
        layer->setModifiers(modifiers);
        layer->mouseDown(gx + 5, gy + 12);
        layer->setMouseState(mouseStates::leftHeld);
    }
    void drag(int gx, int gy) {
        // Unlike in press and release, the state is set before the event here, so the move is
        // already seen as a drag with the button held.
        layer->setMouseState(mouseStates::motion | mouseStates::dragging | mouseStates::leftHeld);
        layer->mouseMovedTo(gx + 5, gy + 12);
    }
    void release() {
        // The coordinates do not follow the last drag: after a drag to (62, 0) the release still
        // comes at canvas (0, 0).
        layer->mouseUp(0, 0);
        layer->setMouseState(mouseStates::leftReleased);
    }
    // Declared before the layer so that it is destroyed after it: the layer is built on a raw
    // pointer to this store.
    FakeStore store;
    std::unique_ptr<TLLayerGraph> layer;
};

TEST(TLLayerGraph, MappingVirtualWidthAndZoomLimits) {
    Graph g;
    EXPECT_EQ(g.layer->getScale(), 128u);
    EXPECT_EQ(g.layer->xToPixel(1.0), 128);
    EXPECT_EQ(g.layer->yToPixel(1.0), 0);
    EXPECT_EQ(g.layer->yToPixel(0.0), height - 1);
    // A row is (1 - y) * 99 without its fraction: 0.5 gives 49.5 and so row 49, while 2.0 gives
    // -99, as nothing is clamped here.
    EXPECT_EQ(g.layer->yToPixel(0.5), 49);
    EXPECT_EQ(g.layer->yToPixel(2.0), -99);  // outside the graph area, drawn there
    EXPECT_DOUBLE_EQ(g.layer->pixelToY(0), 1.0);
    EXPECT_DOUBLE_EQ(g.layer->pixelToY(height - 1), 0.0);
    int width = 0, unused = 0;
    g.layer->getVirtualSize(width, unused);
    // Ten units of x at 128 pixels each, plus the 10 pixels of side margin.
    EXPECT_EQ(width, 10 * 128 + 10);
    // Each press halves the scale, so seven take 128 down to 1 and the other three must leave it
    // there.
    for (int i = 0; i < 10; ++i) g.layer->keyDown('+');
    EXPECT_EQ(g.layer->getScale(), 1u);
    g.layer->wheelUp(0, 0);
    EXPECT_EQ(g.layer->getScale(), 1u);
    // Four keys, one doubling each: 1 becomes 16.
    for (int key : {int('-'), int('_'), int(WXK_SUBTRACT), int(WXK_NUMPAD_SUBTRACT)}) g.layer->keyDown(key);
    EXPECT_EQ(g.layer->getScale(), 16u);
    // Nine doublings take 16 to 8192; the remaining eleven turns must not pass that limit.
    for (int i = 0; i < 20; ++i) g.layer->wheelDown(0, 0);
    EXPECT_EQ(g.layer->getScale(), 8192u);
    g.layer->getVirtualSize(width, unused);
    EXPECT_EQ(width, 10 * 8192 + 10);
    // Four halvings: 8192 / 16 = 512.
    for (int key : {int('+'), int('='), int(WXK_ADD), int(WXK_NUMPAD_ADD)}) g.layer->keyDown(key);
    EXPECT_EQ(g.layer->getScale(), 512u);
}

TEST(TLLayerGraph, HitsReachThreePixelsBothWays) {
    // x = 100/128 lies on column 100; y = 49/99 on row 50.
    Graph g(std::map<double, double>{{100.0 / 128, 49.0 / 99}});
    const int64_t id = g.layer->getRecords().begin()->second.id;
    ASSERT_EQ(g.layer->getRecords().begin()->second.py, 50);
    struct Case {
        int px, py;
        bool hit;
    };
    // The reach is a square and includes its edge: (103, 53) is 3 away on both axes and hits,
    // while 4 away on a single axis misses. An id of 0 means no point.
    for (const Case& c : {Case{100, 50, true}, Case{103, 53, true}, Case{97, 47, true}, Case{104, 50, false},
                          Case{96, 50, false}, Case{100, 54, false}, Case{100, 46, false}})
        EXPECT_EQ(g.layer->pointAt(c.px, c.py), c.hit ? id : 0) << c.px << "," << c.py;
    EXPECT_EQ(g.layer->pointNearX(103), id);
    EXPECT_EQ(g.layer->pointNearX(104), 0);
    // The search leaves out the point whose id is given, so column 100 yields nothing although
    // that point lies right on it.
    EXPECT_EQ(g.layer->otherPointNearX(id, 100), 0);
}

TEST(TLLayerGraph, ClicksAddPointsOnTheGraphOnly) {
    Graph g;
    g.press(10, 0);
    g.press(20, height - 1);
    g.press(30, height);  // below the last row
    g.press(400, 10);     // right of the visible width
    ASSERT_EQ(g.store.points.size(), 2u);
    EXPECT_DOUBLE_EQ(g.store.points.at(10.0 / 128), 1.0);
    EXPECT_DOUBLE_EQ(g.store.points.at(20.0 / 128), 0.0);
    // All four presses capture the mouse, including the two that add no point.
    EXPECT_EQ(g.store.captures, 4);
    // Within 3 pixels of a point's column but not on it: nothing is added.
    g.press(12, 60);
    EXPECT_EQ(g.store.points.size(), 2u);
    EXPECT_EQ(g.layer->getRecords().size(), 2u);
    // The last coordinates shown are still those of the second point, so the presses that added
    // nothing reported none of their own.
    EXPECT_EQ(g.store.shown.back(), std::make_pair(20.0 / 128, 0.0));
}

TEST(TLLayerGraph, SelectionToggleAndDeleteKeys) {
    Graph g(std::map<double, double>{{0.25, 0.5}, {0.5, 0.5}, {1.0, 0.5}});
    const int row = g.layer->yToPixel(0.5);
    g.layer->keyDown(WXK_BACK);  // nothing selected: nothing changes
    EXPECT_EQ(g.store.points.size(), 3u);
    g.press(32, row);
    // The selection holds pixel columns, not x values: 0.25 * 128 = 32.
    EXPECT_EQ(g.layer->getSelection(), (std::set<double>{32}));
    g.press(64, row, layerModifiers::control);
    g.press(128, row, layerModifiers::meta);
    EXPECT_EQ(g.layer->getSelection(), (std::set<double>{32, 64, 128}));
    // The same modifier click that added column 64 now takes it out again.
    g.press(64, row, layerModifiers::control);
    EXPECT_EQ(g.layer->getSelection(), (std::set<double>{32, 128}));
    // A plain click on an unselected point replaces the whole selection.
    g.press(64, row);
    EXPECT_EQ(g.layer->getSelection(), (std::set<double>{64}));
    // Adds 32 to the selected 64, so Delete removes the points at 0.25 and 0.5 and leaves the one
    // at 1.0.
    g.press(32, row, layerModifiers::control);
    g.layer->keyDown(WXK_DELETE);
    EXPECT_EQ(g.store.points, (std::map<double, double>{{1.0, 0.5}}));
    EXPECT_TRUE(g.layer->getSelection().empty());
    EXPECT_EQ(g.layer->getRecords().size(), 1u);
}

TEST(TLLayerGraph, DeletePointsCommandRunsOnceOutsideAnyHistory) {
    test::LogCapture log;
    Graph g(std::map<double, double>{{0.25, 0.5}, {0.5, 0.5}});
    g.layer->selectionSet() = {32, 64, 77};  // 77: a pixel without a point
    DeletePointsCommand command(g.layer.get());
    EXPECT_FALSE(command.CanUndo());
    EXPECT_TRUE(command.GetName().empty());
    EXPECT_TRUE(command.Do());
    EXPECT_TRUE(g.store.points.empty());
    EXPECT_TRUE(g.layer->getSelection().empty());
    // Column 77 is logged as an error and left out of the deleted points, yet Do still returns
    // true.
    EXPECT_EQ(command.deletedPoints().size(), 2u);
    EXPECT_EQ(log.texts("E:"), (std::vector<std::string>{"DeletePoints - can't find point"}));
}

TEST(TLLayerGraph, DragMovesThePointWithClampsAndRemovesThePointItLandsOn) {
    Graph g(std::map<double, double>{{0.25, 0.5}, {0.5, 0.5}});
    const int row = g.layer->yToPixel(0.5);
    g.press(32, row);
    g.drag(33, row + 1);  // one pixel of jitter on both axes: no move
    EXPECT_EQ(g.store.points.count(0.25), 1u);
    // Row 105 is clamped to 99, which reads back as y = 0. The point's record moves to x = 40/128,
    // and the selection made by the press is dropped with the move.
    g.drag(40, height + 5);  // below the graph: the bottom row
    EXPECT_TRUE(g.layer->isDragged());
    EXPECT_EQ(g.store.points, (std::map<double, double>{{40.0 / 128, 0.0}, {0.5, 0.5}}));
    EXPECT_TRUE(g.layer->getSelection().empty());
    // Zoom does nothing while dragging.
    g.layer->keyDown('+');
    EXPECT_EQ(g.layer->getScale(), 128u);
    g.drag(40, -5);  // above it: the top row
    EXPECT_DOUBLE_EQ(g.store.points.at(40.0 / 128), 1.0);
    // Column 62 is 2 pixels from the other point's column, 0.5 * 128 = 64, so the store ends with
    // one point.
    g.drag(62, 0);  // within 3 pixels of the other point's column: that point goes
    EXPECT_EQ(g.store.points, (std::map<double, double>{{62.0 / 128, 1.0}}));
    g.release();
    EXPECT_FALSE(g.layer->isDragged());
    EXPECT_EQ(g.store.releases, 1);
}

TEST(TLLayerGraph, SlideModeShiftsLaterPointsAndDeletesPassedOnes) {
    Graph g(std::map<double, double>{{0.25, 0.5}, {0.5, 0.5}, {0.75, 0.25}, {1.0, 0.75}});
    g.store.slide = true;
    const int row = g.layer->yToPixel(0.5);
    g.press(64, row);
    g.drag(74, row);  // right by 10 pixels: every later point moves by 10 pixels
    // The dragged point takes the value of its row; the others keep theirs.
    const double rowY = g.layer->pixelToY(row);
    // Columns 96 and 128 become 106 and 138; the point at column 32 lies before the dragged one
    // and stays. Row 49 reads back as 50/99, which is why the dragged point's y is no longer
    // exactly 0.5.
    EXPECT_EQ(g.store.points, (std::map<double, double>{{0.25, 0.5}, {74.0 / 128, rowY}, {106.0 / 128, 0.25},
                                                        {138.0 / 128, 0.75}}));
    // Sliding does not count as dragging here, unlike the plain move in the test above.
    EXPECT_FALSE(g.layer->isDragged());
    // From column 74 to 20 is a shift of -54: 106 becomes 52 and 138 becomes 84. The first point's
    // column 32 lies between 20 and 74, so it is passed and deleted.
    g.drag(20, row);  // left past the first point: it goes
    EXPECT_EQ(g.store.points, (std::map<double, double>{{20.0 / 128, rowY}, {52.0 / 128, 0.25}, {84.0 / 128, 0.75}}));
    EXPECT_EQ(g.layer->getRecords().size(), 3u);
}

TEST(TLLayerGraph, RepositionRefusesAnotherPointsX) {
    Graph g(std::map<double, double>{{0.25, 0.5}, {0.5, 0.5}});
    // Records are keyed by x, so a move files the point under a new key; the id taken here keeps
    // naming it through all three calls.
    const int64_t first = g.layer->getRecords().at(0.25).id;
    EXPECT_FALSE(g.layer->repositionPoint(first, 0.5, 0.9));
    EXPECT_EQ(g.store.points, (std::map<double, double>{{0.25, 0.5}, {0.5, 0.5}}));
    EXPECT_EQ(g.layer->getRecords().size(), 2u);
    EXPECT_TRUE(g.layer->repositionPoint(first, 0.25, 0.5));  // the same values: nothing changes
    // At 128 pixels per unit x = 2.0 lands on column 256, and y = 0 on the bottom row.
    EXPECT_TRUE(g.layer->repositionPoint(first, 2.0, 0.0));
    EXPECT_EQ(g.store.points, (std::map<double, double>{{0.5, 0.5}, {2.0, 0.0}}));
    EXPECT_EQ(g.layer->getRecords().at(2.0).px, 256);
    EXPECT_EQ(g.layer->getRecords().at(2.0).py, height - 1);
}

TEST(TLLayerGraph, OneColumnShowsOnePointUntilTheScaleSeparatesThem) {
    Graph g(std::map<double, double>{{0.5, 0.5}, {0.502, 0.9}});
    // 0.5 * 128 = 64 and 0.502 * 128 = 64.256 share column 64, where the index keeps the point
    // with the larger x.
    ASSERT_EQ(g.layer->getPixelIndex().size(), 1u);
    EXPECT_DOUBLE_EQ(g.layer->getPixelIndex().begin()->second, 0.502);
    // Three doublings give a scale of 1024, which puts the points on columns 512 and 514.
    for (int i = 0; i < 3; ++i) g.layer->keyDown('-');
    g.layer->layout(area, 0);
    EXPECT_EQ(g.layer->getPixelIndex().size(), 2u);
    // Scrolled beyond the last point: no dots and no left segment.
    g.layer->layout(area, 2000);
    TLLayerGraph::Line line{};
    EXPECT_TRUE(g.layer->pointDots().empty());
    EXPECT_FALSE(g.layer->leftSegment(line));
}

TEST(TLLayerGraph, IdlePollRedrawsForPlayheadsInView) {
    Graph g;
    g.layer->layout(area, 0);
    EXPECT_FALSE(g.layer->needsRedraw());
    g.store.position = 1.0;  // column 128, in view
    // Changing the store's position tells the layer nothing; this poll is what notices it and asks
    // for the redraw.
    g.layer->idle(50);
    EXPECT_TRUE(g.layer->needsRedraw());
    auto lines = g.layer->playheadLines();
    ASSERT_EQ(lines.size(), 1u);
    // Column 128 plus the left margin of 5.
    EXPECT_EQ(lines[0].x1, 133);
    EXPECT_TRUE(g.layer->showsPlayheads());
    g.store.several = true;
    // 0.5 is column 64 and 10.0 is column 1280, beyond the visible 400. The single position 1.0 is
    // in view too, so one line shows that the list replaces it.
    g.store.positions = {0.5, 10.0};  // the second lies outside the view
    g.layer->idle(50);
    EXPECT_EQ(g.layer->playheadLines().size(), 1u);
}

TEST(LayerHost, ScrollPositionAfterTheVirtualWidthChanged) {
    struct Case {
        int width, old, position, drawWidth;
        bool active;
        int focus, expected;
    };
    // An old width of -1 keeps the position. Otherwise it scales with the width, 50 * 4000 / 2000
    // = 100, and is 0 when the content fits the view. The active cases follow the focus instead:
    // the expected 130 equals (1500 - 400 / 2) / 10, and a focus of 100, less than half a view
    // from the start, gives 0 rather than a negative position.
    for (const Case& c : {Case{2000, -1, 7, 400, false, -1, 7}, Case{4000, 2000, 50, 400, false, -1, 100},
                          Case{300, 2000, 50, 400, false, -1, 0}, Case{4000, 2000, 50, 400, true, 1500, 130},
                          Case{4000, 2000, 50, 400, true, 100, 0}})
        EXPECT_EQ(scrollPositionAfterResize(c.width, c.old, c.position, c.drawWidth, c.active, c.focus), c.expected)
            << c.width << " " << c.old;
}

}  // namespace
}  // namespace quorel
