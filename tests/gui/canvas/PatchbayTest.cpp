// The canvas window on a real patch of several groups, under Xvfb with Mesa: its first paint,
// a frame with boxes, cables, boundary pins, radar, group path and rubber band read back and
// written as a screenshot, and gestures and keys driven as toolkit events (and a few real ones
// through xdotool).

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/glcanvas.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/DorvelGroup.h"
#include "core/UnknownDorvel.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/Patchbay.h"
#include "gui/canvas/Scene.h"
#include "gui/main/ClipboardCommands.h"
#include "gui/widgets/EntryDialogs.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {
namespace {

// Builds a small patch afresh for each test, opens the canvas window on it and checks that input
// changes the scene, the patch and the undo history together. The patch is a source and a sink
// joined by one link, plus a group with a module of its own inside. A test finds a box or pin from
// its module, turns its centre into a window point and sends events there; the handlers run at
// once, so results can be checked on the next line. Drawing is checked by the pixels of a frame
// read back.
class PatchbayTest : public DocumentFixture {
protected:
    // A skip or a failed assertion leaves here early, and googletest still runs TearDown, which is
    // why the canvas pointer starts as null and is tested there. The patch is complete before the
    // canvas is built on it, so the first paint has something to show.
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        if (!wxGLCanvas::IsDisplaySupported(attributes)) GTEST_SKIP() << "no GLX visual";
        setClipboardAccess(&clipboard);
        root().setName("Main");
        source = place(addModule(root(), "com.test.Source", 0, 2), -150, 60);
        sink = place(addModule(root(), "com.test.Sink", 2, 0), 60, -80);
        // Joins the first pins and leaves output 1 and input 1 free for the gesture test to link
        // by a drag.
        ASSERT_TRUE(link(root(), *source, 0, *sink, 0));
        inner = new DorvelGroup(&root());
        inner->init(instance.get(), instance->getDSPInfo());
        inner->setName("Inner");
        // Two and one channels make the three boundary pins that the group test counts.
        inner->setChannels(2, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        root().addDorvel(inner);
        place(inner, 150, 180);
        UnknownDorvel* inside = place(addModule(*inner, "com.test.Inside", 1, 1), 0, 0);
        // Seen from inside, the group is the producer at its input and the listener at its output,
        // so its own UID stands at the outer end of both links.
        ASSERT_TRUE(inner->linkDorvels(LinkInfo{inner->getUID(), 0, inside->getUID(), 0}, true));
        ASSERT_TRUE(inner->linkDorvels(LinkInfo{inside->getUID(), 0, inner->getUID(), 0}, true));

        frame = std::make_unique<TestFrame>(wxSize(800, 600), "patchbay");
        canvas = new Patchbay(instance.get(), &root(), frame->panel(), wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
        instance->patchbay = canvas;
        // Waits at most 50 rounds and stops as soon as the first paint has come. The assertion
        // below makes a canvas that never paints a failure of the setup, so no test body runs on
        // it.
        for (int i = 0; i < 50 && canvas->isFirstPaint(); ++i) pump(20);
        pump(50);
        ASSERT_FALSE(canvas->isFirstPaint());
    }
    // The order matters: the canvas lets go of the group and is destroyed while its parent frame
    // still exists, the instance's pointer to it is cleared, and then the frame goes. The pump
    // lets the toolkit handle what the destruction queued. The clipboard access is reset because
    // it points at a member of this fixture.
    void TearDown() override {
        if (canvas != nullptr) {
            canvas->setGroup(nullptr);
            canvas->Destroy();
            canvas = nullptr;
            instance->patchbay = nullptr;
        }
        frame.reset();
        pump();
        setClipboardAccess(nullptr);
    }

    // Returns its argument so that a module can be added and placed in one expression. The index 0
    // is the one the gesture test reads back with getPlacement(0).
    static UnknownDorvel* place(UnknownDorvel* module, float x, float y) {
        module->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        return module;
    }
    static DorvelGroup* place(DorvelGroup* group, float x, float y) {
        group->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        return group;
    }
    Scene& scene() { return *canvas->getScene(); }
    double scale() const { return canvas->getBackingScale(); }
    // A canvas point as a window point (window units, y from the top).
    wxPoint windowPoint(double x, double y) {
        // The viewport is in device pixels with the canvas origin at its middle and y upward.
        // Panning is added before zooming, y is turned over, and the division by the backing scale
        // gives window units. At zoom 1, no pan, scale 1 and a viewport of 800 x 600, the point
        // (-150, 60) becomes (250, 240).
        const double z = scene().getZoom();
        const double w = scene().viewport[2], h = scene().viewport[3];
        return {static_cast<int>((w / 2 + z * (x + scene().panX())) / scale()),
                static_cast<int>((h / 2 - z * (y + scene().panY())) / scale())};
    }
    // Walks the scene at each call, so the answer fits the scene as it is now. Gives null when the
    // module has no box, and the first one found when it has several.
    Body* boxOf(const Dorvel* module) {
        std::vector<Body*> boxes;
        Scene::findBodiesOf(scene().getChildren(), module, boxes);
        return boxes.empty() ? nullptr : boxes.front();
    }
    Connector* pinOf(const Dorvel* module, bool output, int32_t index) {
        return Scene::findConnector(scene().getChildren(), module->getUID(), output ? portOutput : portInput, index);
    }
    wxPoint centreOf(const Connector* pin) {
        // A position is the lower left corner, so half the size is added on both axes. The pin
        // must not be null.
        return windowPoint(pin->getPosition().x + pin->getWidth() / 2, pin->getPosition().y + pin->getHeight() / 2);
    }
    wxPoint centreOf(const Body* box) {
        return windowPoint(box->getPosition().x + box->getWidth() / 2, box->getPosition().y + box->getHeight() / 2);
    }
    void mouse(wxEventType type, const wxPoint& at, int modifiers = 0, bool leftHeld = false) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(canvas);
        // A synthesized event knows nothing of the real buttons, so the held state is set by hand.
        // A motion that belongs to a drag has to pass leftHeld, while a press or double click
        // implies it.
        event.m_leftDown = leftHeld || type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
        event.SetShiftDown((modifiers & wxMOD_SHIFT) != 0);
        event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
        event.SetAltDown((modifiers & wxMOD_ALT) != 0);
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    // Moves in four equal steps, the last of which lands on the release point. For a way of (40,
    // -20) the motions are at (10, -5), (20, -10), (30, -15) and (40, -20) from the start.
    void drag(const wxPoint& from, const wxPoint& to, int modifiers = 0) {
        mouse(wxEVT_LEFT_DOWN, from, modifiers);
        for (int step = 1; step <= 4; ++step)
            mouse(wxEVT_MOTION, from + (to - from) * step / 4, modifiers, true);
        mouse(wxEVT_LEFT_UP, to, modifiers);
    }
    void key(int code) {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    }
    // A frame drawn now and read back from the back buffer (rows from the bottom).
    wxImage frameImage() { return canvasFrame(*canvas, scene()); }
    static Rgb bytesOf(const RGBA& c) {
        auto byte = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
        return {byte(c.red), byte(c.green), byte(c.blue)};
    }
    // Each channel must be within the tolerance, the limit included: with 12, values of 100 and
    // 112 are near and 100 and 113 are not.
    static bool near(const Rgb& a, const Rgb& b, int tolerance = 12) {
        return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
               std::abs(a.blue - b.blue) <= tolerance;
    }

    // The toolkit reads this list up to the closing 0.
    static constexpr int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};
    DefaultSkin skin;
    MemoryClipboard clipboard;
    UnknownDorvel* source = nullptr;
    UnknownDorvel* sink = nullptr;
    DorvelGroup* inner = nullptr;
    std::unique_ptr<TestFrame> frame;
    Patchbay* canvas = nullptr;
};

TEST_F(PatchbayTest, TheFirstPaintFillsTheSceneAndAFrameShowsEveryOverlay) {
    // Three boxes, one cable, no boundary pins (the root group's ports are not drawn inside it).
    int boxes = 0, cables = 0;
    for (GLObject* node : scene().getChildren()) {
        boxes += dynamic_cast<Body*>(node) != nullptr;
        cables += dynamic_cast<Cable*>(node) != nullptr;
    }
    // The source, the sink and the group; the module inside the group is not part of the scene
    // while the root is shown.
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(cables, 1);
    const wxSize client = canvas->GetClientSize();
    EXPECT_EQ(scene().viewport[2], static_cast<int>(client.x * scale()));
    EXPECT_EQ(scene().viewport[3], static_cast<int>(client.y * scale()));
    std::printf("backing scale %.1f, viewport %d x %d\n", scale(), scene().viewport[2], scene().viewport[3]);

    // A rubber band in progress from empty canvas.
    const wxPoint from = windowPoint(-250, -150), to = windowPoint(-20, -250);
    // The button stays down until the pixel checks are done, so the frame is drawn with the band
    // still in progress.
    mouse(wxEVT_LEFT_DOWN, from);
    mouse(wxEVT_MOTION, to, 0, true);
    EXPECT_EQ(scene().mode, modeBand);
    const wxImage image = frameImage();
    saveScreenshot(image, "canvas-window", 1);

    const double s = scale();
    const int w = scene().viewport[2], h = scene().viewport[3];
    // Background in a corner away from everything.
    EXPECT_TRUE(near(pixelAt(image, 5, 5), bytesOf(scene().backgroundColour))) << pixelAt(image, 5, 5);
    // The radar box's left edge, 50 device pixels from the right and 30 from the bottom.
    const int radarX = w - static_cast<int>(50 * s), radarY = h - 1 - static_cast<int>(30 * s);
    // Looks at three neighbouring columns, since the line may be rasterized a pixel to either
    // side. At scale 1 and 800 x 600 these are x 749 to 751 at y 569. The check after it, 10 units
    // further in, expects background, so the radar has to be an outline here and not a filled
    // area.
    bool radarSeen = false;
    for (int dx = -1; dx <= 1; ++dx)
        radarSeen = radarSeen || !near(pixelAt(image, radarX + dx, radarY), bytesOf(scene().backgroundColour), 20);
    EXPECT_TRUE(radarSeen) << pixelAt(image, radarX, radarY);
    EXPECT_TRUE(near(pixelAt(image, radarX + static_cast<int>(10 * s), radarY), bytesOf(scene().backgroundColour)));
    // The middle of the source box is not the background.
    Body* box = boxOf(source);
    ASSERT_NE(box, nullptr);
    const wxPoint middle = centreOf(box);
    // Window units times the scale give the image's pixels again. The tight tolerance of 4 lets
    // even a box colour close to the background count as drawn.
    EXPECT_FALSE(near(pixelAt(image, static_cast<int>(middle.x * s), static_cast<int>(middle.y * s)),
                      bytesOf(scene().backgroundColour), 4));
    mouse(wxEVT_LEFT_UP, to);
    EXPECT_EQ(scene().mode, modeIdle);  // caught nothing
}

TEST_F(PatchbayTest, AFrameInsideAGroupShowsItsPathAndBoundaryPins) {
    canvas->setGroup(inner);
    EXPECT_EQ(scene().groupPath(), "Main / Inner");
    int pins = 0;
    for (GLObject* node : scene().getChildren()) pins += dynamic_cast<Connector*>(node) != nullptr;
    // Counts direct children of the scene; the pins of the inner module's box hang below that box
    // and are not met here.
    EXPECT_EQ(pins, 3);
    const wxImage image = frameImage();
    saveScreenshot(image, "canvas-window-group", 1);
    // A boundary pin 20 device pixels below the top edge is drawn.
    Connector* first = nullptr;
    for (GLObject* node : scene().getChildren())
        if (auto* pin = dynamic_cast<Connector*>(node); pin != nullptr && pin->isOutputPin()) {
            first = pin;
            break;
        }
    ASSERT_NE(first, nullptr);
    // At zoom 1 without panning, the top edge is half the viewport height above the origin, so a
    // height of 600 puts the pin at y 280.
    EXPECT_FLOAT_EQ(first->getPosition().y, static_cast<float>(scene().viewport[3] * 0.5 - 20));
    const wxPoint at = centreOf(first);
    EXPECT_FALSE(near(pixelAt(image, static_cast<int>(at.x * scale()), static_cast<int>(at.y * scale())),
                      bytesOf(scene().backgroundColour), 4));
}

TEST_F(PatchbayTest, GesturesSelectMoveLinkDeleteAndEnterAGroup) {
    Body* box = boxOf(source);
    ASSERT_NE(box, nullptr);
    // A click selects the box and its pins alone.
    mouse(wxEVT_LEFT_DOWN, centreOf(box));
    mouse(wxEVT_LEFT_UP, centreOf(box));
    EXPECT_TRUE(box->isSelected());
    EXPECT_EQ(scene().countSelectedBodies(), 1);
    // A drag moves it by the pointer's way at zoom 1 and writes its placement.
    const Point3 before = box->getPosition();
    drag(centreOf(box), centreOf(box) + wxPoint(40, -20));
    // Window y grows downward and canvas y upward, so the drag by -20 raises the box by 20. The
    // slack of 1.5 covers window points cut to whole numbers.
    EXPECT_NEAR(box->getPosition().x - before.x, 40 * scale(), 1.5);
    EXPECT_NEAR(box->getPosition().y - before.y, 20 * scale(), 1.5);
    EXPECT_NEAR(source->getPlacement(0).x, box->getPosition().x, 0.01);

    // A cable from the source's second output to the sink's second input: one undoable link.
    const size_t history = instance->undoProcessor->commandCount();
    drag(centreOf(pinOf(source, true, 1)), centreOf(pinOf(sink, false, 1)));
    const LinkInfo drawn{source->getUID(), 1, sink->getUID(), 1};
    EXPECT_NE(scene().findCable(drawn), nullptr);
    EXPECT_EQ(instance->undoProcessor->commandCount(), history + 1);
    EXPECT_EQ(scene().mode, modeIdle);
    // Dropping again on the same pin proposes nothing.
    drag(centreOf(pinOf(source, true, 1)), centreOf(pinOf(sink, false, 1)));
    EXPECT_EQ(instance->undoProcessor->commandCount(), history + 1);

    // Delete takes the selected box and its cables; undo brings both back.
    key(WXK_ESCAPE);
    mouse(wxEVT_LEFT_DOWN, centreOf(boxOf(sink)));
    mouse(wxEVT_LEFT_UP, centreOf(boxOf(sink)));
    // Copied before the deletion, so that the lookup afterwards does not have to ask the removed
    // module.
    const std::string sinkUID = sink->getUID();
    key(WXK_DELETE);
    EXPECT_EQ(root().findDorvel(sinkUID), nullptr);
    EXPECT_TRUE(root().getLinkList().empty());
    // A single undo has to restore the module and both of its links, the one from the setup and
    // the one drawn above.
    ASSERT_TRUE(instance->undoProcessor->undo());
    EXPECT_EQ(root().getLinkList().size(), 2u);
    int cables = 0;
    for (GLObject* node : scene().getChildren()) cables += dynamic_cast<Cable*>(node) != nullptr;
    EXPECT_EQ(cables, 2);

    // Zoom steps by Page Up/Down, Home back; a shift-double-click on the group box enters it.
    key(WXK_PAGEDOWN);
    EXPECT_NEAR(root().getZoom(), 0.9, 1e-9);
    key(WXK_HOME);
    EXPECT_DOUBLE_EQ(root().getZoom(), 1.0);
    mouse(wxEVT_LEFT_DCLICK, centreOf(boxOf(inner)), wxMOD_SHIFT);
    EXPECT_EQ(canvas->getGroup(), inner);
    key(WXK_TAB);
    EXPECT_EQ(canvas->getGroup(), &root());
    // Going from group to group is an undoable step as well: undoing the Tab leads back into the
    // inner group.
    ASSERT_TRUE(instance->undoProcessor->undo());
    EXPECT_EQ(canvas->getGroup(), inner);
}

TEST_F(PatchbayTest, F2RenamesTheSelectedModuleAndAltASelectsAll) {
    mouse(wxEVT_LEFT_DOWN, centreOf(boxOf(sink)));
    mouse(wxEVT_LEFT_UP, centreOf(boxOf(sink)));
    // Has to be set up before the command is sent, because the rename handler stays in the
    // dialog's modal loop until something closes it. The callback fills in the name and sends the
    // OK button's event, which ends that loop.
    whenModalShown([](wxWindow* dialog) {
        static_cast<TextEntryDialog*>(dialog)->entryField()->SetValue("Renamed");
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(ok);
    });
    wxCommandEvent rename(wxEVT_MENU, Patchbay::renameCommandId);
    canvas->GetEventHandler()->ProcessEvent(rename);
    EXPECT_EQ(sink->getName(), "Renamed");
    wxCommandEvent all(wxEVT_MENU, Patchbay::selectAllCommandId);
    canvas->GetEventHandler()->ProcessEvent(all);
    EXPECT_EQ(scene().countSelectedBodies(), 3);
}

TEST_F(PatchbayTest, Latin1NamesMeasureAsTheirUTF8Forms) {
    // The font is loaded with the canvas's GL context current.
    ASSERT_TRUE(canvas->makeCurrent());
    TextureFont font(Skin::instance()->m_normalFont, 12);
    if (!font.isLoaded()) GTEST_SKIP() << "the skin's body font did not load";
    const float utf8 = font.advance("Caf\xC3\xA9 \xC3\x9F");
    // Comparing the two forms alone would also pass if both were cut off at the first accented
    // letter; this shows that the text after it counts.
    EXPECT_GT(utf8, font.advance("Caf"));
    EXPECT_FLOAT_EQ(font.advance("Caf\xE9 \xDF"), utf8);
}

TEST_F(PatchbayTest, ARealPointerSelectsABox) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    Body* box = boxOf(sink);
    ASSERT_NE(box, nullptr);
    frame->frame()->Raise();
    pump(100);
    // The X server counts device pixels; the toolkit's screen points are window units.
    const wxPoint logical = canvas->ClientToScreen(centreOf(box));
    // At a scale of 2, for instance, the logical point (300, 200) is (600, 400) for xdotool.
    const wxPoint at(static_cast<int>(logical.x * scale()), static_cast<int>(logical.y * scale()));
    const std::string command = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                " click 1 >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The click comes back through the X server some time after xdotool has ended, so the
    // selection is polled for up to 20 rounds.
    for (int i = 0; i < 20 && !box->isSelected(); ++i) pump(25);
    if (!box->isSelected()) GTEST_SKIP() << "the window manager did not hand the click over";
    EXPECT_EQ(scene().countSelectedBodies(), 1);
}

}  // namespace
}  // namespace quorel::test
