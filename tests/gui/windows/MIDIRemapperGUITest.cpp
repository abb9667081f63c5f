// The table remappers' panel under Xvfb: its rows and control ids, a pick in a row's choice, the
// octave link's check box and the other octaves following at the next refresh, "Reset all" in the
// module bar, and the smaller tables of the other members. Screenshots for review.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <string>

#include "core/Parameter.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/windows/MIDIRemapperGUI.h"
#include "modules/midi/MIDIMultiRemappers.h"
#include "platform/ui/toolkit/NativeChoice.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/ModuleSupport.h"
#include "tests/gui/windows/WindowTestSupport.h"

namespace quorel::test {
namespace {

int32_t valueOf(Dorvel& module, int id) {
    int32_t value = -1;
    module.getParameter(id)->getValue(value);
    return value;
}

bool linkOf(Dorvel& module) {
    bool value = false;
    module.getParameter(MIDIMultiRemapper::idOctaveLink)->getValue(value);
    return value;
}

// The entries that do not map to themselves, each row's choice checked against its parameter.
std::vector<int> movedEntries(MIDIMultiRemapper& module, MIDIRemapperGUI& panel) {
    std::vector<int> moved;
    for (int k = 0; k < panel.entryCount(); ++k) {
        EXPECT_EQ(panel.entryChoice(k)->GetSelection(), valueOf(module, k)) << "row " << k;
        if (valueOf(module, k) != k) moved.push_back(k);
    }
    return moved;
}

void clickReset(MIDIMultiRemapper& module, MIDIRemapperGUI& panel) { clickModuleBarButton(module, panel.resetButtonId()); }

MIDIRemapperGUI* openRemapper(ModuleBench& bench, const std::string& typeId, MIDIMultiRemapper*& module) {
    setUpWindows();
    module = dynamic_cast<MIDIMultiRemapper*>(bench.make(typeId));
    EXPECT_NE(module, nullptr) << typeId;
    return module != nullptr ? openPanel<MIDIRemapperGUI>(*module) : nullptr;
}

TEST(MIDIRemapperPanelTest, NoteRowsLinkAndResetAll) {
    REQUIRE_DISPLAY();
    ModuleBench bench;
    MIDIMultiRemapper* module = nullptr;
    MIDIRemapperGUI* panel = openRemapper(bench, "com.quorel.MIDINoteRemapperMulti", module);
    ASSERT_NE(panel, nullptr);
    const int link = MIDIMultiRemapper::idOctaveLink;

    // The button, then one id per row above what the window handed out; later ids lie above.
    EXPECT_EQ(panel->resetButtonId(), windowIds::lastWindowId + 1);
    EXPECT_EQ(panel->firstControlId(), windowIds::lastWindowId + 2);
    EXPECT_EQ(panel->lastControlId(), panel->firstControlId() + link);
    EXPECT_EQ(windowOf(*module)->takeControlId(), panel->lastControlId() + 1);
    EXPECT_EQ(panel->getParameterForControl(panel->firstControlId() + 7), module->getParameter(7));
    EXPECT_EQ(panel->getParameterForControl(panel->lastControlId()), module->getParameter(link));
    EXPECT_EQ(panel->getParameterForControl(panel->lastControlId() + 1), nullptr);
    EXPECT_EQ(panel->getParameterForControl(panel->resetButtonId()), nullptr);

    CachedChoice* row = panel->entryChoice(10);
    EXPECT_EQ(row->GetCount(), 128u);
    EXPECT_EQ(row->GetString(61).utf8_string(), module->getParameter(0)->getChoices()[61]);
    EXPECT_EQ(row->GetSelection(), 10);
    EXPECT_EQ(row->cacheKey(), "MIDINotes");
    EXPECT_EQ(row->GetName(), "choice");
    EXPECT_EQ(row->listener, panel);
    EXPECT_EQ(panel->checkBox(0)->listener, panel);
    EXPECT_FALSE(panel->checkBox(0)->GetValue());

    // Every row's list is as big as the first; a real pick in a row's pop-up list (a click, then
    // the next entry with the keys) sets its entry.
    for (int k = 1; k < panel->entryCount(); ++k)
        ASSERT_EQ(panel->entryChoice(k)->GetSize(), panel->entryChoice(0)->GetSize()) << "row " << k;
    windowOf(*module)->Move(30, 30);
    pump(200);
    pointerClick(panel->entryChoice(5));
    pump(200);
    wxUIActionSimulator keys;
    keys.Char(WXK_DOWN);
    pump(100);
    keys.Char(WXK_RETURN);
    EXPECT_TRUE(pumpUntil([&] { return valueOf(*module, 5) == 6; })) << "row 5 shows " << panel->entryChoice(5)->GetSelection();
    choose(panel->entryChoice(5), 5);

    // A pick sets its entry only while the link is off.
    choose(panel->entryChoice(60), 67);
    EXPECT_EQ(valueOf(*module, 60), 67);
    EXPECT_EQ(module->entry(60), 67);
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(movedEntries(*module, *panel), std::vector<int>{60});

    // With the link on the other octaves move in the module at once, in the rows at the next tick.
    clickCheckBox(panel->checkBox(0), true);
    EXPECT_TRUE(linkOf(*module));
    choose(panel->entryChoice(62), 69);
    EXPECT_EQ(valueOf(*module, 50), 57);
    EXPECT_EQ(module->entry(110), 117);
    EXPECT_EQ(panel->entryChoice(50)->GetSelection(), 50) << "not before the refresh";
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(panel->entryChoice(50)->GetSelection(), 57);
    EXPECT_EQ(movedEntries(*module, *panel), (std::vector<int>{2, 14, 26, 38, 50, 60, 62, 74, 86, 98, 110}));
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "midi_note_remapper_panel", 1);

    // "Reset all" ends at the identity with the link still on.
    clickReset(*module, *panel);
    EXPECT_TRUE(movedEntries(*module, *panel).empty());
    EXPECT_TRUE(linkOf(*module));
    EXPECT_TRUE(panel->checkBox(0)->GetValue());
    for (int k : {2, 60, 122}) EXPECT_EQ(module->entry(k), k);

    // A change from elsewhere shows at the next tick; ids outside the rows are ignored.
    module->setParameterValue(module->getParameter(3), 40);
    windowOf(*module)->onGuiIdle(20.0);
    EXPECT_EQ(panel->entryChoice(3)->GetSelection(), 40);
    panel->updateParameters({-1, link, 500});
    module->closeUI();
}

// A row's pop-up list gets its items only as it opens, with every entry: by a real click (and a
// click on an entry picks it) or from the keyboard; the keys on a closed row step through all
// entries without building it.
TEST(MIDIRemapperPanelTest, RowListsFillAsTheyOpen) {
    REQUIRE_DISPLAY();
    ModuleBench bench;
    MIDIMultiRemapper* module = nullptr;
    MIDIRemapperGUI* panel = openRemapper(bench, "com.quorel.MIDICCRemapperMulti", module);
    ASSERT_NE(panel, nullptr);
    windowOf(*module)->Move(30, 30);
    pump(200);
    for (int k = 0; k < panel->entryCount(); ++k) EXPECT_EQ(ui::choiceMenuItemCount(*panel->entryChoice(k)), 0) << "row " << k;

    CachedChoice* row = panel->entryChoice(4);
    pointerClick(row);
    ASSERT_TRUE(pumpUntil([&] { return !ui::choiceMenuItemRect(*row, 9).IsEmpty(); })) << "the list did not open";
    EXPECT_EQ(ui::choiceMenuItemCount(*row), 128);
    const wxRect item = ui::choiceMenuItemRect(*row, 9);
    wxUIActionSimulator input;
    input.MouseMove(item.GetPosition() + wxPoint(item.width / 2, item.height / 2));
    pump(30);
    input.MouseClick();
    EXPECT_TRUE(pumpUntil([&] { return valueOf(*module, 4) == 9; })) << "row 4 shows " << row->GetSelection();
    EXPECT_EQ(row->GetSelection(), 9);
    EXPECT_EQ(row->GetString(9).utf8_string(), module->getParameter(0)->getChoices()[9]);
    EXPECT_EQ(ui::choiceMenuItemCount(*panel->entryChoice(5)), 0) << "only the opened list";

    CachedChoice* closed = panel->entryChoice(6);
    closed->SetFocus();
    pump(100);
    input.Char(WXK_DOWN);
    EXPECT_TRUE(pumpUntil([&] { return valueOf(*module, 6) == 7; })) << "row 6 shows " << closed->GetSelection();
    input.Char(WXK_END);
    EXPECT_TRUE(pumpUntil([&] { return valueOf(*module, 6) == 127; })) << "row 6 shows " << closed->GetSelection();
    EXPECT_EQ(closed->GetSelection(), 127);
    EXPECT_EQ(ui::choiceMenuItemCount(*closed), 0);

    // Alt+Down opens the list; the keys then move in it from the entry shown.
    input.Char(WXK_DOWN, wxMOD_ALT);
    EXPECT_TRUE(pumpUntil([&] { return !ui::choiceMenuItemRect(*closed, 127).IsEmpty(); })) << "the list did not open";
    EXPECT_EQ(ui::choiceMenuItemCount(*closed), 128);
    input.Char(WXK_UP);
    pump(100);
    input.Char(WXK_RETURN);
    EXPECT_TRUE(pumpUntil([&] { return valueOf(*module, 6) == 126; })) << "row 6 shows " << closed->GetSelection();
    // So does the space bar, through the list's button.
    CachedChoice* spaced = panel->entryChoice(7);
    spaced->SetFocus();
    pump(100);
    input.Char(' ');
    EXPECT_TRUE(pumpUntil([&] { return !ui::choiceMenuItemRect(*spaced, 7).IsEmpty(); })) << "the list did not open";
    input.Char(WXK_ESCAPE);
    pump(100);
    EXPECT_EQ(valueOf(*module, 7), 7);
    pump(50);
    saveScreenshot(captureWindow(windowOf(*module)), "midi_cc_remapper_panel_picked", 1);
    module->closeUI();
}

TEST(MIDIRemapperPanelTest, TheOtherMembersRowsAndResetAll) {
    REQUIRE_DISPLAY();
    struct Row {
        const char* typeId;
        int entries;
        bool link;
        const char* cacheKey;
    };
    const Row rows[] = {
        {"com.quorel.MIDIAftertouchRemapperMulti", 128, true, "MIDIAftertouchs"},
        {"com.quorel.MIDICCRemapperMulti", 128, false, "MIDICCs"},
        {"com.quorel.MIDIPCRemapperMulti", 128, false, "MIDIPCs"},
        {"com.quorel.MIDIChannelPressureRemapperMulti", 16, false, "MIDIChannelPressures"},
        {"com.quorel.MIDIChannelRemapperMulti", 16, false, "MIDIChannels"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typeId);
        ModuleBench bench;
        MIDIMultiRemapper* module = nullptr;
        MIDIRemapperGUI* panel = openRemapper(bench, r.typeId, module);
        ASSERT_NE(panel, nullptr);
        const int last = r.entries - 1;
        EXPECT_EQ(panel->entryCount(), r.entries);
        EXPECT_EQ(panel->lastControlId(), panel->firstControlId() + last + (r.link ? 1 : 0));
        EXPECT_EQ(panel->getParameterForControl(panel->lastControlId() + 1), nullptr);
        EXPECT_EQ(panel->entryChoice(last)->GetCount(), static_cast<unsigned>(r.entries));
        EXPECT_EQ(panel->entryChoice(last)->cacheKey(), r.cacheKey);
        if (!r.link) {
            EXPECT_EQ(panel->getParameterForControl(panel->lastControlId()), module->getParameter(last));
        }

        choose(panel->entryChoice(last), 0);
        choose(panel->entryChoice(0), last);
        EXPECT_EQ(module->entry(static_cast<uint32_t>(last)), 0);
        EXPECT_EQ(module->entry(0), last);
        EXPECT_EQ(movedEntries(*module, *panel), (std::vector<int>{0, last}));
        if (r.entries == 16) {
            pump(50);
            saveScreenshot(captureWindow(windowOf(*module)), "midi_channel_remapper_panel", 1);
        }
        clickReset(*module, *panel);
        EXPECT_TRUE(movedEntries(*module, *panel).empty());
        module->closeUI();
    }
}

}  // namespace
}  // namespace quorel::test
