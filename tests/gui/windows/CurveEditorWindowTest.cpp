// The graphical envelopes' panel and curve editor on the display: opening, drawing, clicks and a
// real drag, the points saved and recalled.
#include <gtest/gtest.h>
#include <wx/scrolbar.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <string>

#include "gui/windows/EnvelopeGUI.h"
#include "modules/audio/Envelope.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel::test {
namespace {

// Other tests pick types from this table by index, so its order matters: entries 0 and 1 are used
// on their own.
constexpr const char* envelopeTypes[] = {"com.quorel.GraphicalTriggeredEnvelope", "com.quorel.GraphicalEnvelope_4",
                                         "com.quorel.GraphicalTriggeredEnvelopeSynced"};

// Delivers what a user's click would cause. The button gets a click, while a box gets a hand-made
// checkbox event, because wxCheckBox::SetValue changes the tick without sending one. Callers
// therefore set the box first; its current state travels in the event.
void press(EnvelopeGUI& panel, int id) {
    if (id == panel.buttonId()) {
        clickChild(&panel, id);
        return;
    }
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    if (id == panel.slideId()) event.SetInt(panel.slideBox()->GetValue());
    if (id == panel.optionId()) event.SetInt(panel.optionBox()->GetValue());
    panel.GetEventHandler()->ProcessEvent(event);
}

// There is no TearDown, so tests that open a window close the module's UI themselves. The panel
// member points to the panel opened last and is not reset when that panel goes away.
class CurveEditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        setUpWindows();
    }
    // A module of the type with its window open and its editor open, pumped until drawn.
    CurveView* openEditor(Envelope& envelope) {
        // Stores the panel in the fixture, since the tests reach the editor frame, the boxes and
        // the button ids through it.
        panel = openPanel<EnvelopeGUI>(envelope);
        if (panel == nullptr) return nullptr;
        press(*panel, panel->buttonId());
        pump(200);
        // Null stands for a panel that did not open as well as for an editor that did not, so
        // callers assert on the result before using it.
        return panel->editorFrame() ? panel->editorFrame()->view() : nullptr;
    }
    ModuleBench bench;
    EnvelopeGUI* panel = nullptr;
};

TEST_F(CurveEditorWindow, EveryFormOpensItsPanelAndOneEditor) {
    for (const char* typeId : envelopeTypes) {
        auto* envelope = dynamic_cast<Envelope*>(bench.make(typeId));
        ASSERT_NE(envelope, nullptr) << typeId;
        // One point now and a second one later give the reopened editor a count that shows whether
        // it read the module again.
        envelope->addPoint(0.5, 0.5);
        CurveView* view = openEditor(*envelope);
        ASSERT_NE(view, nullptr) << typeId;
        CurveViewFrame* frame = panel->editorFrame();
        EXPECT_EQ(frame->GetSize(), wxSize(640, 272)) << typeId;
        EXPECT_EQ(frame->GetTitle().utf8_string(), envelope->getName());
        EXPECT_EQ(frame->GetName(), "frame");
        EXPECT_EQ(view->GetName(), "panel");
        EXPECT_NE(frame->FindWindow(LayerHost::scrollBarId), nullptr);
        ASSERT_NE(frame->GetStatusBar(), nullptr);
        EXPECT_EQ(frame->GetStatusBar()->GetName(), "status_line");
        EXPECT_EQ(panel->optionBox()->GetLabel(), envelope->isBasicForm() ? "Output 0 pass last point"
                                                                          : "Force back to zero on retrigger");
        // Pressing again raises the same frame.
        press(*panel, panel->buttonId());
        EXPECT_EQ(panel->editorFrame(), frame);
        // Slide Mode goes to the module; the option box to its parameter.
        panel->slideBox()->SetValue(true);
        // The box was ticked just before; this sends the event that carries the tick to the
        // module, and the view must then report the same mode.
        press(*panel, panel->slideId());
        EXPECT_TRUE(envelope->getSlideMode());
        EXPECT_TRUE(view->getSlideMode());
        // Flips whatever the default is, so the parameter has to change for the check below to
        // pass.
        panel->optionBox()->SetValue(!panel->optionBox()->GetValue());
        press(*panel, panel->optionId());
        bool option = false;
        // The basic form keeps this option in parameter 0, the others in parameter 1, matching the
        // two labels above.
        envelope->getParameter(envelope->isBasicForm() ? 0 : 1)->getValue(option);
        EXPECT_EQ(option, panel->optionBox()->GetValue());
        // Closing and opening again builds a new editor whose layer reloads every point.
        envelope->addPoint(1.0, 0.25);
        frame->Close(true);
        // A closed wxWidgets frame is destroyed later, from the event loop, so the panel may still
        // hold it right after Close.
        pumpUntil([&] { return panel->editorFrame() == nullptr; });
        EXPECT_FALSE(panel->isEditorOpen());
        press(*panel, panel->buttonId());
        ASSERT_NE(panel->editorFrame(), nullptr);
        // The points at 0.5 and 1.0, the second of which was added behind the old editor's back.
        EXPECT_EQ(panel->editorFrame()->view()->graph()->getRecords().size(), 2u);
        // The editor goes with the panel.
        wxWindow* editor = panel->editorFrame();
        envelope->closeUI();
        pump(50);
        // The list is searched by address alone, so the pointer is never followed and may belong
        // to a frame that is already gone.
        EXPECT_EQ(wxTopLevelWindows.Find(editor), nullptr) << typeId;
    }
}

// A fresh envelope has no point, so its editor, opened with a real click on "Edit Envelope",
// draws the grid, frame lines and playhead only: no point, no curve, and a virtual width of
// ten units.
TEST_F(CurveEditorWindow, AFreshEnvelopesEditorShowsTheGridOnly) {
    for (const char* typeId : envelopeTypes) {
        auto* envelope = dynamic_cast<Envelope*>(bench.make(typeId));
        ASSERT_NE(envelope, nullptr) << typeId;
        EXPECT_TRUE(envelope->getPoints().empty()) << typeId;
        panel = openPanel<EnvelopeGUI>(*envelope);
        ASSERT_NE(panel, nullptr) << typeId;
        // A real pointer click needs the window on the screen, unlike the synthetic events used
        // elsewhere.
        windowOf(*envelope)->Show();
        pump(100);
        pointerClick(panel->FindWindow(panel->buttonId()));
        // The click goes through the X server, so the editor appears some time after pointerClick
        // returns.
        ASSERT_TRUE(pumpUntil([&] { return panel->editorFrame() != nullptr && panel->editorFrame()->IsShown(); }))
            << typeId;
        pump(200);
        TLLayerGraph* graph = panel->editorFrame()->view()->graph();
        ASSERT_NE(graph, nullptr);
        EXPECT_TRUE(graph->pointDots().empty()) << typeId;
        TLLayerGraph::Line left;
        // With no point there is nothing for the curve to start from, so no left segment is
        // reported.
        EXPECT_FALSE(graph->leftSegment(left)) << typeId;
        EXPECT_FALSE(graph->gridLines().empty()) << typeId;
        // The scale is in pixels per unit: at 128 the ten units come to 1280 pixels.
        EXPECT_EQ(graph->getVirtualWidth(), 10 * static_cast<int64_t>(graph->getScale())) << typeId;
        saveScreenshot(captureWindow(panel->editorFrame()), std::string("fresh_envelope_editor_") + typeId, 1);
        envelope->closeUI();
    }
}

TEST_F(CurveEditorWindow, ThePlayheadIsDrawnAtThePlayPosition) {
    // A bare parent for the layer: no points, a fixed play position of 1.5, and callbacks that do
    // nothing. Without a module or window behind it, what the layer draws depends on these answers
    // alone.
    struct Store : TLLayerGraphParent {
        void virtualSizeChanged() override {}
        void captureMouse() override {}
        void releaseMouse() override {}
        void setCursor(LayerCursor) override {}
        void showCoordinates(double, double) override {}
        const std::map<double, double>& getPoints() override { return points; }
        double getPosition() override { return 1.5; }
        void getPositions(std::vector<double>&) override {}
        // Leaves getPosition as the one source of the playhead; the list from getPositions stays
        // empty.
        bool hasMultiplePositions() override { return false; }
        void addPoint(double, double) override {}
        void deletePoint(double) override {}
        void setSlideMode(bool) override {}
        bool getSlideMode() override { return false; }
        std::map<double, double> points;
    } store;
    // The layer keeps a pointer to the store, so the store is declared first and outlives it.
    TLLayerGraph layer(&store);
    const wxRect area(0, 0, 410, 124);
    // The layer needs its area, then a tick, and is drawn last. Drawing goes to an off-screen
    // image, so no window has to be exposed.
    layer.layout(area, 0);
    layer.idle(50.0);
    const wxImage image = renderToImage(area.GetSize(), [&](wxDC& dc) { layer.draw(dc, area, 0, 0); });
    saveScreenshot(image, "curve_playhead", 2);
    // Column 192 (1.5 x 128) at view x 197: blue at half strength over white.
    const Rgb line = pixelAt(image, 197, 60);
    // Half-strength blue over white is about 128, 128, 255. The bounds on red catch both a solid
    // line, with red near 0, and a missing one, with red at 255.
    EXPECT_GT(line.blue, 230);
    EXPECT_LT(line.red, 160);
    EXPECT_GT(line.red, 90);
    // Six pixels to the right the background must be pure white, so the line is narrow and nothing
    // else is drawn there.
    EXPECT_EQ(pixelAt(image, 203, 60), (Rgb{255, 255, 255}));
}

TEST_F(CurveEditorWindow, AModuleDeletedWithItsEditorOpenTakesTheEditorAlong) {
    layout::Instance instance;
    // The test owns this module itself instead of using the bench, so that it can delete the
    // module while the window is open. The instance is declared first and thus outlives it.
    std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&instance, envelopeTypes[0], ""));
    ASSERT_NE(module, nullptr);
    module->init(&instance, instance.getDSPInfo());
    auto& envelope = dynamic_cast<Envelope&>(*module);
    envelope.addPoint(0.5, 0.5);
    ASSERT_NE(openEditor(envelope), nullptr);
    wxWindow* editor = panel->editorFrame();
    // No closeUI comes first: the module's destruction alone has to take down the window and the
    // editor. The fixture's panel pointer must not be used after this.
    module.reset();
    pump(100);
    EXPECT_EQ(wxTopLevelWindows.Find(editor), nullptr);
}

TEST_F(CurveEditorWindow, ClicksAddPointsAndTheDrawingShowsThemAndThePlayhead) {
    auto* envelope = dynamic_cast<Envelope*>(bench.make(envelopeTypes[0]));
    ASSERT_NE(envelope, nullptr);
    envelope->addPoint(0.5, 0.5);
    envelope->addPoint(1.5, 1.0);
    CurveView* view = openEditor(*envelope);
    ASSERT_NE(view, nullptr);
    TLLayerGraph& graph = *view->graph();
    // A click on graph row 40 of column 250 adds a point there; the status line shows it.
    click(view, 250 + 5, 40 + 12);
    pump(100);
    // The view adds 5 pixels on the left and 12 on top of the graph, so the click at 255, 52 lands
    // on column 250, row 40. The scale is a power of two, so 250 / 128 = 1.953125 is exact and the
    // map can be searched for it by equality.
    const double x = 250.0 / 128, y = graph.pixelToY(40);
    EXPECT_EQ(envelope->getPoints().count(x), 1u);
    // The text before y takes 15 characters, which leaves 15 of the 30 for the number itself.
    EXPECT_EQ(view->statusText(), std::string("x: 1.953125 y: ") + std::to_string(y).substr(0, 30 - 15));
    EXPECT_LE(view->statusText().size(), 30u);
    wxImage shot = captureWindow(view);
    saveScreenshot(shot, "curve_view", 1);
    // The point's dot, red, at its centre; the dot of the selected new point, blue.
    const int h = graph.getGraphHeight();
    // Column 64 is x 0.5 at 128 pixels per unit; the same 5 and 12 pixel offsets lead from the
    // graph to the view.
    const Rgb point = pixelAt(shot, 64 + 5, graph.yToPixel(0.5) + 12);
    EXPECT_GT(point.red, 200);
    EXPECT_LT(point.green, 60);
    EXPECT_TRUE(graph.getSelection().empty());  // a new point is not selected
    // The same spot now holds a point, so this click selects it instead of adding another.
    click(view, 250 + 5, 40 + 12);  // a click on it selects it
    pump(100);
    shot = captureWindow(view);
    // Right of the centre, where the polyline (which ends at the centre) does not cover it.
    const Rgb selected = pixelAt(shot, 250 + 5 + 3, 40 + 12);
    EXPECT_GT(selected.blue, 200);
    EXPECT_LT(selected.red, 60);
    // The client height loses 16 pixels to the scroll bar and 24 to the margins, 12 of them above
    // the graph.
    EXPECT_EQ(h, view->GetClientSize().GetHeight() - 16 - 24);
    // The playhead: a module that does not run shows it at 0; here the layer is told a position.
    graph.movePointAutomated(1.5, 0.75);
    EXPECT_DOUBLE_EQ(graph.getRecords().at(1.5).y, 0.75);
    EXPECT_EQ(envelope->getPoints().at(1.5), 1.0);  // the store is not written
    envelope->closeUI();
}

// The one end-to-end drag: real pointer events from the X server through xdotool.
TEST_F(CurveEditorWindow, APointDraggedWithTheMouseMovesInTheModule) {
    // The shell returns non-zero when the tool is not found, and the test is then skipped rather
    // than failed.
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
    auto* envelope = dynamic_cast<Envelope*>(bench.make(envelopeTypes[1]));
    ASSERT_NE(envelope, nullptr);
    envelope->addPoint(0.5, 0.5);
    CurveView* view = openEditor(*envelope);
    ASSERT_NE(view, nullptr);
    // The frame is moved and pumped before any screen position is computed; a later move would
    // send the pointer to the wrong place.
    panel->editorFrame()->Move(40, 40);
    pump(300);
    TLLayerGraph& graph = *view->graph();
    const wxPoint from = view->ClientToScreen(wxPoint(64 + 5, graph.yToPixel(0.5) + 12));
    // Column 300 and row 20 are the target, so the point should end at x 300 / 128 = 2.34375.
    const wxPoint to = view->ClientToScreen(wxPoint(300 + 5, 20 + 12));
    // The pointer presses on the dot, moves a little, then halfway, then to the target, with
    // pauses so that the moves arrive as separate events. The closing ampersand puts the command
    // in the background; a blocking call would keep this thread from handling events during the
    // drag.
    const std::string drag = "xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                             " sleep 0.1 mousedown 1 sleep 0.1 mousemove " + std::to_string(from.x + 20) + " " +
                             std::to_string(from.y - 5) + " sleep 0.1 mousemove " + std::to_string((from.x + to.x) / 2) +
                             " " + std::to_string((from.y + to.y) / 2) + " sleep 0.1 mousemove " +
                             std::to_string(to.x) + " " + std::to_string(to.y) + " sleep 0.1 mouseup 1 >/dev/null 2>&1 &";
    // Zero means only that the shell started the background job, not that the drag worked; the
    // wait below finds that out.
    ASSERT_EQ(std::system(drag.c_str()), 0);
    // Waits for the release as well as the position, since the point can reach its target while
    // the button is still held.
    EXPECT_TRUE(pumpUntil([&] { return envelope->getPoints().count(300.0 / 128) == 1 && !view->HasCapture(); }));
    // Moving a point changes its key in the map, so a single entry shows that the old key was
    // removed and no copies were left along the way.
    ASSERT_EQ(envelope->getPoints().size(), 1u);
    EXPECT_DOUBLE_EQ(envelope->getPoints().begin()->first, 300.0 / 128);
    EXPECT_DOUBLE_EQ(envelope->getPoints().begin()->second, graph.pixelToY(20));
    pump(100);
    envelope->closeUI();
}

TEST_F(CurveEditorWindow, PointsAreSavedSurviveALayoutAndReloadIntoAnOpenEditorAfterARecall) {
    harness::RoundTrip trip;
    Dorvel* loaded = trip.run(envelopeTypes[0], [](Dorvel& module) {
        auto& envelope = dynamic_cast<Envelope&>(module);
        envelope.addPoint(0.0, 0.0);
        envelope.addPoint(0.5, 1.0);
        envelope.addPoint(2.0, 0.0);
        // Writes the points into the attribute that the next line reads; adding points alone is
        // not relied on for that.
        envelope.preSave();
        // Pairs of x and y in ascending x. Whole numbers are written with one decimal and others
        // with six, so 0.5 becomes 0.500000 next to 1.0.
        EXPECT_EQ(envelope.getAttribute("mapContents"), "0.0;0.0;0.500000;1.0;2.0;0.0;");
    });
    auto* envelope = dynamic_cast<Envelope*>(loaded);
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->getPoints(), (std::map<double, double>{{0.0, 0.0}, {0.5, 1.0}, {2.0, 0.0}}));

    CurveView* view = openEditor(*envelope);
    ASSERT_NE(view, nullptr);
    // Stores the preset while there are three points; the click that follows adds a fourth, which
    // the recall has to remove again.
    envelope->addPreset(false, true);
    // Column 100 is x 0.78125, away from the points at columns 0, 64 and 256, so the click adds a
    // point rather than selecting one.
    click(view, 100 + 5, 30 + 12);
    pump(50);
    EXPECT_EQ(envelope->getPoints().size(), 4u);
    EXPECT_EQ(view->graph()->getRecords().size(), 4u);
    envelope->recallPreset(0);
    // The recall only marks the editor for a refresh. The idle call below does the reload and
    // clears the mark, so the layer's records are checked after it.
    EXPECT_TRUE(envelope->editorRefreshPending());
    envelope->onNonGuiIdle();
    EXPECT_FALSE(envelope->editorRefreshPending());
    EXPECT_EQ(envelope->getPoints().size(), 3u);
    EXPECT_EQ(view->graph()->getRecords().size(), 3u);
    envelope->closeUI();
}

TEST_F(CurveEditorWindow, TheRepositionDialogMovesAPointOrRefusesAndSaysWhy) {
    auto* envelope = dynamic_cast<Envelope*>(bench.make(envelopeTypes[0]));
    ASSERT_NE(envelope, nullptr);
    envelope->addPoint(0.5, 0.5);
    envelope->addPoint(1.0, 0.25);
    CurveView* view = openEditor(*envelope);
    ASSERT_NE(view, nullptr);
    TLLayerGraph& graph = *view->graph();
    std::vector<std::string> shownTexts;
    // Double-clicks the point at x, y and answers the dialog with the new texts. The handler is
    // registered first because the double-click opens the modal dialog. The new texts are captured
    // by copy, the rest by reference.
    auto reposition = [&](double x, double y, const char* newX, const char* newY) {
        whenModalShown([&, newX, newY](wxWindow* dialog) {
            // Fields 666 and 667 hold x and y in that order, as the values filled in from the
            // point show.
            auto* xField = static_cast<wxTextCtrl*>(dialog->FindWindow(666));
            auto* yField = static_cast<wxTextCtrl*>(dialog->FindWindow(667));
            // Taken before the fields are overwritten, so these are the texts the dialog opened
            // with.
            shownTexts = {xField->GetValue().utf8_string(), yField->GetValue().utf8_string(), dialog->GetLabel().utf8_string()};
            xField->SetValue(newX);
            yField->SetValue(newY);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            // A hand-made event has no source, so the OK button is set as one, as in a real press.
            ok.SetEventObject(dialog->FindWindow(wxID_OK));
            dialog->GetEventHandler()->ProcessEvent(ok);
        });
        sendMouse(view, wxEVT_LEFT_DCLICK, graph.xToPixel(x) + 5, graph.yToPixel(y) + 12);
        pump(50);
    };
    reposition(0.5, 0.5, "0.75", "0.9");
    EXPECT_EQ(shownTexts, (std::vector<std::string>{"0.500000", "0.500000", "Reposition Point"}));
    EXPECT_EQ(envelope->getPoints(), (std::map<double, double>{{0.75, 0.9}, {1.0, 0.25}}));
    EXPECT_EQ(graph.getRecords().size(), 2u);
    // Onto the other point's x: refused, said, and both keep their places.
    shownMessages().clear();
    // Points are keyed by x, so moving onto 1.0 would overwrite the point already there. The y is
    // refused together with the x.
    reposition(0.75, 0.9, "1.0", "0.1");
    EXPECT_EQ(envelope->getPoints(), (std::map<double, double>{{0.75, 0.9}, {1.0, 0.25}}));
    EXPECT_EQ(graph.getRecords().size(), 2u);
    EXPECT_EQ(shownMessages().size(), 1u);
    // Text that is no number is refused the same way, with one more message on top of the first.
    reposition(0.75, 0.9, "abc", "0.1");
    EXPECT_EQ(envelope->getPoints(), (std::map<double, double>{{0.75, 0.9}, {1.0, 0.25}}));
    EXPECT_EQ(shownMessages().size(), 2u);
    envelope->closeUI();
}

TEST_F(CurveEditorWindow, PollsEvery50MillisecondsAndWheelStepsOnWholeDeltas) {
    auto* envelope = dynamic_cast<Envelope*>(bench.make(envelopeTypes[0]));
    ASSERT_NE(envelope, nullptr);
    CurveView* view = openEditor(*envelope);
    ASSERT_NE(view, nullptr);
    TLLayerGraph& graph = *view->graph();
    // A touchpad's small deltas add up to one step.
    sendWheel(view, 40);
    // One wheel notch is 120; a delta of 40 is kept but does not zoom yet.
    EXPECT_EQ(graph.getScale(), 128u);
    sendWheel(view, 40);
    sendWheel(view, 40);
    // The third 40 completes the 120, and one step up halves the scale from 128 to 64.
    EXPECT_EQ(graph.getScale(), 64u);
    sendWheel(view, 120, true);  // horizontal: ignored
    EXPECT_EQ(graph.getScale(), 64u);
    // Two notches the other way double the scale twice: 64, 128, 256.
    sendWheel(view, -240);
    EXPECT_EQ(graph.getScale(), 256u);
    // The scroll bar runs in 10-pixel units over the virtual width.
    auto* bar = dynamic_cast<wxScrollBar*>(view->FindWindow(LayerHost::scrollBarId));
    ASSERT_NE(bar, nullptr);
    // Ten units at 256 pixels plus 10 make 2570 pixels, or 257 bar units; with the 2 extra the
    // range is 259.
    EXPECT_EQ(bar->GetRange(), (10 * 256 + 10) / 10 + 2);
    EXPECT_EQ(bar->GetRect().GetHeight(), 16);
    // The bar stops 15 pixels short of the right edge.
    EXPECT_EQ(bar->GetRect().GetRight() + 1, view->GetClientSize().GetWidth() - 15);
    bar->SetThumbPosition(20);
    // Setting the thumb from code sends no scroll event, so one is made by hand. Position 20 in
    // units of 10 pixels scrolls the view to 200.
    wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, LayerHost::scrollBarId, 20, wxHORIZONTAL);
    scroll.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(scroll);
    EXPECT_EQ(view->host().scrollX, 200);
    // Layers are polled once more than 50 ms of ticks have added up.
    struct Counting : TLLayer {
        // A null parent is enough, because each method here is either empty or works on local
        // data.
        Counting() : TLLayer(nullptr) {}
        void draw(wxDC&, const wxRect&, int, int) override {}
        void keyDown(int) override {}
        void mouseDown(int, int) override {}
        void mouseDoubleClick(int, int) override {}
        void mouseUp(int, int) override {}
        void mouseMovedTo(int, int) override {}
        void wheelUp(int, int) override {}
        void wheelDown(int, int) override {}
        void getVirtualSize(int& w, int& h) override { w = h = 0; }
        void getFocusPosition(int&, int&, int) override {}
        void idle(double) override { ++polls; }
        int polls = 0;
    } counting;
    // The host's list holds a bare pointer to a local object, so it has to be taken out again
    // before the test leaves this scope.
    view->host().layers.push_back(&counting);
    view->onGuiIdle(30.0);
    EXPECT_EQ(counting.polls, 0);
    // The ticks now add up to 60, more than 50, so the layers are polled and the count starts
    // again.
    view->onGuiIdle(30.0);
    EXPECT_EQ(counting.polls, 1);
    view->onGuiIdle(30.0);
    view->onGuiIdle(20.0);
    // 30 and 20 make exactly 50, which is not enough. It also shows that the surplus 10 from the
    // last round was dropped: carried over, it would have made 60 and a second poll.
    EXPECT_EQ(counting.polls, 1);
    view->host().layers.pop_back();
    // A status text longer than 30 characters is cut.
    view->showCoordinates(123456789.0, 987654321.0);
    // The x part with its labels takes 23 characters, so 7 digits of y are left before the cut at
    // 30.
    EXPECT_EQ(view->statusText(), "x: 123456789.000000 y: 9876543");
    envelope->closeUI();
}

}  // namespace
}  // namespace quorel::test
