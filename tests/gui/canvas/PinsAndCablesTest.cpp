// Pins and cables without a display: colours and stipples by port kind, hover growth, cable
// curves and their hit tests, lit pins, missing pins and the information texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/DorvelPorts.h"
#include "core/Preferences.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/CableGeometry.h"
#include "gui/canvas/CanvasTexts.h"
#include "gui/canvas/Connector.h"
#include "gui/prefs/CableSteps.h"
#include "plugin/DorvelApp.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Checks cables from the bottom up: first the curve and hit arithmetic on bare 8 x 8 pin
// rectangles, then the same behaviour through boxes, pins and cables in a bench scene, and last
// the scene's picking and lookups after edits. Boxes have to be created before a cable, which
// looks for its pins by the link's UIDs and indexes when it is constructed. Nodes enter the scene
// by their constructors, and whatever removeChild hands back is the test's to delete. The number
// of segments per cable is process-wide, so tests that change it put it back.
PinGeometry output(float x, float y) { return {x, y, 8, 8, true}; }
PinGeometry input(float x, float y) { return {x, y, 8, 8, false}; }

// Looks among the box's direct children and gives null when no pin has that direction and index.
// Inputs and outputs are counted separately, so the direction is needed to tell pin 0 from pin 0.
Connector* pinOf(Body* box, bool isOutput, int32_t index) {
    for (GLObject* child : box->getChildren()) {
        auto* pin = dynamic_cast<Connector*>(child);
        if (pin && pin->isOutputPin() == isOutput && pin->getIndex() == index) return pin;
    }
    return nullptr;
}

LinkInfo linkOf(Dorvel* from, uint32_t out, Dorvel* to, uint32_t in) { return {from->getUID(), out, to->getUID(), in}; }

// Sets the segment count for one block. The destructor goes back to the curve default and not to
// the count found before, so scopes of different counts must not be nested. As setCableSteps also
// stores the preference, that is reset along with the variable.
class CableStepsScope {
public:
    explicit CableStepsScope(int32_t steps) { setCableSteps(steps); }
    ~CableStepsScope() { setCableSteps(cableStyleCurves); }
};

TEST(CableGeometryTest, TangentsFollowTheVerticalDistanceUpTo120) {
    struct Case {
        float sourceY, destinationY;
        int32_t tangent;
    };
    // The tangent is the distance without its sign, cut to a whole number and limited to 120: 300
    // gives 120 in both directions, and 49.7 gives 49.
    for (const Case& c : {Case{300, 0, 120}, Case{0, 300, 120}, Case{50, 0, 50}, Case{49.7f, 0, 49}, Case{0, 0, 0}})
        EXPECT_EQ(cableTangent(c.sourceY, c.destinationY), c.tangent) << c.sourceY << " to " << c.destinationY;

    // An output's anchor is the middle of its lower edge, an input's the middle of its upper edge.
    const ControlPoints down = cableControlPoints(output(0, 100), input(200, 0));
    // The tangent comes from the pins' y values, 100 - 0 = 100, and not from the distance between
    // the anchors, which is 92. The inner points lie that far below the start, 100 - 100 = 0, and
    // above the end, 8 + 100 = 108.
    EXPECT_EQ(down[0], (Point3{4, 100, 0}));
    EXPECT_EQ(down[1], (Point3{4, 0, 0}));
    EXPECT_EQ(down[2], (Point3{204, 108, 0}));
    EXPECT_EQ(down[3], (Point3{204, 8, 0}));
    // A destination above its source still leaves downward and arrives from above: a loop.
    const ControlPoints loop = cableControlPoints(output(0, 0), input(0, 60));
    // Here the tangent is 60: the first inner point is at 0 - 60 = -60, the second at 60 + 8 + 60
    // = 128.
    EXPECT_EQ(loop[1], (Point3{4, -60, 0}));
    EXPECT_EQ(loop[2], (Point3{4, 128, 0}));
    EXPECT_EQ(bezierPoint(loop, 0.0f), loop[0]);
    EXPECT_EQ(bezierPoint(loop, 1.0f), loop[3]);
}

TEST(CableGeometryTest, PointHitsFollowTheCurveOrTheStraightLine) {
    const ControlPoints slope = cableControlPoints(output(0, 300), input(200, 0));
    // The control points are (4,300), (4,180), (204,128) and (204,8). A point on the curve,
    // rounded to whole units, must hit, and one 12 units above it must miss at the same places.
    for (float t : {0.1f, 0.3f, 0.5f, 0.8f}) {
        const Point3 on = bezierPoint(slope, t);
        EXPECT_TRUE(cableHitsPoint(slope, static_cast<int>(std::lround(on.x)), static_cast<int>(std::lround(on.y)), 30))
            << t;
        EXPECT_FALSE(cableHitsPoint(slope, static_cast<int>(on.x), static_cast<int>(on.y) + 12, 30)) << t;
    }
    EXPECT_FALSE(cableHitsPoint(slope, 260, 150, 30)) << "outside the bounding box";

    // A near-vertical cable is searched along y.
    const ControlPoints vertical = cableControlPoints(output(0, 300), input(2, 0));
    // The anchors are at x 4 and 6, too close together to tell points of the cable apart by x. The
    // miss below at x 12 is more than the pointer's half width of 4 beyond them.
    for (float t : {0.2f, 0.5f, 0.9f}) {
        const Point3 on = bezierPoint(vertical, t);
        EXPECT_TRUE(cableHitsPoint(vertical, static_cast<int>(on.x), static_cast<int>(on.y), 30)) << t;
    }
    EXPECT_FALSE(cableHitsPoint(vertical, 12, 150, 30));

    // One segment: the straight line through the pointer's 8-unit square.
    const ControlPoints line = cableControlPoints(output(0, 200), input(200, 0));  // (4,200) to (204,8)
    // The line passes through (104,104) exactly. At x 107 it runs about 3 units below the pointer,
    // still within the square; for the pointer at x 120 the line is already below y 93 where the
    // square begins, and the square's lower edge is at 100.
    EXPECT_TRUE(cableHitsPoint(line, 104, 104, 1));
    EXPECT_TRUE(cableHitsPoint(line, 107, 104, 1));
    EXPECT_FALSE(cableHitsPoint(line, 120, 104, 1));
    EXPECT_FALSE(cableHitsPoint(line, 104, 104 + 40, 1));
}

TEST(CableGeometryTest, RectangleHitsSampleTheDrawnPointsOrTakeTheWholeStraightCable) {
    const ControlPoints slope = cableControlPoints(output(0, 300), input(200, 0));
    const Point3 middle = bezierPoint(slope, 0.5f);
    // The middle works out as (104,154), so the first rectangle is 10 units wide and high around
    // it. The last two arguments of the calls are the number of segments and its reciprocal, and
    // have to belong together.
    const int mx = static_cast<int>(middle.x), my = static_cast<int>(middle.y);
    EXPECT_TRUE(cableHitsBox(slope, mx - 5, my - 5, mx + 5, my + 5, 30, 1.0f / 30));
    EXPECT_FALSE(cableHitsBox(slope, 150, 200, 190, 260, 30, 1.0f / 30)) << "inside the bounds, away from the curve";
    EXPECT_FALSE(cableHitsBox(slope, 300, 0, 400, 100, 30, 1.0f / 30));

    const ControlPoints line = cableControlPoints(output(10, 100), input(60, 20));  // (14,100) to (64,28)
    // Both ends lie outside the rectangle; the line enters at x 30, y about 77, and leaves through
    // the edge at y 40. The next case is the reverse: no edge is crossed, and the cable counts
    // because it lies wholly inside.
    EXPECT_TRUE(cableHitsBox(line, 30, 40, 60, 90, 1, 1.0f)) << "the line crosses an edge";
    EXPECT_TRUE(cableHitsBox(line, 0, -200, 300, 300, 1, 1.0f)) << "the whole control box inside";
    EXPECT_FALSE(cableHitsBox(line, 100, 0, 200, 50, 1, 1.0f));
}

TEST(CableStepsTest, ThePreferenceSetsTheProcessWideCountAndItsReciprocal) {
    LogCapture log;
    {
        CableStepsScope lines(cableStyleLines);
        EXPECT_EQ(cableSteps, 1);
        EXPECT_EQ(cableStepSize, 1.0f);
        int32_t stored = 0;
        ASSERT_TRUE(readConfigInt(cableStepsKey, &stored));
        EXPECT_EQ(stored, 1);
        // Loading again reads the value the scope has just stored, so this covers the way through
        // the preference and not just the variable in memory.
        loadCableSteps();
        EXPECT_EQ(cableSteps, 1) << "as the next start-up reads it";
    }
    EXPECT_EQ(cableSteps, 30);
    EXPECT_FLOAT_EQ(cableStepSize, 1.0f / 30);
    for (int32_t damaged : {0, -3, 1000000}) {
        // Written straight to the configuration, past the range check of setCableSteps, to stand
        // for a file that was damaged elsewhere.
        writeConfigInt(cableStepsKey, damaged);
        loadCableSteps();
        EXPECT_EQ(cableSteps, 30) << damaged << ": a damaged preference gives the default";
    }
    setCableSteps(-4);
    setCableSteps(maximumCableSteps + 1);
    EXPECT_EQ(cableSteps, 30);
    // One error for each of the three damaged values and one for each of the two refused calls.
    EXPECT_EQ(log.texts("E:").size(), 5u);
    // Leaves a valid count behind for the tests that follow.
    setCableSteps(cableStyleCurves);
}

class PinsAndCablesTest : public ::testing::Test {
protected:
    // Declared before the bench, so it is destroyed after it and the scene's nodes have a skin for
    // as long as they live.
    DefaultSkin skin;
    CanvasBench bench;
};

TEST_F(PinsAndCablesTest, ColoursAndStipplesGoByTheSkinKeyOfThePortKind) {
    // Port kinds count sample, MIDI, magnitude, frequency; the skin's colour numbers do not.
    struct Case {
        PinCounts ports;
        int32_t kind;
        int32_t stipple;  // the default skin: sample solid, MIDI dashed, frequency dotted, magnitude dash-dot
        SkinColourBytes cable;
    };
    const Case cases[] = {
        {{.sample = 1}, portSample, 0xFFFF, {230, 200, 60}},
        {{.midi = 1}, portMIDI, 0x00FF, {90, 170, 240}},
        {{.magnitude = 1}, portMagnitude, 0x1C47, {200, 120, 255}},
        {{.frequency = 1}, portFrequency, 0x0101, {230, 110, 200}},
        {{.discrete = 1}, portDiscrete, 0xFFFF, {25, 128, 25}},
    };
    // Boxes of earlier cases stay in the scene. Each pair moves 200 units on, so the boxes, 100
    // wide, never overlap.
    float x = 0;
    for (const Case& c : cases) {
        Dorvel* from = bench.make({}, c.ports, "From");
        Dorvel* to = bench.make(c.ports, {}, "To");
        Body* a = createBody(&bench.scene, from, Point3{x, 100, 0}, 100, 20);
        Body* b = createBody(&bench.scene, to, Point3{x, 0, 0}, 100, 20);
        x += 200;
        Connector* pin = pinOf(a, true, 0);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->getKind(), c.kind);
        // The kind's word is the middle part of the skin keys for both pins and cables, which ties
        // the three pin colours and the cable colours of a case to one kind.
        const std::string word = portKindWord(c.kind);
        EXPECT_EQ(pin->getColour(), Skin::instance()->colour("connector." + word + ".color"));
        EXPECT_EQ(pinOf(b, false, 0)->getHoverColour(), Skin::instance()->colour("connector." + word + ".color.hover"));
        EXPECT_EQ(pin->getSelectedColour(), Skin::instance()->colour("connector." + word + ".color.selected"));

        auto* cable = new Cable(&bench.scene, linkOf(from, 0, to, 0));
        EXPECT_TRUE(cable->isVisible());
        EXPECT_EQ(cable->getStipple(), c.stipple) << word;
        const RGBA& colour = cable->getColour();
        EXPECT_EQ((SkinColourBytes{static_cast<uint8_t>(colour.red * 255), static_cast<uint8_t>(colour.green * 255),
                                   static_cast<uint8_t>(colour.blue * 255)}),
                  (SkinColourBytes{c.cable.red, c.cable.green, c.cable.blue}))
            << word;
        EXPECT_EQ(cable->getSelectedColour(), Skin::instance()->colour("cable." + word + ".color.selected"));
        EXPECT_EQ(cable->getHoverColour(), Skin::instance()->colour("cable." + word + ".color.hover"));
        EXPECT_EQ(cable->getSourceBody(), a);
        EXPECT_EQ(cable->getDestinationBody(), b);
        // A pin keeps its cables in a map by cable id; the cable enters itself there when it finds
        // the pin.
        EXPECT_EQ(pin->getCables().count(cable->getId()), 1u);
    }
}

TEST_F(PinsAndCablesTest, LineWidthsFollowSelectionAndTheDisplayScale) {
    for (double scale : {1.0, 2.0}) {
        // Set before the boxes and the cable are made, so that they are built for this display
        // scale. At 2 the cable is 4 wide and, when selected, 5.
        bench.scene.backingScale = scale;
        Dorvel* from = bench.make({}, {.sample = 1});
        Dorvel* to = bench.make({.sample = 1}, {});
        createBody(&bench.scene, from, Point3{0, 100, 0}, 100, 20 * scale);
        createBody(&bench.scene, to, Point3{0, 0, 0}, 100, 20 * scale);
        auto* cable = new Cable(&bench.scene, linkOf(from, 0, to, 0));
        EXPECT_EQ(cable->lineWidth(), 2 * scale);
        cable->setSelected(true);
        EXPECT_EQ(cable->lineWidth(), 2.5 * scale);
        EXPECT_EQ(cable->getSource()->getScale(), scale);
    }
}

TEST_F(PinsAndCablesTest, HoverGrowsAPinByTheSkinDeltaAndLeavingRestoresIt) {
    // Fixed values in the shared skin make the numbers below independent of the default skin's
    // own.
    Skin::instance()->m_connectorHoverDelta = 3;
    Skin::instance()->m_connectorInSpacing = 10;
    Body* box = createBody(&bench.scene, bench.make({.sample = 2}, {}), Point3{40, 60, 0}, 100, 20);
    Connector* pin = pinOf(box, false, 1);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->getPosition(), (Point3{60, 80, 0}));
    EXPECT_EQ(pin->getWidth(), 10);
    pin->setHover(true);
    // The delta is added on each side: 10 + 2 * 3 = 16. The corner moves back by 3 on both axes,
    // from (60,80) to (57,77), so the centre stays where it was.
    EXPECT_EQ(pin->getWidth(), 16);
    EXPECT_EQ(pin->getHeight(), 16);
    EXPECT_EQ(pin->getPosition(), (Point3{57, 77, 0}));
    pin->setHover(true);
    EXPECT_EQ(pin->getWidth(), 16) << "a second hover grows nothing";
    pin->setHover(false);
    EXPECT_EQ(pin->getWidth(), 10);
    EXPECT_EQ(pin->getPosition(), (Point3{60, 80, 0}));
    EXPECT_FALSE(pin->isHover());
}

TEST_F(PinsAndCablesTest, ASelectedCableLightsItsPinsQuietly) {
    Skin::instance()->m_connectorHoverDelta = 3;
    PortModule* from = bench.make({}, {.sample = 1}, "Osc");
    PortModule* to = bench.make({.sample = 1}, {}, "Out");
    Body* a = createBody(&bench.scene, from, Point3{0, 100, 0}, 100, 20);
    Body* b = createBody(&bench.scene, to, Point3{0, 0, 0}, 100, 20);
    Connector* source = pinOf(a, true, 0);
    Connector* destination = pinOf(b, false, 0);
    auto* cable = new Cable(&bench.scene, linkOf(from, 0, to, 0));
    // The nodes report to a window that records each text, so an empty list after the selection
    // proves that nothing was sent, rather than that nobody was listening.
    for (GLObject* node : {static_cast<GLObject*>(source), static_cast<GLObject*>(destination),
                           static_cast<GLObject*>(cable)})
        bench.withMainWindow(*node);

    cable->setSelected(true);
    EXPECT_TRUE(source->isLitByCable());
    EXPECT_TRUE(source->isHover());
    // The same growth as under the pointer: 8 + 2 * 3 = 14.
    EXPECT_EQ(source->getWidth(), 14);
    EXPECT_EQ(destination->getWidth(), 14);
    EXPECT_TRUE(bench.window.texts.empty()) << "lighting does not touch the information line";
    EXPECT_FALSE(a->isSelected()) << "the boxes stay as they were";

    // The pointer over and off a lit pin changes neither its size nor its hover, but leaving
    // still clears the information line.
    source->setHover(true);
    source->setHover(false);
    EXPECT_EQ(source->getWidth(), 14);
    EXPECT_TRUE(source->isHover());
    // Exactly two entries: the port's text from the pointer coming and the empty text from its
    // leaving.
    EXPECT_EQ(bench.window.texts, (std::vector<std::string>{source->portText(), ""}));

    // With the light gone and no pointer on them, the pins fall back to their plain size and hover
    // state.
    cable->setSelected(false);
    EXPECT_FALSE(source->isLitByCable());
    EXPECT_EQ(source->getWidth(), 8);
    EXPECT_FALSE(destination->isHover());
}

TEST_F(PinsAndCablesTest, SelectingAPinSelectsItsBoxWithAllItsPins) {
    Body* box = createBody(&bench.scene, bench.make({.sample = 2}, {.midi = 1}), Point3{}, 100, 20);
    pinOf(box, false, 0)->setSelected(true);
    EXPECT_TRUE(box->isSelected());
    for (GLObject* child : box->getChildren()) EXPECT_TRUE(child->isSelected());
    std::vector<GLObject*> selected;
    GLObject::collectSelected(&bench.scene, selected);
    // Two inputs, one output and the box. The box comes last because children are collected before
    // their parent.
    EXPECT_EQ(selected.size(), 4u);
    EXPECT_EQ(selected.back(), box);

    PortModule* group = bench.make({.sample = 1}, {});
    auto* edge = new Connector(&bench.scene, group, 1, portSample, 0, 0, 8, 8, Point3{0, 200, 0});
    // This flag marks a pin as belonging to the group on show, with no box around it; setSelected
    // then has no effect.
    edge->setFixedToView(true);
    edge->setSelected(true);
    EXPECT_FALSE(edge->isSelected()) << "the shown group's pins are never selected";
}

TEST_F(PinsAndCablesTest, InformationTextsNamePortsAndCableEnds) {
    PortModule* from = bench.make({}, {.sample = 1, .midi = 1}, "Osc 1");
    PortModule* to = bench.make({.sample = 1, .midi = 1}, {}, "Filter");
    to->nameInput(0, "Cutoff In");
    // Ports are counted through the kinds, so index 1 is the MIDI port after the single sample
    // port. The empty name makes the pin fall back on words for its kind and direction.
    to->nameInput(1, "");
    Body* a = createBody(&bench.scene, from, Point3{0, 100, 0}, 100, 20);
    Body* b = createBody(&bench.scene, to, Point3{0, 0, 0}, 100, 20);

    EXPECT_EQ(pinOf(b, false, 0)->portText(), "Cutoff In");
    EXPECT_EQ(pinOf(b, false, 1)->portText(), "MIDI input") << "an unnamed port says its kind and direction";

    // A pin of the shown group names the group's port of the other direction.
    PortModule* group = bench.make({.sample = 1}, {});
    group->nameInput(0, "Group In");
    // The constructor puts the pin among the scene's children although it lives on the stack. It
    // has to be taken out at once, or the scene would still hold it after this function has ended.
    Connector edge(&bench.scene, group, 1, portSample, 0, 0, 8, 8, Point3{0, 200, 0});
    bench.scene.removeChild(&edge);
    EXPECT_EQ(edge.portText(), "Group In");

    auto* cable = new Cable(&bench.scene, linkOf(from, 0, to, 0));
    bench.withMainWindow(*cable);
    cable->setHover(true);
    // The format is module, port, the word to, module, port. The source's port was given no name
    // here, so its part of the text is taken from the pin itself.
    EXPECT_EQ(bench.window.last(), "Osc 1 - " + pinOf(a, true, 0)->portText() + " to Filter - Cutoff In");
    cable->setHover(false);
    EXPECT_EQ(bench.window.last(), "");

    Connector* pin = pinOf(b, false, 0);
    bench.withMainWindow(*pin);
    pin->setHover(true);
    EXPECT_EQ(bench.window.last(), "Cutoff In");
    pin->setHover(false);
    EXPECT_EQ(bench.window.last(), "");

    // Without a main window only the flags change.
    const size_t before = bench.window.texts.size();
    Connector* other = pinOf(b, false, 1);
    other->setHover(true);
    EXPECT_TRUE(other->isHover());
    EXPECT_EQ(bench.window.texts.size(), before);
}

TEST_F(PinsAndCablesTest, CablesWithoutTheirPinsAreInvisibleAndReportItOnce) {
    PortModule* from = bench.make({}, {.sample = 1});
    PortModule* to = bench.make({.sample = 1}, {});
    createBody(&bench.scene, from, Point3{0, 100, 0}, 100, 20);
    LogCapture log;
    // The listener has no box, so the search for the destination pin fails. The cable still
    // becomes a child of the scene, but invisible.
    auto* orphan = new Cable(&bench.scene, linkOf(from, 0, to, 0));
    EXPECT_FALSE(orphan->isVisible());
    EXPECT_EQ(orphan->getDestination(), nullptr);
    std::vector<GLObject*> hits;
    // Both hit tests run three times, yet the log below holds one line for each of them after the
    // constructor's: a cable says this once and is then quiet.
    for (int i = 0; i < 3; ++i) {
        orphan->hit(4, 50, hits);
        orphan->hitBox(-100, -100, 100, 200, hits);
    }
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(log.texts("E:"), (std::vector<std::string>{"Cable ctor src or dst is 0", "Cable::hit has no src or dst!!!",
                                                        "Cable::hitBox has no src or dst!!!"}));
    orphan->setSelected(true);  // skips the missing pin
    // The child handed back no longer belongs to the scene, so it is deleted here.
    delete bench.scene.removeChild(orphan);
}

TEST_F(PinsAndCablesTest, ACableForgetsADestroyedPinAndFollowsARebuiltBox) {
    PortModule* from = bench.make({}, {.sample = 1});
    PortModule* to = bench.make({.sample = 1}, {});
    createBody(&bench.scene, from, Point3{0, 100, 0}, 100, 20);
    Body* b = createBody(&bench.scene, to, Point3{0, 0, 0}, 100, 20);
    auto* cable = new Cable(&bench.scene, linkOf(from, 0, to, 0));

    // Taking a box out of the scene takes its module's cables with it.
    EXPECT_EQ(bench.scene.removeChild(b), b);
    EXPECT_EQ(bench.scene.findCable(cable->link()), nullptr);
    // The box's pins go with it and clear themselves from the cable. The cable is alive still,
    // owned by this test since the removal, and its source pin remains.
    delete b;
    EXPECT_EQ(cable->getDestination(), nullptr);
    EXPECT_EQ(cable->getDestinationBody(), nullptr);
    std::vector<GLObject*> hits;
    // With one end missing the hit test must return without a hit and without touching the
    // destroyed pin.
    cable->hit(4, 50, hits);
    EXPECT_TRUE(hits.empty());

    // Put back beside a rebuilt box, the cable finds the new pin and is kept in its map.
    Body* rebuilt = createBody(&bench.scene, to, Point3{0, 0, 0}, 100, 20);
    // For a while two cables of the same link exist, the old one outside the scene and this one
    // inside. They do not clash in the source pin's map, as each has its own id.
    auto* again = new Cable(&bench.scene, linkOf(from, 0, to, 0));
    EXPECT_EQ(bench.scene.findCable(again->link()), again);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->getDestinationBody(), rebuilt);
    EXPECT_EQ(pinOf(rebuilt, false, 0)->getCables().count(again->getId()), 1u);
    delete cable;  // out of the scene already; its remaining pin lets it go
    // Deleting the old cable must not remove the new one's entry, although both carry the same
    // link.
    EXPECT_EQ(pinOf(rebuilt, false, 0)->getCables().size(), 1u);
}

TEST_F(PinsAndCablesTest, CableHitTestsUseTheProcessWideSegmentCount) {
    PortModule* from = bench.make({}, {.sample = 1});
    PortModule* to = bench.make({.sample = 1}, {});
    createBody(&bench.scene, from, Point3{0, 300, 0}, 100, 20);
    createBody(&bench.scene, to, Point3{200, 0, 0}, 100, 20);
    auto* cable = new Cable(&bench.scene, linkOf(from, 0, to, 0));
    const ControlPoints points = cable->controlPoints();
    // The straight line's middle, far from the curve's middle.
    const int lx = static_cast<int>((points[0].x + points[3].x) / 2), ly = static_cast<int>((points[0].y + points[3].y) / 2);
    std::vector<GLObject*> hits;
    bench.scene.hit(lx + 30, ly + 30, hits);
    EXPECT_TRUE(hits.empty());
    {
        // The existing cable is not rebuilt. It reads the count when it is picked, so a change of
        // the preference reaches cables already in the scene.
        CableStepsScope lines(cableStyleLines);
        bench.scene.hit(lx, ly, hits);
        EXPECT_EQ(hits, std::vector<GLObject*>{cable});
    }
    // The list still holds the cable from the last pick, and the comparison below expects exactly
    // one entry.
    hits.clear();
    const Point3 onCurve = bezierPoint(points, 0.5f);
    bench.scene.hit(static_cast<int>(onCurve.x), static_cast<int>(onCurve.y), hits);
    EXPECT_EQ(hits, std::vector<GLObject*>{cable});
}

TEST_F(PinsAndCablesTest, TheScenesPickingFollowsEveryChangeOfGeometry) {
    PortModule* from = bench.make({}, {.sample = 1});
    PortModule* to = bench.make({.sample = 1}, {});
    Body* a = createBody(&bench.scene, from, Point3{0, 300, 0}, 100, 20);
    Body* b = createBody(&bench.scene, to, Point3{200, 0, 0}, 100, 20);
    auto* cable = new Cable(&bench.scene, linkOf(from, 0, to, 0));
    // Collects the hits in a fresh list for each call, so results of earlier picks cannot mix in.
    auto hitsAt = [&](double x, double y) {
        std::vector<GLObject*> hits;
        bench.scene.hit(static_cast<int>(x), static_cast<int>(y), hits);
        return hits;
    };
    auto contains = [](const std::vector<GLObject*>& hits, GLObject* node) {
        return std::find(hits.begin(), hits.end(), node) != hits.end();
    };
    // The point is the middle of the box. Picking once before the move matters: anything the scene
    // keeps between picks is now filled, and would be out of date if the move did not refresh it.
    EXPECT_TRUE(contains(hitsAt(50, 310), a));

    // A moved box, its pins and its cable are found at their new places only.
    a->moveTo(Point3{600, 300, 0});
    EXPECT_FALSE(contains(hitsAt(50, 310), a));
    EXPECT_TRUE(contains(hitsAt(650, 310), a));
    // The control points are read after the move, so the middle already follows the source pin to
    // its new place.
    const Point3 middle = bezierPoint(cable->controlPoints(), 0.5f);
    EXPECT_EQ(hitsAt(middle.x, middle.y), std::vector<GLObject*>{cable});

    // A pin grown by the hover is hit on its grown edge, and not once it shrinks back.
    Connector* pin = pinOf(b, false, 0);
    // Half the hover growth to the left of the pin: outside it at rest and within it once it has
    // grown.
    const double edgeX = pin->getPosition().x - 0.5 * Skin::instance()->m_connectorHoverDelta;
    const double edgeY = pin->getPosition().y + 1;
    ASSERT_FALSE(contains(hitsAt(edgeX - 1, edgeY), pin)) << "the point lies left of the pin";
    pin->setHover(true);
    // The result is kept and the hover taken away before the checks, so that the shrunken pin is
    // ready for the miss expected last.
    const bool grownHit = contains(hitsAt(pin->getPosition().x, edgeY), pin);
    pin->setHover(false);
    EXPECT_TRUE(grownHit);
    EXPECT_FALSE(contains(hitsAt(pin->getPosition().x - 1, edgeY), pin));

    // Boxes added or taken out after a pick are seen by the next one.
    PortModule* third = bench.make({}, {});
    Body* c = createBody(&bench.scene, third, Point3{-400, -400, 0}, 100, 20);
    EXPECT_TRUE(contains(hitsAt(-350, -390), c));
    EXPECT_EQ(bench.scene.removeChild(c), c);
    delete c;
    EXPECT_TRUE(hitsAt(-350, -390).empty());
}

TEST_F(PinsAndCablesTest, TheScenesLookupsAgreeWithAWalkAfterEveryEdit) {
    Scene& scene = bench.scene;
    PortModule* a = bench.make({.sample = 2}, {.sample = 2}, "A");
    PortModule* b = bench.make({.sample = 2}, {.sample = 2}, "B");
    PortModule* c = bench.make({.sample = 2}, {.sample = 2}, "C");
    PortModule* owner = bench.make({.sample = 1}, {.sample = 1}, "Group");
    const std::vector<Dorvel*> modules = {a, b, c, owner};
    std::vector<LinkInfo> links;
    // Every pair of the four modules, a module with itself included, with two outputs and two
    // inputs each: 4 * 4 * 2 * 2 = 64 links. Most never get a cable, so lookups that must find
    // nothing are tested as well.
    for (Dorvel* from : modules)
        for (Dorvel* to : modules)
            for (uint32_t out = 0; out < 2; ++out)
                for (uint32_t in = 0; in < 2; ++in) links.push_back(linkOf(from, out, to, in));
    Body* firstB = nullptr;

    // A box taken out takes its module's cables with it; both go here.
    auto takeOutBox = [&scene](Body* box) {
        const std::string uid = box->getModule()->getUID();
        // The cables are gathered before the box is removed, because the removal takes them out of
        // the children and they could not be found by this walk afterwards. The box may be deleted
        // first: a cable forgets a destroyed pin.
        std::vector<Cable*> cables;
        for (GLObject* node : scene.getChildren())
            if (auto* found = dynamic_cast<Cable*>(node);
                found != nullptr && (found->link().producerId == uid || found->link().listenerId == uid))
                cables.push_back(found);
        EXPECT_EQ(scene.removeChild(box), box);
        delete box;
        for (Cable* found : cables) delete found;
    };
    auto cable = [&scene](const LinkInfo& link) {
        auto* made = new Cable(&scene, link);
        // A cable that lacks a pin is removed and deleted at once, so the scene keeps complete
        // ones only. For the link to input 5 this means an entry that is made and withdrawn within
        // one edit.
        if (!made->isVisible()) delete scene.removeChild(made);
    };
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    // The edits run in this order on one scene, each on what the last one left, so moving or
    // dropping one changes the meaning of those after it.
    const std::vector<Edit> edits = {
        {"three boxes", [&] {
             createBody(&scene, a, Point3{0, 0, 0}, 100, 20);
             firstB = createBody(&scene, b, Point3{0, 100, 0}, 100, 20);
             createBody(&scene, c, Point3{0, 200, 0}, 100, 20);
         }},
        {"cables between them, one twice", [&] {
             cable(linkOf(a, 0, b, 0));
             cable(linkOf(a, 1, b, 1));
             cable(linkOf(b, 0, c, 0));
             cable(linkOf(b, 0, c, 0));
         }},
        {"a cable to a pin that does not exist", [&] { cable(linkOf(a, 0, c, 5)); }},
        {"the group's own pins, one each way", [&] {
             // These pins are direct children of the scene without a box. The first is an output
             // and the second an input, so the group can be the producer of one cable and the
             // listener of the other.
             new Connector(&scene, owner, 1, 0, 0, 0, 10, 10, Point3{});
             new Connector(&scene, owner, 0, 0, 0, 0, 10, 10, Point3{});
             cable(linkOf(owner, 0, a, 0));
             cable(linkOf(c, 1, owner, 0));
         }},
        {"a second box of a module", [&] { createBody(&scene, b, Point3{200, 100, 0}, 100, 20); }},
        {"the first box of that module out, with its cables", [&] { takeOutBox(firstB); }},
        {"its cables again, now on the second box", [&] {
             cable(linkOf(a, 0, b, 0));
             cable(linkOf(b, 1, c, 1));
         }},
        {"one cable out", [&] {
             Cable* out = scene.findCable(linkOf(a, 0, b, 0));
             ASSERT_NE(out, nullptr);
             delete scene.removeChild(out);
         }},
        {"something not a child taken out", [&] { EXPECT_EQ(scene.removeChild(firstB), nullptr); }},
        {"a box added and taken out before any lookup", [&] {
             Body* passing = createBody(&scene, c, Point3{400, 0, 0}, 100, 20);
             delete scene.removeChild(passing);
         }},
        {"a box added after cables, then a cable to it", [&] {
             createBody(&scene, b, Point3{400, 100, 0}, 100, 20);
             cable(linkOf(c, 0, b, 1));
         }},
        {"two cables of one link and a box deleted at once, the box's other cables kept", [&] {
             const LinkInfo twice = linkOf(a, 1, c, 0);
             cable(twice);
             cable(twice);
             std::vector<Cable*> found;
             // The link is asked for three times but has two cables, so two different ones must
             // come back. The link to input 5 has none and adds nothing.
             scene.findCables({twice, twice, twice, linkOf(a, 0, c, 5)}, found);
             ASSERT_EQ(found.size(), 2u);
             EXPECT_NE(found[0], found[1]);
             std::vector<Body*> boxes;
             scene.findBodiesOf(c, boxes);
             ASSERT_EQ(boxes.size(), 1u);
             // Notes the module's remaining cables beforehand. They are not in the list given to
             // deleteChildren, but the box is, and its removal takes them out of the scene too.
             std::vector<GLObject*> others;
             for (GLObject* node : scene.getChildren())
                 if (auto* other = dynamic_cast<Cable*>(node); other != nullptr && !other->carries(twice) &&
                                                               (other->link().producerId == c->getUID() ||
                                                                other->link().listenerId == c->getUID()))
                     others.push_back(other);
             ASSERT_FALSE(others.empty());
             // The box stands between the two cables on purpose: its removal must not disturb the
             // deletion of the cable named after it.
             scene.deleteChildren({found[0], boxes.front(), found[1]});
             EXPECT_EQ(scene.findCable(twice), nullptr);
             for (GLObject* kept : others) {
                 EXPECT_EQ(std::count(scene.getChildren().begin(), scene.getChildren().end(), kept), 0);
                 // Taken out but not deleted: each of these cables must be in takenCables exactly
                 // once, so the pointer is still good.
                 EXPECT_EQ(std::count(scene.takenCables.begin(), scene.takenCables.end(), kept), 1);
             }
         }},
        {"every box of a module out", [&] {
             // The boxes are collected first, since takeOutBox changes the list of children that
             // the search walks through.
             std::vector<Body*> boxes;
             Scene::findBodiesOf(scene.getChildren(), b, boxes);
             for (Body* box : boxes) takeOutBox(box);
         }},
        {"another group shown", [&] { scene.reset(nullptr); }},
        {"boxes and cables after the reset", [&] {
             createBody(&scene, a, Point3{0, 0, 0}, 100, 20);
             createBody(&scene, c, Point3{0, 200, 0}, 100, 20);
             cable(linkOf(a, 1, c, 1));
         }},
    };
    for (const Edit& edit : edits) {
        // Names the edit in each failure message below, which would otherwise give just the module
        // or pin.
        SCOPED_TRACE(edit.what);
        edit.apply();
        EXPECT_TRUE(scene.lookupIndexAgrees());
        for (Dorvel* module : modules) {
            std::vector<Body*> indexed, walked;
            scene.findBodiesOf(module, indexed);
            Scene::findBodiesOf(scene.getChildren(), module, walked);
            // The order counts too: the indexed lookup must list a module's boxes as the walk
            // meets them, which matters once a module has two.
            EXPECT_EQ(indexed, walked) << module->getName();
        }
        // Modules have at most two pins each way, so index 2 asks for a pin that does not exist
        // and both ways must give null.
        for (Dorvel* module : modules)
            for (int32_t direction : {portInput, portOutput})
                for (int32_t index = 0; index < 3; ++index)
                    EXPECT_EQ(scene.findPin(module->getUID(), direction, index),
                              Scene::findConnector(scene.getChildren(), module->getUID(), direction, index))
                        << module->getName() << " " << direction << " " << index;
        for (const LinkInfo& link : links) {
            Cable* walked = nullptr;
            // The walk stops at the first match, so with two cables of one link findCable has to
            // return the earlier child.
            for (GLObject* node : scene.getChildren())
                if (auto* found = dynamic_cast<Cable*>(node); found != nullptr && found->link() == link) {
                    walked = found;
                    break;
                }
            EXPECT_EQ(scene.findCable(link), walked);
        }
    }
}

}  // namespace
}  // namespace quorel::test
