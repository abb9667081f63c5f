// The "Presets" and "Delete Presets" dialogs on a real module's preset list: drops by row part,
// read-only marks, the drag text, and what OK and Cancel hand to the module.

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "core/ModulePreset.h"
#include "gui/widgets/QButton.h"
#include "gui/windows/PresetsDialogs.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/support/ModuleFaceSupport.h"

namespace quorel::test {
namespace {

using Names = std::vector<std::string>;

// A module with five presets r1 ... r5; r3 is read-only.
class FivePresets : public testing::Test {
protected:
    // The window is attached last, after the five presets exist, so its refresh count covers only
    // what the dialogs cause later.
    void SetUp() override {
        REQUIRE_DISPLAY();
        module.addDouble(0, 0.5);
        for (int i = 0; i < 5; ++i) {
            // Only i == 2 gets the read-only flag, which is the preset named r3 on the next line;
            // the rename relies on a new preset landing at index i.
            module.addPreset(i == 2, true);
            module.renamePreset(static_cast<size_t>(i), "r" + std::to_string(i + 1));
        }
        window = &module.attachWindow();
    }

    Names presetNames() {
        Names names;
        for (const ModulePreset* preset : module.getPresets()) names.push_back(preset->name);
        return names;
    }
    static Names rowNames(wxListCtrl* list) {
        Names names;
        for (long row = 0; row < list->GetItemCount(); ++row) names.push_back(list->GetItemText(row).utf8_string());
        return names;
    }
    // Setting a row's state leaves the other rows alone in a multiple-selection list, so the old
    // selection is cleared first and exactly the given rows end up selected.
    static void select(wxListCtrl* list, std::initializer_list<long> rows) {
        for (long row = 0; row < list->GetItemCount(); ++row) list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    // Presses a button without a pointer: the command goes to the handler of the child with that
    // id and is handled before the call returns, so a test can check the result on the next line.
    // The dialog must have a child with the id, as the lookup is not checked for null.
    static void command(wxDialog& dialog, int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        dialog.FindWindow(id)->GetEventHandler()->ProcessEvent(event);
    }
    // The first and last y of a row in the row area, found by hit tests as a drop sees them.
    static std::pair<int, int> rowSpan(wxListCtrl* list, long row) {
        // Both stay -1 if no y from 0 to 399 hits the row, so callers check first before dropping
        // there.
        int first = -1, last = -1;
        for (int y = 0; y < 400; ++y) {
            int flags = 0;
            if (list->HitTest(wxPoint(10, y), flags) != row) continue;
            if (first < 0) first = y;
            last = y;
        }
        return {first, last};
    }

    FaceModule module;
    // Points at the window handed out by module.attachWindow(); the fixture never deletes it.
    RecordingWindow* window = nullptr;
};

TEST_F(FivePresets, DropsMoveRowsByTheRowPartTheyLandOn) {
    struct Case {
        const char* text;  // as the drag writes it
        long target;
        bool lowerPart;
        Names expected;
    };
    // The target index counts in the list left after the dragged rows are taken out. For "1,1-" on
    // row 3, r1 r3 r4 r5 remain: the upper part puts r2 at index 3, before r5, and the lower part
    // at index 4, the end. An index past the end appends, as with two rows dragged to index 4 of
    // the three left. Two rows dropped at the top come out as r5, r4.
    const Case cases[] = {
        {"1,1-", 3, true, {"r1", "r3", "r4", "r5", "r2"}},
        {"1,1-", 3, false, {"r1", "r3", "r4", "r2", "r5"}},
        {"3,3-", 1, false, {"r1", "r4", "r2", "r3", "r5"}},
        {"4,4-", 4, true, {"r1", "r2", "r3", "r4", "r5"}},
        {"0,0-1,1-", 3, true, {"r3", "r4", "r5", "r1", "r2"}},
        {"3,3-4,4-", 0, false, {"r5", "r4", "r1", "r2", "r3"}},
        {"0,17-x-2,2,2-", 2, false, {"r1", "r2", "r3", "r4", "r5"}},  // another application's text
    };
    for (const Case& c : cases) {
        // A new dialog for each case starts from the module's own order, since drops change only
        // the dialog's rows until OK.
        PresetsDialog dialog(nullptr, module);
        wxListCtrl* list = dialog.listControl();
        ASSERT_EQ(list->GetItemCount(), 5);
        const auto [first, last] = rowSpan(list, c.target);
        ASSERT_GE(first, 0);
        // The row's first y stands for its upper part and its last y for its lower part; x is the
        // 10 that rowSpan probed with.
        dialog.dropText(10, c.lowerPart ? last : first, c.text);
        EXPECT_EQ(rowNames(list), c.expected) << c.text << " onto row " << c.target << (c.lowerPart ? " lower" : " upper")
                                              << " (rows " << first << " to " << last << ")";
    }
    // Nothing under the point: nothing moves, and the drop is still taken.
    PresetsDialog dialog(nullptr, module);
    PresetsDialogDropTarget target(&dialog);
    // This goes through the drop target rather than straight to dropText, so the result given back
    // to the toolkit is checked too.
    EXPECT_TRUE(target.OnDropText(10, 390, "0,0-"));
    EXPECT_EQ(rowNames(dialog.listControl()), (Names{"r1", "r2", "r3", "r4", "r5"}));
}

TEST_F(FivePresets, OkHandsOrderAndMarksToTheModuleCancelNothing) {
    {
        PresetsDialog dialog(nullptr, module);
        wxListCtrl* list = dialog.listControl();
        EXPECT_EQ(list->GetItemText(2, 1), "X");
        EXPECT_EQ(list->GetItemText(1, 1), "");
        // The drag text names the selected rows from the top and clears their selection.
        select(list, {1, 4});
        // Each selected row is written as its number twice with a comma between and a "-" after
        // it, the same form that dropText reads.
        EXPECT_EQ(dialog.takeDragText(), "1,1-4,4-");
        EXPECT_EQ(list->GetSelectedItemCount(), 0);
        // Toggling twice restores; the read-only r3 keeps its mark when moved.
        select(list, {0, 2});
        // The action flips each selected row by itself instead of giving all one value: r1 gains
        // the mark while r3 loses it.
        command(dialog, presetDialogIds::action);
        EXPECT_EQ(list->GetItemText(0, 1), "X");
        EXPECT_EQ(list->GetItemText(2, 1), "");
        command(dialog, presetDialogIds::action);
        EXPECT_EQ(list->GetItemText(0, 1), "");
        EXPECT_EQ(list->GetItemText(2, 1), "X");
        const auto [first, last] = rowSpan(list, 0);
        dialog.dropText(10, first, "2,2-");
        EXPECT_EQ(list->GetItemText(0), "r3");
        EXPECT_EQ(list->GetItemText(0, 1), "X");
        // Row 1 is r1 now, because the drop put r3 above it.
        select(list, {1});
        command(dialog, presetDialogIds::action);  // r1 becomes read-only
        // The answer has to be set up before ShowModal, which does not return until the dialog is
        // ended.
        whenModalShown([](wxWindow* shown) { command(*static_cast<wxDialog*>(shown), wxID_CANCEL); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(presetNames(), (Names{"r1", "r2", "r3", "r4", "r5"}));
        // The module still has r1 first and writable, although the dialog's rows have already been
        // reordered and marked.
        EXPECT_FALSE(module.getPresets()[0]->readonly);
        EXPECT_EQ(window->presetListRefreshes, 0);
        whenModalShown([](wxWindow* shown) { command(*static_cast<wxDialog*>(shown), wxID_OK); });
        // The same dialog is shown again after Cancel and still holds its edited rows, so this OK
        // hands over the edits made above.
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        (void)last;
    }
    EXPECT_EQ(presetNames(), (Names{"r3", "r1", "r2", "r4", "r5"}));
    EXPECT_TRUE(module.getPresets()[0]->readonly);
    EXPECT_TRUE(module.getPresets()[1]->readonly);
    EXPECT_FALSE(module.getPresets()[2]->readonly);
    // One refresh for the OK and none for the Cancel before it.
    EXPECT_EQ(window->presetListRefreshes, 1);

    // OK without edits still reorders, in the same order.
    PresetsDialog plain(nullptr, module);
    whenModalShown([](wxWindow* shown) { command(*static_cast<wxDialog*>(shown), wxID_OK); });
    EXPECT_EQ(plain.ShowModal(), wxID_OK);
    EXPECT_EQ(presetNames(), (Names{"r3", "r1", "r2", "r4", "r5"}));
    EXPECT_EQ(window->presetListRefreshes, 2);
}

TEST_F(FivePresets, DeleteRemovesRowsAndOkDeletesFromTheHighestIndex) {
    {
        DeletePresetsDialog dialog(nullptr, module);
        wxListCtrl* list = dialog.listControl();
        command(dialog, presetDialogIds::action);  // nothing selected: nothing happens
        EXPECT_EQ(list->GetItemCount(), 5);
        // Rows 0 and 2 are r1 and r3, so a read-only preset can be removed here as well.
        select(list, {0, 2});
        command(dialog, presetDialogIds::action);
        EXPECT_EQ(rowNames(list), (Names{"r2", "r4", "r5"}));
        // The set holds indexes in the module's list, not current rows: once r1 is gone r3 would
        // be at row 1, yet it is recorded as 2.
        EXPECT_EQ(dialog.removedIndexes(), (std::set<int>{0, 2}));
        whenModalShown([](wxWindow* shown) { command(*static_cast<wxDialog*>(shown), wxID_CANCEL); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(presetNames().size(), 5u) << "Cancel deletes nothing";
    }
    // The cancelled dialog has already lost its two rows, so the OK is tried on a new one filled
    // from the untouched module.
    DeletePresetsDialog dialog(nullptr, module);
    select(dialog.listControl(), {0, 2});
    command(dialog, presetDialogIds::action);
    whenModalShown([](wxWindow* shown) { command(*static_cast<wxDialog*>(shown), wxID_OK); });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Deleting index 0 first would have taken r4 in place of r3.
    EXPECT_EQ(presetNames(), (Names{"r2", "r4", "r5"}));
}

TEST(PresetsDialogLookTest, Screenshot) {
    REQUIRE_DISPLAY();
    FaceModule module;
    for (int i = 0; i < 4; ++i) module.addPreset(i == 1, true);
    PresetsDialog dialog(nullptr, module);
    EXPECT_EQ(dialog.GetTitle(), "Presets");
    EXPECT_GE(dialog.GetPosition().y, 50);
    // Shown without a modal loop, so the test itself goes on to pump events and capture the
    // painted window.
    dialog.Show();
    pump(200);
    saveScreenshot(captureWindow(&dialog), "presets-dialog", 1);
    dialog.Hide();
}

}  // namespace
}  // namespace quorel::test
