// The scene's view without GL: boundary pin layout, font sizes, viewport, content extent,
// radar, group path, removal and reset.

#include <gtest/gtest.h>

#include "core/DorvelGroup.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/CanvasPacing.h"
#include "gui/canvas/Connector.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/support/LogCapture.h"

#include <algorithm>

namespace quorel::test {
namespace {

// Checks a scene's geometry and bookkeeping as plain numbers, with no GL window behind it. The
// fixture ties one group to one scene: tests set the group's ports and zoom, or add boxes and
// cables as children of the scene, then ask the scene to compute and read its public fields.
// Layout and overlay values are computed on request, so each change to the zoom, the ports or the
// boxes is followed by another call before the next check. The pacing test at the end needs no
// scene and feeds clock times to a pacer by hand.
class SceneViewTest : public ::testing::Test {
protected:
    SceneViewTest() {
        group.init(&context, context.getDSPInfo());
        group.setName("Inner");
    }
    // Empties the scene while the group and the context, both members, still exist.
    ~SceneViewTest() override { scene.reset(nullptr); }

    // Boundary pins as the canvas makes them: the group's inputs as output pins.
    void addBoundaryPins(uint32_t inputs, uint32_t outputs) {
        group.setChannels(inputs, outputs, 0, 0, 0, 0, 0, 0, 0, 0);
        for (const ChannelInfo& port : group.getPorts(portInput))
            new Connector(&scene, &group, 1, port.kind, static_cast<int32_t>(port.channelId), 0, 8, 8, Point3{});
        for (const ChannelInfo& port : group.getPorts(portOutput))
            new Connector(&scene, &group, 0, port.kind, static_cast<int32_t>(port.channelId), 0, 8, 8, Point3{});
    }
    // Places come back in the order of the scene's children, which the tests index by. The cast
    // passes over boxes and cables.
    std::vector<Point3> pinPlaces(bool outputPins) {
        std::vector<Point3> places;
        for (GLObject* node : scene.getChildren())
            if (auto* pin = dynamic_cast<Connector*>(node); pin != nullptr && pin->isOutputPin() == outputPins)
                places.push_back(pin->getPosition());
        return places;
    }

    DefaultSkin skin;
    layout::Instance context;
    DorvelGroup group{nullptr};
    // Declared last because it takes the group's address: members are destroyed in reverse order,
    // so the scene goes before the group.
    Scene scene{nullptr, &group};
};

TEST_F(SceneViewTest, BoundaryPinsSitTwentyPixelsInsideTheEdgesAtEveryZoom) {
    scene.setViewSize(800, 600);  // a group with no ports moves nothing
    addBoundaryPins(3, 2);
    scene.layoutBoundaryPins();
    const auto top = pinPlaces(true);
    ASSERT_EQ(top.size(), 3u);
    // Three pins stand 20 units apart around 0. The view is 600 high, so its top edge is at 300
    // and the pins lie at 300 - 20 = 280.
    EXPECT_FLOAT_EQ(top[0].x, -20);
    EXPECT_FLOAT_EQ(top[1].x, 0);
    EXPECT_FLOAT_EQ(top[2].x, 20);
    EXPECT_FLOAT_EQ(top[0].y, 280);

    group.setZoom(2.0);
    scene.layoutBoundaryPins();
    const auto bottom = pinPlaces(false);
    ASSERT_EQ(bottom.size(), 2u);
    // Pins stay 20 canvas units apart at zoom 2, but the margin is in pixels: 20 pixels are now 10
    // units, so y is -140 against an edge at -150.
    EXPECT_FLOAT_EQ(bottom[0].x, -2.5f);
    EXPECT_FLOAT_EQ(bottom[1].x, 17.5f);
    EXPECT_FLOAT_EQ(bottom[0].y, (-300 + 20) / 2.0f);
}

TEST_F(SceneViewTest, FontSizesAndTheViewportFollowTheBackingScale) {
    const auto sizes = sceneFontSizes(14, 12, 12, 2.0);
    EXPECT_EQ(sizes[0], 28);  // font
    EXPECT_EQ(sizes[4], 56);  // font2x
    EXPECT_EQ(sizes[3], 20);  // stateFont
    EXPECT_EQ(sizes[6], 40);  // stateFont2x
    EXPECT_EQ(sizes[7], 48);  // hudFont2x

    scene.backingScale = 1.5;
    scene.setViewSize(101, 51);
    // Fractions are cut off, not rounded: 101 * 1.5 = 151.5 gives 151, and 51 * 1.5 = 76.5 gives
    // 76.
    EXPECT_EQ(scene.viewport[2], 151);
    EXPECT_EQ(scene.viewport[3], 76);
}

TEST_F(SceneViewTest, FontFilesThatCannotBeReadAreLoggedByKindAndDrawNothing) {
    LogCapture log;
    Skin* shared = Skin::instance();
    const std::string normal = shared->m_normalFont, hud = shared->m_hudFont;
    shared->m_normalFont = "/nonexistent/body.ttf";
    shared->m_hudFont = "/nonexistent/hud.ttf";
    scene.initFonts();
    // The skin object is shared, so its paths are put back before the first assertion that could
    // leave the test early.
    shared->m_normalFont = normal;
    shared->m_hudFont = hud;
    const auto lines = log.texts("E");
    auto logged = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(logged("Unable to load font: /nonexistent/body.ttf"));
    EXPECT_TRUE(logged("Unable to load font2x: /nonexistent/body.ttf"));
    EXPECT_TRUE(logged("Unable to load hud font2x: /nonexistent/hud.ttf"));
    ASSERT_NE(scene.font, nullptr);
    EXPECT_EQ(scene.font->advance("text"), 0.0f);  // measures nothing, draws nothing
    EXPECT_TRUE(static_cast<TextureFont*>(scene.stateFont.get())->isLoaded());  // its file is there
}

TEST_F(SceneViewTest, ContentExtentAndRadar) {
    CanvasBench bench;
    scene.setViewSize(800, 600);
    scene.computeOverlayGeometry();  // empty: the radar box, content collapsed onto (0, 0)
    // The radar box is 40 pixels square and stands 10 pixels off the right and bottom edges, which
    // lie at 400 and -300.
    EXPECT_DOUBLE_EQ(scene.radarLeft, 400 - 50);
    EXPECT_DOUBLE_EQ(scene.radarRight, 400 - 10);
    EXPECT_DOUBLE_EQ(scene.radarBottom, -300 + 10);
    EXPECT_DOUBLE_EQ(scene.radarTop, -300 + 50);
    // (0, 0) is the window's centre: the middle of the radar box.
    EXPECT_NEAR(scene.radarContentLeft, 370, 1e-4);
    EXPECT_NEAR(scene.radarContentBottom, -270, 1e-4);

    PortModule* one = bench.make({}, {});
    new Body(&scene, one, Point3{100, 40, 0}, 0, 30, 20);
    scene.computeOverlayGeometry();
    // A lone box spans no distance, so the maximum is expected 15 units past the minimum on both
    // axes, whatever the box's own 30 by 20.
    EXPECT_DOUBLE_EQ(scene.contentMinX, 100);
    EXPECT_DOUBLE_EQ(scene.contentMaxX, 115);
    EXPECT_DOUBLE_EQ(scene.contentMinY, 40);
    EXPECT_DOUBLE_EQ(scene.contentMaxY, 55);

    // Without this the box at (100, 40) would still count and push both maxima outwards.
    scene.reset(&group);
    new Body(&scene, bench.make({}, {}), Point3{-30, 10, 0}, 0, 30, 20);
    new Body(&scene, bench.make({}, {}), Point3{50, -20, 0}, 0, 30, 20);
    scene.computeOverlayGeometry();
    // With two boxes the extent runs between their positions alone; their widths and heights add
    // nothing.
    EXPECT_DOUBLE_EQ(scene.contentMinX, -30);
    EXPECT_DOUBLE_EQ(scene.contentMaxX, 50);
    EXPECT_DOUBLE_EQ(scene.contentMinY, -20);
    EXPECT_DOUBLE_EQ(scene.contentMaxY, 10);
    // 40 pixels of radar stand for the 800 of the window: 50 canvas units are 2.5 pixels.
    EXPECT_NEAR(scene.radarContentRight - scene.radarContentLeft, 80 * 40.0 / 800, 1e-4);
    // The bench is local and is destroyed before the fixture's destructor runs, so the boxes built
    // on its modules leave the scene first.
    scene.reset(&group);
}

TEST_F(SceneViewTest, GroupPathNamesEveryAncestor) {
    DorvelGroup top(nullptr), middle(nullptr), inner(nullptr);
    top.setName("Root");
    middle.setName("Middle");
    inner.setName("Leaf");
    middle.setParentGroup(&top);
    inner.setParentGroup(&middle);
    Scene leaf(nullptr, &inner);
    EXPECT_EQ(leaf.groupPath(), "Root / Middle / Leaf");
    Scene root(nullptr, &top);
    EXPECT_EQ(root.groupPath(), "Root");
    // Children are detached while their parents still exist.
    inner.setParentGroup(nullptr);
    middle.setParentGroup(nullptr);
}

TEST_F(SceneViewTest, RemovingABoxTakesItsCablesResetKeepsThePan) {
    CanvasBench bench;
    PortModule* a = bench.make({}, {1});
    PortModule* b = bench.make({1}, {1});
    PortModule* c = bench.make({1}, {});
    Body* boxA = createBody(&scene, a, Point3{}, 30, 20);
    createBody(&scene, b, Point3{0, -60, 0}, 30, 20);
    createBody(&scene, c, Point3{0, -120, 0}, 30, 20);
    new Cable(&scene, LinkInfo{a->getUID(), 0, b->getUID(), 0});
    auto* bc = new Cable(&scene, LinkInfo{b->getUID(), 0, c->getUID(), 0});
    // Three boxes and two cables. Removing the first box takes the cable from a to b along, which
    // leaves two boxes and one cable.
    ASSERT_EQ(scene.getChildren().size(), 5u);
    // The removed box is handed back and not deleted by the scene, so the caller deletes it.
    EXPECT_EQ(scene.removeChild(boxA), boxA);
    delete boxA;
    EXPECT_EQ(scene.getChildren().size(), 3u);
    EXPECT_EQ(scene.findCable(LinkInfo{b->getUID(), 0, c->getUID(), 0}), bc);
    EXPECT_EQ(scene.removeChild(boxA), nullptr);

    bc->setSelected(true);
    // A selected cable counts as selected, but not among the bodies.
    EXPECT_EQ(scene.countSelected(), 1);
    EXPECT_EQ(scene.countSelectedBodies(), 0);
    scene.unselectAll();
    EXPECT_EQ(scene.countSelected(), 0);

    scene.setPosition(12, -7, 0);
    scene.reset(&group);
    EXPECT_TRUE(scene.getChildren().empty());
    EXPECT_FLOAT_EQ(scene.panX(), 12);
    EXPECT_FLOAT_EQ(scene.panY(), -7);
}

TEST(CanvasPacing, PeriodsStepsAndDefaults) {
    ElapsedTime pacer = makePacer(30, 10.0);
    EXPECT_DOUBLE_EQ(pacer.period, 1.0 / 30);
    EXPECT_DOUBLE_EQ(makePacer(0, 0).period, 1.0 / 30);
    EXPECT_DOUBLE_EQ(makePacer(-5, 0).period, 1.0 / 30);
    EXPECT_DOUBLE_EQ(makePacer(60, 0).period, 1.0 / 60);
    // Each call changes the pacer, so the order of these checks matters. Here 0.01 s have passed
    // of a period of about 0.033 s.
    EXPECT_FALSE(pacerDue(pacer, 10.01));
    EXPECT_FALSE(pacerDue(pacer, 9.0));  // the clock ran back: no time
    EXPECT_DOUBLE_EQ(pacer.delta, 0.0);
    EXPECT_TRUE(pacerDue(pacer, 10.04));
    // Time beyond the period is dropped, not carried into the next one.
    EXPECT_DOUBLE_EQ(pacer.accumulated, 0.0);
    EXPECT_TRUE(pacerDue(pacer, 100.0));  // a stall counts as one period
    EXPECT_DOUBLE_EQ(pacer.delta, pacer.period);
}

}  // namespace
}  // namespace quorel::test
