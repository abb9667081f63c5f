// The key filters' check-box panel under Xvfb: its rows and control ids, the four bulk buttons
// in the module bar, a check box per switch, the Select Range dialog run modally and ended with
// OK, Cancel or Escape, and the refresh after a change from elsewhere. Screenshots for review.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "gui/widgets/QToggleButtons.h"
#include "gui/windows/MIDIFilterGUI.h"
#include "modules/midi/MIDIKeyFilters.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

bool on(Dorvel& module, int id) {
    bool value = false;
    module.getParameter(id)->getValue(value);
    return value;
}

void set(Dorvel& module, int id, bool value) { module.setParameterValue(module.getParameter(id), value); }

// The keys that are on, and every check box showing its switch.
std::vector<int> keysOn(Dorvel& module, MIDIFilterGUI& panel, int keys) {
    std::vector<int> result;
    for (int k = 0; k < panel.checkBoxCount(); ++k) {
        EXPECT_EQ(panel.checkBox(k)->GetValue(), on(module, k)) << "check box " << k;
        if (k < keys && on(module, k)) result.push_back(k);
    }
    return result;
}

std::vector<int> span(int low, int high) {
    std::vector<int> result;
    for (int k = low; k <= high; ++k) result.push_back(k);
    return result;
}

void clickTool(Dorvel& module, int id) { clickModuleBarButton(module, id); }

// A click of switch index's check box that leaves it showing value.
void clickBox(MIDIFilterGUI& panel, int index, bool value) { clickCheckBox(panel.checkBox(index), value); }

// The filter's window opened on its panel (null, with a failure, when it is not there).
MIDIFilterGUI* openFilter(ModuleBench& bench, const std::string& typeId, MIDIKeyFilter*& module) {
    setUpWindows();
    module = dynamic_cast<MIDIKeyFilter*>(bench.make(typeId));
    EXPECT_NE(module, nullptr) << typeId;
    return module != nullptr ? openPanel<MIDIFilterGUI>(*module) : nullptr;
}

// "Set Range" with the dialog driven by `drive` once it runs modally.
void setRange(Dorvel& module, MIDIFilterGUI& panel, std::function<void(SelectRangeDialog&)> drive) {
    bool driven = false;
    whenModalShown([&](wxWindow* shown) {
        auto* dialog = dynamic_cast<SelectRangeDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        driven = true;
        drive(*dialog);
    });
    clickTool(module, panel.setRangeId());
    EXPECT_TRUE(driven);
}

void pressButton(SelectRangeDialog& dialog, int id) {
    auto* button = dynamic_cast<QButton*>(wxWindow::FindWindowById(id, &dialog));
    ASSERT_NE(button, nullptr) << id;
    click(button, 5, 5);
}

void pressEscape(SelectRangeDialog& dialog) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    dialog.GetEventHandler()->ProcessEvent(key);
}

TEST(MIDIFilterPanelTest, RowsIdsAndBulkButtonsOnTheKeysOnly) {
    REQUIRE_DISPLAY();
    ModuleBench bench;
    MIDIKeyFilter* module = nullptr;
    MIDIFilterGUI* panel = openFilter(bench, "com.quorel.MIDICCFilter", module);
    ASSERT_NE(panel, nullptr);
    constexpr int keys = 128, option = 128;
    EXPECT_EQ(panel->checkBoxCount(), 129);
    EXPECT_EQ(panel->rowCount(), 129);
    EXPECT_EQ(panel->selectAllId(), windowIds::lastWindowId + 1);
    EXPECT_EQ(panel->setRangeId(), windowIds::lastWindowId + 4);
    EXPECT_EQ(panel->firstCheckBoxId(), windowIds::lastWindowId + 5);
    EXPECT_EQ(panel->getParameterForControl(panel->firstCheckBoxId() + 7), module->getParameter(7));
    EXPECT_EQ(panel->getParameterForControl(panel->firstCheckBoxId() + option), module->getParameter(option));
    EXPECT_EQ(panel->getParameterForControl(panel->firstCheckBoxId() + 129), nullptr);
    EXPECT_EQ(panel->getParameterForControl(panel->setRangeId()), nullptr);
    EXPECT_EQ(panel->checkBox(3)->listener, panel);

    // The option's own check box is the only way to change it.
    const bool optionBefore = on(*module, option);
    clickBox(*panel, option, !optionBefore);
    EXPECT_EQ(on(*module, option), !optionBefore);

    set(*module, 5, true);
    set(*module, 6, false);
    windowOf(*module)->onGuiIdle(20.0);
    clickTool(*module, panel->unselectAllId());
    EXPECT_TRUE(keysOn(*module, *panel, keys).empty());
    clickTool(*module, panel->selectAllId());
    EXPECT_EQ(keysOn(*module, *panel, keys), span(0, 127));
    set(*module, 2, false);
    windowOf(*module)->onGuiIdle(20.0);
    clickTool(*module, panel->inverseId());
    EXPECT_EQ(keysOn(*module, *panel, keys), std::vector<int>{2});
    EXPECT_EQ(on(*module, option), !optionBefore) << "bulk buttons leave the option";

    // A key's check box sets its switch; a change from elsewhere shows at the next tick.
    clickBox(*panel, 9, true);
    EXPECT_TRUE(on(*module, 9));
    set(*module, 100, true);
    EXPECT_FALSE(panel->checkBox(100)->GetValue());
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_TRUE(panel->checkBox(100)->GetValue());
    EXPECT_EQ(keysOn(*module, *panel, keys), (std::vector<int>{2, 9, 100}));

    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "midi_filter_panel", 1);
    module->closeUI();
}

TEST(MIDIFilterPanelTest, SelectRangeDialogOkCancelAndEscape) {
    REQUIRE_DISPLAY();
    ModuleBench bench;
    MIDIKeyFilter* module = nullptr;
    MIDIFilterGUI* panel = openFilter(bench, "com.quorel.MidiNoteFilter", module);
    ASSERT_NE(panel, nullptr);
    constexpr int keys = 128, option = 128;
    const bool optionBefore = on(*module, option);

    // Untouched: From the first entry, To the last (the option): every key on, the option kept.
    clickTool(*module, panel->unselectAllId());
    setRange(*module, *panel, [&](SelectRangeDialog& dialog) {
        EXPECT_EQ(dialog.fromChoice->GetCount(), 129u);
        EXPECT_EQ(dialog.fromChoice->GetSelection(), 0);
        EXPECT_EQ(dialog.toChoice->GetSelection(), 128);
        EXPECT_EQ(dialog.toChoice->GetString(128).utf8_string(), module->getParameter(option)->getName());
        EXPECT_GE(dialog.GetPosition().y, 50);
        pump(50);
        saveScreenshot(captureWindow(&dialog), "midi_filter_select_range", 2);
        pressButton(dialog, wxID_OK);
    });
    EXPECT_EQ(keysOn(*module, *panel, keys), span(0, 127));
    EXPECT_EQ(on(*module, option), optionBefore);

    struct Case {
        int from, to;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {3, 10, span(3, 10)},
        {10, 3, span(3, 10)},        // either order
        {120, option, span(120, 127)},  // the option's entry reaches to the last key
        {option, option, {}},
        {64, 64, {64}},
    };
    for (const Case& c : cases) {
        setRange(*module, *panel, [&](SelectRangeDialog& dialog) {
            choose(dialog.fromChoice, c.from);
            choose(dialog.toChoice, c.to);
            pressButton(dialog, wxID_OK);
        });
        EXPECT_EQ(keysOn(*module, *panel, keys), c.expected) << c.from << " " << c.to;
        EXPECT_EQ(on(*module, option), optionBefore);
    }

    // Cancel and Escape change nothing, whatever the choices show.
    for (const bool escape : {false, true}) {
        setRange(*module, *panel, [&](SelectRangeDialog& dialog) {
            choose(dialog.fromChoice, 0);
            choose(dialog.toChoice, 127);
            if (escape) pressEscape(dialog);
            else pressButton(dialog, wxID_CANCEL);
        });
        EXPECT_EQ(keysOn(*module, *panel, keys), std::vector<int>{64}) << escape;
    }
    module->closeUI();
}

TEST(MIDIFilterPanelTest, ChannelFilterHasSixteenRowsAndNoOption) {
    REQUIRE_DISPLAY();
    ModuleBench bench;
    MIDIKeyFilter* module = nullptr;
    MIDIFilterGUI* panel = openFilter(bench, "com.quorel.MidiChannelFilter", module);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->checkBoxCount(), 16);
    EXPECT_EQ(panel->getParameterForControl(panel->firstCheckBoxId() + 16), nullptr);
    clickTool(*module, panel->unselectAllId());
    setRange(*module, *panel, [&](SelectRangeDialog& dialog) {
        EXPECT_EQ(dialog.toChoice->GetCount(), 16u);
        EXPECT_EQ(dialog.toChoice->GetSelection(), 15);
        choose(dialog.fromChoice, 12);
        pressButton(dialog, wxID_OK);
    });
    EXPECT_EQ(keysOn(*module, *panel, 16), span(12, 15));
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "midi_channel_filter_panel", 1);
    module->closeUI();
}

}  // namespace
}  // namespace quorel::test
