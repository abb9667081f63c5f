// The absolute parameter modulator's range panel and the Key Stroke's panel under Xvfb: refused
// and taken bounds, a range change from elsewhere, the relative kind without a window, and keys
// reaching the module through its window, also as real key events from the X server.

#include <gtest/gtest.h>
#include <wx/event.h>

#include <string>

#include "core/Parameter.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/ControlPanels.h"
#include "modules/control/KeyStroke.h"
#include "modules/control/ParameterModulator.h"
#include "platform/keyevents/KeyEvents.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

TEST(ParameterModulatorPanelTest, RangeEntriesAndChangesFromElsewhere) {
    REQUIRE_DISPLAY();
    setUpWindows();
    ModuleBench bench;
    for (const char* type : {"com.quorel.ParameterModulator", "com.quorel.discrete.ParameterModulator"}) {
        Dorvel* module = bench.make(type);
        ASSERT_NE(module, nullptr);
        auto* panel = openPanel<ParameterModulatorGUI>(*module);
        ASSERT_NE(panel, nullptr) << type;
        Parameter* modulation = module->getParameter(ParameterModulator::idModulation);
        EXPECT_EQ(panel->minBox->GetId(), windowIds::lastWindowId + 1);
        EXPECT_EQ(panel->focusControl, panel->minBox);
        const std::string min = textOf(panel->minBox);
        const std::string max = textOf(panel->maxBox);
        EXPECT_EQ(min, "-1.0") << type;
        EXPECT_EQ(max, "1.0") << type;
        struct Case {
            bool lower;
            const char* typed;
            const char* shown;  // null: taken
        } cases[] = {
            {true, "abc", "-1.0"}, {true, "2", "-1.0"}, {true, "1", "-1.0"},  {false, "-3", "1.0"},
            {false, "", "1.0"},   {true, "-0.5", nullptr}, {false, "4", nullptr}, {false, "-0.5", "4.0"},
        };
        for (const Case& c : cases) {
            TextBox* box = c.lower ? panel->minBox : panel->maxBox;
            typeAndEnter(box, c.typed);
            if (c.shown != nullptr) {
                EXPECT_EQ(textOf(box), c.shown) << type << " " << c.typed;
            }
        }
        EXPECT_EQ(modulation->getUserMin(), -0.5);
        EXPECT_EQ(modulation->getUserMax(), 4.0);
        // A range set elsewhere shows once the parameter is marked changed.
        modulation->setUserMax(8.0);
        windowOf(*module)->markParameterChanged(ParameterModulator::idModulation);
        windowOf(*module)->onGuiIdle(20.0);
        EXPECT_EQ(textOf(panel->maxBox), "8.0");
        EXPECT_EQ(textOf(panel->minBox), "-0.5");
        pump(50);
        saveScreenshot(captureWindow(windowOf(*module)), std::string("modulator_panel_") + type, 1);
        module->closeUI();
    }
    // The relative kind opens no window.
    Dorvel* relative = bench.make("com.quorel.ParameterModulatorRelative");
    ASSERT_NE(relative, nullptr);
    relative->openUI(nullptr);
    EXPECT_EQ(windowOf(*relative), nullptr);
}

class KeyStrokePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no X display";
        setUpWindows();
        module = dynamic_cast<KeyStroke*>(bench.make("com.quorel.KeyStroke"));
        ASSERT_NE(module, nullptr);
        panel = openPanel<KeyStrokeGUI>(*module);
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override {
        if (module != nullptr) module->closeUI();
    }
    void key(wxWindow* target, int code, bool down) {
        wxKeyEvent event(down ? wxEVT_KEY_DOWN : wxEVT_KEY_UP);
        event.m_keyCode = code;
        event.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(event);
    }

    ModuleBench bench;
    KeyStroke* module = nullptr;
    KeyStrokeGUI* panel = nullptr;
};

TEST_F(KeyStrokePanelTest, KeysOfTheWindowReachTheModule) {
    EXPECT_EQ(panel->GetId(), windowIds::lastWindowId + 1);
    EXPECT_EQ(panel->notice->GetId(), windowIds::lastWindowId + 2);
    wxString notice = panel->notice->GetLabel();
    notice.Replace("\n", " ");  // wrapped to the panel's width
    EXPECT_EQ(notice, "This window must have focus for keystrokes to work properly");
    ModuleWindow* window = windowOf(*module);
    // A held key repeated by the system is one change; a release replaces it.
    key(window, 'A', true);
    key(panel, 'A', true);
    key(window, 'A', true);
    EXPECT_EQ(module->pendingCount(), 1u);
    key(panel, 'Z', true);
    key(panel, WXK_LEFT, true);  // a special key counts as 0
    EXPECT_EQ(module->pendingCount(), 3u);
    module->process();
    EXPECT_EQ(module->pendingCount(), 0u);
    key(window, 'A', true);
    EXPECT_EQ(module->pendingCount(), 0u) << "still held";
    key(window, 'A', false);
    key(window, 'A', true);
    EXPECT_EQ(module->pendingCount(), 1u);
    pump(50);
    saveScreenshot(captureWindow(window), "key_stroke_panel", 1);
}

TEST_F(KeyStrokePanelTest, RealKeysFromTheXServer) {
    ModuleWindow* window = windowOf(*module);
    window->Raise();
    panel->SetFocus();
    if (!pumpUntil([&] { return panel->HasFocus(); }))
        GTEST_SKIP() << "the module window did not get the keyboard focus (no window manager gives it here)";
    keyevents::Poster& poster = keyevents::systemPoster();
    if (!poster.post(0, true)) GTEST_SKIP() << "no X Test extension on this display";
    // The poster's code 0 is the "a" key: the toolkit reports it as 'A'.
    EXPECT_TRUE(pumpUntil([&] { return module->pendingCount() == 1; }));
    module->process();
    poster.post(0, false);
    EXPECT_TRUE(pumpUntil([&] { return module->pendingCount() == 1; })) << "the release";
}

}  // namespace
}  // namespace quorel::test
