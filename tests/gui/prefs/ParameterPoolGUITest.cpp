// The "Parameters" links window on a loaded patch: its trees, rows, buttons, keys, sorting,
// copying and how it follows changes made elsewhere.

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <algorithm>
#include <memory>

#include "core/NameChangeBroadcaster.h"
#include "gui/prefs/ParameterPoolGUI.h"
#include "gui/widgets/QButton.h"
#include "tests/gui/prefs/ParamDialogsSupport.h"

namespace quorel::test {
namespace {

// Drives a ParameterPoolGUI as a user would: the helpers select tree items or rows, then send
// menu, key or column events to it. The tests read the outcome back from the trees, the list rows,
// poolLinks() and the collected messages. Some tests change the pool or the modules directly
// instead, to check that the open window follows. Rows, links and messages build up within a test,
// so the order of its steps matters.
class ParameterPoolGUITest : public ParamDialogsTest {
protected:
    void SetUp() override {
        ParamDialogsTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it has to be tested here
        // before the window is built. After a skip, window stays null, which reset() in TearDown
        // accepts.
        if (IsSkipped()) return;
        window = std::make_unique<ParameterPoolGUI>(frame.frame());
    }
    // Destroys the window while the frame it was built on still exists, since the fixture's
    // members are destroyed only after TearDown.
    void TearDown() override { window.reset(); }

    wxTreeCtrl* sources() { return window->getSourceTree(); }
    wxTreeCtrl* targets() { return window->getTargetTree(); }
    wxListCtrl* list() { return window->getLinkList(); }

    // Leaves p as the one selected source. The second argument of findParameterItem picks the
    // tree: false for sources, true for targets. An item id belongs to one tree, so the flag has
    // to match the tree that receives it.
    void selectSource(Parameter* p) {
        sources()->UnselectAll();
        sources()->SelectItem(window->findParameterItem(p, false));
    }
    // Replaces the target selection. The target tree accepts several selected items at once, so
    // the loop adds to the selection; an empty vector leaves nothing selected.
    void selectTargets(const std::vector<Parameter*>& ps) {
        targets()->UnselectAll();
        for (Parameter* p : ps) targets()->SelectItem(window->findParameterItem(p, true));
    }
    // Goes through the menu command, so a link the pool refuses shows up in messages and not as a
    // failure here. It also replaces the selection in both trees, which later steps of a test then
    // start from.
    void link(Parameter* from, Parameter* to) {
        selectSource(from);
        selectTargets({to});
        clickMenu(window.get(), ParameterPoolGUI::idLink);
    }
    // Makes the given rows the whole selection. pump() comes last so that the window can react to
    // the selection before the caller checks buttons or trees.
    void selectRows(const std::vector<long>& rows) {
        // The mask limits the change to the selected bit, so other state such as the focus is left
        // alone.
        for (long i = 0; i < list()->GetItemCount(); ++i) list()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        for (long row : rows) list()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        pump();
    }
    // Hands the list's key event straight to its handler, so the result does not depend on
    // keyboard focus and is in place when ProcessEvent returns. code is a character or a WXK_
    // value.
    void listKey(int code) {
        wxListEvent event(wxEVT_LIST_KEY_DOWN, ParameterPoolGUI::idList);
        event.SetEventObject(list());
        event.m_code = code;
        list()->GetEventHandler()->ProcessEvent(event);
    }
    // Stands for a click on a column header; column counts from 0, which is Source, with Target as
    // 1.
    void clickColumn(int column) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, ParameterPoolGUI::idList);
        event.SetEventObject(list());
        event.m_col = column;
        list()->GetEventHandler()->ProcessEvent(event);
    }
    // False as soon as one of the three is disabled, so a check for false does not show that the
    // other two are disabled as well.
    bool rowButtonsEnabled() {
        return window->getUnlinkButton()->IsEnabled() && window->getReplaceSourceButton()->IsEnabled() &&
               window->getReplaceTargetButton()->IsEnabled();
    }

    // Declared before window because members are destroyed in reverse order: the frame must
    // outlive the window built on it.
    TestFrame frame{wxSize(300, 200), "main"};
    std::unique_ptr<ParameterPoolGUI> window;
};

// Returns the clipboard text as UTF-8. The result is empty both when the clipboard cannot be
// opened and when it holds no text, so an empty result does not tell the two apart.
std::string clipboardText() {
    std::string text;
    if (!wxTheClipboard->Open()) return text;
    wxTextDataObject data;
    if (wxTheClipboard->GetData(data)) text = data.GetText().utf8_string();
    // An open clipboard has to be closed again before the next Open(), including the one made by
    // the window's own copy command.
    wxTheClipboard->Close();
    return text;
}

TEST_F(ParameterPoolGUITest, TreesShowModulesUnderTheirGroups) {
    // treeText writes one item per line, indented two spaces per level, so Inner under Deep under
    // Voice has six.
    const std::string structure =
        "Source Parameters\n  Amp\n  Keys\n  Osc\n  Voice\n    Cross\n    Deep\n      Inner\n    Filter 1\n";
    EXPECT_EQ(treeText(sources(), false), structure);
    // "Source" is six characters long, so substr(6) starts at " Parameters" and the root line
    // becomes "Target Parameters". The rest must match the source tree exactly.
    EXPECT_EQ(treeText(targets(), false), "Target" + structure.substr(6));
    // Group items in the group font; modules in the tree's own.
    EXPECT_EQ(sources()->GetItemFont(window->findModuleItem(find("Voice")->getUID(), false)).GetStyle(),
              wxFONTSTYLE_ITALIC);
    EXPECT_EQ(sources()->GetItemFont(window->findModuleItem(find("Deep")->getUID(), true)).GetStyle(),
              wxFONTSTYLE_ITALIC);
    // A module item has no font set on it, so the tree reports an invalid one; the groups are told
    // apart by having their own.
    EXPECT_FALSE(sources()->GetItemFont(window->findModuleItem(find("Amp")->getUID(), false)).IsOk());
    // Parameters in the order their module lists them.
    std::vector<std::string> names;
    // GetFirstChild fills the cookie and GetNextChild continues from it, so the same variable must
    // serve the whole loop.
    wxTreeItemIdValue cookie;
    const wxTreeItemId amp = window->findModuleItem(find("Amp")->getUID(), false);
    for (wxTreeItemId child = sources()->GetFirstChild(amp, cookie); child.IsOk();
         child = sources()->GetNextChild(amp, cookie))
        names.push_back(sources()->GetItemText(child).utf8_string());
    std::vector<std::string> expected;
    for (Parameter* p : listed(find("Amp"))) expected.push_back(p->getName());
    EXPECT_EQ(names, expected);
}

TEST_F(ParameterPoolGUITest, ModuleItemsOrderByteByByteAndLateParametersByTheirIds) {
    // The names separate byte order from other orders. "Am" is a prefix of "Amp" and "Ampere" and
    // comes first; "amp" starts with 0x61, above the 0x56 of "Voice", and comes last. Ignoring
    // case would put it next to "Amp".
    for (const char* name : {"amp", "Ampere", "Am"}) make(root(), "com.quorel.Gain", name);
    for (const char* name : {"amp", "Ampere", "Am"}) ParameterPool::instance()->registerSource(find(name));
    EXPECT_EQ(treeText(sources(), false),
              "Source Parameters\n  Am\n  Amp\n  Ampere\n  Keys\n  Osc\n  Voice\n    Cross\n    Deep\n      Inner\n"
              "    Filter 1\n  amp\n");

    // A parameter added later goes between the ids around it; one already shown is not doubled.
    Dorvel* amp = find("Amp");
    const wxTreeItemId item = window->findModuleItem(amp->getUID(), false);
    const size_t before = sources()->GetChildrenCount(item, false);
    // The higher id is shown first, so 500 has to be inserted in front of 1000. Adding new items
    // at the end would give 1000, 500 and fail the is_sorted check below.
    Parameter* late = new Parameter(amp, 1000, "Late", 1, true, 0.0, 0.0, 1.0, 0.1, "", 2, 0, "");
    Parameter* middle = new Parameter(amp, 500, "Middle", 1, true, 0.0, 0.0, 1.0, 0.1, "", 2, 0, "");
    window->updateParameterItem(ParameterPoolListener::fromTree, late, true);
    window->updateParameterItem(ParameterPoolListener::fromTree, middle, true);
    window->updateParameterItem(ParameterPoolListener::fromTree, listed(amp).back(), true);
    // Three updates but two new items, because the last one names a parameter that already has an
    // item. The false argument counts direct children without descending further.
    ASSERT_EQ(sources()->GetChildrenCount(item, false), before + 2);
    std::vector<int32_t> ids;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = sources()->GetFirstChild(item, cookie); child.IsOk();
         child = sources()->GetNextChild(item, cookie))
        ids.push_back(static_cast<ParameterTreeItemData*>(sources()->GetItemData(child))->parameter->getId());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // The items keep a pointer to their parameter, so they have to be removed before the two
    // parameters are deleted below.
    window->removeParameterItems(late, true);
    window->removeParameterItems(middle, true);
    EXPECT_EQ(sources()->GetChildrenCount(item, false), before);
    delete late;
    delete middle;
}

TEST_F(ParameterPoolGUITest, LinkMakesLabelledRowsAndRefusesWrongSelections) {
    Parameter* amp = parameter(find("Amp"), "Amplitude");
    Parameter* inner = parameter(find("Inner"), "Amplitude");
    Parameter* filter = parameter(find("Filter 1"), "Amplitude");
    link(amp, inner);
    ASSERT_EQ(list()->GetItemCount(), 1);
    EXPECT_EQ(rowTexts(list(), 0), std::vector<std::string>{"Amp [Amplitude]"});
    EXPECT_EQ(rowTexts(list(), 1), std::vector<std::string>{"Voice.Deep.Inner [Amplitude]"});
    EXPECT_EQ(poolLinks(), (std::vector<ParameterLink>{{amp, inner}}));

    // No source: one box per selected target. The target root: its own box.
    sources()->UnselectAll();
    selectTargets({inner, filter});
    clickMenu(window.get(), ParameterPoolGUI::idLink);
    // Two targets were selected, so the same message is expected twice.
    EXPECT_EQ(messages, (std::vector<std::string>{"Please select a source parameter", "Please select a source parameter"}));
    messages.clear();
    selectSource(amp);
    targets()->UnselectAll();
    targets()->SelectItem(targets()->GetRootItem());
    clickMenu(window.get(), ParameterPoolGUI::idLink);
    EXPECT_EQ(messages, std::vector<std::string>{"Please select a target parameter"});
    messages.clear();

    // Linked to itself: circular, refused by the pool with its own message; no row.
    link(amp, amp);
    EXPECT_EQ(list()->GetItemCount(), 1);
    EXPECT_FALSE(messages.empty());
    messages.clear();

    // Module to module: pairs by position, as many as the shorter list; an existing pair is
    // refused and the others are still linked.
    Dorvel* from = find("Filter 1");
    Dorvel* to = find("Inner");
    // Links the second pair beforehand so that one pair of the module link is refused. rows is
    // counted after this, so it already includes the link.
    ParameterPool::instance()->linkParameters(listed(from)[1], listed(to)[1], nullptr, true);
    const size_t rows = size_t(list()->GetItemCount());
    sources()->UnselectAll();
    sources()->SelectItem(window->findModuleItem(from->getUID(), false));
    targets()->UnselectAll();
    targets()->SelectItem(window->findModuleItem(to->getUID(), true));
    clickMenu(window.get(), ParameterPoolGUI::idLink);
    const size_t pairs = std::min(listed(from).size(), listed(to).size());
    // If one module listed 5 parameters and the other 3, there would be 3 pairs: one refused, so 2
    // new rows. Any pairing beyond the shorter list would raise the count.
    EXPECT_EQ(size_t(list()->GetItemCount()), rows + pairs - 1);
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // message is left open and printed if the check fails.
    EXPECT_EQ(messages[0].rfind("Already linked\n", 0), 0u) << messages[0];
    messages.clear();

    // The same module on both sides, or a module with a parameter.
    targets()->UnselectAll();
    // The source tree still has this module selected from the step before, so changing the target
    // alone gives the same module on both sides. The second attempt then keeps the module as
    // target and changes the source to a parameter. Both messages collect in that order.
    targets()->SelectItem(window->findModuleItem(from->getUID(), true));
    clickMenu(window.get(), ParameterPoolGUI::idLink);
    selectSource(amp);
    clickMenu(window.get(), ParameterPoolGUI::idLink);
    EXPECT_EQ(messages, (std::vector<std::string>{"Please select a source parameter", "Please select a target parameter"}));
}

TEST_F(ParameterPoolGUITest, SortCopyAndDeleteKeys) {
    ParameterPool* pool = ParameterPool::instance();
    Parameter* amp = parameter(find("Amp"), "Amplitude");
    Parameter* filter = parameter(find("Filter 1"), "Amplitude");
    Parameter* inner = parameter(find("Inner"), "Amplitude");
    // Made elsewhere: the window follows.
    ASSERT_TRUE(pool->linkParameters(inner, amp, nullptr, true));
    ASSERT_TRUE(pool->linkParameters(amp, filter, nullptr, true));
    // inner drives amp and amp drives filter, so filter to inner would close the loop.
    ASSERT_TRUE(pool->linkParameters(filter, inner, nullptr, false) == false);  // circular
    // Drops whatever the refused link reported, so that later steps start with an empty list.
    messages.clear();
    ASSERT_EQ(list()->GetItemCount(), 2);

    // The targets stand as Amp, Voice.Filter 1 before the click, so a first sort in ascending
    // order would change nothing and fail the check.
    clickColumn(1);  // Target, first click: descending
    EXPECT_EQ(rowTexts(list(), 1), (std::vector<std::string>{"Voice.Filter 1 [Amplitude]", "Amp [Amplitude]"}));
    clickColumn(1);
    EXPECT_EQ(rowTexts(list(), 1), (std::vector<std::string>{"Amp [Amplitude]", "Voice.Filter 1 [Amplitude]"}));
    // After the ascending target sort the sources already read Inner, Amp. Descending order leaves
    // them so, while ascending order would swap them.
    clickColumn(0);  // Source keeps its own direction: descending first
    EXPECT_EQ(rowTexts(list(), 0), (std::vector<std::string>{"Voice.Deep.Inner [Amplitude]", "Amp [Amplitude]"}));

    // A link made after a sort goes to the bottom; the copy keeps the order the links were made.
    Parameter* cross = listed(find("Cross")).back();
    link(inner, cross);
    ASSERT_EQ(list()->GetItemCount(), 3);
    // With the source sort still applied, both Inner rows would come before Amp and the last row
    // would be Amp. Finding Inner there shows that the new row was added at the end.
    EXPECT_EQ(rowTexts(list(), 0).back(), "Voice.Deep.Inner [Amplitude]");
    const std::string expected = "Voice.Deep.Inner [Amplitude] -> Amp [Amplitude]\n"
                                 "Amp [Amplitude] -> Voice.Filter 1 [Amplitude]\n"
                                 "Voice.Deep.Inner [Amplitude] -> Voice.Cross [" + cross->getName() + "]\n";
    EXPECT_EQ(window->linksText(), expected);
    // Upper case here and lower case further down: both must copy.
    listKey('C');
    EXPECT_EQ(clipboardText(), expected);

    // Backspace and Delete unlink the selected rows and leave the row buttons as they were.
    selectRows({0});
    EXPECT_TRUE(rowButtonsEnabled());
    listKey(WXK_BACK);
    EXPECT_EQ(list()->GetItemCount(), 2);
    // The pool is checked along with the list, since removing just the row would leave the link
    // working.
    EXPECT_EQ(poolLinks().size(), 2u);
    EXPECT_TRUE(rowButtonsEnabled());
    selectRows({0});
    listKey(WXK_DELETE);
    EXPECT_EQ(list()->GetItemCount(), 1);
    // Unlink disables them.
    selectRows({0});
    clickMenu(window.get(), ParameterPoolGUI::idUnlink);
    EXPECT_EQ(list()->GetItemCount(), 0);
    EXPECT_TRUE(poolLinks().empty());
    EXPECT_FALSE(rowButtonsEnabled());
    listKey('c');
    EXPECT_EQ(clipboardText(), "");

    // With no window under the number, the sort treats the rows as equal.
    EXPECT_EQ(ParameterPoolGUI::compareLinkRows(0, 1, window->getListenerId() + 100), 0);
}

TEST_F(ParameterPoolGUITest, RowSelectionShowsBothEndsAndDeselectionDisablesButtons) {
    Parameter* amp = parameter(find("Amp"), "Amplitude");
    Parameter* inner = parameter(find("Inner"), "Amplitude");
    Parameter* filter = parameter(find("Filter 1"), "Amplitude");
    link(amp, inner);
    link(amp, filter);
    sources()->UnselectAll();
    targets()->UnselectAll();
    selectRows({1});
    // The source tree holds a single selection and is asked with GetSelection; the target tree can
    // hold several, so GetSelections fills an array. Row 1 is the amp to filter link.
    EXPECT_EQ(sources()->GetSelection(), window->findParameterItem(amp, false));
    wxArrayTreeItemIds selected;
    targets()->GetSelections(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(wxTreeItemId(selected[0]), window->findParameterItem(filter, true));
    EXPECT_EQ(window->getSourcePathText(), "Source: /Amp/Amplitude");

    selectRows({0, 1});
    EXPECT_TRUE(rowButtonsEnabled());
    // Row 1 is still selected here: deselecting one of several rows is enough to disable the
    // buttons.
    list()->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    pump();
    EXPECT_FALSE(rowButtonsEnabled());

    // The target path lists every selected item, the root writing only its comma.
    targets()->UnselectAll();
    targets()->SelectItem(targets()->GetRootItem());
    targets()->SelectItem(window->findParameterItem(inner, true));
    EXPECT_EQ(window->getTargetPathText(), "Target: ,/Voice/Deep/Inner/Amplitude");
}

TEST_F(ParameterPoolGUITest, ReplacingKeepsALinkThePoolRefuses) {
    Parameter* amp = parameter(find("Amp"), "Amplitude");
    Parameter* inner = parameter(find("Inner"), "Amplitude");
    Parameter* filter = parameter(find("Filter 1"), "Amplitude");
    Parameter* cross = listed(find("Cross")).back();
    link(amp, inner);
    link(amp, filter);

    // Replace the source of both rows by Cross.
    selectRows({0, 1});
    selectSource(cross);
    clickMenu(window.get(), ParameterPoolGUI::idReplaceSource);
    EXPECT_EQ(poolLinks(), (std::vector<ParameterLink>{{cross, inner}, {cross, filter}}));
    EXPECT_EQ(rowTexts(list(), 0).front(), "Voice.Cross [" + cross->getName() + "]");
    EXPECT_FALSE(rowButtonsEnabled());

    // Replace the target of the first row by Filter 1, which Cross already drives: refused,
    // and the old link stays.
    selectRows({0});
    selectTargets({filter});
    clickMenu(window.get(), ParameterPoolGUI::idReplaceTarget);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Already linked\n", 0), 0u) << messages[0];
    // The refused replacement must not lose the link: there are still two, as before the command.
    ASSERT_EQ(poolLinks().size(), 2u);
    EXPECT_EQ(list()->GetItemCount(), 2);
    // The old link survives but not in its old place. Cross to Inner came first before the attempt
    // and now follows Cross to Filter 1, so code that relies on link order has to allow for a
    // refused replacement.
    EXPECT_EQ(window->linksText(), "Voice.Cross [" + cross->getName() + "] -> Voice.Filter 1 [Amplitude]\n" +
                                       "Voice.Cross [" + cross->getName() + "] -> Voice.Deep.Inner [Amplitude]\n");

    // A module item is no parameter to replace with.
    messages.clear();
    selectRows({0});
    // No UnselectAll is needed, because the source tree holds one selection and this item replaces
    // the one that selecting the row made.
    sources()->SelectItem(window->findModuleItem(find("Amp")->getUID(), false));
    clickMenu(window.get(), ParameterPoolGUI::idReplaceSource);
    EXPECT_EQ(messages, std::vector<std::string>{"Please select a source parameter"});
    EXPECT_EQ(poolLinks().size(), 2u);
}

TEST_F(ParameterPoolGUITest, FollowsRenamesAndRemovalsMadeElsewhere) {
    Parameter* amp = parameter(find("Amp"), "Amplitude");
    Parameter* inner = parameter(find("Inner"), "Amplitude");
    Parameter* osc = listed(find("Osc")).back();
    link(amp, inner);
    link(osc, amp);

    // A group renamed: the rows of modules anywhere inside it; the item keeps its place.
    find("Voice")->applyName("Alpha");
    // Inner is two levels below the renamed group, so the row text must be rebuilt from the full
    // path and not just for direct children.
    EXPECT_EQ(rowTexts(list(), 1).front(), "Alpha.Deep.Inner [Amplitude]");
    // "Alpha" would sort before "Amp" if the tree were ordered again; it stays after Osc, where
    // Voice was.
    EXPECT_EQ(treeText(sources(), false),
              "Source Parameters\n  Amp\n  Keys\n  Osc\n  Alpha\n    Cross\n    Deep\n      Inner\n    Filter 1\n");
    // A parameter renamed: its items and rows.
    amp->setName("Level");
    EXPECT_EQ(rowTexts(list(), 0).front(), "Amp [Level]");
    EXPECT_EQ(rowTexts(list(), 1).back(), "Amp [Level]");
    EXPECT_EQ(sources()->GetItemText(window->findParameterItem(amp, false)), "Level");

    // Locate shows a module's item in either tree.
    window->locate(find("Inner")->getUID(), true);
    wxArrayTreeItemIds selected;
    targets()->GetSelections(selected);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(wxTreeItemId(selected[0]), window->findModuleItem(find("Inner")->getUID(), true));
    // An unknown uid must simply be survived; nothing is checked afterwards except that the test
    // goes on.
    window->locate("no such uid", false);

    // Shift+Home collapses a tree to the root's children.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_HOME;
    key.m_shiftDown = true;
    wxTreeEvent event(wxEVT_TREE_KEY_DOWN, targets(), wxTreeItemId());
    event.SetKeyEvent(key);
    targets()->GetEventHandler()->ProcessEvent(event);
    EXPECT_FALSE(targets()->IsExpanded(window->findModuleItem(find("Alpha")->getUID(), true)));
    EXPECT_TRUE(targets()->IsExpanded(targets()->GetRootItem()));

    // A group removed from the pool: its item, every nested item and the rows of their parameters.
    ParameterPool::instance()->unregisterDorvel(dynamic_cast<DorvelGroup*>(find("Deep")), false, true, true);
    EXPECT_EQ(treeText(sources(), false), "Source Parameters\n  Amp\n  Keys\n  Osc\n  Alpha\n    Cross\n    Filter 1\n");
    EXPECT_FALSE(window->findModuleItem(find("Inner")->getUID(), true).IsOk());
    EXPECT_EQ(window->linksText(), "Osc [" + osc->getName() + "] -> Amp [Level]\n");
}

TEST_F(ParameterPoolGUITest, NamesOfAnyBytesAreShown) {
    // find() looks modules up by name, so both pointers are fetched before the renames.
    Dorvel* amp = find("Amp");
    Dorvel* inner = find("Inner");
    // The single byte E9 is not valid UTF-8 on its own. It must appear as é, which is the two
    // bytes C3 A9 in the expected texts.
    amp->applyName("Caf\xE9");               // ISO-8859-1 from a hosted plug-in
    inner->applyName(std::string(5000, 'x'));
    find("Deep")->applyName("");
    link(parameter(amp, "Amplitude"), parameter(inner, "Amplitude"));
    ASSERT_EQ(list()->GetItemCount(), 1);
    EXPECT_EQ(rowTexts(list(), 0).front(), "Caf\xC3\xA9 [Amplitude]");
    // The full 5000 characters must arrive uncut, and Deep adds neither a name nor a second dot to
    // the path.
    EXPECT_EQ(rowTexts(list(), 1).front(), "Voice." + std::string(5000, 'x') + " [Amplitude]");
    EXPECT_EQ(sources()->GetItemText(window->findModuleItem(amp->getUID(), false)).utf8_string(), "Caf\xC3\xA9");
    clickColumn(0);
    clickColumn(1);
    listKey('c');
    EXPECT_EQ(clipboardText(), "Caf\xC3\xA9 [Amplitude] -> Voice." + std::string(5000, 'x') + " [Amplitude]\n");
}

TEST_F(ParameterPoolGUITest, ClosingHidesAndASavedLayoutKeepsTheLinks) {
    Parameter* amp = parameter(find("Amp"), "Amplitude");
    Parameter* inner = parameter(find("Inner"), "Amplitude");
    link(amp, inner);
    link(listed(find("Osc")).back(), amp);
    const std::string text = window->linksText();

    window->Show();
    pump(50);
    // Close() must hide the window and not destroy it: the fixture still owns it and uses it right
    // after.
    window->Close();
    pump(50);
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(window->linksText(), text);

    // Leaving full screen first, then hiding.
    static bool fullScreen = false;
    FullScreenQuery saved = fullScreenQuery();
    fullScreenQuery().isFullScreen = [](wxTopLevelWindow&) { return fullScreen; };
    // Plays the platform's part: it clears the flag and then reports the end of full screen
    // through an event, as the window would get it from wxWidgets.
    fullScreenQuery().leave = [](wxTopLevelWindow& frame) {
        fullScreen = false;
        wxFullScreenEvent event(frame.GetId(), false);
        event.SetEventObject(&frame);
        frame.GetEventHandler()->ProcessEvent(event);
    };
    window->Show();
    pump(50);
    fullScreen = true;
    window->Close();
    pump(50);
    EXPECT_FALSE(fullScreen);
    EXPECT_FALSE(window->IsShown());
    fullScreenQuery() = saved;

    // The layout saved now holds exactly these links, and the window of the reloaded patch
    // shows them again.
    window.reset();
    saveAndReload();
    window = std::make_unique<ParameterPoolGUI>(frame.frame());
    EXPECT_EQ(window->linksText(), text);
    EXPECT_EQ(poolLinks().size(), 2u);
}

TEST_F(ParameterPoolGUITest, ScreenshotWithADozenLinks) {
    std::vector<Parameter*> from = listed(find("Keys"));
    std::vector<Parameter*> to;
    for (const char* name : {"Amp", "Filter 1", "Inner", "Cross", "Osc"})
        for (Parameter* p : listed(find(name))) to.push_back(p);
    // Guards to[0] to to[11] in the loop below.
    ASSERT_GE(to.size(), 12u);
    // Reads from[2] to from[13], so Keys must list at least 14 parameters. The links are made in
    // the pool directly, and the window has to add the twelve rows even though it is not shown
    // yet.
    for (size_t i = 0; i < 12; ++i) ASSERT_TRUE(ParameterPool::instance()->linkParameters(from[i + 2], to[i], nullptr, true));
    EXPECT_EQ(list()->GetItemCount(), 12);
    window->SetSize(wxSize(640, 640));
    window->Show();
    window->locate(find("Filter 1")->getUID(), true);
    // Selecting row 3 also selects its ends in both trees, so the picture shows that link. The
    // longer pump() after it gives the window time to paint before the capture.
    selectRows({3});
    pump(300);
    const wxImage image = captureWindow(window.get());
    ASSERT_TRUE(image.IsOk());
    saveScreenshot(image, "parameter_links_window", 1);
}
}  // namespace
}  // namespace quorel::test
