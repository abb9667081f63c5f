// The main editor window built in a stand-in frame under Xvfb: its tool strip, canvas and status
// line (screenshot), the refresh timer's rate and period, stored geometries, the palette pane,
// reopening windows, orphaning, a teardown that runs once, and keys reaching text fields past
// the accelerators.

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <wx/glcanvas.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/GuiIdleListener.h"
#include "core/NonGuiIdleListener.h"
#include "core/Parameter.h"
#include "engine/DeviceManager.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/CommandManager.h"
#include "gui/canvas/DorvelsTree.h"
#include "gui/main/DorvelMainWindow.h"
#include "gui/main/MainWindowRules.h"
#include "gui/widgets/Drawer.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/widgets/TextControls.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {
namespace {

using mainWindowRules::GeometryOutcome;

// ---- Rules without a display ------------------------------------------------------------------

TEST(MainWindowRules, RefreshRatesAreClampedAndPeriodsHeldInSinglePrecision) {
    struct Case {
        int preference, rate;
        float periodMs;
    };
    for (const Case& c : {Case{5, 10, 100.0f}, Case{10, 10, 100.0f}, Case{35, 35, 1000.0f / 35.0f},
                          Case{60, 60, 1000.0f / 60.0f}, Case{100, 60, 1000.0f / 60.0f}, Case{-3, 10, 100.0f}}) {
        const int rate = mainWindowRules::clampRefreshRate(c.preference);
        EXPECT_EQ(rate, c.rate) << c.preference;
        EXPECT_EQ(mainWindowRules::refreshPeriodMilliseconds(rate), c.periodMs) << c.preference;
        EXPECT_EQ(mainWindowRules::refreshPeriodSeconds(rate), static_cast<double>(c.periodMs) * 0.001);
    }
    EXPECT_NEAR(mainWindowRules::refreshPeriodMilliseconds(35), 28.5714, 1e-4);
}

TEST(MainWindowRules, StoredGeometriesAreRefusedRememberedOrResize) {
    struct Case {
        WindowPlacement rect;
        bool allow, onDisplay;
        int panelHeight;
        GeometryOutcome outcome;
        const char* what;
    };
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

// ---- The window --------------------------------------------------------------------------------

class MainWindowTest : public DocumentFixture {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        if (!wxGLCanvas::IsDisplaySupported(attributes)) GTEST_SKIP() << "no GLX visual";
        CommandManager::destroy();
        frame = std::make_unique<TestFrame>(wxSize(instance->editorWidth, instance->editorHeight), "editor");
    }
    void TearDown() override {
        if (window != nullptr) window->Destroy();
        window = nullptr;
        frame.reset();
        pump();
        CommandManager::destroy();
    }
    DorvelMainWindow* build(int hostMode = -1) {
        window = DorvelMainWindow::open(frame->panel(), instance.get(), hostMode);
        for (int i = 0; i < 50 && window->getCanvas()->isFirstPaint(); ++i) pump(20);
        return window;
    }
    std::vector<wxString> stripLabels() {
        std::vector<wxString> labels;
        for (wxWindow* child : window->getToolBar()->GetChildren())
            if (auto* button = dynamic_cast<QButton*>(child)) labels.push_back(button->GetLabel());
        return labels;
    }

    static constexpr int attributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, 0};
    DefaultSkin skin;
    std::unique_ptr<TestFrame> frame;
    DorvelMainWindow* window = nullptr;
};

TEST_F(MainWindowTest, BuildShowsStripCanvasAndStatusLine) {
    UnknownDorvel* source = addModule("com.test.Source", 0, 1);
    source->setPlacement(WindowPlacement{-200, 80, 0, 0}, 0);
    UnknownDorvel* sink = addModule("com.test.Sink", 1, 0);
    sink->setPlacement(WindowPlacement{100, -60, 0, 0}, 0);
    ASSERT_TRUE(link(root(), *source, 0, *sink, 0));
    build();

    EXPECT_EQ(instance->mainWindow, window);
    EXPECT_EQ(instance->patchbay, window->getCanvas());
    EXPECT_EQ(window->GetId(), 1005);
    EXPECT_EQ(window->GetName(), "panel");
    EXPECT_EQ(window->getCanvas()->GetName(), "Patchbay");
    EXPECT_EQ(window->getCanvas()->getGroup(), &root());
    EXPECT_EQ(stripLabels(), (std::vector<wxString>{"New", "Open", "Save", "Undo", "Redo", "Parent", "Parameters",
                                                    "Media", "Palette", "off"}));
    std::vector<int> ids;
    for (wxWindow* child : window->getToolBar()->GetChildren()) ids.push_back(child->GetId());
    EXPECT_EQ(ids, (std::vector<int>{1002, 1003, 1004, 5007, 5008, 1020, 1010, 1009, 1011, 1008}));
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
    EXPECT_EQ(window->getRefreshTimer().GetInterval(), 29);
    EXPECT_EQ(window->getLoadPacer()->period, 0.5);
    EXPECT_EQ(window->getStatusHoldPacer()->period, 5.0);
    EXPECT_TRUE(logged("DorvelMainWindow::buildGUI() in"));
    EXPECT_TRUE(logged("GUI Refresh in use:35 Hz."));
    EXPECT_TRUE(logged("DorvelMainWindow::buildGUI() out"));
    EXPECT_FALSE(logged("Resize *sigh*"));

    // Strip on top, the canvas below it down to the status line at the bottom.
    const wxRect strip = window->getToolBar()->GetRect();
    const wxRect canvas = window->getCanvas()->GetRect();
    const wxRect status = window->getStatusText(3)->GetRect();
    EXPECT_EQ(strip.y, 0);
    EXPECT_EQ(canvas.y, strip.GetBottom() + 1);
    EXPECT_GE(status.y, canvas.GetBottom());
    EXPECT_EQ(canvas.width, window->GetClientSize().x);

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

TEST_F(MainWindowTest, RefreshRatePreferenceIsClamped) {
    for (auto [preference, rate, interval] : {std::tuple{5, 10, 100}, std::tuple{100, 60, 17}}) {
        writeConfigInt("Application.refreshRate", preference);
        build();
        EXPECT_EQ(window->getRefreshRate(), rate);
        EXPECT_EQ(window->getRefreshTimer().GetInterval(), interval);
        EXPECT_TRUE(window->getRefreshTimer().IsRunning());
        EXPECT_TRUE(logged("GUI Refresh in use:" + std::to_string(rate) + " Hz."));
        window->Destroy();
        window = nullptr;
        pump();
    }
}

TEST_F(MainWindowTest, PlayingAtBuildShowsOnAndPlaying) {
    ASSERT_TRUE(DeviceManager::instance()->setPlaying(instance.get(), true));
    build();
    EXPECT_TRUE(window->getPlayToggle()->isDown());
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Playing");
    window->onPlayToggleKey();
    EXPECT_FALSE(playing());
    EXPECT_FALSE(window->getPlayToggle()->isDown());
    EXPECT_EQ(window->getStatusText(3)->GetLabel(), "Stopped");
}

TEST_F(MainWindowTest, StoredGeometryResizesOnlyWhenItDiffersEnough) {
    build();
    std::vector<std::pair<int, int>> asked;
    window->hostSizeRequest = [&](int w, int h) { asked.emplace_back(w, h); };
    const int height = window->GetSize().y;

    EXPECT_FALSE(window->restoreGeometry(WindowPlacement{10, 19.5f, 700, 500}));
    EXPECT_EQ(window->rememberedRect().y, -1.0f);
    EXPECT_TRUE(window->restoreGeometry(WindowPlacement{10, 20, 0, 300}));
    EXPECT_EQ(window->rememberedRect().height, 300.0f);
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
    const int newHeight = height + 100;
    ASSERT_TRUE(window->restoreGeometry(WindowPlacement{10, 30, 900, static_cast<float>(newHeight)}));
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
    EXPECT_EQ(window->getCanvas(), nullptr);
    EXPECT_EQ(instance->patchbay, nullptr);
    EXPECT_EQ(instance->mainWindow, nullptr);
    EXPECT_EQ(window->getNonGuiIdleTimer(), nullptr);
    EXPECT_FALSE(window->getRefreshTimer().IsRunning());
    EXPECT_EQ(window->getPalette(), nullptr);
    window->close();
    window->idle();  // nothing to tick any more
    delete window;
    window = nullptr;
    EXPECT_EQ(instance->mainWindow, nullptr);
    EXPECT_TRUE(logged("DorvelMainWindow::~DorvelMainWindow()"));
}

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
    const double elapsed = monotonicSeconds() - start;
    // 35 Hz refresh ticks (the instance paces them to 60 a second at most), 100 ms non-GUI ticks.
    EXPECT_GE(listener.guiTicks, 2);
    EXPECT_LE(listener.guiTicks, elapsed * 60 + 2);
    EXPECT_GE(listener.nonGuiTicks, 1);
    EXPECT_LE(listener.nonGuiTicks, elapsed * 10 + 2);
    window->markOrphaned();
    const int gui = listener.guiTicks, nonGui = listener.nonGuiTicks;
    pump(300);
    window->idle();
    EXPECT_EQ(listener.guiTicks, gui);
    EXPECT_EQ(listener.nonGuiTicks, nonGui);
    instance->removeGuiIdleListener(&listener);
    instance->removeNonGuiIdleListener(&listener);
}

TEST_F(MainWindowTest, AnOrphanedEditorStopsItsTimersAndPaintsNoMore) {
    build();
    const int frames = window->getCanvas()->drawnFrames;
    window->markOrphaned();
    EXPECT_TRUE(window->isOrphaned());
    EXPECT_TRUE(window->getCanvas()->isOrphaned());
    EXPECT_FALSE(window->getRefreshTimer().IsRunning());
    EXPECT_FALSE(window->getNonGuiIdleTimer()->IsRunning());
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
    EXPECT_EQ(window->getCanvas()->GetSize().x, canvasWidth - DorvelMainWindow::paletteWidth);
    EXPECT_EQ(drawer->getPane()->GetPosition().x, canvasWidth - DorvelMainWindow::paletteWidth);
    EXPECT_EQ(content->GetSize().x, DorvelMainWindow::paletteWidth);
    const wxImage shot = captureWindow(frame->frame());
    saveScreenshot(shot, "main_window_palette", 1);
    const wxPoint inPane = drawer->getPane()->GetPosition() + wxPoint(50, 50);
    EXPECT_EQ(pixelAt(shot, inPane.x, inPane.y), (Rgb{200, 30, 30}));

    click(paletteButton, 5, 5);
    pump(50);
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_FALSE(drawer->getPane()->IsShown());
    EXPECT_EQ(window->getCanvas()->GetSize().x, canvasWidth);
}

TEST_F(MainWindowTest, AcceleratorsLeaveTextFieldsTheirEditingKeys) {
    build();
    int deletes = 0;
    window->Bind(wxEVT_MENU, [&](wxCommandEvent&) { ++deletes; }, 1034);
    auto* field = new wxTextCtrl(window->getPalette()->getPane(), wxID_ANY, "abc");
    window->getPalette()->setContent(field);
    window->getPalette()->toggle();
    frame->frame()->Raise();
    pump(50);

    wxUIActionSimulator keys;
    window->getCanvas()->SetFocus();
    pump(50);
    if (wxWindow::FindFocus() != window->getCanvas()) GTEST_SKIP() << "the X server gave the frame no focus";
    keys.Char(WXK_BACK);
    pump(50);
    EXPECT_EQ(deletes, 1);

    field->SetFocus();
    field->SetInsertionPointEnd();
    pump(50);
    ASSERT_EQ(wxWindow::FindFocus(), field);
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

}  // namespace
}  // namespace quorel::test
