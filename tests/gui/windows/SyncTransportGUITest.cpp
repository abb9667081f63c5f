// The Sync Transport's panel under Xvfb: the slider's mapping, the buttons' states and status
// texts, Pause reported from elsewhere, tempo and In / Out entries, locates from the slider and
// the refresh on the window's tick.

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/statusbr.h>

#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/SyncTransportGUI.h"
#include "modules/control/SyncTransport.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

using G = SyncTransportGUI;
using T = SyncTransport;

TEST(SyncTransportSliderTest, PositionsAndSliderValues) {
    struct Case {
        double position, in, out;
        int value;  // -1: the slider stays
    } cases[] = {
        {8.0, 0.0, 16.0, 500},     {-1.0, 0.0, 16.0, 0},     {20.0, 0.0, 16.0, 1000},
        {99.99, 0.0, 100.0, 999},  {5.0, 4.0, 4.0, 1000},    {3.0, 4.0, 4.0, 0},
        {4.0, 4.0, 4.0, -1},       {16.0, 0.0, 16.0, 1000},  {4.0, 4.0, 8.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(sliderValueFor(c.position, c.in, c.out), c.value) << c.position;
    // The way back from the slider to quarters: 250 of 4..8 is 4 + 4 * 0.25 = 5. An empty range
    // gives its one point.
    EXPECT_EQ(sliderTarget(0, 4.0, 8.0), 4.0);
    EXPECT_EQ(sliderTarget(1000, 4.0, 8.0), 8.0);
    EXPECT_EQ(sliderTarget(250, 4.0, 8.0), 5.0);
    EXPECT_EQ(sliderTarget(1000, 4.0, 4.0), 4.0);
}

// Each test opens a fresh module's panel, drives the controls by id and reads the result back from
// both sides: the widgets for what the user sees, the module's parameters for what arrived there.
// Tests call tick for the panel's periodic refresh rather than wait for it.
class SyncTransportPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT ends SetUp early, yet TearDown still runs, which is why it
        // tests module for null.
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setUpWindows();
        module = dynamic_cast<T*>(bench.make("com.quorel.SyncTransport"));
        ASSERT_NE(module, nullptr);
        panel = openPanel<G>(*module);
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        if (module != nullptr) module->closeUI();
    }

    template <typename Control>
    Control* get(G::Control which) {
        auto* control = dynamic_cast<Control*>(panel->control(which));
        // A wrong type is reported with the control's number; EXPECT is used because ASSERT cannot
        // stand in a function that returns a value.
        EXPECT_NE(control, nullptr) << which;
        return control;
    }
    void press(G::Control which) {
        // The event goes straight to the handlers and is done when ProcessEvent returns, with no
        // pointer or event loop involved. Whether the button is enabled is not checked here; tests
        // ask enabled() for that.
        wxCommandEvent event(wxEVT_COMMAND_BUTTON_CLICKED, panel->idOf(which));
        event.SetEventObject(panel->control(which));
        panel->control(which)->GetEventHandler()->ProcessEvent(event);
    }
    void enter(G::Control which, const std::string& text) { typeAndEnter(get<TextBox>(which), text); }
    std::string text(G::Control which) { return textOf(get<TextBox>(which)); }
    bool enabled(G::Control which) { return panel->control(which)->IsEnabled(); }
    bool boolOf(int32_t id) {
        bool on = false;
        module->getParameter(id)->getValue(on);
        return on;
    }
    std::string status() { return windowOf(*module)->GetStatusBar()->GetStatusText(0).utf8_string(); }
    // One tick of the window past the panel's 50 ms.
    void tick() { windowOf(*module)->onGuiIdle(60.0); }

    ModuleBench bench;
    T* module = nullptr;
    G* panel = nullptr;
};

// One long run: each step starts from the state the one before it left, so steps cannot be moved
// or dropped alone.
TEST_F(SyncTransportPanelTest, IdsButtonsAndStatus) {
    EXPECT_EQ(panel->idOf(G::slider), windowIds::lastWindowId + 1);
    EXPECT_EQ(panel->idOf(G::tempo), windowIds::lastWindowId + 17);
    EXPECT_EQ(windowOf(*module)->takeControlId(), windowIds::lastWindowId + 18);
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::numerator)), module->getParameter(T::idNumerator));
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::denominator)), module->getParameter(T::idDenominator));
    EXPECT_EQ(panel->getParameterForControl(panel->idOf(G::tempo)), nullptr);
    // Before any Play or Stop: Pause is enabled, Stop is not.
    EXPECT_TRUE(enabled(G::pause));
    EXPECT_FALSE(enabled(G::stop));
    EXPECT_TRUE(enabled(G::play));
    for (G::Control button : {G::play, G::pause, G::stop, G::begin, G::rewind, G::fastForward, G::end})
        EXPECT_TRUE(get<wxBitmapButton>(button)->GetBitmapLabel().IsOk()) << "picture of " << button;

    press(G::pause);
    EXPECT_TRUE(boolOf(T::idPause));
    EXPECT_EQ(status(), "Paused");
    press(G::pause);
    EXPECT_FALSE(boolOf(T::idPause));
    EXPECT_EQ(status(), "Stopped") << "out of Pause, a stopped transport";
    press(G::pause);
    // Play while paused: Pause stays set.
    press(G::play);
    EXPECT_TRUE(boolOf(T::idPlay));
    EXPECT_TRUE(boolOf(T::idPause));
    EXPECT_EQ(status(), "Playing");
    EXPECT_FALSE(enabled(G::play));
    EXPECT_TRUE(enabled(G::stop));
    // Stop while paused clears Pause, locates to In and clears Play.
    double in = 0.0;
    // An In other than 0 makes the locate visible: had Stop gone to the start, the position text
    // would read bar 1, quarter 1.
    module->setIn("", "2", in, false);
    press(G::stop);
    EXPECT_FALSE(panel->isPaused());
    EXPECT_FALSE(boolOf(T::idPause));
    EXPECT_FALSE(boolOf(T::idPlay));
    EXPECT_EQ(status(), "Stopped");
    EXPECT_TRUE(enabled(G::play));
    EXPECT_FALSE(enabled(G::stop));
    EXPECT_FALSE(enabled(G::pause));
    tick();
    EXPECT_EQ(get<StaticText>(G::positionText)->GetLabel(), "1.03.000") << "the In point, 2 quarters";

    // Changes reported from elsewhere, also the panel's own edits coming back on the tick.
    module->setParameterValue(module->getParameter(T::idPlay), true);
    tick();
    EXPECT_EQ(status(), "Playing");
    EXPECT_TRUE(enabled(G::stop));
    // Both changes fall between two ticks, so Pause ends where it began. The panel has to take the
    // value as it is now.
    module->setParameterValue(module->getParameter(T::idPause), true);
    module->setParameterValue(module->getParameter(T::idPause), false);
    tick();
    EXPECT_FALSE(panel->isPaused()) << "the last value, not a flip per report";
    EXPECT_EQ(status(), "Playing");
    press(G::pause);
    tick();
    EXPECT_TRUE(panel->isPaused()) << "the own click reported back keeps the state";
    EXPECT_EQ(status(), "Paused");
    press(G::pause);
    tick();
    EXPECT_FALSE(panel->isPaused());
    EXPECT_FALSE(boolOf(T::idPause));
    module->setParameterValue(module->getParameter(T::idLoopMode), true);
    // The parameter holds the index of the chosen entry, not the numerator itself: 2 is the third
    // entry of the list.
    module->setParameterValue(module->getParameter(T::idNumerator), static_cast<int32_t>(2));
    tick();
    EXPECT_TRUE(get<CheckBox>(G::loopBox)->GetValue());
    EXPECT_EQ(get<Choice>(G::numerator)->GetSelection(), 2);
    clickCheckBox(get<CheckBox>(G::loopBox), false);
    EXPECT_FALSE(boolOf(T::idLoopMode));
    choose(get<Choice>(G::denominator), 3);
    int32_t denominator = 0;
    module->getParameter(T::idDenominator)->getValue(denominator);
    EXPECT_EQ(denominator, 3);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "sync_transport_panel", 1);
}

// Clicked as a user does, with the window's ticks between the clicks: the reports of the panel's
// own edits must leave the status saying what the transport does.
TEST_F(SyncTransportPanelTest, StatusAfterClicksAndTicks) {
    ModuleWindow* window = windowOf(*module);
    window->Show();
    pump(100);
    // The tick after each click hands the panel its own edit back, which is where a panel that
    // toggled on reports would show the wrong status.
    const auto clickAndTick = [&](G::Control which) {
        pointerClick(panel->control(which));
        tick();
    };
    clickAndTick(G::play);
    EXPECT_EQ(status(), "Playing");
    clickAndTick(G::pause);
    EXPECT_EQ(status(), "Paused");
    clickAndTick(G::stop);
    EXPECT_FALSE(boolOf(T::idPlay));
    EXPECT_FALSE(boolOf(T::idPause));
    EXPECT_TRUE(enabled(G::play));
    EXPECT_EQ(status(), "Stopped");
    for (G::Control button : {G::begin, G::rewind, G::fastForward, G::end}) {
        clickAndTick(button);
        EXPECT_EQ(status(), "Stopped") << "after button " << button;
    }
    // Pause on and off again while playing returns to Playing, not Stopped.
    clickAndTick(G::play);
    clickAndTick(G::pause);
    clickAndTick(G::pause);
    EXPECT_EQ(status(), "Playing");
}

TEST_F(SyncTransportPanelTest, TempoEntries) {
    LogCapture log;
    struct Case {
        const char* typed;
        bool taken;
        const char* logged;
    } cases[] = {
        {"140", true, nullptr},
        {"0.001", true, nullptr},
        {"999.999", true, nullptr},
        {"abc", false, "SyncTransportGUI::bpm: error0"},
        {"12x", false, "SyncTransportGUI::bpm: error12"},
        {"1000", false, "SyncTransportGUI::bpm: error1000"},
        {"0", false, "SyncTransportGUI::bpm: error0"},
    };
    // The last accepted tempo, starting from the default. It carries over from case to case, so
    // the refused entries are checked against 999.999.
    double expected = 120.0;
    std::vector<std::string> logged;
    for (const Case& c : cases) {
        enter(G::tempo, c.typed);
        double bpm = 0.0;
        module->getParameter(T::idBPM)->getValue(bpm);
        if (c.taken) {
            expected = std::stod(c.typed);
            EXPECT_EQ(text(G::tempo), c.typed);
        } else {
            // The logged number is what could be read from the front of the text, 0 for abc and 12
            // for 12x; an entry outside the limits is logged the same way.
            logged.push_back(c.logged);
            std::string shown;
            module->getParameter(T::idBPM)->getValue(shown);
            EXPECT_EQ(text(G::tempo), shown) << c.typed;
        }
        EXPECT_EQ(bpm, expected) << c.typed;
    }
    // Comparing the whole list also catches an error logged for an accepted entry.
    EXPECT_EQ(log.texts("E:"), logged);
}

TEST_F(SyncTransportPanelTest, InOutEntriesAndSliderLocates) {
    enter(G::inMusical, "2.01.000");
    // Bar 2, quarter 1 lies one bar of four quarters in, hence 4.0.
    EXPECT_EQ(module->getInPPQ(), 4.0);
    EXPECT_EQ(text(G::inMusical), "2.01.000");
    EXPECT_EQ(text(G::inQuarters), "4.0");
    enter(G::outQuarters, "12");
    EXPECT_EQ(module->getOutPPQ(), 12.0);
    EXPECT_EQ(text(G::outMusical), "4.01.000");
    // A bad text: both fields show the point the module kept.
    enter(G::inMusical, "2.09.000");
    EXPECT_EQ(text(G::inMusical), "2.01.000");
    EXPECT_EQ(text(G::inQuarters), "4.0");
    // In beyond Out moves Out to In + 1 quarter; the Out fields show it at the next refresh.
    enter(G::inQuarters, "20");
    EXPECT_EQ(module->getOutPPQ(), 21.0);
    tick();
    EXPECT_EQ(text(G::outQuarters), "21.0");
    // 21 quarters are five full bars and one more, so bar 6, quarter 2.
    EXPECT_EQ(text(G::outMusical), "6.02.000");

    // In goes first, as an Out of 16 would lie before the In of 20 still set. Over 0..16 one
    // slider step is 0.016 quarters.
    enter(G::inQuarters, "0");
    enter(G::outQuarters, "16");
    Slider* slider = get<Slider>(G::slider);
    const auto slide = [&](int value, wxEventType type) {
        slider->SetValue(value);
        wxCommandEvent event(type, slider->GetId());
        event.SetEventObject(slider);
        event.SetInt(value);
        slider->GetEventHandler()->ProcessEvent(event);
    };
    // 500 of 1000 is 8 quarters, two full bars, so the text shows bar 3.
    slide(500, wxEVT_COMMAND_SLIDER_UPDATED);
    tick();
    EXPECT_EQ(get<StaticText>(G::positionText)->GetLabel(), "3.01.000");
    slide(1000, wxEVT_COMMAND_SLIDER_UPDATED);
    tick();
    EXPECT_EQ(get<StaticText>(G::positionText)->GetLabel(), "5.01.000");
    EXPECT_EQ(slider->GetValue(), 1000);
    // While the thumb is held, the tick leaves the slider alone.
    wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), 100);
    slider->GetEventHandler()->ProcessEvent(track);
    // The position is still at Out, so a refresh that touched the slider would put it back to
    // 1000.
    slider->SetValue(100);
    tick();
    EXPECT_EQ(slider->GetValue(), 100);
    wxScrollEvent release(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), 250);
    // 250 of 1000 over 0..16 is 4 quarters, the start of bar 2. The value is set before the event
    // goes out, so widget and event agree in the handler.
    slider->SetValue(250);
    slider->GetEventHandler()->ProcessEvent(release);
    tick();
    EXPECT_EQ(get<StaticText>(G::positionText)->GetLabel(), "2.01.000");
    EXPECT_EQ(slider->GetValue(), 250);

    // Playing: the position follows the module's updates.
    press(G::play);
    module->updateSyncInfo();
    module->updateSyncInfo();
    tick();
    EXPECT_GT(module->getPosition(), 4.0);
    // How far the updates moved is not fixed here, so the slider is compared with the mapping of
    // wherever the module now is.
    EXPECT_EQ(slider->GetValue(), sliderValueFor(module->getPosition(), 0.0, 16.0));
    // Hidden, the panel does not refresh; shown again, the first tick does.
    const std::string before = get<StaticText>(G::positionText)->GetLabel().utf8_string();
    module->hideUI();
    // The module moves on while hidden, so an unchanged text shows that the tick passed the panel
    // over.
    module->locate(12.0);
    for (int k = 0; k < 3; ++k) module->updateSyncInfo();
    tick();
    EXPECT_EQ(get<StaticText>(G::positionText)->GetLabel().utf8_string(), before);
    module->openUI(nullptr);
    // 1 ms is far short of the panel's 50 ms: the first refresh after showing must not wait for
    // them.
    windowOf(*module)->onGuiIdle(1.0);
    // Only the start is compared, since the updates after the locate may have moved the position
    // past quarter 12.
    EXPECT_EQ(get<StaticText>(G::positionText)->GetLabel().utf8_string().rfind("4.01", 0), 0u);
}

}  // namespace
}  // namespace quorel::test
