// Module boxes without a display: pin rows, widths from fixed advances, badges, colours,
// hover texts, placements written by moves, the duplex rule and a layout round trip.

#include <gtest/gtest.h>

#include <memory>

#include "core/UnknownDorvel.h"
#include "engine/DSPAdapter.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/BodyLayout.h"
#include "gui/canvas/CanvasTexts.h"
#include "gui/canvas/Connector.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Looks only at the direct children of the box and keeps their order from getChildren(), so the
// tests can index the result by pin. The cast drops children that are not connectors. The pointers
// are borrowed; the pins still belong to the box.
std::vector<Connector*> pinsOf(const Body* box, bool isOutput) {
    std::vector<Connector*> pins;
    for (GLObject* child : box->getChildren())
        if (auto* pin = dynamic_cast<Connector*>(child); pin && pin->isOutputPin() == isOutput) pins.push_back(pin);
    return pins;
}

// Gives the checks a std::string of their own, so that EXPECT_EQ compares characters and prints
// them when it fails.
std::string textOf(const Badge& badge) { return badge.text; }

// A pin takes two sides of 8, so three inputs need 3 * 16 = 48. The text part is the advance plus
// 5. The larger of the rows and the text gets another 5, which gives 48 + 5 = 53. Scale multiplies
// the pin sides and both fives but not the advance, which is handed in already measured.
TEST(ModuleBoxLayoutTest, WidthIsTheWidestOfThePinRowsAndTheNamePlusMargins) {
    struct Case {
        uint32_t inputs, outputs;
        double scale;
        float advance;
        double width;
    };
    // With no pins and no advance the margins alone remain, 5 + 5 = 10, so a box never shrinks to
    // nothing in this table.
    const Case cases[] = {
        {3, 1, 1, 40, 53},     // In 48, Out 16, Text 45
        {3, 1, 1, 40.9f, 53},  // the advance is truncated first
        {1, 6, 1, 10, 101},    // Out 96
        {0, 0, 1, 0, 10},
        {3, 1, 2, 40, 106},    // In 96, Out 32, Text 50, plus 10
        {0, 0, 2, 81, 101},    // Text 91
    };
    for (const Case& c : cases)
        EXPECT_EQ(bodyWidth(c.inputs, c.outputs, 8, 8, c.scale, c.advance), c.width)
            << c.inputs << " in, " << c.outputs << " out, scale " << c.scale << ", advance " << c.advance;
}

// Pins advance by twice the scaled side. At scale 2 the side is 16, so input 1 stands at 10 + 32 =
// 42 and at the box's upper edge, 20 + 40 = 60. Output 2 stands at 10 + 64 = 74 and one side below
// the box, at 20 - 16 = 4.
TEST(ModuleBoxLayoutTest, PinRowsStandOnTopAndHangBelowWithAGapOfOneSide) {
    EXPECT_EQ(inputPinPlace(10, 20, 40, 0, 8, 2), (PinPlace{10, 60, 16}));
    EXPECT_EQ(inputPinPlace(10, 20, 40, 1, 8, 2), (PinPlace{42, 60, 16}));
    EXPECT_EQ(outputPinPlace(10, 20, 2, 8, 2), (PinPlace{74, 4, 16}));
    EXPECT_EQ(outputPinPlace(10, 20, 1, 8, 1), (PinPlace{26, 12, 8}));
    // 7 * 1.5 is 10.5 and becomes 10 before the step is formed, so the second pin stands at 2 * 10
    // = 20 and not at 21.
    EXPECT_EQ(inputPinPlace(0, 0, 20, 1, 7, 1.5), (PinPlace{20, 20, 10})) << "the side is truncated";
}

// The vertical offset depends on the kind of badge, not on its place in the array: sync source at
// 0, sync follower at 10, and voices, adapter or recording at 18. A follower without a source
// therefore still sits at 10. The offsets grow with the scale.
TEST(ModuleBoxLayoutTest, BadgesInTheirLinesAndColours) {
    struct Case {
        BadgeInputs in;
        std::vector<std::string> texts;
        std::vector<double> lines;
        BadgeColour firstColour;
    };
    // A followed serial that is left unset gives plain "sync" in the inactive colour. For a
    // resampling adapter, multipliers up to 1 in these rows print with four decimals, while 2.7 is
    // cut to "2x". Without resampling the block size is shown instead.
    const Case cases[] = {
        {{.isSyncSource = true, .sourceSerial = 3}, {"src3"}, {0}, BadgeColour::active},
        {{.followsSync = true, .followedSerial = 2}, {"sync2"}, {10}, BadgeColour::active},
        {{.followsSync = true}, {"sync"}, {10}, BadgeColour::inactive},
        {{.isSyncSource = true, .sourceSerial = 1, .followsSync = true, .followedSerial = 4}, {"src1", "sync4"}, {0, 10},
         BadgeColour::active},
        {{.polyphonic = true, .voices = 8}, {"p(8)"}, {18}, BadgeColour::active},
        {{.adapter = true, .resampling = true, .rateMultiplier = 0.5}, {"dsp(0.5000x)"}, {18}, BadgeColour::active},
        {{.adapter = true, .resampling = true, .rateMultiplier = 1.0}, {"dsp(1.0000x)"}, {18}, BadgeColour::active},
        {{.adapter = true, .resampling = true, .rateMultiplier = 2.7}, {"dsp(2x)"}, {18}, BadgeColour::active},
        {{.adapter = true, .adapterBlockSize = 64}, {"dsp(64)"}, {18}, BadgeColour::active},
        {{.recording = true}, {"rec"}, {18}, BadgeColour::recording},
        {{}, {}, {}, BadgeColour::active},
    };
    for (const Case& c : cases) {
        Badge out[4];
        const int32_t count = bodyBadges(c.in, 1.0, out);
        // This has to stop the case on a mismatch, because the loop below uses count to index both
        // texts and lines.
        ASSERT_EQ(count, static_cast<int32_t>(c.texts.size()));
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(textOf(out[i]), c.texts[i]);
            EXPECT_EQ(out[i].yOffset, c.lines[i]);
        }
        // The last row makes no badge, so out[0] was never filled in and there is no first text to
        // name in the message.
        if (count > 0) {
            EXPECT_EQ(out[0].colour, c.firstColour) << c.texts[0];
        }
    }
    Badge out[4];
    // Scale 2 doubles the line offsets: the follower goes from 10 to 20 and the voices from 18 to
    // 36.
    bodyBadges({.followsSync = true, .polyphonic = true, .voices = 2}, 2.0, out);
    EXPECT_EQ(out[0].yOffset, 20);
    EXPECT_EQ(out[1].yOffset, 36);
}

// The type is added in brackets only when the name does not contain it already. "Osc 1" lacks the
// full word "Oscillator" and gets it; "Oscillator 2" does not need it. An empty type adds nothing,
// not even empty brackets.
TEST(ModuleBoxLayoutTest, HoverTextNamesTheTypeUnlessTheNameHoldsIt) {
    EXPECT_EQ(bodyHoverText("Osc 1", "Oscillator"), "Osc 1 ( Oscillator )");
    EXPECT_EQ(bodyHoverText("Oscillator 2", "Oscillator"), "Oscillator 2");
    EXPECT_EQ(bodyHoverText("Thing", ""), "Thing");
}

// The two further arguments are the skin's own pair of colours. If they differ, the skin counts as
// shaded and the custom colour is multiplied by its luma; if they are equal, it comes back
// unchanged. Pure red has luma 0.299, so its red channel drops from 1 to 0.299.
TEST(ModuleBoxLayoutTest, CustomColoursDarkenTheLowerEdgeByTheirLumaOnAShadedSkin) {
    const RGBA red{1, 0, 0, 1};
    EXPECT_EQ(customBottomColour(red, RGBA{0.9f, 0.9f, 0.9f, 1}, RGBA{0.7f, 0.7f, 0.7f, 1}), (RGBA{0.299f, 0, 0, 1}));
    EXPECT_EQ(customBottomColour(red, RGBA{0.9f, 0.9f, 0.9f, 1}, RGBA{0.9f, 0.9f, 0.9f, 1}), red);
    const RGBA grey{0.5f, 0.5f, 0.5f, 0.25f};
    // Grey 0.5 has luma 0.5, so its channels become 0.25. The alpha is not multiplied: it was 0.25
    // before and stays so.
    EXPECT_EQ(customBottomColour(grey, RGBA{}, RGBA{1, 1, 1, 1}), (RGBA{0.25f, 0.25f, 0.25f, 0.25f}));
}

TEST(ModuleBoxLayoutTest, DuplexModulesAndPlaceholdersForThemTakeTwoBoxes) {
    struct Case {
        const char* type;
        const char* unknown;
        bool two;
    };
    // The second string counts only when the first is the placeholder type. The last row shows
    // this: a Gain with a duplex name beside it still takes one box. The match holds with and
    // without the "com.quorel." prefix and for differing number suffixes.
    const Case cases[] = {
        {"PluginDuplex_0", "", true},
        {"com.quorel.AudioDuplex_2", "", true},
        {"SlaveDuplex_1", "", true},
        {"com.quorel.OSCMIDI", "", true},
        {"com.quorel.Gain", "", false},
        {"com.quorel.UnknownDorvel", "PluginDuplex_3", true},
        {"com.quorel.UnknownDorvel", "com.vendor.Reverb", false},
        {"com.quorel.Gain", "PluginDuplex_3", false},
    };
    for (const Case& c : cases) EXPECT_EQ(drawsAsTwoBoxes(c.type, c.unknown), c.two) << c.type << " " << c.unknown;

    std::vector<WindowPlacement> none;
    // With no stored entry, both are made from the given position and size: the first 50 below y,
    // the second 50 above it, so 0 becomes -50 and 50.
    prepareDuplexPlacements(none, 100, 0, 100, 20);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0].y, -50);
    EXPECT_EQ(none[1].y, 50);
    EXPECT_EQ(none[0].width, 100);
    // A single stored entry is split instead, and the position passed in is ignored. The first box
    // moves down by 50, from 30 to -20, and keeps its x and size, while the second takes the
    // stored y of 30.
    std::vector<WindowPlacement> one{{7, 30, 1, 2}};
    prepareDuplexPlacements(one, 100, 0, 100, 20);
    EXPECT_EQ(one[0].x, 7);
    EXPECT_EQ(one[0].y, -20);
    EXPECT_EQ(one[0].height, 2);
    EXPECT_EQ(one[1].y, 30);
    // Two or more entries would already serve both boxes; here three come through with their
    // number and the second one's x untouched.
    std::vector<WindowPlacement> three{{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}};
    prepareDuplexPlacements(three, 100, 0, 100, 20);
    EXPECT_EQ(three.size(), 3u);
    EXPECT_EQ(three[1].x, 2);
}

// The skin is declared first, so it exists before the bench and its scene are built and is
// destroyed after them. Each test gets a fresh pair.
class ModuleBoxTest : public ::testing::Test {
protected:
    DefaultSkin skin;
    CanvasBench bench;
};

TEST_F(ModuleBoxTest, ABoxLaysOutItsPinsAndWidthAtEitherScale) {
    for (double s : {1.0, 2.0}) {
        bench.scene.backingScale = s;
        PortModule* module = bench.make({.sample = 2, .midi = 1}, {.sample = 1}, "Fourteen chars");
        // The advance is looked up by the exact text. Setting it before the first layout replaces
        // the default of 6 per character, which at scale 1 would give 14 * 6 + 10 = 94 instead of
        // 53.
        bench.normalFont->advances["Fourteen chars"] = 40;
        // The height is passed in already scaled, while the pins scale their own side, so input 1
        // ends up at x = 10 + 16 * s on the upper edge, 20 + 20 * s.
        Body* box = createBody(&bench.scene, module, Point3{10, 20, 0}, 100, 20 * s);
        const std::vector<Connector*> inputs = pinsOf(box, false), outputs = pinsOf(box, true);
        ASSERT_EQ(inputs.size(), 3u);
        ASSERT_EQ(outputs.size(), 1u);
        EXPECT_EQ(inputs[1]->getPosition(), (Point3{static_cast<float>(10 + 16 * s), static_cast<float>(20 + 20 * s), 0}));
        EXPECT_EQ(inputs[1]->getWidth(), 8 * s);
        // Sample pins come before MIDI pins. The index runs on across the kinds, so the MIDI pin
        // after two sample inputs has index 2, but its index within its own kind starts again at
        // 0.
        EXPECT_EQ(inputs[2]->getKind(), portMIDI);
        EXPECT_EQ(inputs[2]->getIndex(), 2);
        EXPECT_EQ(inputs[2]->getKindIndex(), 0);
        EXPECT_EQ(outputs[0]->getPosition(), (Point3{10, static_cast<float>(20 - 8 * s), 0}));
        EXPECT_EQ(outputs[0]->getScale(), s);
        EXPECT_EQ(box->getHeight(), 20 * s);
        EXPECT_EQ(box->getWidth(), 100) << "the canvas's first width until the first drawing";
        // The width comes from measured text, so it is settled by this call and not on creation.
        // At both scales the three inputs are wider than the text: 48 against 45, and 96 against
        // 50.
        box->layoutIfNeeded();
        EXPECT_EQ(box->getWidth(), s == 1 ? 53 : 106);
        EXPECT_FALSE(box->needsLayoutNow());
    }
}

// A layout runs only if something has marked the box. The test changes the font's advance behind
// the box's back, so the width tells whether a layout really took place.
TEST_F(ModuleBoxTest, RenamingOrMutingLaysTheBoxOutAgain) {
    PortModule* module = bench.make({}, {}, "Short");
    Body* box = createBody(&bench.scene, module, Point3{}, 100, 20);
    box->layoutIfNeeded();
    // "Short" has five characters at the default advance of 6: 30 + 5 for the text and 5 more for
    // the margin make 40.
    EXPECT_EQ(box->getWidth(), static_cast<int>(6 * 5 + 5) + 5);
    module->applyName("A much longer name");
    box->layoutIfNeeded();
    EXPECT_EQ(box->getWidth(), 6 * 18 + 10);
    bench.normalFont->advances["A much longer name"] = 20;
    // The new advance alone would go unnoticed. Muting marks the box, and the layout then picks up
    // 20 + 10 = 30.
    module->setMode(Dorvel::modeMute, false);
    box->layoutIfNeeded();
    EXPECT_EQ(box->getWidth(), 30) << "muting lays out again";
    // A layout would now give 50 + 10 = 60. That the width stays at 30 proves layoutIfNeeded() did
    // nothing.
    bench.normalFont->advances["A much longer name"] = 50;
    box->layoutIfNeeded();
    EXPECT_EQ(box->getWidth(), 30) << "nothing changed: no new layout";
}

TEST_F(ModuleBoxTest, BadgesFollowTheModule) {
    PortModule* listener = bench.make({}, {});
    // The flag is added to the defaults, so the module differs from an ordinary one only in
    // following the sync. No source is set, hence the bare "sync" in the inactive colour.
    listener->setFlags(Dorvel::defaultFlags | Dorvel::flagFollowsSync);
    Body* box = createBody(&bench.scene, listener, Point3{}, 100, 20);
    Badge out[4];
    ASSERT_EQ(box->badges(out), 1);
    EXPECT_EQ(textOf(out[0]), "sync");
    EXPECT_EQ(out[0].colour, BadgeColour::inactive);
    EXPECT_EQ(box->getInactiveColour(), Skin::instance()->colour("body.status.inactive.font.color"));

    Body* plain = createBody(&bench.scene, bench.make({}, {}), Point3{}, 100, 20);
    EXPECT_EQ(plain->badges(out), 0);
}

TEST_F(ModuleBoxTest, APolyphonicGroupShowsItsVoices) {
    PolyRig rig(4);
    Body* box = createBody(&bench.scene, rig.poly, Point3{}, 100, 20);
    Badge out[4];
    ASSERT_EQ(box->badges(out), 1);
    EXPECT_EQ(textOf(out[0]), "p(4)");
    EXPECT_EQ(out[0].colour, BadgeColour::active);
    // The rig is local and goes before the fixture's scene does. The box refers to the rig's
    // module, so it is taken out and deleted while that module still exists; removeChild() leaves
    // the deletion to the caller.
    delete bench.scene.removeChild(box);
}

TEST_F(ModuleBoxTest, HoverWritesTheInformationLineThroughTheMainWindow) {
    PortModule* module = bench.make({}, {}, "Osc 1");
    module->setTypeNameText("Oscillator");
    Body* box = createBody(&bench.scene, module, Point3{}, 100, 20);
    box->setHover(true);
    EXPECT_TRUE(box->isHover());
    EXPECT_TRUE(bench.window.texts.empty()) << "no main window: only the flag";
    bench.withMainWindow(*box);
    // The box is already hovered from the call above, yet the text is still written: setHover()
    // does not return early when the flag keeps its value.
    box->setHover(true);
    EXPECT_EQ(bench.window.last(), "Osc 1 ( Oscillator )");
    box->setHover(false);
    EXPECT_EQ(bench.window.last(), "");
    EXPECT_FALSE(box->isHover());
}

// Selecting the box selects its pins too, so three objects are collected: the two pins and then
// the box, since the walk reaches children before their parent.
TEST_F(ModuleBoxTest, SelectionTakesThePinsAlong) {
    Body* box = createBody(&bench.scene, bench.make({.sample = 1}, {.sample = 1}), Point3{}, 100, 20);
    box->setSelected(true);
    std::vector<GLObject*> selected;
    GLObject::collectSelected(&bench.scene, selected);
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(selected[2], box);
    std::vector<GLObject*> hits;
    // The box covers y from 0 to 20 and the input pin sits on top of it, from 20 to 28, so a point
    // at y = 22 meets the pin alone.
    bench.scene.hit(2, 22, hits);  // the input pin on the upper edge
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_NE(dynamic_cast<Connector*>(hits[0]), nullptr);
    hits.clear();
    bench.scene.hit(50, 10, hits);
    EXPECT_EQ(hits, std::vector<GLObject*>{box});
    hits.clear();
    // The rectangle spans the lower-left corners of the box at (0, 0) and of the output pin at (0,
    // -8). It ends at y = 5, well short of the input pin at 20.
    bench.scene.hitBox(-10, -10, 5, 5, hits);
    EXPECT_EQ(hits.size(), 2u) << "the output pin and the box";
}

TEST_F(ModuleBoxTest, CustomColoursFollowTheModule) {
    PortModule* module = bench.make({}, {});
    // Set before the box is made, so that creation alone has to pick the colour up. Later changes
    // to the module reach the box through updateColour().
    module->setBodyColour(1, 0, 0, 1);
    Body* box = createBody(&bench.scene, module, Point3{}, 100, 20);
    EXPECT_TRUE(box->hasCustomColour());
    EXPECT_EQ(box->getTopColour(), (RGBA{1, 0, 0, 1}));
    EXPECT_EQ(box->getBottomColour(), (RGBA{0.299f, 0, 0, 1})) << "the default skin is shaded";
    module->clearBodyColour();
    box->updateColour();
    EXPECT_FALSE(box->hasCustomColour());
    EXPECT_EQ(box->getTopColour(), Skin::instance()->colour("body.color.top"));
    module->setBodyColour(0, 0, 1, 1);
    box->updateColour();
    EXPECT_EQ(box->getTopColour(), (RGBA{0, 0, 1, 1}));
    // Blue has luma 0.114, and that factor is all that remains of the channel at the lower edge.
    EXPECT_EQ(box->getBottomColour(), (RGBA{0, 0, 0.114f, 1}));
    // The skin's colours replace the shown ones, but the custom mark stays set, so
    // hasCustomColour() and the colour on screen can differ after this call.
    box->applySkin();
    EXPECT_EQ(box->getTopColour(), Skin::instance()->colour("body.color.top")) << "a skin change shows the skin";
    EXPECT_TRUE(box->hasCustomColour());
}

// Follows one box through the four ways of moving it. translate() and setPosition() leave the pins
// where they are, translateTree() and moveTo() take them along, and each of them writes the
// module's placement entry.
TEST_F(ModuleBoxTest, MovesWriteThePlacementEntryOfTheBox) {
    PortModule* module = bench.make({.sample = 1}, {});
    module->addPlacement(WindowPlacement{30, 40, 7, 9});
    Body* box = createBody(&bench.scene, module, Point3{0, 0, 0}, 100, 20);
    EXPECT_EQ(box->getPosition(), (Point3{30, 40, 0})) << "the stored placement wins";
    Connector* pin = pinsOf(box, false)[0];
    EXPECT_EQ(pin->getPosition(), (Point3{30, 60, 0}));

    box->translate(5, -5, 0);
    EXPECT_EQ(box->getPosition(), (Point3{35, 35, 0}));
    EXPECT_EQ(pin->getPosition(), (Point3{30, 60, 0})) << "translate moves the box alone";
    WindowPlacement placed = module->getPlacement(0);
    EXPECT_EQ(placed.x, 35);
    EXPECT_EQ(placed.y, 35);
    EXPECT_EQ(placed.width, 7) << "the further values are kept";

    // The box goes from (35, 35) to (36, 37), and the pin takes the same step from where it was
    // left, not from the box's edge.
    box->translateTree(Point3{1, 2, 0});
    EXPECT_EQ(pin->getPosition(), (Point3{31, 62, 0}));
    EXPECT_EQ(module->getPlacement(0).y, 37);
    // moveTo() works out the step from the current position, (100, 100) - (36, 37) = (64, 63), and
    // applies it to the pin: (31, 62) becomes (95, 125). Unlike translate(), it writes a whole new
    // entry, so the stored width and height fall to 0.
    box->moveTo(Point3{100, 100, 0});
    EXPECT_EQ(pin->getPosition(), (Point3{95, 125, 0}));
    placed = module->getPlacement(0);
    EXPECT_EQ((std::vector<float>{placed.x, placed.y, placed.width, placed.height}),
              (std::vector<float>{100, 100, 0, 0}));
    box->setPosition(-3, 4, 0);
    EXPECT_EQ(module->getPlacement(0).x, -3);

    // A module without its entry stores where the box now is, not an offset from the
    // placeholder (-1, -1).
    PortModule* bare = bench.make({}, {});
    Body* loose = createBody(&bench.scene, bare, Point3{50, 60, 0}, 100, 20);
    // Making a single box stores nothing; the entry appears with the first move. Duplex modules
    // differ, as their two entries are written on creation.
    ASSERT_TRUE(bare->getPlacements().empty());
    loose->translate(10, 10, 0);
    ASSERT_EQ(bare->getPlacements().size(), 1u);
    EXPECT_EQ(bare->getPlacement(0).x, 60);
    EXPECT_EQ(bare->getPlacement(0).y, 70);
    PortModule* bare2 = bench.make({}, {});
    Body* loose2 = createBody(&bench.scene, bare2, Point3{50, 60, 0}, 100, 20);
    loose2->translateTree(Point3{-10, 0, 0});
    EXPECT_EQ(bare2->getPlacement(0).x, 40);
    EXPECT_EQ(bare2->getPlacement(0).y, 60);
}

TEST_F(ModuleBoxTest, DuplexModulesGetAnInputAndAnOutputBox) {
    PortModule* duplex = bench.make({.sample = 2}, {.sample = 2, .midi = 1}, "Device", "com.quorel.AudioDuplex_0");
    // createBody() makes both boxes but returns the input box. The second one has to be looked up
    // in the scene by its module.
    Body* first = createBody(&bench.scene, duplex, Point3{100, 0, 0}, 100, 20);
    std::vector<Body*> boxes;
    Scene::findBodiesOf(bench.scene.getChildren(), duplex, boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], first);
    EXPECT_EQ(first->getPosition(), (Point3{100, -50, 0}));
    EXPECT_EQ(boxes[1]->getPosition(), (Point3{100, 50, 0}));
    EXPECT_EQ(pinsOf(first, false).size(), 2u);
    EXPECT_TRUE(pinsOf(first, true).empty());
    EXPECT_EQ(pinsOf(boxes[1], true).size(), 3u);
    EXPECT_TRUE(pinsOf(boxes[1], false).empty());
    ASSERT_EQ(duplex->getPlacements().size(), 2u);
    EXPECT_EQ(duplex->getPlacement(0).y, -50);
    EXPECT_EQ(duplex->getPlacement(1).y, 50);
    // Both boxes count every port for their width.
    first->layoutIfNeeded();
    boxes[1]->layoutIfNeeded();
    // Three outputs take 48, against 32 for the two inputs and 41 for the name, so both boxes come
    // to 53. Counting only its own pins, the input box would stop at 46.
    EXPECT_EQ(first->getWidth(), boxes[1]->getWidth());
    // The second box moves its own entry.
    boxes[1]->translate(0, 10, 0);
    EXPECT_EQ(duplex->getPlacement(1).y, 60);
    EXPECT_EQ(duplex->getPlacement(0).y, -50);

    // A placeholder standing for a duplex type is drawn the same way.
    std::unique_ptr<Dorvel> placeholder(Factory::newUnknownInstance(&bench.context, "PluginDuplex_4", ""));
    ASSERT_NE(dynamic_cast<UnknownDorvel*>(placeholder.get()), nullptr);
    placeholder->init(&bench.context, bench.context.getDSPInfo());
    createBody(&bench.scene, placeholder.get(), Point3{0, 0, 0}, 100, 20);
    // Emptied first, so that the count below covers the placeholder's boxes alone.
    boxes.clear();
    Scene::findBodiesOf(bench.scene.getChildren(), placeholder.get(), boxes);
    EXPECT_EQ(boxes.size(), 2u);
    // The placeholder is owned by this test and goes before the scene, so both boxes that refer to
    // it are removed here.
    for (Body* box : boxes) delete bench.scene.removeChild(box);
}

TEST_F(ModuleBoxTest, AnAdapterShowsItsRateOrBlockSize) {
    auto* group = new DorvelGroup(nullptr);
    group->init(&bench.context, bench.context.getDSPInfo());
    // The inner block size is 64. No resampling takes place here, so the badge shows the block
    // size; the expected text is read from the adapter's own inner info.
    DSPInfo inner(44100, 64, 512, 2, 0, false);
    DSPAdapter adapter(&bench.context, group, &inner, 0, 1.0);
    ASSERT_TRUE(adapter.init(&bench.context, bench.context.getDSPInfo()));
    Body* box = createBody(&bench.scene, &adapter, Point3{}, 100, 20);
    Badge out[4];
    ASSERT_EQ(box->badges(out), 1);
    EXPECT_EQ(textOf(out[0]), "dsp(" + std::to_string(adapter.getInnerInfo()->blockSize) + ")");
    // The adapter is a local object and must outlive the box that draws it.
    delete bench.scene.removeChild(box);
}

TEST_F(ModuleBoxTest, ALayoutRoundTripKeepsPlacementsAndCustomColours) {
    TempFolder folder;
    const std::string path = folder.file("boxes.dorvel");
    std::string uid;
    {
        auto top = std::make_unique<DorvelGroup>(nullptr);
        top->init(&bench.context, bench.context.getDSPInfo());
        bool refused = false;
        Dorvel* gain = Factory::instance()->newInstanceOrPlaceholder(&bench.context, "com.quorel.Gain", "", refused);
        ASSERT_NE(gain, nullptr);
        gain->init(&bench.context, bench.context.getDSPInfo());
        top->addDorvel(gain);
        uid = gain->getUID();
        gain->setBodyColour(0.2f, 0.4f, 0.6f, 1.0f);
        Body* box = createBody(&bench.scene, gain, Point3{15, 25, 0}, 100, 20);
        // Moves the stored place from (15, 25) to (25, 20). The values differ from those at
        // creation, so the loaded file must carry the move.
        box->translateTree(Point3{10, -5, 0});
        // As the document does around a save and a load.
        top->prepareSave();
        gain->prepareSave();
        XMLSerializer writer;
        ASSERT_TRUE(writer.save(top.get(), path, &bench.context, false));
        // The group is destroyed at the end of this block, so the box must go first. After that,
        // only the file links the saved module to the loaded one.
        delete bench.scene.removeChild(box);
    }
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &bench.context, nullptr));
    ASSERT_NE(loaded, nullptr);
    Dorvel* gain = nullptr;
    // The module is found by its type, which is enough because only one Gain was saved.
    for (const auto& [memberUID, module] : loaded->getMembers())
        if (module->getTypeId() == "com.quorel.Gain") gain = module;
    ASSERT_NE(gain, nullptr);
    // Runs before the placements are read and before a box is made, so that both see the module in
    // its fully loaded state.
    gain->completeLoad();
    ASSERT_EQ(gain->getPlacements().size(), 1u);
    // The position passed in is the origin, so (25, 20) below can only come from the loaded
    // placement.
    Body* box = createBody(&bench.scene, gain, Point3{}, 100, 20);
    EXPECT_EQ(box->getPosition(), (Point3{25, 20, 0}));
    EXPECT_TRUE(box->hasCustomColour());
    EXPECT_EQ(box->getTopColour(), (RGBA{0.2f, 0.4f, 0.6f, 1.0f}));
    delete bench.scene.removeChild(box);
}

}  // namespace
}  // namespace quorel::test
