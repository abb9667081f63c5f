// Keys, pointer gestures, cable gestures, grouping and the clipboard commands on a real patch,
// driven through the scene's pointer and key operations without a display.

#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/testing.h>

#include "gui/main/ClipboardCommands.h"
#include "gui/main/EditGroupCommand.h"
#include "gui/main/GroupCommands.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/GroupConfigDialog.h"
#include "base/MessageBox.h"
#include "persistence/Selection.h"
#include "tests/gui/main/CommandTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

using GesturesTest = EditingCommandsTest;

// Follows zoom and pan through the key handler on an empty patch. The result of handleKey tells
// whether the key was used, which is not the same as whether anything changed.
TEST_F(GesturesTest, ZoomStepsHaveAFloorAndHomeGoesBack) {
    root().setZoom(0.3);
    EXPECT_TRUE(scene().handleKey(Scene::keyFlagZoom, 317));
    // The floor is 0.25. A full step of 0.1, the size seen on the way up below, would have given
    // 0.2.
    EXPECT_DOUBLE_EQ(root().getZoom(), 0.25);
    EXPECT_TRUE(scene().handleKey(0, 367));
    // Another step down at the floor changes nothing but still counts as handled, so the key isn't
    // passed on.
    EXPECT_DOUBLE_EQ(root().getZoom(), 0.25);
    EXPECT_TRUE(scene().zoomChanged);
    EXPECT_TRUE(scene().handleKey(0, 366));
    EXPECT_DOUBLE_EQ(root().getZoom(), 0.25 + 0.1);
    // This key pans, but only without the zoom flag: with it the key is left unhandled.
    EXPECT_FALSE(scene().handleKey(Scene::keyFlagZoom, 314));
    EXPECT_TRUE(scene().handleKey(0, 314));
    EXPECT_TRUE(scene().handleKey(0, 315));
    // One press of each pan key moves the scene by 5 along its own axis.
    EXPECT_FLOAT_EQ(scene().panX(), 5);
    EXPECT_FLOAT_EQ(scene().panY(), -5);
    EXPECT_TRUE(scene().handleKey(0, 313));
    EXPECT_FLOAT_EQ(scene().panX(), 0);
    // The same key that clears the pan also resets the zoom, here from 0.35 to 1.
    EXPECT_DOUBLE_EQ(root().getZoom(), 1.0);
    EXPECT_FALSE(scene().handleKey(0, 'A'));
    EXPECT_FALSE(scene().handleKey(0, 127));  // nothing selected: nothing deleted
    EXPECT_EQ(undo->commandCount(), 0u);
    EXPECT_TRUE(scene().handleKey(0, 9));     // the root has no parent: still handled
    EXPECT_FALSE(scene().handleKey(0, 'Q'));
}

// Takes selection through its ways in: a click, a shift-click, a band and a name. The modes are
// checked too, since a mode left over from one gesture would change what the next press does.
TEST_F(GesturesTest, ClicksBandsAndSelectByName) {
    UnknownDorvel* a = shownAt("com.test.Alpha", 1, 1, -200, 100);
    UnknownDorvel* b = shownAt("com.test.Beta", 1, 1, 100, 100);
    a->setName("Filter Left");
    b->setName("Right Filter");
    // The box is reached through its input pin, because a pin can be looked up by module uid and
    // port.
    Body* boxA = Scene::findConnector(scene().getChildren(), a->getUID(), portInput, 0)->getBox();
    // The point lies 10 right of and 10 above the box's position at (-200, 100), so it falls on
    // the box and not on the empty canvas.
    scene().onButton(at(PointerEvent::leftDown, -190, 110));
    scene().onButton(at(PointerEvent::leftUp, -190, 110));
    EXPECT_TRUE(boxA->isSelected());
    EXPECT_EQ(scene().countSelectedBodies(), 1);
    // A shift-click on the selected box unselects it.
    scene().onButton(at(PointerEvent::leftDown, -190, 110, true));
    scene().onButton(at(PointerEvent::leftUp, -190, 110, true));
    EXPECT_FALSE(boxA->isSelected());

    // A band over both boxes selects them.
    scene().onButton(at(PointerEvent::leftDown, -300, 200));
    // The band covers x from -300 to 300 and y from 50 to 200, which takes in both boxes at y =
    // 100. It becomes a band only with this first drag, not with the press.
    scene().onDrag(at(PointerEvent::move, 300, 50));
    EXPECT_EQ(scene().mode, modeBand);
    scene().onButton(at(PointerEvent::leftUp, 300, 50));
    EXPECT_EQ(scene().countSelectedBodies(), 2);
    // A band that caught something ends in modePressed, while the empty one below ends in
    // modeIdle. Code that reads the mode after a release has to expect both.
    EXPECT_EQ(scene().mode, modePressed);

    // A shift band that catches nothing keeps the selection and hands the pointer back.
    scene().onButton(at(PointerEvent::leftDown, -300, -200, true));
    scene().onDrag(at(PointerEvent::move, -250, -250, true));
    // The pointer went from x = -300 to -250, and the pan follows by the same 50 at zoom 1.
    EXPECT_FLOAT_EQ(scene().panX(), 50);  // a shift drag pans; the band is entered as a plain drag would
    // Set by hand, since a shift drag pans and so never gets into this mode by itself.
    scene().mode = modeBand;
    scene().onButton(at(PointerEvent::leftUp, -250, -250, true));
    EXPECT_EQ(scene().mode, modeIdle);
    // With shift held, an empty band adds nothing and takes nothing away.
    EXPECT_EQ(scene().countSelectedBodies(), 2);
    scene().onButton(at(PointerEvent::leftDown, -190, 110));
    // A press on a box works normally again, which shows that the empty band left nothing behind.
    EXPECT_EQ(scene().mode, modePressed);
    scene().onButton(at(PointerEvent::leftUp, -190, 110));

    // The text may stand anywhere in the name: it begins "Filter Left" and ends "Right Filter".
    scene().selectByName("Filter");
    EXPECT_EQ(scene().countSelectedBodies(), 2);
    scene().selectByName("filter");
    // Upper and lower case matter, and a search that finds nothing clears the selection that was
    // there.
    EXPECT_EQ(scene().countSelectedBodies(), 0);
    scene().selectByName("");
    // Empty text is found in each name, so it selects all boxes.
    EXPECT_EQ(scene().countSelectedBodies(), 2);
}

// One drag moves a box, the other the view. Moving a box is an edit that reaches the module's
// stored placement, while panning only changes how the patch is seen.
TEST_F(GesturesTest, DraggingMovesTheSelectionAndShiftDragPans) {
    UnknownDorvel* a = shownAt("com.test.A", 1, 1, 0, 0);
    Body* box = pin(a, false, 0)->getBox();
    scene().onButton(at(PointerEvent::leftDown, 5, 5));
    scene().onDrag(at(PointerEvent::move, 25, -5));
    // Two steps of (20, -10) from the press at (5, 5) give (40, -20) in all. The box moves by the
    // pointer's travel and doesn't jump to put its corner under the pointer.
    scene().onDrag(at(PointerEvent::move, 45, -15));
    scene().onButton(at(PointerEvent::leftUp, 45, -15));
    EXPECT_NEAR(box->getPosition().x, 40, 1e-3);
    EXPECT_NEAR(box->getPosition().y, -20, 1e-3);
    // The module's own placement has to follow the box, or the move would be lost when the canvas
    // is filled again.
    EXPECT_NEAR(a->getPlacement(0).x, 40, 1e-3);
    // The whole gesture counts as one modification, however many drag steps it had.
    EXPECT_EQ(instance->modified.load(), 1);

    // At zoom 2 the pan must still follow the pointer one to one. The pointer moves 10 and 4
    // window pixels, and the pan becomes 10 and -4: not halved, and with y turned round because
    // window y grows downwards.
    root().setZoom(2.0);
    PointerEvent press = at(PointerEvent::leftDown, -300, -200);
    scene().onButton(press);
    PointerEvent pan = press;
    pan.type = PointerEvent::move;
    // Here the middle button takes the place of shift for panning.
    pan.middleHeld = true;
    pan.x += 10;
    pan.y += 4;
    scene().onDrag(pan);
    EXPECT_FLOAT_EQ(scene().panX(), 10);
    EXPECT_FLOAT_EQ(scene().panY(), -4);
    // A middle double-click goes home.
    PointerEvent home = pan;
    home.type = PointerEvent::middleDouble;
    scene().onButton(home);
    EXPECT_FLOAT_EQ(scene().panX(), 0);
    EXPECT_DOUBLE_EQ(root().getZoom(), 1.0);
}

// The window is 800 by 600, and the centre of the radar lies 30 pixels in from its right and lower
// edges. A click there maps its distance from that centre to a pan of the scene.
TEST_F(GesturesTest, TheRadarBringsTheClickedPlaceToTheCentre) {
    // Nothing is painted in this test, so the overlay's place has to be worked out before a click
    // can hit it.
    scene().computeOverlayGeometry();
    PointerEvent centre;
    centre.type = PointerEvent::leftDown;
    centre.x = 800 - 30;
    centre.y = 600 - 30;
    scene().onButton(centre);
    EXPECT_FLOAT_EQ(scene().panX(), 0);
    EXPECT_FLOAT_EQ(scene().panY(), 0);
    PointerEvent edge = centre;
    edge.x = 800 - 10;
    scene().onButton(edge);
    // 20 pixels right of the radar's centre give 400, so one radar pixel stands for 20 of pan. The
    // sign is negative because the scene must move left to bring a place on the right to the
    // middle.
    EXPECT_FLOAT_EQ(scene().panX(), -400);  // half a window width
}

// The direction of the gesture doesn't matter, but the kinds of the two pins do, and a link that
// exists isn't made again.
TEST_F(GesturesTest, CablesAreDrawnEitherWayOnlyBetweenKindsAndBoxes) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    UnknownDorvel* b = shownAt("com.test.B", 1, 0, 100, -100);
    drawCable(pin(b, false, 0), pin(a, true, 0));  // from the input to the output
    ASSERT_EQ(root().getLinkList().size(), 1u);
    // Stored with the producer first although the drag began at the input. Code that compares
    // links relies on this order.
    EXPECT_EQ(root().getLinkList().front(), (LinkInfo{a->getUID(), 0, b->getUID(), 0}));
    EXPECT_EQ(scene().mode, modeIdle);
    EXPECT_TRUE(scene().pendingPins.empty());
    drawCable(pin(a, true, 0), pin(b, false, 0));  // again: nothing proposed
    // Still the one command from the first cable: a repeated link leaves no empty undo step.
    EXPECT_EQ(undo->commandCount(), 1u);

    UnknownDorvel* m = addModule("com.test.Midi", 0, 0);
    // The module is added without ports and given a MIDI input here, and its box is made only
    // afterwards, so that there is a pin to drop on.
    m->setPortCount(portInput, portMIDI, 1);
    m->createChannels();
    createBody(&scene(), m, Point3{100, 100, 0}, 30, 20);
    drawCable(pin(a, true, 0), pin(m, false, 0));  // sample to MIDI
    // Sample and MIDI ports don't join, even with the right directions.
    EXPECT_EQ(root().getLinkList().size(), 1u);
}

// A drop that links nothing must clear its pending pins all the same, or the next cable would
// start from the old pin as well.
TEST_F(GesturesTest, ADropOnALinkThatExistsEndsTheGestureAndTheNextDragStartsAfresh) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    // Two inputs: the first takes the link, and the second stays free as the place where a
    // leftover pin would show.
    UnknownDorvel* b = shownAt("com.test.B", 2, 0, 100, -100);
    UnknownDorvel* m = addModule("com.test.MidiSource", 0, 0);
    m->setPortCount(portOutput, portMIDI, 1);
    m->createChannels();
    createBody(&scene(), m, Point3{-200, -100, 0}, 30, 20);
    drawCable(pin(a, true, 0), pin(b, false, 0));
    drawCable(pin(a, true, 0), pin(b, false, 0));  // the link is there already
    EXPECT_TRUE(scene().pendingPins.empty());
    EXPECT_EQ(scene().mode, modeIdle);
    // A MIDI cable dropped on a sample input links nothing, from no earlier pin either.
    drawCable(pin(m, true, 0), pin(b, false, 1));
    // Had A's output stayed pending after the refused drop, this one would have linked it to B's
    // second input and there would be two links.
    EXPECT_EQ(root().getLinkList().size(), 1u);
    EXPECT_EQ(undo->commandCount(), 1u);
    EXPECT_TRUE(scene().pendingPins.empty());
}

// With shift held, one drop runs on from the two pins touched and pairs the ports that follow,
// until one side has no more.
TEST_F(GesturesTest, AShiftDropLinksConsecutivePorts) {
    UnknownDorvel* eight = shownAt("com.test.Eight", 0, 8, -300, 100);
    UnknownDorvel* four = shownAt("com.test.Four", 4, 0, 100, -100);
    drawCable(pin(eight, true, 2), pin(four, false, 0), true);
    std::vector<LinkInfo> expected;
    // Outputs 2, 3, 4 and 5 go to inputs 0, 1, 2 and 3. The smaller module sets the end: outputs 6
    // and 7 have no partner.
    for (uint32_t i = 0; i < 4; ++i) expected.push_back(LinkInfo{eight->getUID(), 2 + i, four->getUID(), i});
    EXPECT_EQ(root().getLinkList(), expected);
    // The four links are one bundle, so a single undo removes them together.
    EXPECT_EQ(undo->commandCount(), 1u);
}

// Seen from inside, a group's own ports change roles: its input gives signal and its output takes
// it. Joining the two passes the signal straight through the group.
TEST_F(GesturesTest, AGroupInputDroppedOnAGroupOutputPassesThrough) {
    auto* inner = new DorvelGroup(&root());
    inner->init(instance.get(), instance->getDSPInfo());
    inner->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    root().addDorvel(inner);
    scene().reset(inner);
    // reset only changes the group shown. The group's own pins are found after the scene is filled
    // from it.
    fillScene(scene(), *inner);
    Connector* in = pin(inner, true, 0);  // the group's input, a source inside it
    Connector* out = pin(inner, false, 0);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // The group's input pins stand near the upper edge and its output pins near the lower one, at
    // 280 and -280 around a centre of 0.
    EXPECT_FLOAT_EQ(in->getPosition().y, 280);
    EXPECT_FLOAT_EQ(out->getPosition().y, -280);
    drawCable(in, out);
    // Both ends carry the group's own uid. The code must not take such a link for a module feeding
    // itself.
    const std::vector<LinkInfo> expected{LinkInfo{inner->getUID(), 0, inner->getUID(), 0}};
    EXPECT_EQ(inner->getLinkList(), expected);
    EXPECT_NE(scene().findCable(expected.front()), nullptr);
    scene().reset(&root());
}

// Dragging from a pin with selected cables takes them off that pin and keeps their other ends,
// which are then linked to the pin they are dropped on.
TEST_F(GesturesTest, GrabbingSelectedCablesReplugsTheirFarEnds) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    UnknownDorvel* b = shownAt("com.test.B", 1, 0, 0, -100);
    UnknownDorvel* c = shownAt("com.test.C", 1, 0, 200, -100);
    UnknownDorvel* d = shownAt("com.test.D", 1, 0, 300, -150);
    drawCable(pin(a, true, 0), pin(b, false, 0));
    drawCable(pin(a, true, 0), pin(c, false, 0));
    ASSERT_EQ(root().getLinkList().size(), 2u);
    // Only selected cables are grabbed. With none selected the same press would start a new cable.
    for (GLObject* node : scene().getChildren())
        if (auto* cable = dynamic_cast<Cable*>(node)) cable->setSelected(true);
    // Press on the shared source pin, drag: both cables go; drop both far ends on D's input?
    // They are inputs like D's: the far ends are B's and C's inputs, linked again to a new output.
    UnknownDorvel* e = shownAt("com.test.E", 0, 1, -300, 0);
    scene().onButton(centreOf(pin(a, true, 0), PointerEvent::leftDown));
    // The press alone removes nothing: the links go with the first drag, so a simple click on the
    // pin leaves the patch as it is.
    EXPECT_EQ(scene().mode, modePinGrabbed);
    scene().onDrag(centreOf(pin(e, true, 0), PointerEvent::move));
    // The old links are gone from the graph during the drag, not just hidden, so this is the state
    // a gesture broken off here would leave.
    EXPECT_TRUE(root().getLinkList().empty());
    EXPECT_EQ(scene().mode, modeDrawingCables);
    scene().onButton(centreOf(pin(e, true, 0), PointerEvent::leftUp));
    // B and C keep their inputs, and both are now fed by E. The order is that in which the cables
    // were drawn.
    const std::vector<LinkInfo> expected{LinkInfo{e->getUID(), 0, b->getUID(), 0}, LinkInfo{e->getUID(), 0, c->getUID(), 0}};
    EXPECT_EQ(root().getLinkList(), expected);
    // The gesture is two history steps, taking off and linking again, so it needs two undos to
    // bring back the links from A.
    ASSERT_TRUE(undo->undo());
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(root().getLinkList().size(), 2u);
    (void)d;
}

// With Option held, a drag takes M out of its chain and closes the gap from E to F. Dropped on the
// cable from C to D, M is put in between.
TEST_F(GesturesTest, OptionDragPullsAModuleOutAndDropsItIntoACable) {
    UnknownDorvel* e = shownAt("com.test.E", 0, 1, -300, 200);
    UnknownDorvel* m = shownAt("com.test.M", 1, 1, -300, 100);
    UnknownDorvel* f = shownAt("com.test.F", 1, 0, -300, 0);
    UnknownDorvel* c = shownAt("com.test.C", 0, 1, 200, 200);
    UnknownDorvel* d = shownAt("com.test.D", 1, 0, 200, -200);
    drawCable(pin(e, true, 0), pin(m, false, 0));
    drawCable(pin(m, true, 0), pin(f, false, 0));
    drawCable(pin(c, true, 0), pin(d, false, 0));
    ASSERT_EQ(root().getLinkList().size(), 3u);

    Body* box = pin(m, false, 0)->getBox();
    const Point3 start = box->getPosition();
    // The last argument of at() is the Option key. It stays held in each step through to the
    // release, which is what asks for the insertion.
    scene().onButton(at(PointerEvent::leftDown, start.x + 5, start.y + 5, false, true));
    scene().onDrag(at(PointerEvent::move, start.x + 15, start.y + 5, false, true));
    // E to M and M to F have become E to F, so the signal still gets through without M.
    const std::vector<LinkInfo> bypassed{LinkInfo{c->getUID(), 0, d->getUID(), 0}, LinkInfo{e->getUID(), 0, f->getUID(), 0}};
    // Links taken off and made again change their place in the list, so both sides are sorted.
    // Each producer here has just one link, which makes its id enough for a fixed order.
    auto sorted = [](std::vector<LinkInfo> list) {
        std::sort(list.begin(), list.end(), [](const LinkInfo& x, const LinkInfo& y) { return x.producerId < y.producerId; });
        return list;
    };
    EXPECT_EQ(sorted(root().getLinkList()), sorted(bypassed));

    // On to the C to D cable, which runs straight down at x = 200 + half a pin: put M's
    // output pin over its middle and release with Option held.
    Connector* out = pin(m, true, 0);
    Cable* target = scene().findCable(LinkInfo{c->getUID(), 0, d->getUID(), 0});
    ASSERT_NE(target, nullptr);
    const Point3 middle = bezierPoint(target->controlPoints(), 0.5f);
    const float midX = middle.x, midY = middle.y;
    // How far the output pin must travel. The extra 1 puts the middle of the cable just inside the
    // pin and not on its very edge, where rounding could decide the hit.
    const float dx = midX - out->getPosition().x - 1, dy = midY - out->getPosition().y - 1;
    const Point3 now = box->getPosition();
    // The box follows the pointer's travel, so the offset is added to the last pointer place,
    // start.x + 15, and not to the start.
    scene().onDrag(at(PointerEvent::move, start.x + 15 + dx, start.y + 5 + dy, false, true));
    // A step looks at the pins where they were before it: one more, holding still.
    scene().onDrag(at(PointerEvent::move, start.x + 15 + dx, start.y + 5 + dy, false, true));
    // The cable under the pin is noted during the drag already. The release uses what the last
    // step found.
    EXPECT_FALSE(scene().insertCables.empty());
    scene().onButton(at(PointerEvent::leftUp, start.x + 15 + dx, start.y + 5 + dy, false, true));
    (void)now;
    // C to D is replaced by C to M and M to D, and the bridge from E to F stays: M does not go
    // back to its old place.
    const std::vector<LinkInfo> inserted{LinkInfo{c->getUID(), 0, m->getUID(), 0}, LinkInfo{e->getUID(), 0, f->getUID(), 0},
                                         LinkInfo{m->getUID(), 0, d->getUID(), 0}};
    EXPECT_EQ(sorted(root().getLinkList()), sorted(inserted));
    // Five modules and three links, counted in what would be saved, so the file agrees with the
    // graph after all the replugging.
    EXPECT_EQ(savedCounts(), std::make_pair(5, 3));
}

// Deleting one end of a cable takes the cable too, although neither it nor the other module is
// selected. The undo must therefore restore more than the selection held.
TEST_F(GesturesTest, DeleteAndUndoBringBackACableToAnUnselectedModule) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    UnknownDorvel* b = shownAt("com.test.B", 1, 0, 100, -100);
    drawCable(pin(a, true, 0), pin(b, false, 0));
    pin(a, true, 0)->getBox()->setSelected(true);
    const std::string uid = a->getUID();
    EXPECT_TRUE(scene().handleKey(0, 127));
    EXPECT_EQ(root().findDorvel(uid), nullptr);
    EXPECT_TRUE(root().getLinkList().empty());
    // The cable and the delete: module and link go in one step, so a single undo brings both back.
    EXPECT_EQ(undo->commandCount(), 2u);
    ASSERT_TRUE(undo->undo());
    ASSERT_EQ(root().getLinkList().size(), 1u);
    // The link alone isn't enough, the cable has to be drawn again between the new box and the one
    // that never left.
    EXPECT_NE(scene().findCable(root().getLinkList().front()), nullptr);
    ASSERT_TRUE(undo->redo());
    EXPECT_TRUE(root().getLinkList().empty());
    EXPECT_EQ(root().getMembers().size(), 1u);
    // The saved form holds only B and no link that points at the deleted module.
    EXPECT_EQ(savedCounts(), std::make_pair(1, 0));
}

// A paste is placed in one of two ways: shifted from the original by the canvas's paste count, or
// with its upper left module on a given point.
TEST_F(GesturesTest, CopyPasteShiftsByThePasteCountAndAnchorsAtAPoint) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, 10, 50);
    UnknownDorvel* b = shownAt("com.test.B", 1, 0, 40, 20);
    drawCable(pin(a, true, 0), pin(b, false, 0));
    std::vector<GLObject*> both{pin(a, true, 0)->getBox(), pin(b, false, 0)->getBox()};
    ASSERT_TRUE(undo->submit(new CutSelectionCommand(&root(), both, instance.get(), CutSelectionCommand::modeCopy,
                                                     "Copy Selection")));
    ASSERT_FALSE(clipboard.text.empty());
    canvas->pasteCount = 1;
    auto* first = new PasteSelectionCommand(&root(), instance.get());
    ASSERT_TRUE(undo->submit(first));
    ASSERT_EQ(first->pastedUIDs().size(), 2u);
    for (const std::string& uid : first->pastedUIDs()) {
        const WindowPlacement place = root().findDorvel(uid)->getPlacement(0);
        // A paste count of 1 shifts by 10 in x and y: (10, 50) becomes (20, 60) and (40, 20)
        // becomes (50, 30). The modules are told apart by place, so their order in the list
        // doesn't matter.
        EXPECT_TRUE((place.x == 20 && place.y == 60) || (place.x == 50 && place.y == 30)) << place.x << " " << place.y;
    }
    EXPECT_EQ(root().getLinkList().size(), 1u);  // the cable was not selected: not copied
    // Changed on purpose although the anchor is used: the expected places below have no shift from
    // it.
    canvas->pasteCount = 2;
    auto* anchored = new PasteSelectionCommand(&root(), instance.get());
    anchored->useAnchor = true;
    anchored->anchorX = -100;
    anchored->anchorY = -100;
    ASSERT_TRUE(undo->submit(anchored));
    for (const std::string& uid : anchored->pastedUIDs()) {
        const WindowPlacement place = root().findDorvel(uid)->getPlacement(0);
        // a, the upper left one, is the reference: it lands on the anchor, b keeps its offset.
        EXPECT_TRUE((place.x == -100 && place.y == -100) || (place.x == -70 && place.y == -130)) << place.x;
    }
    // Two originals and two pastes of two. The paste gives its modules uids of their own, so
    // copies and originals live side by side.
    EXPECT_EQ(root().getMembers().size(), 6u);
    EXPECT_EQ(savedCounts(), std::make_pair(6, 1));
    // A redo brings the same modules back where they were, whatever the paste count is now.
    const std::vector<std::string> pasted = anchored->pastedUIDs();
    ASSERT_TRUE(undo->undo());
    // A count the paste never saw. If the redo worked out its places afresh from it, they would
    // move.
    canvas->pasteCount = 7;
    ASSERT_TRUE(undo->redo());
    // The uids have to stay the same as well, since later commands in the history may name these
    // modules.
    EXPECT_EQ(anchored->pastedUIDs(), pasted);
    for (const std::string& uid : pasted) {
        ASSERT_NE(root().findDorvel(uid), nullptr);
        const WindowPlacement place = root().findDorvel(uid)->getPlacement(0);
        EXPECT_TRUE((place.x == -100 && place.y == -100) || (place.x == -70 && place.y == -130)) << place.x;
    }
    ASSERT_TRUE(undo->undo());
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(root().getMembers().size(), 2u);
    ASSERT_TRUE(undo->undo());  // the copy
    // The copy is a history step too, and its undo takes its text off the clipboard.
    EXPECT_TRUE(clipboard.text.empty());
}

// The clipboard can refuse the text. A cut that went on regardless would delete modules that exist
// nowhere else, so the command must fail as a whole and leave the patch untouched.
TEST_F(GesturesTest, ACutOrCopyTheClipboardDoesNotTakeChangesNothing) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    UnknownDorvel* b = shownAt("com.test.B", 1, 0, 100, -100);
    drawCable(pin(a, true, 0), pin(b, false, 0));
    std::vector<GLObject*> both{pin(a, true, 0)->getBox(), pin(b, false, 0)->getBox()};
    clipboard.refuses = true;
    instance->modified = 0;
    // Not 0, because drawing the cable already made a command. The refused ones must add nothing
    // to it.
    const size_t commands = undo->commandCount();
    for (int32_t mode : {CutSelectionCommand::modeCut, CutSelectionCommand::modeCopy}) {
        SCOPED_TRACE(mode);
        EXPECT_FALSE(undo->submit(new CutSelectionCommand(&root(), both, instance.get(), mode, "Cut Selection")));
        EXPECT_EQ(root().getMembers().size(), 2u);
        EXPECT_EQ(root().getLinkList().size(), 1u);
        // The drawn cable is checked as well as the link, as a failed cut could leave the graph
        // whole but the canvas without it.
        EXPECT_NE(scene().findCable(root().getLinkList().front()), nullptr);
    }
    EXPECT_EQ(undo->commandCount(), commands);
    EXPECT_EQ(instance->modified.load(), 0);
}

// A module whose file is gone, pasted while the editor shows, is built as a layout load builds it
// where it asks nothing: the path kept and one log line, no file dialog (a paste of many such
// modules stacked one modal dialog each inside the host's idle call).
TEST_F(GesturesTest, APastedModuleWhoseFileIsGoneKeepsItsPathAsALoadDoesAndAsksNothing) {
    test::layout::RegistryScope registry;
    struct EditorWindow : MainWindowInterface {
        void onPlayToggleKey() override {}
        void close() override {}
        WindowPlacement getWindowPlacement() override { return {}; }
        wxWindow* getParentWindow() override { return nullptr; }
    } window;
    std::vector<OpenFileRequest> dialogs;
    // Records each request and answers with another path, so a paste that did ask would show
    // twice: in the list and in the parameter's value.
    setFileChooser([&](const OpenFileRequest& request) {
        dialogs.push_back(request);
        return std::string("/chosen/other.wav");
    });
    const std::string gone = "/gone/take.wav";
    const std::string notFound = "Probe: media file not found: " + gone;
    TempFolder folder;
    const std::string path = folder.file("gone.dorvel");
    // Written by hand with one module whose parameter 1 names a file that isn't there. The load
    // below gives the result that the paste is measured against.
    std::ofstream(path) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n\t<DorvelGroup id=\"G_top\">\n"
                        << "\t\t<Dorvel type=\"" << test::layout::probeType << "\" id=\"D_probe\">\n"
                        << "\t\t\t<Parameter id=\"1\">" << gone << "</Parameter>\n\t\t</Dorvel>\n"
                        << "\t</DorvelGroup>\n</BoardLayout>\n";
    LogCapture log;
    // The errors logged from a given position on, so those of the paste can be told from those of
    // the load. The min keeps the start within the list if fewer lines are there.
    auto said = [&](size_t from) {
        const std::vector<std::string> all = log.texts("E:");
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
    };
    // Loaded before the window is set, which is the case in which nothing can be asked.
    std::unique_ptr<DorvelGroup> loaded(XMLSerializer().load(path, instance.get(), nullptr));
    ASSERT_NE(loaded, nullptr);
    Dorvel* original = loaded->findDorvel("D_probe");
    ASSERT_NE(original, nullptr);
    const std::string loadedPath = original->getParameter(1)->getStringValue();
    const std::vector<std::string> loadSaid = said(0);
    std::ostringstream selection;
    SelectionSerializer().saveSingleSelection(*original, selection);
    // The text is put on the clipboard directly, so the test doesn't depend on the copy command.
    clipboard.text = selectionClipboardText(selection.str());

    instance->mainWindow = &window;
    auto* paste = new PasteSelectionCommand(&root(), instance.get());
    const bool pasted = undo->submit(paste);
    // Window and chooser are taken away before the first check that can leave the test. Both refer
    // to locals of this function, and the instance and the chooser outlive them.
    instance->mainWindow = nullptr;
    setFileChooser(nullptr);
    ASSERT_TRUE(pasted);
    // The message is built only when the check fails, so front() isn't called on the empty list.
    EXPECT_TRUE(dialogs.empty()) << "a dialog titled \"" << dialogs.front().title << "\"";
    ASSERT_EQ(paste->pastedUIDs().size(), 1u);
    EXPECT_EQ(root().findDorvel(paste->pastedUIDs()[0])->getParameter(1)->getStringValue(), loadedPath);
    EXPECT_EQ(loadedPath, gone);
    EXPECT_EQ(loadSaid, std::vector<std::string>{notFound});
    // Exactly the lines of the load once more: one for the missing file, neither silent nor said
    // twice.
    EXPECT_EQ(said(loadSaid.size()), loadSaid);
}

// Whatever another program left on the clipboard must be harmless: nothing, plain text, or a
// selection cut off in the middle of a tag. Submit returns false, and neither history, modified
// count nor patch changes.
TEST_F(GesturesTest, ForeignOrEmptyClipboardTextMakesNoHistory) {
    instance->modified = 0;
    for (const std::string& text : {std::string(), std::string("hello"), std::string("<DorvelSelection><Dorvel")}) {
        clipboard.text = text;
        EXPECT_FALSE(undo->submit(new PasteSelectionCommand(&root(), instance.get()))) << text;
    }
    EXPECT_EQ(undo->commandCount(), 0u);
    EXPECT_EQ(instance->modified.load(), 0);
    EXPECT_TRUE(root().getMembers().empty());
}

// Grouping moves the chosen modules and the links between them into a new group. Links that cross
// its border are dropped, and the undo has to bring those back as well.
TEST_F(GesturesTest, GroupingTakesTheCabledPairInsideAndUndoRestoresAll) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    UnknownDorvel* b = shownAt("com.test.B", 1, 1, 0, 0);
    UnknownDorvel* third = shownAt("com.test.Third", 1, 0, 200, -100);
    drawCable(pin(a, true, 0), pin(b, false, 0));
    drawCable(pin(b, true, 0), pin(third, false, 0));
    int asked = 0;
    // Fills in the answers in both rounds but accepts only in the second. So the first round also
    // shows that the values of a cancelled dialog are not used.
    setGroupPropertiesAsker([&](DorvelGroup&, GroupProperties& properties) {
        ++asked;
        properties.name = "Pair";
        properties.sampleIn = 1;
        properties.sampleOut = 2;
        return asked > 1;  // the first time the dialog is cancelled
    });
    std::vector<GLObject*> pair{pin(a, true, 0)->getBox(), pin(b, false, 0)->getBox()};
    EXPECT_FALSE(undo->submit(new GroupSelectionCommand(&root(), pair, WindowPlacement{5, 5, 0, 0}, instance.get())));
    EXPECT_EQ(root().getMembers().size(), 3u);
    // The two cables drawn above and nothing from the cancelled grouping.
    EXPECT_EQ(undo->commandCount(), 2u);

    auto* grouping = new GroupSelectionCommand(&root(), pair, WindowPlacement{5, 5, 0, 0}, instance.get());
    ASSERT_TRUE(undo->submit(grouping));
    auto* group = dynamic_cast<DorvelGroup*>(root().findDorvel(grouping->getGroupUID()));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getName(), "Pair");
    EXPECT_EQ(group->getMembers().size(), 2u);
    EXPECT_EQ(group->getLinkList().size(), 1u);
    // B to Third crosses the border. It isn't led through one of the group's ports but removed,
    // which leaves the root without links.
    EXPECT_TRUE(root().getLinkList().empty());
    // The new group and Third.
    EXPECT_EQ(root().getMembers().size(), 2u);

    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(root().getMembers().size(), 3u);
    EXPECT_EQ(root().getLinkList().size(), 2u);
    ASSERT_TRUE(undo->redo());
    // The command keeps the answers of its first run. A redo that asked again could be cancelled
    // or give another group.
    EXPECT_EQ(asked, 2);  // no dialog on redo
    // Looked up anew, as the pointer from before the undo must not be used after the group was
    // taken apart.
    group = dynamic_cast<DorvelGroup*>(root().findDorvel(grouping->getGroupUID()));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getName(), "Pair");
    // The two outputs come from the answer given at the first run, so the redo restored the port
    // counts along with the name.
    EXPECT_EQ(group->getPorts(portOutput).size(), 2u);
    // The third module beside the group, the pair and its cable inside it (the group is an
    // element of its own kind).
    EXPECT_EQ(savedCounts(), std::make_pair(3, 1));
    // The asker refers to a local counter, so it is taken away before the test ends.
    setGroupPropertiesAsker(nullptr);
}

// A module renamed to the name it has is no edit; to another name it is one.
TEST_F(GesturesTest, ARenameToTheSameNameIsNoEdit) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    const std::string name = a->getName();
    instance->modified = 0;
    // The edit count only grows and is compared before and after, whatever the setup has added to
    // it.
    const uint32_t edits = instance->editCount();
    a->setName(name);
    EXPECT_EQ(instance->editCount(), edits) << "the same name";
    EXPECT_EQ(instance->modified.load(), 0);
    a->setName(name + " 2");
    EXPECT_EQ(a->getName(), name + " 2");
    EXPECT_GT(instance->editCount(), edits) << "a new name";
}

// What changes nothing saved is no edit the host hears of (the instance's edit count, which its
// idle tick turns into audioMasterUpdateDisplay), nor does it mark the patch modified: a copy and
// its undo, and a group dialog cancelled, for a new group or an existing one. A grouping is.
TEST_F(GesturesTest, ACopyAndACancelledGroupDialogAreNoEdits) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    UnknownDorvel* b = shownAt("com.test.B", 1, 1, 0, 0);
    drawCable(pin(a, true, 0), pin(b, false, 0));
    std::vector<GLObject*> pair{pin(a, true, 0)->getBox(), pin(b, false, 0)->getBox()};
    instance->modified = 0;
    const uint32_t edits = instance->editCount();
    ASSERT_TRUE(undo->submit(new CutSelectionCommand(&root(), pair, instance.get(), CutSelectionCommand::modeCopy,
                                                     "Copy Selection")));
    EXPECT_FALSE(clipboard.text.empty());
    // The undo of a step that wasn't an edit must not become one, and it must not take the
    // modified count below 0.
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(instance->editCount(), edits) << "the copy";
    // Held by reference in the asker, so setting it to true later turns the same asker from cancel
    // to accept.
    bool answer = false;
    setGroupPropertiesAsker([&](DorvelGroup&, GroupProperties& properties) {
        properties.name = "Pair";
        return answer;
    });
    EXPECT_FALSE(undo->submit(new GroupSelectionCommand(&root(), pair, WindowPlacement{5, 5, 0, 0}, instance.get())));
    // The same dialog for a group that exists. Cancelling must also drop the name the asker has
    // already written into the properties.
    EXPECT_FALSE(undo->submit(new EditGroupCommand(&root(), instance.get())));
    EXPECT_EQ(instance->editCount(), edits) << "a cancelled dialog";
    EXPECT_EQ(instance->modified.load(), 0);
    answer = true;
    ASSERT_TRUE(undo->submit(new GroupSelectionCommand(&root(), pair, WindowPlacement{5, 5, 0, 0}, instance.get())));
    EXPECT_GT(instance->editCount(), edits);
    // An accepted grouping counts as one modification, though it moves two modules and a cable.
    EXPECT_EQ(instance->modified.load(), 1);
    setGroupPropertiesAsker(nullptr);
}

// Without an asker of the test's own, grouping asks through the "Group Properties" dialog.
class GroupPropertiesAnswer : public wxExpectModalBase<GroupConfigDialog> {
protected:
    // Called in place of showing the dialog. The values go in through the real fields and are read
    // back by the dialog's own code, with wxID_OK standing for the button.
    int OnInvoked(GroupConfigDialog* dialog) const override {
        dialog->nameField()->SetValue("Duo");
        dialog->countField(0)->SetValue("1");  // audio inputs
        dialog->countField(5)->SetValue("2");  // audio outputs
        return wxID_OK;
    }
};

TEST_F(GesturesTest, GroupingAsksThroughTheGroupPropertiesDialog) {
    UnknownDorvel* a = shownAt("com.test.A", 0, 1, -200, 100);
    UnknownDorvel* b = shownAt("com.test.B", 1, 1, 0, 0);
    drawCable(pin(a, true, 0), pin(b, false, 0));
    // With no asker set, the command falls back to the real dialog.
    setGroupPropertiesAsker(nullptr);
    std::vector<GLObject*> pair{pin(a, true, 0)->getBox(), pin(b, false, 0)->getBox()};
    auto* grouping = new GroupSelectionCommand(&root(), pair, WindowPlacement{5, 5, 0, 0}, instance.get());
    // Fails if the submit brings up no dialog or one of another class, and it keeps a modal loop
    // from waiting for a user who isn't there.
    wxTEST_DIALOG(ASSERT_TRUE(undo->submit(grouping)), GroupPropertiesAnswer());
    auto* group = dynamic_cast<DorvelGroup*>(root().findDorvel(grouping->getGroupUID()));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getName(), "Duo");
    // Shows that fields 0 and 5 end up as sample inputs and outputs and not in some other port
    // count.
    EXPECT_EQ(group->getPortCount(portInput, portSample), 1u);
    EXPECT_EQ(group->getPortCount(portOutput, portSample), 2u);
}

// Two commands that deal with whole groups. Changing the shown group must cope with one deleted
// since, and merging a layout has to give its content back on undo.
TEST_F(GesturesTest, ChangingToAGroupThatIsGoneFailsAndMergeMovesALayoutIn) {
    auto* inner = new DorvelGroup(&root());
    inner->init(instance.get(), instance->getDSPInfo());
    root().addDorvel(inner);
    auto* change = new ChangeGroupCommand(&root(), inner, instance.get());
    EXPECT_EQ(change->getName(), "Change active group");
    ASSERT_TRUE(undo->submit(change));
    EXPECT_EQ(canvas->getGroup(), inner);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(canvas->getGroup(), &root());
    // Deleted outside the history while the redo that would show it is still waiting.
    delete root().removeDorvel(inner->getUID(), true, true);
    EXPECT_FALSE(undo->redo());
    // After the failed redo the canvas stays on the root and never points at the deleted group.
    EXPECT_EQ(canvas->getGroup(), &root());

    // Made without a parent, as a layout is before it belongs to a patch.
    auto* loaded = new DorvelGroup(nullptr);
    loaded->init(instance.get(), instance->getDSPInfo());
    UnknownDorvel* x = addModule(*loaded, "com.test.X", 0, 1);
    UnknownDorvel* y = addModule(*loaded, "com.test.Y", 1, 0);
    ASSERT_TRUE(loaded->linkDorvels(LinkInfo{x->getUID(), 0, y->getUID(), 0}, true));
    auto* merge = new MergeGroupCommand(loaded, instance.get());
    EXPECT_EQ(merge->getName(), "Insert Layout");
    ASSERT_TRUE(undo->submit(merge));
    // Submitting a new command drops the redo that was waiting, here the change to the deleted
    // group.
    EXPECT_FALSE(undo->canRedo());
    EXPECT_EQ(root().getMembers().size(), 2u);
    EXPECT_EQ(root().getLinkList().size(), 1u);
    // The modules brought in are left selected, so they can be moved together at once.
    EXPECT_EQ(scene().countSelectedBodies(), 2);
    ASSERT_TRUE(undo->undo());
    EXPECT_TRUE(root().getMembers().empty());
    // The undo moves the modules and their link back into the loaded group and doesn't delete
    // them. The group must therefore live as long as the command may be undone or redone.
    EXPECT_EQ(loaded->getMembers().size(), 2u);
    EXPECT_EQ(loaded->getLinkList().size(), 1u);
}

}  // namespace
}  // namespace quorel::test
