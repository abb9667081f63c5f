// The exported group parameters dialog on the group "Voice" of a loaded patch: its tree and
// list, adding, removing, ordering, renaming and choosing controls, and what OK makes of them.

#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/stattext.h>

#include <functional>
#include <memory>

#include "core/DorvelGUI.h"
#include "core/VirtualParameter.h"
#include "engine/DorvelInstance.h"
#include "gui/prefs/ParameterPoolGUI.h"
#include "gui/prefs/VirtualParametersDialog.h"
#include "gui/widgets/ChoiceDialogs.h"
#include "gui/widgets/ParameterControls.h"
#include "gui/widgets/QButton.h"
#include "tests/gui/prefs/ParamDialogsSupport.h"

namespace quorel::test {
namespace {

// Runs the exported parameters dialog against the group "Voice" of a loaded patch. The helpers
// drive it as a user would, selecting in the tree or list and then sending the menu command.
// Changes gather in the dialog's entries and column choice, and reach the group only through
// apply(). The tests therefore look at getEntries() before that call and at exports(), which reads
// the group itself, after it.
class VirtualParametersDialogTest : public ParamDialogsTest {
protected:
    void SetUp() override {
        ParamDialogsTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it is asked for here before
        // the patch is searched.
        if (IsSkipped()) return;
        voice = dynamic_cast<DorvelGroup*>(find("Voice"));
        ASSERT_NE(voice, nullptr);
        // Counting starts after loading, so that a test sees just the marks the dialog makes.
        instance->modified = 0;
    }
    std::unique_ptr<VirtualParametersDialog> open() {
        return std::make_unique<VirtualParametersDialog>(frame.frame(), voice);
    }
    // Replaces the tree's selection by the chosen parameters and sends Add once for all of them.
    // Each must still be in the tree: one already exported has no item to select.
    void addFromTree(VirtualParametersDialog& dialog, const std::vector<Parameter*>& chosen) {
        dialog.getTree()->UnselectAll();
        for (Parameter* p : chosen) dialog.getTree()->SelectItem(dialog.findTreeItem(p));
        clickMenu(&dialog, VirtualParametersDialog::idAdd);
    }
    // Clears every row first, so that exactly one row is selected whatever an earlier step left
    // behind.
    static void selectRow(VirtualParametersDialog& dialog, long row) {
        wxListCtrl* list = dialog.getList();
        for (long i = 0; i < list->GetItemCount(); ++i) list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        pump();
    }
    // The group's exports by id: (id, name, target).
    std::vector<std::tuple<int32_t, std::string, Parameter*>> exports() {
        // Proxies are told from the group's own parameters by the cast. The targets are plain
        // pointers into the patch and hold only until it is reloaded.
        std::vector<std::tuple<int32_t, std::string, Parameter*>> out;
        std::vector<Parameter*> all;
        voice->collectAllParameters(all);
        for (Parameter* p : all)
            if (auto* proxy = dynamic_cast<VirtualParameter*>(p)) out.emplace_back(p->getId(), p->getName(), proxy->getTarget());
        return out;
    }

    TestFrame frame{wxSize(300, 200), "main"};
    DorvelGroup* voice = nullptr;
};

TEST(VirtualParameterTexts, ExportIdsAndControlNames) {
    auto entries = [](std::vector<int32_t> ids) {
        std::vector<VirtualParameterEntry> list;
        // Only the id varies; the null pointers and the empty name play no part in finding the
        // next id.
        for (int32_t id : ids) list.push_back(VirtualParameterEntry{nullptr, nullptr, id, "", 0});
        return list;
    };
    EXPECT_EQ(nextExportId(entries({})), 0);
    EXPECT_EQ(nextExportId(entries({0})), 1);
    EXPECT_EQ(nextExportId(entries({0, 0})), 1);
    // The next id is one above the highest, so the gaps at 1, 3 and 4 are not filled. An empty
    // list starts at 0, and a negative id counts like 0: {-3} gives 1, just as {0} does.
    EXPECT_EQ(nextExportId(entries({0, 2, 5})), 6);
    EXPECT_EQ(nextExportId(entries({-3})), 1);
    const std::pair<int32_t, const char*> names[] = {{0, "No GUI"},         {7, "File Selector"},
                                                     {8, "MediaPool Shortcut"}, {12, "Command Button"},
                                                     {19, "Slider (No Text Box)"}, {20, "Unknown"},
                                                     {-1, "Unknown"}};
    for (const auto& [kind, name] : names) EXPECT_EQ(getGUIControlName(kind), name) << kind;
    // Asserted rather than expected, because the lines below index into the list up to 12.
    // Position and kind are different numbers: entry 12 has kind 4.
    ASSERT_EQ(offeredGUIControls().size(), 16u);
    EXPECT_STREQ(offeredGUIControls()[4].label, "Button");
    EXPECT_STREQ(offeredGUIControls()[7].label, "Large Label");
    EXPECT_EQ(offeredGUIControls()[12].kind, 4);
}

TEST_F(VirtualParametersDialogTest, TreeListsTheInnerModulesParameters) {
    auto dialog = open();
    std::vector<std::string> uids;
    // The expected text comes from the group's own module list, so it follows the patch. It holds
    // one indented line per module and leaves out the parameter items.
    voice->getDorvels(uids);
    std::string expected = "Voice\n";
    for (const std::string& uid : uids) expected += "  " + Dorvel::findByUID(uid)->getName() + "\n";
    EXPECT_EQ(treeText(dialog->getTree(), false), expected) << "modules in uid order";
    Parameter* amplitude = parameter(find("Filter 1"), "Amplitude");
    const wxTreeItemId item = dialog->findTreeItem(amplitude);
    ASSERT_TRUE(item.IsOk());
    EXPECT_TRUE(dialog->getTree()->IsExpanded(dialog->getTree()->GetItemParent(item))) << "the whole tree is open";
    EXPECT_EQ(dialog->getList()->GetItemCount(), 0);
    EXPECT_EQ(dialog->getColumnChoice()->GetStringSelection(), "1");
    // The column choice is given the room its entries need.
    Choice* columns = dialog->getColumnChoice();
    // The choice counts from one, so index 31 stands for 32 columns and the room is checked with a
    // two-digit label.
    columns->SetSelection(31);
    EXPECT_GE(columns->GetSize().x, columns->GetBestSize().x);
    EXPECT_GE(columns->GetSize().y, columns->GetBestSize().y);
    dialog->Show();
    pump(100);
    saveScreenshot(captureWindow(columns->GetParent()), "exports_dialog", 1);
    columns->SetSelection(0);
    // Add follows the tree's selection: disabled while no parameter is selected, enabled once the
    // amplitude is.
    EXPECT_FALSE(dialog->getButton(VirtualParametersDialog::idAdd)->IsEnabled());
    EXPECT_GE(dialog->GetPosition().y, 50);
    dialog->getTree()->SelectItem(dialog->findTreeItem(amplitude));
    EXPECT_TRUE(dialog->getButton(VirtualParametersDialog::idAdd)->IsEnabled());
}

// Follows three entries through the dialog. Adding gives Filter 1's amplitude id 0, crossA 1 and
// crossB 2; Down on the first row makes that crossA 0, amplitude 1, crossB 2; removing the last
// row leaves ids 0 and 1, which is what apply() must write.
TEST_F(VirtualParametersDialogTest, AddOrderRenameAndApply) {
    Parameter* filterAmp = parameter(find("Filter 1"), "Amplitude");
    std::vector<Parameter*> cross;
    find("Cross")->collectParametersForHost(cross);
    ASSERT_GE(cross.size(), 2u);
    Parameter* crossA = cross[0];
    Parameter* crossB = cross[1];
    // A window that watches the pool sees the new exports.
    ParameterPoolGUI links(frame.frame());

    auto dialog = open();
    addFromTree(*dialog, {filterAmp});
    addFromTree(*dialog, {crossA, crossB});
    ASSERT_EQ(dialog->getEntries().size(), 3u);
    EXPECT_EQ(dialog->getEntries()[2].id, 2);
    EXPECT_FALSE(dialog->findTreeItem(filterAmp).IsOk()) << "an exported parameter leaves the tree";
    // rowTexts takes a column and returns one text per row, so an index after the call picks the
    // row.
    EXPECT_EQ(rowTexts(dialog->getList(), 0), (std::vector<std::string>{"Filter 1", "Cross", "Cross"}));
    EXPECT_EQ(rowTexts(dialog->getList(), 3)[1], crossA->getName());
    EXPECT_TRUE(dialog->isStructureChanged());

    // "s" names the next exports after their modules.
    wxListEvent key(wxEVT_LIST_KEY_DOWN, VirtualParametersDialog::idList);
    key.m_code = 's';
    // The event is handled before ProcessEvent returns, so the new state can be read at once and
    // no keyboard focus is needed.
    dialog->GetEventHandler()->ProcessEvent(key);
    EXPECT_TRUE(dialog->usesSourceNames());
    EXPECT_EQ(dialog->getHint(), "Defaults to source names, press p for parameter names");

    // Up on the first row does nothing; Down swaps rows and ids.
    selectRow(*dialog, 0);
    EXPECT_FALSE(dialog->getButton(VirtualParametersDialog::idUp)->IsEnabled());
    // The command goes to the dialog and not through the disabled button, so the handler has to
    // respect the first row as well.
    clickMenu(dialog.get(), VirtualParametersDialog::idUp);
    EXPECT_EQ(dialog->getEntries()[0].target, filterAmp);
    clickMenu(dialog.get(), VirtualParametersDialog::idDown);
    EXPECT_EQ(dialog->getEntries()[1].target, filterAmp);
    EXPECT_EQ(dialog->getEntries()[1].id, 1);
    EXPECT_EQ(dialog->getEntries()[0].id, 0);

    // Rename and GUI control on the selected row (now row 1).
    whenModalShown([](wxWindow* shown) {
        auto* rename = dynamic_cast<TextEntryDialog*>(shown);
        ASSERT_NE(rename, nullptr);
        rename->entryField()->SetValue("Cutoff");
        clickButton(rename, wxID_OK);
    });
    // Blocks until the name dialog closes, so the callback that answers it has to be in place
    // beforehand.
    dialog->rename();
    EXPECT_EQ(dialog->getEntries()[1].name, "Cutoff");
    whenModalShown([](wxWindow* shown) {
        auto* choice = dynamic_cast<SingleChoiceDialog*>(shown);
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->listControl()->GetSelection(), 0) << "the selection starts on No GUI";
        choice->listControl()->SetSelection(8);  // "Knob"
        clickButton(choice, wxID_OK);
    });
    dialog->selectGUIControl();
    // The choice returns a position in the offered list, while the entry stores the kind: position
    // 8 becomes kind 14.
    EXPECT_EQ(dialog->getEntries()[1].controlKind, 14);
    EXPECT_EQ(rowTexts(dialog->getList(), 2)[1], "Knob");

    // Remove the last row: its parameter goes back into the tree.
    selectRow(*dialog, 2);
    clickMenu(dialog.get(), VirtualParametersDialog::idRemove);
    EXPECT_EQ(dialog->getEntries().size(), 2u);
    EXPECT_TRUE(dialog->findTreeItem(crossB).IsOk());

    // Index 2 means three columns, as index 0 shows "1".
    dialog->getColumnChoice()->SetSelection(2);
    dialog->apply();
    // crossA keeps its parameter name, because it was added before "s" switched the default to
    // source names.
    EXPECT_EQ(exports(), (std::vector<std::tuple<int32_t, std::string, Parameter*>>{
                             {0, crossA->getName(), crossA}, {1, "Cutoff", filterAmp}}));
    int32_t columns = 0;
    voice->getParameter(Dorvel::idNumColumns)->getValue(columns);
    EXPECT_EQ(columns, 3);
    // Two exports, a new name, a control and the column count together make one mark, not one
    // each.
    EXPECT_EQ(instance->modified.load(), 1);
    EXPECT_TRUE(links.findParameterItem(voice->getParameter(1), false).IsOk());

    // The group's generic panel shows the exports.
    voice->openUI(frame.frame());
    DorvelGUI* window = voice->getWindowGUI();
    ASSERT_NE(window, nullptr);
    auto* top = dynamic_cast<wxWindow*>(window);
    ASSERT_NE(top, nullptr);
    bool shown = false;
    // A std::function, because the lambda has to call itself for every child. The label is
    // searched for the name, not compared, so it may hold more text.
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        if (auto* label = dynamic_cast<wxStaticText*>(w); label && label->GetLabel().Contains("Cutoff")) shown = true;
        for (wxWindow* child : w->GetChildren()) walk(child);
    };
    walk(top);
    EXPECT_TRUE(shown);
    voice->closeUI();

    // OK without any change marks nothing modified; the saved layout keeps the exports.
    instance->modified = 0;
    open()->apply();
    EXPECT_EQ(instance->modified.load(), 0);
    saveAndReload();
    // Reloading builds the modules anew, so the group is looked up again, and the target is
    // compared by its name instead of with the earlier pointer.
    voice = dynamic_cast<DorvelGroup*>(find("Voice"));
    const auto reloaded = exports();
    ASSERT_EQ(reloaded.size(), 2u);
    EXPECT_EQ(std::get<1>(reloaded[1]), "Cutoff");
    EXPECT_EQ(std::get<2>(reloaded[1])->getName(), "Amplitude");
}

TEST_F(VirtualParametersDialogTest, MovingExportsRenumbersThemAndKeepsTheirLinks) {
    Parameter* filterAmp = parameter(find("Filter 1"), "Amplitude");
    Parameter* innerAmp = parameter(find("Inner"), "Amplitude");
    {
        auto dialog = open();
        EXPECT_FALSE(dialog->findTreeItem(innerAmp).IsOk()) << "Inner lies deeper than the group's own modules";
        addFromTree(*dialog, {filterAmp});
        dialog->apply();
    }
    ASSERT_EQ(exports().size(), 1u);
    {
        auto dialog = open();
        std::vector<Parameter*> cross;
        find("Cross")->collectParametersForHost(cross);
        addFromTree(*dialog, {cross[0]});
        dialog->apply();
    }
    ASSERT_EQ(exports().size(), 2u);
    Parameter* amp = parameter(find("Amp"), "Amplitude");
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_TRUE(pool->linkParameters(amp, voice->getParameter(0), nullptr, true));
    // One link enters the group from outside and one runs between its two exports, so both kinds
    // of end have to follow the move.
    ASSERT_TRUE(pool->linkParameters(voice->getParameter(1), voice->getParameter(0), nullptr, true));

    auto dialog = open();
    selectRow(*dialog, 0);
    clickMenu(dialog.get(), VirtualParametersDialog::idDown);
    dialog->apply();
    const auto moved = exports();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(std::get<2>(moved[1]), filterAmp) << "Filter 1's export now stands under id 1";
    std::vector<std::pair<int32_t, int32_t>> ends;
    std::vector<ParameterLink> found;
    pool->findLinks(voice, found);
    // An end outside the group is written as -100, which cannot be mistaken for an export id.
    for (const auto& [from, to] : found)
        ends.emplace_back(from->getOwner() == voice ? from->getId() : -100, to->getOwner() == voice ? to->getId() : -100);
    // Sorted, so that the order in which the pool finds the links does not matter.
    std::sort(ends.begin(), ends.end());
    // Down swaps ids 0 and 1. The link from Amp to 0 now ends at 1, and the link from 1 to 0 now
    // runs from 0 to 1.
    EXPECT_EQ(ends, (std::vector<std::pair<int32_t, int32_t>>{{-100, 1}, {0, 1}}));
    // The links lead to the exports that stand in the group now.
    for (const auto& [from, to] : found) {
        // Pointers are compared because an equal id alone would also fit an export object that the
        // group no longer holds.
        if (from->getOwner() == voice) {
            EXPECT_EQ(from, voice->getParameter(from->getId()));
        }
        if (to->getOwner() == voice) {
            EXPECT_EQ(to, voice->getParameter(to->getId()));
        }
    }
}

TEST_F(VirtualParametersDialogTest, CancelChangesNothing) {
    auto dialog = open();
    addFromTree(*dialog, {parameter(find("Filter 1"), "Amplitude")});
    dialog->getColumnChoice()->SetSelection(5);
    // Set before ShowModal, which returns only once this callback has cancelled the dialog.
    whenModalShown([](wxWindow* shown) { clickMenu(shown, wxID_CANCEL); });
    EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(exports().empty());
    int32_t columns = 0;
    voice->getParameter(Dorvel::idNumColumns)->getValue(columns);
    // Selection 5 would have been written as 6 columns.
    EXPECT_NE(columns, 6);
    EXPECT_EQ(instance->modified.load(), 0);
}

}  // namespace
}  // namespace quorel::test
