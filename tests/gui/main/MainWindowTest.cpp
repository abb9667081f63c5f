// The main editor window built in a stand-in frame under Xvfb: its tool strip, canvas and status
// line (screenshot), the refresh timer's rate and period, stored geometries, the palette pane,
// reopening windows, orphaning, a teardown that runs once, and keys reaching text fields past
// the accelerators.

#include <GL/gl.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/glcanvas.h>
#include <wx/textctrl.h>
#include <wx/stockitem.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <fstream>
#include <set>

#include "core/Dorvel.h"
#include "core/GuiIdleListener.h"
#include "core/NonGuiIdleListener.h"
#include "core/Parameter.h"
#include "core/PreferenceKeys.h"
#include "engine/DeviceManager.h"
#include "engine/UndoProcessor.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/CanvasTexts.h"
#include "gui/canvas/DorvelsTree.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/CommandBase.h"
#include "gui/main/CommandManager.h"
#include "gui/main/DorvelMainWindow.h"
#include "gui/main/MainWindowRules.h"
#include "gui/widgets/Drawer.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/MediaPoolGUI.h"
#include "gui/windows/ReWireDevicesConfigGUI.h"
#include "gui/windows/WindowHelpers.h"
#include "media/Streamer.h"
#include "persistence/DorvelDocument.h"
#include "plugin/DorvelApp.h"
#include "plugin/UserDataFolders.h"
#include "registry/FactoryHooks.h"
#include "tests/devices/ReWireTestSupport.h"
#include "tests/groups/CatalogServer.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {
namespace {

using mainWindowRules::GeometryOutcome;

// ---- Rules without a display ------------------------------------------------------------------

TEST(MainWindowRules, RefreshRatesAreClampedAndPeriodsHeldInSinglePrecision) {
    // Preferences are held between 10 and 60: 5 and -3 become 10, 100 becomes 60, and 10, 35 and
    // 60 pass unchanged. The period belongs to the clamped rate, so 100 is paced like 60.
    struct Case {
        int preference, rate;
        float periodMs;
    };
    for (const Case& c : {Case{5, 10, 100.0f}, Case{10, 10, 100.0f}, Case{35, 35, 1000.0f / 35.0f},
                          Case{60, 60, 1000.0f / 60.0f}, Case{100, 60, 1000.0f / 60.0f}, Case{-3, 10, 100.0f}}) {
        const int rate = mainWindowRules::clampRefreshRate(c.preference);
        EXPECT_EQ(rate, c.rate) << c.preference;
        // The comparison is exact, so the period has to be the single precision quotient 1000 /
        // rate. The seconds are that same float widened to double and multiplied by 0.001;
        // computing 1.0 / rate in double instead could differ in the last digits.
        EXPECT_EQ(mainWindowRules::refreshPeriodMilliseconds(rate), c.periodMs) << c.preference;
        EXPECT_EQ(mainWindowRules::refreshPeriodSeconds(rate), static_cast<double>(c.periodMs) * 0.001);
    }
    EXPECT_NEAR(mainWindowRules::refreshPeriodMilliseconds(35), 28.5714, 1e-4);
}

// The rows walk the edges of each rule against a panel 600 high. A height within 20 pixels of the
// panel's is only remembered, so 580 and 620 do not resize and 621 does. A top of 19.5 is refused
// and a top of 20 is accepted.
TEST(MainWindowRules, StoredGeometriesAreRefusedRememberedOrResize) {
    struct Case {
        WindowPlacement rect;
        bool allow, onDisplay;
        int panelHeight;
        GeometryOutcome outcome;
        const char* what;
    };
    // The extreme rows need checks of their own. A NaN makes every ordered comparison false and so
    // slips past a plain range test, and 1e30 does not fit an int, so it must be refused before
    // any conversion. The largest side accepted here is 32767. A width of 0 with a real height is
    // remembered, although 300 differs from 600 by far more than 20.
    const Case cases[] = {
        {{100, 19.5f, 800, 600}, true, true, 600, GeometryOutcome::refused, "top below 20"},
        {{100, 20, 800, 700}, true, true, 600, GeometryOutcome::resized, "top 20"},
        {{100, 100, 800, 620}, true, true, 600, GeometryOutcome::remembered, "20 pixels higher"},
        {{100, 100, 800, 580}, true, true, 600, GeometryOutcome::remembered, "20 pixels lower"},
        {{100, 100, 800, 621}, true, true, 600, GeometryOutcome::resized, "21 pixels higher"},
        {{100, 100, 0, 300}, true, true, 600, GeometryOutcome::remembered, "no width"},
        {{100, 100, 0, 0}, true, true, 600, GeometryOutcome::refused, "no size"},
        {{100, 100, -5, -5}, true, true, 600, GeometryOutcome::refused, "negative size"},
        {{100, 100, 800, 700}, true, false, 600, GeometryOutcome::refused, "on no display"},
        {{100, 100, 800, 700}, false, true, 600, GeometryOutcome::refused, "resizing not allowed"},
        {{100, 100, 800, 40000}, true, true, 600, GeometryOutcome::refused, "taller than a window can be"},
        {{100, 100, 1e30f, 700}, true, true, 600, GeometryOutcome::refused, "beyond an int"},
        {{100, 100, std::nanf(""), 700}, true, true, 600, GeometryOutcome::refused, "not a number"},
        {{100, 100, 32767, 32767}, true, true, 600, GeometryOutcome::resized, "the largest"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainWindowRules::judgeStoredGeometry(c.rect, c.allow, c.onDisplay, c.panelHeight), c.outcome)
            << c.what;
}

// The ratio is new height over old height, 900 / 600 = 1.5, and the new width is not an input at
// all. Widths and left edges take the ratio: 800 becomes 1200, and the second text goes from 300
// and 100 to 450 and 150. Heights do not: the canvas gets what the line and the strip leave, 900 -
// 20 - 30 = 850, and the texts sit at 900 - 20 = 880.
TEST(MainWindowRules, HandLayoutScalesWidthsAndLeftEdgesByTheHeightRatio) {
    const std::array<wxRect, 4> texts{wxRect(0, 580, 300, 20), wxRect(300, 580, 100, 20), wxRect(400, 580, 100, 20),
                                      wxRect(500, 580, 200, 20)};
    const auto layout = mainWindowRules::layoutByRatio(wxRect(0, 30, 800, 550), wxRect(0, 0, 800, 30), texts, 900,
                                                       600, 20, 30);
    EXPECT_EQ(layout.canvas, wxRect(0, 30, 1200, 850));
    EXPECT_EQ(layout.toolStrip, wxRect(0, 0, 1200, 30));
    EXPECT_EQ(layout.statusTexts[1], wxRect(450, 880, 150, 20));
    EXPECT_EQ(layout.statusTexts[3], wxRect(750, 880, 300, 20));
}

TEST(MainWindowRules, PacersFireOncePerPeriodAndDropTheExcess) {
    // One pacer runs through all the steps, so their order matters: period 0.5, last reading 10.0.
    // At 10.2 it holds 0.2, the step back to 10.1 adds nothing, and 10.6 takes it past 0.5, so it
    // fires and starts from zero.
    ElapsedTime pacer{0.5, 10.0, 0.0, 0.0, 0.0};
    struct Step {
        double now;
        bool fires;
        double accumulated;
    };
    // A clock reading before the last counts as no time; a stall counts as one period.
    for (const Step& step : {Step{10.2, false, 0.2}, Step{10.1, false, 0.2}, Step{10.6, true, 0.0},
                             Step{10.9, false, 0.3}, Step{30.0, true, 0.0}, Step{30.49, false, 0.49}}) {
        EXPECT_EQ(mainWindowRules::advancePacer(pacer, step.now), step.fires) << step.now;
        EXPECT_NEAR(pacer.accumulated, step.accumulated, 1e-9) << step.now;
    }
    // A restart drops what had gathered. The pacer held 0.49 before it, so without the reset the
    // 0.4 seconds up to 40.4 would have made it fire.
    mainWindowRules::restartPacer(pacer, 40.0);
    EXPECT_EQ(pacer.last, 40.0);
    EXPECT_EQ(pacer.accumulated, 0.0);
    EXPECT_FALSE(mainWindowRules::advancePacer(pacer, 40.4));
}

TEST(MainWindowRules, LoadTextsArePercentInAFieldFiveWide) {
    // Loads come in as fractions of one: 0.0325 is 3.25 percent, padded to five characters. A load
    // over 100 percent is neither capped nor cut, so 1.5 prints six characters and makes the text
    // one longer.
    EXPECT_EQ(mainWindowRules::loadText("dsp", 0.0325), "dsp:  3.25 %");
    EXPECT_EQ(mainWindowRules::loadText("disk", 0.0), "disk:  0.00 %");
    EXPECT_EQ(mainWindowRules::loadText("dsp", 1.5), "dsp: 150.00 %");
}

// The factor is 1.2 and the status line, 20 high here, stays out of it. Enlarging 800 by 600 gives
// 800 * 1.2 = 960 and (600 - 20) * 1.2 + 20 = 716. Shrinking that gives 799 by 599, so a step down
// does not exactly undo a step up. From 241 by 300 the step gives 200 by 253, fractions dropped,
// while 240 is already refused.
TEST(MainWindowRules, ResizeStepsScaleAboveTheStatusLineAndShrinkStopsAt200) {
    struct Case {
        int width, height;
        bool enlarge, changes;
        int newWidth, newHeight;
    };
    for (const Case& c : {Case{800, 600, true, true, 960, 716}, Case{960, 716, false, true, 799, 599},
                          Case{240, 300, false, false, 0, 0}, Case{241, 300, false, true, 200, 253}}) {
        int w = 0, h = 0;
        EXPECT_EQ(mainWindowRules::scaledEditorSize(c.width, c.height, 20, c.enlarge, w, h), c.changes) << c.width;
        // A refused step promises only its false result, so the sizes are not compared for it.
        if (!c.changes) continue;
        EXPECT_EQ(w, c.newWidth) << c.width;
        EXPECT_EQ(h, c.newHeight) << c.width;
    }
}

// ---- The window --------------------------------------------------------------------------------

class MainWindowTest : public MainWindowFixture {
protected:
    // The labels come in the order of the strip's child list, which is the order the tests
    // compare. Children that are not a QButton are passed over by the cast.
    std::vector<wxString> stripLabels() {
        std::vector<wxString> labels;
        for (wxWindow* child : window->getToolBar()->GetChildren())
            if (auto* button = dynamic_cast<QButton*>(child)) labels.push_back(button->GetLabel());
        return labels;
    }
};

TEST_F(MainWindowTest, BuildShowsStripCanvasAndStatusLine) {
    UnknownDorvel* source = addModule("com.test.Source", 0, 1);
    source->setPlacement(WindowPlacement{-200, 80, 0, 0}, 0);
    UnknownDorvel* sink = addModule("com.test.Sink", 1, 0);
    sink->setPlacement(WindowPlacement{100, -60, 0, 0}, 0);
    ASSERT_TRUE(link(root(), *source, 0, *sink, 0));
    build();

    // The instance keeps pointers to the window and its canvas, which other code reaches them by.
    // Teardown has to null them again, as the tests of closing check.
    EXPECT_EQ(instance->mainWindow, window);
    EXPECT_EQ(instance->patchbay, window->getCanvas());
    EXPECT_EQ(window->GetId(), 1005);
    EXPECT_EQ(window->GetName(), "panel");
    EXPECT_EQ(window->getCanvas()->GetName(), "Patchbay");
    EXPECT_EQ(window->getCanvas()->getGroup(), &root());
    EXPECT_EQ(stripLabels(), (std::vector<wxString>{"File", "Edit", "Tools", "Help", "Delete", "-", "+", "New", "Open",
                                                    "Save", "Undo", "Redo", "Parent", "Parameters", "Media",
                                                    "Palette", "off"}));
    // The pull-ups take any id; every other control sends its command id.
    std::vector<int> ids;
    for (wxWindow* child : window->getToolBar()->GetChildren()) {
        if (dynamic_cast<QPullUpButton*>(child) == nullptr) ids.push_back(child->GetId());
    }
    // These thirteen ids belong, in order, to the thirteen labels that follow the four menus in
    // the list above: 1034 is Delete, 5007 and 5008 are Undo and Redo, and 1008 is the play toggle
    // labelled "off".
    EXPECT_EQ(ids, (std::vector<int>{1034, 1074, 1073, 1002, 1003, 1004, 5007, 5008, 1020, 1010, 1009, 1011, 1008}));
    EXPECT_FALSE(window->getParentButton()->IsEnabled());
    EXPECT_FALSE(window->getPlayToggle()->isDown());
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Stopped");
    EXPECT_EQ(window->getStatusText(1)->GetLabel(), "");
    EXPECT_EQ(window->getStatusText(2)->GetLabel(), "");
    EXPECT_TRUE(window->GetAcceleratorTable()->IsOk());
    EXPECT_TRUE(window->getNonGuiIdleTimer()->IsRunning());
    EXPECT_EQ(window->getNonGuiIdleTimer()->GetInterval(), 100);
    EXPECT_EQ(window->getNonGuiIdleTimer()->GetId(), 1022);
    EXPECT_EQ(window->getRefreshRate(), 35);
    // The timer takes whole milliseconds, so the 28.57 ms of 35 Hz are rounded to 29.
    EXPECT_EQ(window->getRefreshTimer().GetInterval(), 29);
    EXPECT_EQ(window->getLoadPacer()->period, 0.5);
    EXPECT_EQ(window->getStatusHoldPacer()->period, 5.0);
    EXPECT_TRUE(logged("DorvelMainWindow::buildGUI() in"));
    EXPECT_TRUE(logged("GUI Refresh in use:35 Hz."));
    EXPECT_TRUE(logged("DorvelMainWindow::buildGUI() out"));
    // This line is logged in live host mode. The fixture builds with -1 unless told otherwise, so
    // it must be absent here.
    EXPECT_FALSE(logged("Resize *sigh*"));

    // Strip on top, the canvas below it down to the status line at the bottom.
    const wxRect strip = window->getToolBar()->GetRect();
    const wxRect canvas = window->getCanvas()->GetRect();
    const wxRect status = window->getStatusText(3)->GetRect();
    EXPECT_EQ(strip.y, 0);
    // GetBottom is the last pixel row inside the strip, so the canvas begins exactly one row
    // further down, with neither a gap nor an overlap.
    EXPECT_EQ(canvas.y, strip.GetBottom() + 1);
    EXPECT_GE(status.y, canvas.GetBottom());
    EXPECT_EQ(canvas.width, window->GetClientSize().x);

    // The canvas has to draw and the frame has to reach the screen before the picture is taken,
    // hence a refresh and a pause that runs the event loop.
    window->getCanvas()->refreshCanvas();
    pump(100);
    const wxImage shot = captureWindow(frame->frame());
    saveScreenshot(shot, "main_window", 1);
    // The canvas's middle shows the skin's background, not the panel's.
    const Rgb middle = pixelAt(shot, canvas.x + canvas.width / 2, canvas.y + 10);
    const SkinColourBytes background = Skin::instance()->colourBytes(Skin::colourNumber("background.color"));
    EXPECT_NEAR(middle.red, background.red, 12);
    EXPECT_NEAR(middle.green, background.green, 12);
    EXPECT_NEAR(middle.blue, background.blue, 12);
}

TEST_F(MainWindowTest, AtTheDefaultSizeTheWholeStripIsOnTheWindowAndPlayCanBeClicked) {
    ASSERT_EQ(instance->editorWidth, 800);
    // The panel gets its size before the window is built on it, so the strip is laid out at the
    // default width from the start.
    frame->panel()->SetSize(800, 600);
    build();
    pump(50);
    QToggleButton* play = window->getPlayToggle();
    const wxRect toggle = play->GetRect();
    const wxRect strip = window->getToolBar()->GetRect();
    // Without this check a toggle squeezed to a few pixels could still lie within the strip and
    // let the next expectation pass.
    ASSERT_EQ(toggle.width, play->GetBestSize().x) << "the toggle at its full width";
    EXPECT_LE(toggle.GetRight(), strip.GetRight()) << "the toggle within the strip";
    EXPECT_LE(window->getToolBar()->GetBestSize().x, 800) << "every control within the window";
    // Its label is drawn there: the face differs from the strip's bare background beside it.
    const wxImage shot = captureWindow(frame->frame());
    saveScreenshot(shot, "main_window_strip", 1);
    // The toggle's rectangle is relative to the strip, so the strip's position is added to reach a
    // point in the picture. The pixel it is compared with lies in the last column of an 800 pixel
    // wide window.
    const wxPoint face = window->getToolBar()->GetPosition() + toggle.GetPosition() + wxPoint(toggle.width / 2, 2);
    EXPECT_NE(pixelAt(shot, face.x, face.y), pixelAt(shot, 799, strip.y + 1));
    click(play, toggle.width / 2, toggle.height / 2);
    EXPECT_TRUE(playing());
    EXPECT_TRUE(play->isDown());
}

// The devices window is made while the main window is built, and only when ReWire has devices. The
// library, its device and the manager's init therefore all come before build.
TEST_F(MainWindowTest, TheReWireItemTogglesTheDevicesWindowWhenReWireHasDevices) {
    rewire::TestLibrary library;
    library.addDevice("Synth", 2, 8);
    ReWireManager::instance()->init();
    // The hooks are shared by the whole program. They are copied, changed for the one call to
    // build and put back straight after it, before an assertion can end the test early.
    const FactoryHooks saved = factoryHooks();
    factoryHooks().reWireAllowed = [] { return true; };
    build();
    factoryHooks() = saved;
    ReWireDevicesConfigGUI* devices = window->getReWireConfig();
    ASSERT_NE(devices, nullptr);
    EXPECT_TRUE(window->getToolsMenu()->IsEnabled(DorvelMainWindow::idReWireDevices));
    EXPECT_FALSE(devices->IsShown());
    wxCommandEvent command(wxEVT_MENU, DorvelMainWindow::idReWireDevices);
    window->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(devices->IsShown());
    window->GetEventHandler()->ProcessEvent(command);
    EXPECT_FALSE(devices->IsShown());
    // The window goes here and not in TearDown, because the library above is a local that ends
    // with the test body. The null keeps TearDown from destroying the window a second time.
    window->Destroy();
    window = nullptr;
    pump();
}

TEST_F(MainWindowTest, TheMediaCommandTogglesTheHiddenMediaPoolWindow) {
    build();
    MediaPoolGUI* pool = window->getMediaPoolWindow();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetParent(), window);
    EXPECT_FALSE(pool->IsShown());
    // Three posts toggle the window to shown, hidden and shown. The odd number leaves it open, so
    // the Close below has something to hide.
    for (bool shown : {true, false, true}) {
        // The event is handled before ProcessWindowEvent returns, so a temporary that ends with
        // the statement lives long enough.
        window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idMedia));
        EXPECT_EQ(pool->IsShown(), shown);
    }
    // Closing hides it; it stays the main window's until teardown.
    pool->Close();
    // Close must hide the pool and not destroy it: the main window keeps the same pointer and
    // shows that window again on the next command.
    EXPECT_FALSE(pool->IsShown());
    EXPECT_EQ(window->getMediaPoolWindow(), pool);
}

TEST_F(MainWindowTest, RefreshRatePreferenceIsClamped) {
    // The interval follows from the clamped rate: 1000 / 10 is 100 ms, and 1000 / 60 = 16.67 is
    // rounded to 17.
    for (auto [preference, rate, interval] : {std::tuple{5, 10, 100}, std::tuple{100, 60, 17}}) {
        writeConfigInt("Application.refreshRate", preference);
        build();
        EXPECT_EQ(window->getRefreshRate(), rate);
        EXPECT_EQ(window->getRefreshTimer().GetInterval(), interval);
        EXPECT_TRUE(window->getRefreshTimer().IsRunning());
        EXPECT_TRUE(logged("GUI Refresh in use:" + std::to_string(rate) + " Hz."));
        // The rate is read when a window is built, so each preference needs a new one. The old
        // window is destroyed and its pending events are run before the next round.
        window->Destroy();
        window = nullptr;
        pump();
    }
}

TEST_F(MainWindowTest, PlayingAtBuildShowsOnAndPlaying) {
    // Processing is started before the window exists, so no command of the window presses the
    // toggle. It has to ask for the state while it is built.
    ASSERT_TRUE(DeviceManager::instance()->setPlaying(instance.get(), true));
    build();
    EXPECT_TRUE(window->getPlayToggle()->isDown());
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Playing");
    window->onPlayToggleKey();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(window->getPlayToggle()->isDown());
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Stopped");
}

// The status line shows a box's hover text as plain text: an ampersand in a module's name is
// not a mnemonic marker.
TEST_F(MainWindowTest, TheStatusLineShowsAModulesNameAsItIs) {
    build();
    const std::string hover = bodyHoverText("My Gain & co", "Gain");
    window->setInformationText(hover);
    pump(20);
    // GetLabelText gives the text with mnemonic markers removed, and the GTK label is asked as
    // well for what is really on display. A lone ampersand passed on unescaped would be taken for
    // a marker and vanish from both.
    EXPECT_EQ(window->getStatusText(0)->GetLabelText().utf8_string(), hover);
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(window->getStatusText(0)->GetHandle()))), hover);
}

// A box's hover text longer than its field, shown as the pointer comes onto the box through the X
// server, ends inside its field: the load field beside it keeps its pixels. The field still holds
// the whole text.
TEST_F(MainWindowTest, ALongStatusTextStaysInsideItsField) {
    UnknownDorvel* plugin = addModule("com.test.Source", 0, 1);
    // The name has to be wider than the information field, otherwise nothing could spill over and
    // the pixel comparison would prove nothing.
    plugin->setName("Dorvel Plugin - Sample Output Channel 1 to Dorvel Plugin - Sample Input Channel 1 and 2");
    plugin->setPlacement(WindowPlacement{-300, 100, 0, 0}, 0);
    build();
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idPlayKey));
    // The load field must hold text before the first picture is taken. The tick is given a time
    // 0.6 seconds after the last one, past the 0.5 second period, so the loads are written without
    // waiting.
    window->statusTickAt(window->getLoadPacer()->last + 0.6);
    ASSERT_TRUE(window->getStatusText(1)->GetLabel().StartsWith("dsp: "));
    pump(100);
    const wxRect load = window->getStatusText(1)->GetRect();
    const wxImage before = captureWindow(window).GetSubImage(load);

    std::vector<Body*> boxes;
    Scene::findBodiesOf(window->getCanvas()->getScene()->getChildren(), plugin, boxes);
    ASSERT_EQ(boxes.size(), 1u);
    const Body* box = boxes.front();
    Scene& scene = *window->getCanvas()->getScene();
    // The target is 20 scene units in from the box's left edge and half its height down, turned
    // into window coordinates by the canvas's current view.
    const wxPoint onBox = canvasWindowPoint(*window->getCanvas(), scene, box->getPosition().x + 20,
                                            box->getPosition().y + box->getHeight() / 2);
    wxUIActionSimulator pointer;
    // The pointer first goes 30 pixels above the target and then onto it. The second move is then
    // a real motion the canvas gets from the X server, even if the pointer happened to rest on the
    // box before.
    pointer.MouseMove(window->getCanvas()->ClientToScreen(onBox - wxPoint(0, 30)));
    pump(100);
    pointer.MouseMove(window->getCanvas()->ClientToScreen(onBox));
    pump(200);
    const std::string hover = bodyHoverText(plugin->getName(), plugin->getTypeName());
    ASSERT_EQ(window->getStatusText(0)->GetLabelText().utf8_string(), hover);
    const wxImage shot = captureWindow(window);
    saveScreenshot(shot.GetSubImage(wxRect(0, load.y - 40, shot.GetWidth(), shot.GetHeight() - load.y + 40)),
                   "status-line-long-text", 2);
    const wxImage after = shot.GetSubImage(load);
    // The field's rectangle is cut from pictures taken before and after the hover, and differing
    // pixels are counted. One single pixel drawn over by the long text fails the test.
    int changed = 0;
    for (int y = 0; y < load.height; ++y)
        for (int x = 0; x < load.width; ++x)
            if (pixelAt(before, x, y) != pixelAt(after, x, y)) ++changed;
    EXPECT_EQ(changed, 0) << "pixels of the load field that the information text drew over";
    EXPECT_LE(window->getStatusText(0)->GetRect().GetRight(), load.x) << "the information field reaches into the load field";
}

TEST_F(MainWindowTest, ThePlayButtonAndKeyStartAndStopAndTheStatusLineFollows) {
    build();
    // The key while stopped starts processing and presses the button.
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idPlayKey));
    EXPECT_TRUE(playing());
    EXPECT_TRUE(window->getPlayToggle()->isDown());
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Playing");

    // Loads every 0.5 s while playing; an overload is held until the 5 s period passes.
    const double t0 = window->getLoadPacer()->last;
    // The overload is signalled before the ticks. At 0.2 the load period has not passed and the
    // load text stays empty; at 0.6 it has, and the loads are written.
    DeviceManager::instance()->signalCPUOverload(instance.get());
    window->statusTickAt(t0 + 0.2);
    EXPECT_EQ(window->getStatusText(1)->GetLabel(), "");
    window->statusTickAt(t0 + 0.6);
    // The plug-in timer measures loads of its own meanwhile: only the form is fixed here.
    const wxString dsp = window->getStatusText(1)->GetLabel();
    EXPECT_TRUE(dsp.StartsWith("dsp: ") && dsp.EndsWith(" %") && dsp.size() == 12) << dsp;
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "CPU Overload");
    window->statusTickAt(t0 + 4.0);
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "CPU Overload");
    // The overload text was up at 0.6 at the latest, so 5.7 lies beyond its five seconds, while
    // 4.0 above still lies within them.
    window->statusTickAt(t0 + 5.7);
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Playing");

    // Offline rendering leaves the loads as they stand.
    instance->setOffline(true);
    // The text is one no tick would write, so it can only still be there if the tick left the
    // field alone. At 6.5 the load period has long passed, so it is offline mode that holds the
    // tick back.
    window->getStatusText(1)->SetLabel("dsp: kept");
    window->statusTickAt(t0 + 6.5);
    EXPECT_EQ(window->getStatusText(1)->GetLabel(), "dsp: kept");
    instance->setOffline(false);

    // The strip's button (it latches itself) stops and empties both load texts.
    window->getPlayToggle()->setDown(false);
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idPlayToggle));
    EXPECT_FALSE(playing());
    EXPECT_FALSE(window->getPlayToggle()->isDown());
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Stopped");
    EXPECT_EQ(window->getStatusText(1)->GetLabel(), "");
    EXPECT_EQ(window->getStatusText(2)->GetLabel(), "");

    // A posted message shows at the next tick and gives way to "Stopped" 5 s later.
    window->statusMessage = "Dorvel inserted";
    window->statusMessagePending = true;
    window->statusTickAt(t0 + 7.0);
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Dorvel inserted");
    EXPECT_FALSE(window->statusMessagePending);
    window->statusTickAt(t0 + 11.0);
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Dorvel inserted");
    window->statusTickAt(t0 + 12.1);
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Stopped");
}

// A stop empties the disk field; once playing again it shows the disk load at the next load tick,
// also when the load is the one it showed before the stop (File > Open stops and starts the same
// way).
TEST_F(MainWindowTest, TheDiskFieldIsWrittenAgainAfterAStopEmptiedIt) {
    build();
    Streamer* streamer = Streamer::instance();
    // The streamer's first measurement ends its first second.
    for (int i = 0; i < 300 && streamer->busyHistorySize() == 0; ++i) pump(10);
    ASSERT_GT(streamer->busyHistorySize(), 0u) << "the streamer measured nothing in three seconds";
    auto disk = [&] { return window->getStatusText(2)->GetLabel(); };
    // The second round is the one that matters. A field written only when the load changes would
    // stay empty after the stop, because the load can be the very one shown before it.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "after a stop");
        window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idPlayKey));
        ASSERT_TRUE(playing());
        // The pacer's last reading is fetched anew in each round, since ticks and restarts move
        // it. Adding 0.6 to it always crosses the 0.5 second period.
        window->statusTickAt(window->getLoadPacer()->last + 0.6);
        EXPECT_TRUE(disk().StartsWith("disk: ")) << disk();
        window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idPlayKey));
        ASSERT_FALSE(playing());
        EXPECT_EQ(disk(), "");
    }
}

// Label, help text and id of every item; a separator is id wxID_SEPARATOR with empty texts.
struct MenuRow {
    const char* label;
    const char* help;
    int id;
};

TEST_F(MainWindowTest, TheFourMenusHoldTheirItemsInOrder) {
    build();
    // The outer list is in menu order: File, Edit, Tools, Help. Labels are compared whole, with
    // the ampersand of the mnemonic and the accelerator text after the tab, so a changed shortcut
    // fails here too.
    const std::vector<std::vector<MenuRow>> expected = {
        {{"&New\tCtrl-N", "Create a new dorvel layout", 1002},
         {"&Open\tCtrl-O", "Open a dorvel layout", 1003},
         {"&Import\tCtrl-I", "Import a dorvel layout in current one", 1019},
         {"Recent files", "AAA", 1007},
         {"", "", wxID_SEPARATOR},
         {"Clear File History", "", 1048},
         {"", "", wxID_SEPARATOR},
         {"&Save\tCtrl-S", "Save layout to file.", 1004},
         {"Save &As\tShift-Ctrl-S", "Save layout to another file.", 1005},
         {"Save Copy...", "Save copy of layout to file.", 1050}},
        {{"&Undo\tCtrl+Z", "", 5007},
         {"&Redo\tCtrl+Shift+Z", "", 5008},
         {"", "", wxID_SEPARATOR},
         {"Cut\tCtrl-X", "", 5031},
         {"Copy\tCtrl-C", "", 5032},
         {"Paste\tCtrl-V", "", 5033},
         {"Copy+Paste\tCtrl-D", "", 1028},
         {"", "", wxID_SEPARATOR},
         {"Hide Cables", "", 1072},
         {"", "", wxID_SEPARATOR},
         {"&Preferences", "", 1015},
         {"&Scan plugins", "", 1016},
         {"Scan &groups", "", 1029},
         {"&Update plugins and groups", "", 1047},
         {"", "", wxID_SEPARATOR},
         {"&Reset history", "", 1018},
         {"", "", wxID_SEPARATOR},
         {"Set &current patch as default", "", 1006}},
        {{"MediaPool\tCtrl-E", "", 1009},
         {"Parameters\tCtrl-P", "", 1010},
         {"Palette\tCtrl-B", "", 1011},
         {"Group Manager", "", 1021},
         {"ReWire Devices Config", "", 1024},
         {"OSC Server", "", 1027},
         {"OSC Client", "", 1033},
         {"OSC Monitor", "", 1049},
         {"", "", wxID_SEPARATOR},
         {"Find/Highlight...", "", 1046}},
        {{"&Content", "", 1012},
         {"&Latest version check", "", 1017},
         {"", "", wxID_SEPARATOR},
         {"&About Quorel Dorvel", "", 1013}},
    };
    for (size_t m = 0; m < expected.size(); ++m) {
        const wxMenuItemList& items = window->getMenu(m)->GetMenuItems();
        // The sizes are asserted first because the loop below steps through the expected rows by
        // index. An extra menu item would otherwise read past their end.
        ASSERT_EQ(items.size(), expected[m].size()) << m;
        size_t row = 0;
        for (const wxMenuItem* item : items) {
            const MenuRow& want = expected[m][row++];
            EXPECT_EQ(item->GetId(), want.id) << want.label;
            EXPECT_EQ(item->GetItemLabel(), want.label);
            // The toolkit answers its own help text for its stock ids (undo to paste).
            if (!wxIsStockID(want.id)) {
                EXPECT_EQ(item->GetHelp(), want.help) << want.label;
            }
            // Only the history's two items and the ReWire item are disabled at build time.
            const bool disabled = want.id == 5007 || want.id == 5008 || want.id == 1024;
            EXPECT_EQ(item->IsEnabled(), !disabled) << want.label;
            EXPECT_EQ(item->IsCheckable(), want.id == 1072) << want.label;
            if (item->IsCheckable()) {
                EXPECT_FALSE(item->IsChecked());
            }
        }
    }
    // The File menu's "Recent files" item has to carry the very menu object the window fills
    // later. It is empty here, since this test has opened and saved nothing.
    EXPECT_EQ(window->getMenu(0)->FindItem(1007)->GetSubMenu(), window->getRecentFilesMenu());
    EXPECT_EQ(window->getRecentFilesMenu()->GetMenuItemCount(), 0u);
}

TEST_F(MainWindowTest, NoResizeButtonsUnlessResizingIsAllowed) {
    // Two different settings leave the buttons out. With the setting untouched the strip does show
    // "-" and "+", as the list of labels in the first window test has it.
    for (int preference : {0, 2}) {
        writeConfigInt("MainWindow.pluginAllowResize", preference);
        build();
        const std::vector<wxString> labels = stripLabels();
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "+"), 0) << preference;
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "-"), 0) << preference;
        window->Destroy();
        window = nullptr;
        pump();
    }
}

TEST_F(MainWindowTest, TheRecentFilesMenuShowsAtMostNineRememberedPaths) {
    HistoryConfiguration history(dataFolder.str() + "/history");
    setDefaultHistoryConfiguration(&history);
    // The default history points at a local object, so the pointer must be taken back however the
    // test ends, a failed assertion included. Locals end in reverse order: this one goes first,
    // while the history still exists.
    struct Restore {
        ~Restore() { setDefaultHistoryConfiguration(nullptr); }
    } restore;
    {
        DorvelMainWindow first(frame->panel(), instance.get());
        first.buildGUI();
        // Eleven paths go in and nine are kept, so layout0 and layout1 fall out and layout10 comes
        // first.
        for (int i = 0; i < 11; ++i)
            first.fileHistory.AddFileToHistory(wxString::Format("/tmp/layout%d.dorvel", i));
        first.close();  // writes the history back
    }
    pump();
    // A second window is built to prove that the paths come from the stored history and not from
    // the memory of the first window.
    build();
    wxMenu* recent = window->getRecentFilesMenu();
    ASSERT_EQ(recent->GetMenuItemCount(), 9u);
    // Most recent first, on the ids from 5051 up.
    EXPECT_EQ(recent->FindItemByPosition(0)->GetId(), 5051);
    EXPECT_EQ(recent->FindItemByPosition(8)->GetId(), 5059);
    EXPECT_TRUE(recent->FindItemByPosition(0)->GetItemLabel().Contains("layout10.dorvel"));
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idClearFileHistory));
    EXPECT_EQ(recent->GetMenuItemCount(), 0u);
}

TEST_F(MainWindowTest, TheEditMenuFollowsTheUndoHistoryAndItsCommandsUndoAndRedo) {
    UnknownDorvel* source = addModule("com.test.Source", 0, 1);
    UnknownDorvel* sink = addModule("com.test.Sink", 1, 0);
    build();
    UndoProcessor* history = instance->undoProcessor;
    ASSERT_NE(history, nullptr);
    wxMenu* edit = window->getMenu(1);
    auto* command =
        new LinkDorvelsBundleCommand(&root(), {LinkInfo{source->getUID(), 0, sink->getUID(), 0}}, instance.get());
    // The name is read before the submit, because the history has charge of the command from then
    // on.
    const std::string name = command->getName();
    ASSERT_TRUE(history->submit(command));
    EXPECT_EQ(root().getLinkList().size(), 1u);
    // The command's name goes between the verb and the accelerator text. When nothing is left to
    // undo, the label falls back to the bare verb, as checked after the undo.
    EXPECT_EQ(edit->GetLabel(5007), "&Undo " + name + "\tCtrl+Z");
    EXPECT_TRUE(edit->IsEnabled(5007));
    EXPECT_FALSE(edit->IsEnabled(5008));

    // The menu item (any route posts the same command) undoes; the redo's label follows.
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, wxID_UNDO));
    EXPECT_EQ(root().getLinkList().size(), 0u);
    EXPECT_FALSE(edit->IsEnabled(5007));
    EXPECT_EQ(edit->GetLabel(5007), "&Undo\tCtrl+Z");
    EXPECT_EQ(edit->GetLabel(5008), "&Redo " + name + "\tCtrl+Shift+Z");
    EXPECT_TRUE(edit->IsEnabled(5008));

    // The accelerator route once: Ctrl+Shift+Z redoes.
    window->getCanvas()->SetFocus();
    pump(50);
    wxUIActionSimulator keys;
    keys.Char('Z', wxMOD_CONTROL | wxMOD_SHIFT);
    // The key travels through the X server, so its effect arrives later. The loop gives it up to
    // 20 rounds of 20 ms and stops once the cable is back.
    for (int i = 0; i < 20 && root().getLinkList().size() == 0; ++i) pump(20);
    EXPECT_EQ(root().getLinkList().size(), 1u);
    EXPECT_TRUE(edit->IsEnabled(5007));

    // A torn-down window hears the history no more.
    window->close();
    // The window listened to this history until close. Had it stayed registered, this undo would
    // try to relabel a menu of a window already torn down.
    EXPECT_TRUE(history->undo());
}

TEST_F(MainWindowTest, PlusAndMinusScaleTheEditorAndAskTheHost) {
    frame->panel()->SetSize(800, 600);
    build();
    window->Layout();
    std::vector<wxSize> asked;
    // The hook records what the host would be asked for. It holds a reference to the local list,
    // so it must not be called after the test body has ended.
    window->hostSizeRequest = [&asked](int width, int height) { asked.emplace_back(width, height); };
    // The expected size is computed from the height the status line really has, so this test does
    // not depend on the font.
    const int statusHeight = window->getStatusText(0)->GetSize().y;
    int expectedWidth = 0, expectedHeight = 0;
    ASSERT_TRUE(mainWindowRules::scaledEditorSize(800, 600, statusHeight, true, expectedWidth, expectedHeight));
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idEnlarge));
    ASSERT_EQ(asked.size(), 1u);
    // The host's request, the panel, the window and the size kept in the instance must all agree.
    // A difference between any two would show as a wrongly sized editor now or when it is next
    // opened.
    EXPECT_EQ(asked[0], wxSize(expectedWidth, expectedHeight));
    EXPECT_EQ(frame->panel()->GetSize(), wxSize(expectedWidth, expectedHeight));
    EXPECT_EQ(window->GetSize(), wxSize(expectedWidth, expectedHeight));
    EXPECT_EQ(instance->editorWidth, expectedWidth);
    EXPECT_EQ(instance->editorHeight, expectedHeight);
    EXPECT_EQ(window->getStatusText(0)->GetSize().y, statusHeight);

    // "-" below 200 pixels wide changes nothing.
    frame->panel()->SetSize(240, 300);
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idShrink));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(frame->panel()->GetSize(), wxSize(240, 300));
    // One pixel more and the step is taken: 241 / 1.2 = 200.8, which becomes 200. The count of two
    // requests shows that the refused step before it asked the host for nothing.
    frame->panel()->SetSize(241, 300);
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idShrink));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].x, 200);
}

TEST_F(MainWindowTest, TheStatusLineKeepsItsHeightSoPlusThenMinusGivesTheFormulasSizes) {
    frame->panel()->SetSize(800, 600);
    build();
    pump(50);
    std::vector<wxSize> asked;
    window->hostSizeRequest = [&asked](int width, int height) { asked.emplace_back(width, height); };
    // The height is noted before any step and compared after each. If the line grew or shrank with
    // the window, the second step would start from another canvas height and miss the formula's
    // size.
    const int statusHeight = window->getStatusText(0)->GetSize().y;
    for (int id : {DorvelMainWindow::idEnlarge, DorvelMainWindow::idShrink}) {
        // Here the buttons are really clicked, so the way from the button to its command is
        // covered as well.
        click(window->FindWindow(id), 3, 3);
        pump(20);
        EXPECT_EQ(window->getStatusText(0)->GetSize().y, statusHeight) << id;
        EXPECT_EQ(window->getStatusText(3)->GetSize().y, statusHeight) << id;
    }
    // The line stays out of the scaling: 800 by 600 with a line 20 high gives these two steps.
    EXPECT_EQ(statusHeight, 20);
    EXPECT_EQ(asked, (std::vector<wxSize>{wxSize(960, 716), wxSize(799, 599)}));
}

// What the screen shows in the rectangle (screen coordinates), popup menus included.
wxImage captureScreen(const wxRect& area) {
    // The root window is read because a popup menu is a window of its own and would be missing
    // from a picture of the frame. A failed read gives an empty image, which the caller has to
    // test with IsOk.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), area.x, area.y, area.width, area.height);
    if (pixbuf == nullptr) return {};
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    wxImage image(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Rows are stepped by the stride, which may exceed width times channels because rows
            // can be padded. Only the first three bytes of a pixel are copied, so an alpha channel
            // is passed over.
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    // The pixel pointer belongs to the pixbuf, so this release has to come after the last read.
    g_object_unref(pixbuf);
    return image;
}

TEST_F(MainWindowTest, AnOpenPullUpShowsItsMenuBelowTheStrip) {
    build();
    QPullUpButton* edit = nullptr;
    for (wxWindow* child : window->getToolBar()->GetChildren())
        if (auto* pullUp = dynamic_cast<QPullUpButton*>(child); pullUp != nullptr && pullUp->GetLabel() == "Edit")
            edit = pullUp;
    ASSERT_NE(edit, nullptr);
    pump(100);
    const wxRect frameArea = frame->frame()->GetScreenRect();
    // The point lies 40 pixels below the button's lower edge, inside the open menu and over the
    // canvas once the menu is closed.
    const wxPoint below = edit->GetScreenPosition() + wxPoint(20, edit->GetSize().y + 40);
    wxImage open;
    // Taken from inside the menu's own loop, which then ends it.
    window->CallAfter([&] {
        pump(200);
        open = captureScreen(wxRect(frameArea.x, frameArea.y, 700, 500));
        gtk_menu_popdown(GTK_MENU(edit->m_menu->m_menu));
    });
    edit->PopupMenu(edit->m_menu, 0, edit->GetSize().y);
    ASSERT_TRUE(open.IsOk());
    saveScreenshot(open, "main_window_edit_menu", 1);
    // The menu covers the canvas below the button: its pixels differ from the canvas's.
    pump(300);
    const wxImage closed = captureScreen(wxRect(frameArea.x, frameArea.y, 700, 500));
    saveScreenshot(closed, "main_window_edit_menu_closed", 1);
    // The point is in screen coordinates and the picture starts at the frame's corner, so that
    // corner is subtracted.
    const Rgb menuPixel = pixelAt(open, below.x - frameArea.x, below.y - frameArea.y);
    const Rgb canvasPixel = pixelAt(closed, below.x - frameArea.x, below.y - frameArea.y);
    EXPECT_TRUE(menuPixel.red != canvasPixel.red || menuPixel.green != canvasPixel.green ||
                menuPixel.blue != canvasPixel.blue);
}

// ---- Layout documents ----------------------------------------------------------------------------

class LayoutDocumentTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A skip inside the base class's SetUp only returns from that function. Without this check
        // the set-up would go on to build a window where there is no display.
        if (IsSkipped()) return;
        source = addModule("com.test.Source", 0, 1);
        sink = addModule("com.test.Sink", 1, 0);
        ASSERT_TRUE(link(root(), *source, 0, *sink, 0));
        build();
        // The file dialog is replaced by a queue: each request is recorded and answered with the
        // next path in choices. An empty queue answers false, as a cancelled dialog would, so a
        // command that asks once too often changes nothing.
        window->fileChooser = [this](const DorvelMainWindow::FileDialogRequest& request, std::string& path) {
            requests.push_back(request);
            if (choices.empty()) return false;
            path = choices.front();
            choices.erase(choices.begin());
            return true;
        };
    }
    void command(int id) { window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, id)); }
    // The patch the file holds, read back by the layout reader.
    std::vector<std::string> typesIn(const std::string& path) {
        // The file is read into an instance of its own, so looking at it leaves the patch, name
        // and mark of the document under test as they are. Rate and block size are set before
        // init.
        DorvelInstance other;
        other.sampleRate = 44100;
        other.blockSize = 64;
        other.init();
        EXPECT_TRUE(other.document->openDocument(path, nullptr)) << path;
        DorvelGroup* group = other.document->getRootGroup();
        std::vector<std::string> types = group != nullptr ? typesOf(*group) : std::vector<std::string>();
        // The cable count is added as one more text, so a single comparison covers modules and
        // cables: the set-up's patch gives the three entries of chain below.
        if (group != nullptr) types.push_back(std::to_string(group->getLinkList().size()) + " cables");
        return types;
    }
    const std::vector<std::string> chain{"com.test.Source", "com.test.Sink", "1 cables"};

    TempFolder files;
    UnknownDorvel* source = nullptr;
    UnknownDorvel* sink = nullptr;
    std::vector<DorvelMainWindow::FileDialogRequest> requests;
    std::vector<std::string> choices;
};

TEST_F(LayoutDocumentTest, SaveNamesAnUntitledPatchAndTheFileReadsBackToTheSamePatch) {
    const std::string untitled = "Untitled";
    // The file does not exist, and the document takes the given name. The open also replaces the
    // root, so the modules of SetUp are gone and the next lines make new ones.
    document().openDocument(files.file("none.dorvel"), &untitled);
    source = addModule("com.test.Source", 0, 1);
    sink = addModule("com.test.Sink", 1, 0);
    ASSERT_TRUE(link(root(), *source, 0, *sink, 0));
    instance->modified = 1;
    // The chosen name has no extension, and the file is expected as song.dorvel, so the save adds
    // it.
    choices = {files.file("song")};
    command(DorvelMainWindow::idSave);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 0);
    EXPECT_TRUE(requests[0].forSave);
    EXPECT_EQ(requests[0].proposedName, "Untitled.dorvel");
    EXPECT_EQ(requests[0].filter, "Dorvel files (*.dorvel)|*.dorvel");
    const std::string saved = files.file("song.dorvel");
    EXPECT_EQ(document().getFileName(), saved);
    EXPECT_EQ(instance->modified.load(), 0);
    EXPECT_EQ(typesIn(saved), chain);
    EXPECT_EQ(window->fileHistory.GetHistoryFile(0).utf8_string(), saved);
    // The dialog's next start is the folder of the layout chosen.
    EXPECT_EQ(readPreferenceText(pref::applicationDorvelDir), files.str());

    // Save As proposes the stem; a name holding ".dorvel" anywhere is kept as it is.
    choices = {files.file("take.dorvel.bak")};
    command(DorvelMainWindow::idSaveAs);
    EXPECT_EQ(requests.back().proposedName, "song");
    EXPECT_EQ(requests.back().folder, files.str());
    EXPECT_EQ(document().getFileName(), files.file("take.dorvel.bak"));
    EXPECT_EQ(typesIn(files.file("take.dorvel.bak")), chain);
}

TEST_F(LayoutDocumentTest, SaveCopyAndSetAsDefaultKeepTheDocumentsNameAndMark) {
    ASSERT_TRUE(document().saveDocument(files.file("song.dorvel"), nullptr, true, true, false, false));
    // The mark is set by hand, so a save that cleared it would show. A copy and a default are
    // extra files: the document itself still has unsaved changes afterwards.
    instance->modified = 1;
    choices = {files.file("copy")};
    command(DorvelMainWindow::idSaveCopy);
    EXPECT_EQ(typesIn(files.file("copy.dorvel")), chain);
    EXPECT_EQ(document().getFileName(), files.file("song.dorvel"));
    EXPECT_EQ(instance->modified.load(), 1);

    // Without a user data folder the program's "layouts" folder takes the default.
    std::filesystem::create_directories(files.file("layouts"));
    writeConfigString(pref::applicationBaseDir.name, files.str());
    std::string defaultPath;
    DorvelDocument::findDefaultLayout(defaultPath, false);
    // This is a test for "begins with", and it is an assertion for a reason: if the default path
    // lay outside the temporary folder, the command below would overwrite a layout of the user
    // running the tests.
    ASSERT_EQ(defaultPath.rfind(files.str(), 0), 0u) << defaultPath;
    command(DorvelMainWindow::idSetAsDefault);
    EXPECT_EQ(typesIn(defaultPath), chain);
    EXPECT_EQ(document().getFileName(), files.file("song.dorvel"));
    EXPECT_EQ(instance->modified.load(), 1);
    // Neither the copy nor the default counts as a recent file.
    EXPECT_EQ(window->fileHistory.GetCount(), 0u);
}

TEST_F(LayoutDocumentTest, AFailedSaveKeepsTheMarkAndStopsNew) {
    ASSERT_TRUE(document().saveDocument(files.file("song.dorvel"), nullptr, true, true, false, false));
    // A folder that is gone stands for a destination that cannot be written (the tests may run
    // as root, for whom read-only folders are writable).
    const std::string gone = files.file("gone/song.dorvel");
    std::string named = gone;
    // The layout is read from the file that exists but named after one in a missing folder. Save
    // then has a name, so it opens no dialog and fails when it writes.
    document().openDocument(files.file("song.dorvel"), &named);
    instance->modified = 1;
    // Yes means save first. As that save fails, New has to stop: the mark, the name and both
    // modules must be as before, or the changes would be lost.
    wxExpectModal<wxMessageDialog> yes(wxID_YES);
    wxTEST_DIALOG(command(DorvelMainWindow::idNew), yes);
    EXPECT_EQ(instance->modified.load(), 1);
    EXPECT_EQ(document().getFileName(), gone);
    EXPECT_EQ(typesOf(root()), (std::vector<std::string>{"com.test.Source", "com.test.Sink"}));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Saving of layout failed, destination is read-only?"),
              messages.end());

    // Cancel stops too; No forgets the changes and New goes on to the default patch.
    wxTEST_DIALOG(command(DorvelMainWindow::idNew), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_EQ(root().getMembers().size(), 2u);
    wxTEST_DIALOG(command(DorvelMainWindow::idNew), wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_EQ(document().getFileName(), "Untitled");
    EXPECT_NE(root().getMembers().size(), 2u);
}

TEST_F(LayoutDocumentTest, ALayoutTheOpenRefusesIsReportedWithItsReasonAndThePatchStays) {
    const std::string song = files.file("song.dorvel");
    ASSERT_TRUE(document().saveDocument(song, nullptr, true, true, false, false));
    std::string deep = "<?xml version=\"1.0\"?>\n<BoardLayout>";
    // The 300 nested elements exceed the limit of 256 levels although the text is well-formed XML,
    // so the refusal must come from the depth alone.
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    deep += "</BoardLayout>\n";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"not XML", "\x89PNG\r\n<<<", "it is not a layout file, or it is damaged"},
        {"too deep", deep, "its elements are nested deeper than 256 levels"},
        {"no layout", "<?xml version=\"1.0\"?>\n<Presets/>\n", "it is not a layout file, or it is damaged (it holds no BoardLayout element)"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string path = files.file(std::string(item.what) + ".dorvel");
        writeFileText(path, item.text);
        // The list is emptied in each round, so the count of one below means that this open
        // reported exactly once.
        messages.clear();
        choices = {path};
        command(DorvelMainWindow::idOpen);
        EXPECT_EQ(typesOf(root()), (std::vector<std::string>{"com.test.Source", "com.test.Sink"}));
        EXPECT_EQ(document().getFileName(), song);
        ASSERT_EQ(messages.size(), 1u);
        // The message has to begin with the path and a line break; the reason is then looked for
        // anywhere in it.
        EXPECT_EQ(messages[0].rfind("Cannot open the layout " + path + "\n", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(item.reason), std::string::npos) << messages[0];
    }
}

TEST_F(LayoutDocumentTest, OpenStopsAndRestartsProcessingAndRefusesBadFiles) {
    ASSERT_TRUE(document().saveDocument(files.file("song.dorvel"), nullptr, true, true, false, false));
    writeFileText(files.file("bad.dorvel"), "<not a layout");
    // With processing on and automatic processing set to 1, opening stops the audio and starts it
    // again. The corrupt file shows that the restart does not depend on a successful open.
    ASSERT_TRUE(DeviceManager::instance()->setPlaying(instance.get(), true));
    writeConfigInt("Plugin.autoProcess", 1);

    // A corrupt file leaves the patch; processing runs again afterwards.
    window->openFile(files.file("bad.dorvel"));
    EXPECT_EQ(root().getMembers().size(), 2u);
    EXPECT_EQ(document().getFileName(), files.file("song.dorvel"));
    EXPECT_TRUE(playing());
    EXPECT_TRUE(logged("openFile Processing is on, so stopping audio"));
    EXPECT_TRUE(logged("openFile Processing at startup is on, so starting audio"));

    window->openFile(files.file("missing.dorvel"));
    EXPECT_EQ(messages.back(), "The specified file cannot be found");

    // With "Plugin.autoProcess" off, processing stays stopped after the open.
    writeConfigInt("Plugin.autoProcess", 0);
    choices = {files.file("song.dorvel")};
    command(DorvelMainWindow::idOpen);
    EXPECT_EQ(requests.back().proposedName, "New Document");
    EXPECT_FALSE(requests.back().forSave);
    EXPECT_FALSE(playing());
    EXPECT_EQ(typesOf(root()), (std::vector<std::string>{"com.test.Source", "com.test.Sink"}));
    EXPECT_EQ(window->fileHistory.GetHistoryFile(0).utf8_string(), files.file("song.dorvel"));
}

TEST_F(LayoutDocumentTest, ImportMergesTheLayoutAsOneUndoableStep) {
    ASSERT_TRUE(document().saveDocument(files.file("song.dorvel"), nullptr, true, true, false, false));
    choices = {files.file("song.dorvel")};
    command(DorvelMainWindow::idImport);
    // The patch is merged with its own saved copy: 2 + 2 modules and 1 + 1 cables. A single undo
    // takes the whole import back, so both modules and their cable form one step.
    EXPECT_EQ(root().getMembers().size(), 4u);
    EXPECT_EQ(root().getLinkList().size(), 2u);
    EXPECT_EQ(window->getMenu(1)->GetLabel(5007), "&Undo Insert Layout\tCtrl+Z");
    command(wxID_UNDO);
    EXPECT_EQ(root().getMembers().size(), 2u);
}

// ---- Version check -------------------------------------------------------------------------------

TEST_F(MainWindowTest, TheVersionCheckAsksOffTheGuiThreadAndShowsTheAnswer) {
    TempFolder folder;
    std::filesystem::create_directories(folder.file("versions"));
    // The check asks the local server for this file, and the number in it is what leads to the
    // answer "latest version" below.
    writeFileText(folder.file("versions/dorvellinuxvst2"), "0.9767");
    CatalogServer server(folder.str());
    if (!server.running()) GTEST_SKIP() << "python3 is needed for the test server";
    writeConfigString(pref::applicationUpdateServer.name, server.url("").substr(0, server.url("").size() - 1));
    build();
    window->ProcessWindowEvent(*std::make_unique<wxCommandEvent>(wxEVT_MENU, DorvelMainWindow::idVersionCheck));
    // The check still runs when the command has returned, so the handler did not wait for the
    // server. The end of it arrives through the event loop, which the next line runs for up to 200
    // rounds of 20 ms.
    EXPECT_TRUE(window->versionCheckRunning());
    for (int i = 0; i < 200 && window->versionCheckRunning(); ++i) pump(20);
    EXPECT_FALSE(window->versionCheckRunning());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Version Check\nThis is the latest version");
}

TEST_F(MainWindowTest, StoredGeometryResizesOnlyWhenItDiffersEnough) {
    build();
    std::vector<std::pair<int, int>> asked;
    window->hostSizeRequest = [&](int w, int h) { asked.emplace_back(w, h); };
    const int height = window->GetSize().y;

    // A refused geometry must not be remembered either: the remembered top still has its initial
    // -1.
    EXPECT_FALSE(window->restoreGeometry(WindowPlacement{10, 19.5f, 700, 500}));
    EXPECT_EQ(window->rememberedRect().y, -1.0f);
    EXPECT_TRUE(window->restoreGeometry(WindowPlacement{10, 20, 0, 300}));
    EXPECT_EQ(window->rememberedRect().height, 300.0f);
    // The new heights are derived from the window's real one. A difference of 20 is remembered
    // without asking the host, and the 21 below is the smallest that resizes.
    EXPECT_TRUE(window->restoreGeometry(WindowPlacement{10, 30, 700, static_cast<float>(height + 20)}));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(window->GetSize().y, height);

    EXPECT_TRUE(window->restoreGeometry(WindowPlacement{10, 30, 700, static_cast<float>(height + 21)}));
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{700, height + 21}}));
    EXPECT_EQ(window->GetSize(), wxSize(700, height + 21));
    EXPECT_EQ(instance->editorWidth, 700);
    EXPECT_EQ(instance->editorHeight, height + 21);
    EXPECT_EQ(frame->panel()->GetSize(), wxSize(700, height + 21));
    // The sizer laid the canvas out anew: it spans the new width.
    EXPECT_EQ(window->getCanvas()->GetSize().x, 700);
}

TEST_F(MainWindowTest, NoResizingAllowedRefusesEveryGeometry) {
    writeConfigInt("MainWindow.pluginAllowResize", 0);
    build();
    EXPECT_FALSE(window->resizeAllowed());
    EXPECT_FALSE(window->restoreGeometry(WindowPlacement{10, 30, 700, 900}));
    // The remembered width is still 0, so a refusal through the setting stores nothing, though 700
    // by 900 would be acceptable otherwise.
    EXPECT_EQ(window->rememberedRect().width, 0.0f);
}

TEST_F(MainWindowTest, LiveHostModePlacesChildrenByTheHeightRatio) {
    build(DorvelMainWindow::liveHostMode);
    EXPECT_TRUE(window->isLiveHostMode());
    EXPECT_TRUE(logged("Resize *sigh*"));
    const int height = window->GetSize().y;
    const int canvasWidth = window->getCanvas()->GetSize().x;
    const int stripHeight = window->getToolBar()->GetSize().y;
    const int statusHeight = window->getStatusText(0)->GetSize().y;
    // A growth of 100 pixels is well past the 20 pixel limit, so the request resizes and does not
    // end as merely remembered.
    const int newHeight = height + 100;
    ASSERT_TRUE(window->restoreGeometry(WindowPlacement{10, 30, 900, static_cast<float>(newHeight)}));
    // The canvas's width follows the height ratio, not the 900 asked for. From a canvas 800 wide
    // in a window 600 high, 700 / 600 * 800 = 933.3 gives 933. Its height is what strip and status
    // line leave over.
    const double ratio = static_cast<double>(newHeight) / height;
    EXPECT_EQ(window->getCanvas()->GetSize(),
              wxSize(static_cast<int>(std::trunc(canvasWidth * ratio)), newHeight - statusHeight - stripHeight));
    EXPECT_EQ(window->getStatusText(3)->GetPosition().y, newHeight - statusHeight);
}

TEST_F(MainWindowTest, ShowingReopensTheRememberedWindowsAndHidingLeavesThem) {
    UnknownDorvel* module = addModule("com.test.Reopened", 1, 1);
    build();
    Parameter* openUI = module->getParameter(Dorvel::idOpenUI);
    ASSERT_NE(openUI, nullptr);
    // The module is put on the list by hand, as a window to be opened again. Hiding must leave the
    // list alone; showing opens each entry through its parameter and empties the list, so a second
    // show opens nothing again.
    document().getWindowsToOpen().push_back(module);
    window->Show(false);
    EXPECT_EQ(document().getWindowsToOpen().size(), 1u);
    window->Show(true);
    EXPECT_TRUE(document().getWindowsToOpen().empty());
    bool open = false;
    EXPECT_TRUE(openUI->getValue(open));
    EXPECT_TRUE(open);
    window->Show(true);  // an empty list only shows
    EXPECT_TRUE(window->IsShown());
    module->closeUI();
}

TEST_F(MainWindowTest, CloseTearsDownOnceAndTheDestructorStillClearsTheInstance) {
    build();
    window->close();
    EXPECT_TRUE(window->isClosed());
    EXPECT_FALSE(window->IsShown());
    // Close drops the children and the instance's pointers while the window object itself lives
    // on. Calls that arrive after it, such as a second close or a late idle, must cope with null
    // members.
    EXPECT_EQ(window->getCanvas(), nullptr);
    EXPECT_EQ(instance->patchbay, nullptr);
    EXPECT_EQ(instance->mainWindow, nullptr);
    EXPECT_EQ(window->getNonGuiIdleTimer(), nullptr);
    EXPECT_FALSE(window->getRefreshTimer().IsRunning());
    EXPECT_EQ(window->getPalette(), nullptr);
    window->close();
    window->idle();  // nothing to tick any more
    // The window is deleted directly, so the destructor runs at once and its log line can be
    // checked here. The null keeps TearDown from touching it.
    delete window;
    window = nullptr;
    EXPECT_EQ(instance->mainWindow, nullptr);
    EXPECT_TRUE(logged("DorvelMainWindow::~DorvelMainWindow()"));
}

// One object listens to both timers and counts each kind apart, so a tick that reaches the wrong
// list of listeners shows in the counts.
struct CountingListener : GuiIdleListener, NonGuiIdleListener {
    void onGuiIdle(double) override { ++guiTicks; }
    void onNonGuiIdle() override { ++nonGuiTicks; }
    int guiTicks = 0;
    int nonGuiTicks = 0;
};

TEST_F(MainWindowTest, TheTimersTickTheInstancesListenersUntilOrphaned) {
    build();
    CountingListener listener;
    instance->addGuiIdleListener(&listener);
    instance->addNonGuiIdleListener(&listener);
    const double start = monotonicSeconds();
    pump(400);
    // The elapsed time is measured because a busy machine can stretch the 400 ms, and the upper
    // limits grow with it. For exactly 0.4 seconds they are 0.4 * 60 + 2 = 26 and 0.4 * 10 + 2 =
    // 6. The lower limits are loose for the same reason.
    const double elapsed = monotonicSeconds() - start;
    // 35 Hz refresh ticks (the instance paces them to 60 a second at most), 100 ms non-GUI ticks.
    EXPECT_GE(listener.guiTicks, 2);
    EXPECT_LE(listener.guiTicks, elapsed * 60 + 2);
    EXPECT_GE(listener.nonGuiTicks, 1);
    EXPECT_LE(listener.nonGuiTicks, elapsed * 10 + 2);
    window->markOrphaned();
    // The counts are taken after orphaning and must not move again, neither through the timers nor
    // through a direct call to idle.
    const int gui = listener.guiTicks, nonGui = listener.nonGuiTicks;
    pump(300);
    window->idle();
    EXPECT_EQ(listener.guiTicks, gui);
    EXPECT_EQ(listener.nonGuiTicks, nonGui);
    // The instance was given the address of a local, so the listener is taken out before the test
    // body ends.
    instance->removeGuiIdleListener(&listener);
    instance->removeNonGuiIdleListener(&listener);
}

TEST_F(MainWindowTest, AnOrphanedEditorStopsItsTimersAndPaintsNoMore) {
    build();
    // The frame count is noted before orphaning. A refresh, an idle and 100 ms of events would
    // each be a chance to paint, and the count must stay the same through all of them.
    const int frames = window->getCanvas()->drawnFrames;
    window->markOrphaned();
    EXPECT_TRUE(window->isOrphaned());
    EXPECT_TRUE(window->getCanvas()->isOrphaned());
    EXPECT_FALSE(window->getRefreshTimer().IsRunning());
    EXPECT_FALSE(window->getNonGuiIdleTimer()->IsRunning());
    // The canvas refuses to make its GL context current, so no drawing can start on a window whose
    // host has gone.
    EXPECT_FALSE(window->getCanvas()->makeCurrent());
    window->getCanvas()->refreshCanvas();
    window->idle();
    pump(100);
    EXPECT_EQ(window->getCanvas()->drawnFrames, frames);
    window->Destroy();  // the teardown runs with no GL calls on the dead window
    window = nullptr;
    pump();
    EXPECT_EQ(instance->mainWindow, nullptr);
}

TEST_F(MainWindowTest, ThePalettePaneHoldsTheModulePalette) {
    build();
    Drawer* drawer = window->getPalette();
    ASSERT_NE(drawer, nullptr);
    auto* tree = dynamic_cast<DorvelsTree*>(drawer->getContent());
    ASSERT_NE(tree, nullptr);
    // The pane is opened through its button on the strip, and IsShownOnScreen also asks the tree's
    // parents, so a tree inside a hidden pane would fail.
    click(window->FindWindow(DorvelMainWindow::idPalette), 5, 5);
    pump(100);
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_TRUE(tree->IsShownOnScreen());
    saveScreenshot(captureWindow(frame->frame()), "main_window_module_palette", 1);
}

TEST_F(MainWindowTest, ThePaletteButtonTogglesThePaneBesideTheCanvas) {
    build();
    Drawer* drawer = window->getPalette();
    ASSERT_NE(drawer, nullptr);
    // A plain red panel takes the place of the pane's usual content, so one pixel of the picture
    // tells whether the pane is really on screen.
    auto* content = new wxPanel(drawer->getPane(), wxID_ANY);
    content->SetBackgroundColour(wxColour(200, 30, 30));
    drawer->setContent(content);
    EXPECT_TRUE(drawer->needsParent());
    const int canvasWidth = window->getCanvas()->GetSize().x;

    wxWindow* paletteButton = window->FindWindow(DorvelMainWindow::idPalette);
    ASSERT_NE(paletteButton, nullptr);
    click(paletteButton, 5, 5);
    pump(50);
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_FALSE(drawer->needsParent());
    EXPECT_TRUE(drawer->getPane()->IsShown());
    // The pane takes its width from the canvas and begins where the canvas now ends. With the
    // window's width unchanged, both positions are the old canvas width less paletteWidth.
    EXPECT_EQ(window->getCanvas()->GetSize().x, canvasWidth - DorvelMainWindow::paletteWidth);
    EXPECT_EQ(drawer->getPane()->GetPosition().x, canvasWidth - DorvelMainWindow::paletteWidth);
    EXPECT_EQ(content->GetSize().x, DorvelMainWindow::paletteWidth);
    const wxImage shot = captureWindow(frame->frame());
    saveScreenshot(shot, "main_window_palette", 1);
    const wxPoint inPane = drawer->getPane()->GetPosition() + wxPoint(50, 50);
    EXPECT_EQ(pixelAt(shot, inPane.x, inPane.y), (Rgb{200, 30, 30}));

    // The second click has to give the canvas its full old width back, so opening and closing
    // leaves no gap.
    click(paletteButton, 5, 5);
    pump(50);
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_FALSE(drawer->getPane()->IsShown());
    EXPECT_EQ(window->getCanvas()->GetSize().x, canvasWidth);
}

TEST_F(MainWindowTest, AcceleratorsLeaveTextFieldsTheirEditingKeys) {
    build();
    int deletes = 0;
    // A handler bound later is asked first, and as it does not skip the event, the window's own
    // delete handler is not run. The counter so shows that the accelerator fired, without changing
    // the patch.
    window->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++deletes; }, 1034);
    auto* field = new wxTextCtrl(window->getPalette()->getPane(), wxID_ANY, "abc");
    window->getPalette()->setContent(field);
    window->getPalette()->toggle();
    frame->frame()->Raise();
    pump(50);

    wxUIActionSimulator keys;
    window->getCanvas()->SetFocus();
    pump(50);
    // Without the focus the simulated keys would go elsewhere and say nothing about the
    // accelerators, so the test is skipped and not failed.
    if (wxWindow::FindFocus() != window->getCanvas()) GTEST_SKIP() << "the X server gave the frame no focus";
    keys.Char(WXK_BACK);
    pump(50);
    EXPECT_EQ(deletes, 1);

    field->SetFocus();
    field->SetInsertionPointEnd();
    pump(50);
    ASSERT_EQ(wxWindow::FindFocus(), field);
    // The same Backspace that deleted a module from the canvas now removes the "c". The count
    // staying at 1 shows the key was not used twice, by the field and by the accelerator.
    keys.Char(WXK_BACK);
    pump(50);
    EXPECT_EQ(field->GetValue(), "ab");
    EXPECT_EQ(deletes, 1);
    // Keys a text field does not keep still reach the accelerators.
    int undos = 0;
    window->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++undos; }, wxID_UNDO);
    keys.Char('z', wxMOD_CONTROL);
    pump(50);
    EXPECT_EQ(undos, 1);
}


// ---- Forwarding handlers and side windows ------------------------------------------------------

namespace {

// The event is handled before the call returns, and the result tells whether a handler took it. A
// false means that the handler let the event go on, which the test of the delete key relies on.
bool post(DorvelMainWindow* window, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    return window->ProcessWindowEvent(event);
}

}  // namespace

TEST_F(MainWindowTest, SideWindowsAreMadeHiddenAndTheToolsCommandsShowAndHideThem) {
    build();
    struct Row {
        int id;
        const char* name;
        wxSize size;
    };
    for (const Row& row : {Row{DorvelMainWindow::idMedia, "MediaPool", {600, 400}},
                           Row{DorvelMainWindow::idGroupManager, "CatalogGUI", {700, 600}},
                           Row{DorvelMainWindow::idOSCClient, "", {330, 200}},
                           Row{DorvelMainWindow::idOSCServer, "", {430, 600}},
                           Row{DorvelMainWindow::idOSCMonitor, "OSCMonitorGUI", {430, 620}}}) {
        SCOPED_TRACE(row.id);
        wxFrame* side = window->getSideWindow(row.id);
        ASSERT_NE(side, nullptr);
        EXPECT_FALSE(side->IsShown());
        EXPECT_EQ(side->GetParent(), window);
        // An empty name in a row means that the window's name is not checked.
        if (*row.name != '\0') {
            EXPECT_EQ(side->GetName(), row.name);
        }
        EXPECT_TRUE((side->GetWindowStyleFlag() & wxFRAME_NO_TASKBAR) != 0);
        // The tool window style must be there exactly when floating windows are not switched off,
        // so both settings are covered by one comparison.
        EXPECT_EQ((side->GetWindowStyleFlag() & wxFRAME_TOOL_WINDOW) != 0, !noFloatingWindows);
        post(window, row.id);
        pump(20);
        EXPECT_TRUE(side->IsShown());
        post(window, row.id);
        pump(20);
        EXPECT_FALSE(side->IsShown());
    }
    EXPECT_EQ(window->getSideWindow(DorvelMainWindow::idReWireDevices), nullptr);
    post(window, DorvelMainWindow::idReWireDevices);  // no devices: nothing happens
    window->close();
    // The side windows go with the main window's teardown, and asking for one afterwards must give
    // null, not a pointer to a destroyed frame.
    EXPECT_EQ(window->getSideWindow(DorvelMainWindow::idMedia), nullptr);
}

TEST_F(MainWindowTest, CopyAndPasteStepTheirCopiesTenUnitsAndCopyPasteKeepsOnlyThePaste) {
    UnknownDorvel* module = addModule("com.test.Copied", 1, 1);
    module->setPlacement(WindowPlacement{100, 50, 0, 0}, 0);
    // The clipboard is replaced by one in memory, so the test neither reads nor overwrites what
    // the desktop holds. It is a local, so the access is reset at the end.
    MemoryClipboard clipboard;
    setClipboardAccess(&clipboard);
    build();
    Patchbay* canvas = window->getCanvas();
    canvas->setGroup(&root());
    std::vector<Body*> boxes;
    Scene::findBodiesOf(canvas->getScene()->getChildren(), module, boxes);
    ASSERT_EQ(boxes.size(), 1u);
    // Copy takes what is selected on the canvas, so the module's box is looked up in the scene and
    // selected first.
    boxes[0]->setSelected(true);

    post(window, wxID_COPY);
    EXPECT_EQ(canvas->pasteCount, 1);
    std::vector<float> xs;
    for (int i = 0; i < 3; ++i) {
        // A pasted module gets a new UID. The set taken just before each paste therefore singles
        // out the newcomer, wherever it lands in the member order.
        const std::set<std::string> before = [&] {
            std::set<std::string> uids;
            for (const auto& [uid, m] : root().getMembers()) uids.insert(uid);
            return uids;
        }();
        post(window, wxID_PASTE);
        for (const auto& [uid, pasted] : root().getMembers())
            if (before.count(uid) == 0) xs.push_back(pasted->getPlacement(0).x);
    }
    // Each paste shifts by ten times the count before it: 100 + 10 * 1, then 2, then 3. The copy
    // sets the count to 1 and three pastes bring it to 4.
    EXPECT_EQ(xs, (std::vector<float>{110, 120, 130}));
    EXPECT_EQ(canvas->pasteCount, 4);

    UndoProcessor& history = *instance->undoProcessor;
    const size_t members = root().getMembers().size();
    post(window, DorvelMainWindow::idCopyPaste);
    EXPECT_EQ(root().getMembers().size(), members + 1);
    // The count is back at 1 after the combined command, not one higher than the 4 before it.
    EXPECT_EQ(canvas->pasteCount, 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(root().getMembers().size(), members) << "the undo takes the paste, the copy was never in the history";
    setClipboardAccess(nullptr);
}

TEST_F(MainWindowTest, SceneKeysModesFindAndHideCablesReachTheCanvas) {
    UnknownDorvel* kick = addModule("com.test.Kick", 1, 1);
    UnknownDorvel* snare = addModule("com.test.Snare", 1, 1);
    kick->setName("Kick Drum");
    snare->setName("Snare");
    ASSERT_TRUE(link(root(), *kick, 0, *snare, 0));
    build();
    Patchbay* canvas = window->getCanvas();
    canvas->setGroup(&root());
    Scene& scene = *canvas->getScene();

    // With nothing selected the command reports itself as not handled, so the key can still reach
    // another receiver.
    EXPECT_FALSE(post(window, DorvelMainWindow::idDelete)) << "nothing selected: the key goes on";
    EXPECT_EQ(root().getMembers().size(), 2u);
    const double panBefore = scene.panX();
    post(window, DorvelMainWindow::idSceneLeft);
    EXPECT_NE(scene.panX(), panBefore);
    post(window, DorvelMainWindow::idSceneHome);
    EXPECT_EQ(scene.panX(), 0.0);

    // The question for the text is answered by this function; returning true stands for a
    // confirmed dialog. "Kick" is only part of the name "Kick Drum", so the search has to match
    // within names.
    window->askFindText = [](std::string& text) {
        text = "Kick";
        return true;
    };
    post(window, DorvelMainWindow::idFind);
    ASSERT_EQ(canvas->selectedBodies().size(), 1u);
    EXPECT_EQ(canvas->selectedBodies().front()->getModule(), kick);

    wxMenu* edit = window->getMenu(1);
    // A real click on a checkable item flips its mark before the command is sent. Posting the
    // command alone does not, so the mark is set by hand each time and the handler follows it.
    edit->Check(DorvelMainWindow::idHideCables, true);
    post(window, DorvelMainWindow::idHideCables);
    EXPECT_TRUE(scene.cablesHidden);
    edit->Check(DorvelMainWindow::idHideCables, false);
    post(window, DorvelMainWindow::idHideCables);
    EXPECT_FALSE(scene.cablesHidden);

    post(window, DorvelMainWindow::idSelectAll);
    EXPECT_EQ(scene.countSelectedBodies(), 2);
    post(window, DorvelMainWindow::idUnselectAll);
    EXPECT_EQ(scene.countSelected(), 0);
}

TEST_F(MainWindowTest, ParentLeavesAGroupAndGreysTheButtonAtTheTop) {
    auto* inner = new DorvelGroup(&root());
    inner->init(instance.get(), instance->getDSPInfo());
    root().addDorvel(inner);
    build();
    window->getCanvas()->setGroup(inner);
    // The canvas is put into the group directly and the button is enabled by hand, so the test
    // covers only the way out, whatever enables the button on the way in.
    window->getParentButton()->Enable(true);
    post(window, DorvelMainWindow::idParent);
    EXPECT_EQ(window->getCanvas()->getGroup(), &root());
    EXPECT_FALSE(window->getParentButton()->IsEnabled());
    post(window, DorvelMainWindow::idParent);  // the top level: nothing happens
    EXPECT_EQ(window->getCanvas()->getGroup(), &root());
}

TEST_F(MainWindowTest, EnteringANestedGroupEnablesParentWhicheverWayItIsEntered) {
    auto* inner = new DorvelGroup(&root());
    inner->init(instance.get(), instance->getDSPInfo());
    inner->setPlacement(WindowPlacement{0, 0, 0, 0}, 0);
    root().addDorvel(inner);
    build();
    Patchbay* canvas = window->getCanvas();
    QButton* parent = window->getParentButton();
    ASSERT_FALSE(parent->IsEnabled());
    auto selectInner = [&] {
        // The box is looked up at the moment of use, since the boxes belong to the scene of the
        // group on display. Other selections are dropped first, so the command applies to this
        // group alone.
        canvas->getScene()->unselectAll();
        std::vector<Body*> boxes;
        Scene::findBodiesOf(canvas->getScene()->getChildren(), inner, boxes);
        ASSERT_EQ(boxes.size(), 1u);
        boxes[0]->setSelected(true);
    };
    // "Expand" of the object menu in, "Parent" out, and both undone.
    selectInner();
    wxCommandEvent expand(wxEVT_MENU, menuid::expandGroup);
    canvas->GetEventHandler()->ProcessEvent(expand);
    ASSERT_EQ(canvas->getGroup(), inner);
    EXPECT_TRUE(parent->IsEnabled()) << "Expand";
    click(parent, 5, 5);
    ASSERT_EQ(canvas->getGroup(), &root());
    EXPECT_FALSE(parent->IsEnabled());
    // Entering and leaving are steps in the undo history. The first undo takes back the way out
    // and lands in the group again, the second takes back the way in; the button has to follow
    // each time.
    ASSERT_TRUE(instance->undoProcessor->undo());
    ASSERT_EQ(canvas->getGroup(), inner);
    EXPECT_TRUE(parent->IsEnabled()) << "undoing the way out";
    ASSERT_TRUE(instance->undoProcessor->undo());
    ASSERT_EQ(canvas->getGroup(), &root());
    EXPECT_FALSE(parent->IsEnabled()) << "undoing the way in";
}

TEST_F(MainWindowTest, HelpOpensThePageOfTheResourceFolderInTheDefaultBrowser) {
    // A stand-in browser that writes down what it was asked to open.
    const std::string bin = files.str() + "/bin", record = files.str() + "/opened.txt";
    std::filesystem::create_directory(bin);
    {
        // The script has the name of the desktop's opener and writes its first argument to the
        // record file. Its folder is put in front of PATH, so it is found before the real one.
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record << "'\n";
    }
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // The old value is copied into a string, because the pointer from getenv may no longer hold it
    // once setenv has changed the variable.
    const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    setBundleResourcesFolder(buildResources());
    build();
    const std::string page = DorvelMainWindow::helpPagePath();
    EXPECT_TRUE(std::filesystem::exists(page)) << page;
    post(window, DorvelMainWindow::idHelpContent);
    // The opener runs as a process of its own, so its file turns up later. The wait lasts up to
    // 100 rounds of 20 ms.
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i) pump(20);
    // PATH and the resource folder are put back before the assertions, so a failure here does not
    // carry over to later tests in the same process.
    setenv("PATH", oldPath.c_str(), 1);
    setBundleResourcesFolder("");
    ASSERT_TRUE(std::filesystem::exists(record)) << "no browser was started";
    std::ifstream in(record);
    // The extra parentheses around the first iterator keep the line from being parsed as the
    // declaration of a function.
    std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The toolkit hands a file URL to the opener as the plain path.
    EXPECT_TRUE(opened == page || opened == "file://" + page) << opened;
}

}  // namespace
}  // namespace quorel::test
