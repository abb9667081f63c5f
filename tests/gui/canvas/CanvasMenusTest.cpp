// The canvas's context menus as a model, without a display: the module-type trees, the enable
// and check states a popup sets for a selection, the rebuilt submenus and their id maps.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/SyncSource.h"
#include "engine/DSPAdapter.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/CanvasMenus.h"
#include "osc/OSCClient.h"
#include "tests/gui/canvas/CanvasTestSupport.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {
namespace {

// Each test puts modules into a group and boxes for them into a scene, then calls popup(), which
// gathers the selection and lets updateContextMenus rewrite two MenuModel trees in place. The
// results are read back from those trees by item id, and from the id maps filled by the same call.
// Both trees live as long as the fixture, so a second popup() in a test also checks that the
// states left by the first are replaced. The first two tests need no fixture: they check the
// module trees and the rate table directly.
class ParameterPortModule : public PortModule {
public:
    ParameterPortModule() : PortModule("com.test.Params", "Params", {}, {}) {}
    // Ids count up from 0, which keeps these parameters apart from the standard ones, whose ids
    // are negative. The MIDI control test relies on that sign to find where the standard ones end.
    void addParameters(int32_t count) {
        for (int32_t id = 0; id < count; ++id)
            parameters[id] = new Parameter(this, id, "P" + std::to_string(id), 1, true, 0.0, 0.0, 1.0, 0.0, "", 2,
                                           Parameter::curveLinear, "");
    }
};

// Turns one level of a menu into a flat list, so that order, separators and column breaks can be
// compared in one go. A separator becomes -2 and a column break -3; submenus are not entered.
std::vector<int32_t> idsOf(const MenuModel& menu) {
    std::vector<int32_t> ids;
    for (const MenuItem& item : menu.items) ids.push_back(item.kind == MenuItem::separator ? -2 : item.kind == MenuItem::columnBreak ? -3 : item.id);
    return ids;
}

TEST(ModuleTypeTree, FoldersComeFromTheTabJoinedPathsAndItemsCarryTheirIndex) {
    const ModuleInfoList types = {
        {"t.gain", "Gain", "Audio\tGain", "", false},
        {"t.lp", "Lowpass", "Audio\tFilters\tLowpass", "", false},
        {"t.note", "Note", "MIDI\tNote", "", false},
        {"t.amp", "&Amp", "Audio\t&Amp", "", false},
    };
    // An item's id is 1000 plus its index in the list, whatever its folder: Note at index 2 gets
    // 1002. The last part of a path is the item itself and the parts before it are folders, so
    // three of the four paths share the one Audio folder.
    const auto tree = buildModuleTree(types, false);
    ASSERT_EQ(tree->items.size(), 2u);
    EXPECT_EQ(tree->items[0].text, "Audio");
    EXPECT_EQ(tree->items[0].id, menuid::addFolderTop);
    const MenuModel& audio = *tree->items[0].submenu;
    // The search goes down into submenus: 1000 sits inside Audio and 1001 one folder deeper, yet
    // both are found from the root.
    ASSERT_NE(tree->find(1000), nullptr);
    EXPECT_EQ(tree->find(1000)->text, "Gain");
    EXPECT_EQ(tree->find(1001)->text, "Lowpass");
    EXPECT_EQ(tree->find(1003)->text, "&&Amp") << "a single leading & would become a mnemonic";
    // Looked up by text because a folder's id is a shared menuid constant and not an index into
    // the type list.
    const auto filters = std::find_if(audio.items.begin(), audio.items.end(),
                                      [](const MenuItem& item) { return item.text == "Filters"; });
    ASSERT_NE(filters, audio.items.end());
    EXPECT_EQ(filters->id, menuid::addFolderNested);
    EXPECT_EQ(filters->submenu->items.at(0).id, 1001);

    // The replace tree counts from 31999 instead of 1000, so the same index gives another id: Note
    // is 32001 here and 1002 in the tree for adding.
    const auto replace = buildModuleTree(types, true);
    EXPECT_EQ(replace->find(31999 + 2)->text, "Note");
    EXPECT_EQ(replace->items[0].id, menuid::replaceFolderTop);
}

TEST(DSPRateTable, RatiosNeedBothTheRateAndTheBlockSizeInTheirLists) {
    struct Row {
        int32_t rate, block;
        // One flag per ratio, in menu order. Index 0 divides by 16 and index 1 by 8: 44100 gives
        // 2756.25 and 5512.5, so both are refused, while 48000 gives 3000 and 6000, which pass. A
        // block of 8 divided by 16 comes to 0, but divided by 8 it is 1 and passes. With a block
        // of 1000 the rates would do, yet no resulting block size is in the list.
        std::vector<bool> allowed;
    };
    const std::vector<Row> rows = {
        {44100, 512, {false, false, true, true, true, true, true, true}},  // 2756 and 5512 are not rates
        {48000, 64, {true, true, true, true, true, true, true, true}},
        {48000, 1000, {false, false, false, false, false, false, false, false}},
        {48000, 8, {false, true, true, true, true, true, true, true}},  // a block of 0 is no block
    };
    for (const Row& row : rows) EXPECT_EQ(dspRatioItemsAllowed(row.rate, row.block), row.allowed) << row.rate << "/" << row.block;
}

class ContextMenuTest : public DocumentFixture {
protected:
    // The scene is built from instance and root() in the initialiser list, so DocumentFixture must
    // have both ready in its constructor; SetUp would be too late.
    ContextMenuTest() : scene(instance.get(), &root()) {
        objectMenu = buildObjectMenu({});
        backgroundMenu = buildBackgroundMenu({});
    }
    ~ContextMenuTest() override {
        // Walks a copy, since removeChild changes the list of children. This body runs before the
        // members and the base are destroyed, so the boxes go while the scene still exists.
        for (GLObject* child : std::vector<GLObject*>(scene.getChildren())) delete scene.removeChild(child);
    }
    // Hands back the concrete type, so that callers can go on to use methods such as
    // addParameters. The module is initialised before it joins the group.
    template <typename T>
    T* add(T* module, DorvelGroup& group) {
        module->init(instance.get(), instance->getDSPInfo());
        group.addDorvel(module);
        return module;
    }
    // All boxes share one place and size, because only the selection matters to the menus. A new
    // box is selected by default and adds to the selection, so a test that wants it alone calls
    // unselectAll first.
    Body* box(Dorvel* module, bool selected = true) {
        Body* made = createBody(&scene, module, Point3{}, 100, 20);
        made->setSelected(selected);
        return made;
    }
    // Returns true when the object menu is the one to show and false for the background menu. The
    // selection is read from the scene on each call, so tests change the boxes and call again.
    // Without an argument the top-level group counts as shown.
    bool popup(DorvelGroup* shown = nullptr) {
        MenuContext context;
        context.instance = instance.get();
        context.shownGroup = shown != nullptr ? shown : &root();
        GLObject::collectSelected(&scene, context.selection);
        context.selectedBodies = scene.countSelectedBodies();
        return updateContextMenus(*objectMenu, *backgroundMenu, context, maps);
    }
    PortModule* portModule(uint32_t flags, const std::string& name = "M") {
        auto* module = add(new PortModule("com.test.Ports", name, {}, {}), root());
        module->setFlags(flags);
        return module;
    }

    Scene scene;
    std::unique_ptr<MenuModel> objectMenu;
    std::unique_ptr<MenuModel> backgroundMenu;
    // Lead from a menu entry back to what it stands for. The tests look up sync by the full menu
    // id, but osc by the entry's position, 1 for the second server.
    MenuIdMaps maps;
};

TEST_F(ContextMenuTest, AnEmptySelectionUpdatesTheBackgroundMenuForTheShownGroup) {
    EXPECT_FALSE(popup());
    for (int32_t id : {menuid::saveCurrentGroup, menuid::currentGroupProperties, menuid::parentGroup,
                       menuid::groupParameters, menuid::expandGroup})
        EXPECT_FALSE(backgroundMenu->isEnabled(id)) << id << " at the top level";
    auto* inner = add(new DorvelGroup(&root()), root());
    EXPECT_FALSE(popup(inner));
    for (int32_t id :
         {menuid::saveCurrentGroup, menuid::currentGroupProperties, menuid::parentGroup, menuid::groupParameters})
        EXPECT_TRUE(backgroundMenu->isEnabled(id)) << id << " inside a group";
    // Showing a group is not enough to expand it: the group is open here and no box is selected.
    EXPECT_FALSE(backgroundMenu->isEnabled(menuid::expandGroup));
}

TEST_F(ContextMenuTest, SelectionCountsEnableAlignmentColourAndLocate) {
    struct Row {
        int selected;
        bool align, colour, locate;
    };
    std::vector<PortModule*> modules;
    for (int i = 0; i < 3; ++i) modules.push_back(portModule(0));
    std::vector<Body*> boxes;
    for (PortModule* module : modules) boxes.push_back(box(module, false));
    for (const Row& row : std::vector<Row>{{1, false, true, true}, {2, true, true, false}, {3, true, true, false}}) {
        // Sets or clears all three boxes in each round, so exactly the first row.selected are
        // selected whatever the round before left.
        for (int i = 0; i < 3; ++i) boxes[i]->setSelected(i < row.selected);
        EXPECT_TRUE(popup());
        EXPECT_EQ(objectMenu->isEnabled(menuid::alignment), row.align) << row.selected;
        EXPECT_EQ(objectMenu->isEnabled(menuid::changeColour), row.colour) << row.selected;
        EXPECT_EQ(objectMenu->isEnabled(menuid::locateSource), row.locate) << row.selected;
        EXPECT_TRUE(objectMenu->isEnabled(menuid::replace));
        EXPECT_FALSE(objectMenu->isEnabled(menuid::dspOneSample));
        EXPECT_FALSE(objectMenu->isEnabled(menuid::polyphony));
    }
}

TEST_F(ContextMenuTest, ProcessingModeShowsTheLastBoxAndTheRebuiltSubmenusMoveToTheEnd) {
    PortModule* first = portModule(Dorvel::flagModeParameters);
    PortModule* second = portModule(Dorvel::flagModeParameters);
    // The two modes differ so that the check mark tells which box decided it: Mute would mean the
    // first, Bypass the last.
    first->setMode(Dorvel::modeMute, false);
    second->setMode(Dorvel::modeBypass, false);
    box(first);
    box(second);
    ASSERT_TRUE(popup());
    EXPECT_TRUE(objectMenu->isChecked(menuid::modeBypass));
    EXPECT_FALSE(objectMenu->isChecked(menuid::modeMute));
    EXPECT_TRUE(objectMenu->isChecked(menuid::useFades));
    EXPECT_EQ(objectMenu->items.back().id, menuid::processingMode);
    // A null result means the item is gone from the menu, not merely disabled.
    EXPECT_EQ(objectMenu->find(menuid::syncTo), nullptr) << "no module follows a sync source";
    EXPECT_EQ(objectMenu->find(menuid::midiFeedback), nullptr);
    EXPECT_EQ(objectMenu->find(menuid::controlFromMIDI), nullptr) << "two boxes are selected";
}

TEST_F(ContextMenuTest, MIDIControlListsStandardParametersFirstAndBreaksIntoColumns) {
    auto* module = add(new ParameterPortModule(), root());
    module->setFlags(4);
    // Breaks fall before positions 50, 101 and 152, so exactly two need a total of 102 to 152
    // parameters. 111 of the module's own are enough for both and leave room for up to 41 standard
    // ones.
    module->addParameters(111);
    std::vector<Parameter*> parameters;
    module->collectParameters(parameters);
    const auto standard = std::count_if(parameters.begin(), parameters.end(), [](Parameter* p) { return p->getId() < 0; });
    box(module);
    ASSERT_TRUE(popup());
    const MenuItem* item = objectMenu->find(menuid::controlFromMIDI);
    ASSERT_NE(item, nullptr);
    std::vector<int32_t> expected;
    int inColumn = 0, columnSize = 50;
    for (size_t n = 0; n < parameters.size(); ++n) {
        // The separator stands between the standard parameters and the module's own, and is left
        // out if there are no standard ones. It does not count towards the column, and it comes
        // before a column break that falls at the same position.
        if (static_cast<long>(n) == standard && standard > 0) expected.push_back(-2);
        // The first column holds 50 entries and later ones 51, so the breaks come before ids 30050
        // and 30101.
        if (inColumn == columnSize) {
            expected.push_back(-3);
            inColumn = 0;
            columnSize = 51;
        }
        // The id follows the position in the collected list, not the parameter's own id, which may
        // be negative.
        expected.push_back(30000 + static_cast<int32_t>(n));
        ++inColumn;
    }
    EXPECT_EQ(idsOf(*item->submenu), expected);
    // Checks the expected list itself, so that the comparison above is known to have covered both
    // column sizes.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), -3), 2) << "50, 51, then the rest";

    auto* wide = add(new ParameterPortModule(), root());
    wide->setFlags(4);
    // More than the menu takes: entries stop at 1000, so the last id is 30999, and a list this
    // long gets no column breaks.
    wide->addParameters(1100);
    // The first box must be unselected, because the item is offered for a single box only.
    scene.unselectAll();
    box(wide);
    ASSERT_TRUE(popup());
    const MenuModel& many = *objectMenu->find(menuid::controlFromMIDI)->submenu;
    EXPECT_EQ(std::count_if(many.items.begin(), many.items.end(), [](const MenuItem& i) { return i.kind == MenuItem::normal; }), 1000);
    EXPECT_EQ(std::count_if(many.items.begin(), many.items.end(), [](const MenuItem& i) { return i.kind == MenuItem::columnBreak; }), 0);
    EXPECT_NE(many.find(30999), nullptr);
}

TEST_F(ContextMenuTest, AGroupOffersTheDSPAdapterAndAnAdapterChecksItsRatio) {
    auto* group = add(new DorvelGroup(&root()), root());
    box(group);
    ASSERT_TRUE(popup());
    EXPECT_TRUE(objectMenu->isEnabled(menuid::dspOneSample));
    EXPECT_TRUE(objectMenu->isEnabled(menuid::dspSampleRate));
    // Holds only while the fixture's instance runs at 44100 with blocks of 64. The first two
    // ratios are then disabled, so both outcomes are covered.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(objectMenu->isEnabled(menuid::dspRateFirst + i), dspRatioItemsAllowed(44100, 64)[i]);
    EXPECT_TRUE(objectMenu->isEnabled(menuid::expandGroup));
    EXPECT_TRUE(objectMenu->isEnabled(menuid::groupProperties));
    EXPECT_FALSE(objectMenu->isEnabled(menuid::parentGroup)) << "the top level is shown";

    // Doubling has a menu item and tripling has none, so with 3.0 all eight ratios must stay
    // unchecked.
    for (double multiplier : {2.0, 3.0}) {
        auto* wrapped = new DorvelGroup(nullptr);
        wrapped->init(instance.get(), instance->getDSPInfo());
        // The inner rate and block size grow together: 88200 and 128 for 2.0, 132300 and 192 for
        // 3.0.
        DSPInfo inner(static_cast<int32_t>(44100 * multiplier), static_cast<int32_t>(64 * multiplier), 512, 2, 0, true);
        auto* adapter = new DSPAdapter(instance.get(), wrapped, &inner, 1, multiplier);
        ASSERT_TRUE(adapter->init(instance.get(), instance->getDSPInfo()));
        root().addDorvel(adapter);
        scene.unselectAll();
        box(adapter);
        ASSERT_TRUE(popup());
        EXPECT_FALSE(objectMenu->isEnabled(menuid::dspOneSample)) << "already a sample-rate adapter";
        EXPECT_EQ(objectMenu->isChecked(menuid::dspRateFirst + 4), multiplier == 2.0) << multiplier;
        for (int32_t i : {0, 1, 2, 3, 5, 6, 7}) EXPECT_FALSE(objectMenu->isChecked(menuid::dspRateFirst + i));
        EXPECT_TRUE(objectMenu->isEnabled(menuid::expandGroup));
    }
}

TEST_F(ContextMenuTest, SyncOffersOtherSourcesAndTheParentGroupButNeverTheModuleItself) {
    auto* inner = add(new DorvelGroup(&root()), root());
    auto* other = add(new DorvelGroup(&root()), root());
    auto* follower = add(new PortModule("com.test.Follower", "Follower", {}, {}), *inner);
    follower->setFlags(Dorvel::flagFollowsSync | Dorvel::flagIsSyncSource);
    SyncSourceManager& manager = *instance->getSyncSourceManager();
    std::vector<SyncSource*> before;
    manager.getSyncSources(before);
    manager.addSyncSource(inner);
    manager.addSyncSource(other);
    follower->setSyncSource(inner);
    box(follower);
    ASSERT_TRUE(popup(inner));
    const MenuItem* sync = objectMenu->find(menuid::syncTo);
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->enabled);
    // Ids follow the manager's order and the instance may already have sources, so the two added
    // here come after those: inner at base, other at base + 1.
    const int32_t base = menuid::syncFirst + static_cast<int32_t>(before.size());
    const MenuItem* same = sync->submenu->find(base);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->text, "Same as group");
    EXPECT_TRUE(same->checked);
    EXPECT_EQ(sync->submenu->find(base + 1), nullptr) << "another group is not offered";
    // A source that is left out still uses up its number, so an id keeps matching the source's
    // place in the manager's list.
    EXPECT_EQ(maps.sync.at(base + 1), other->getUID()) << "but it keeps its id";
    EXPECT_EQ(maps.sync.at(base), inner->getUID());
    ASSERT_NE(sync->submenu->find(menuid::unSync), nullptr);
    EXPECT_TRUE(sync->submenu->find(menuid::unSync)->enabled);
    // The follower lets go of its source before the groups leave the manager, which would
    // otherwise still list them when the test ends.
    follower->setSyncSource(nullptr);
    manager.removeSyncSource(other);
    manager.removeSyncSource(inner);
}

TEST_F(ContextMenuTest, OSCServersAppearOnlyWhenTheClientHasSome) {
    OSCClient& client = *OSCClient::instance();
    // The client is shared by the whole process, so servers left by another test would show up in
    // the menu. An assertion that fails further down also returns before the removals at the end.
    for (int32_t id : client.getServerIds()) client.removeServer(id);
    PortModule* module = portModule(0);
    box(module);
    ASSERT_TRUE(popup());
    EXPECT_EQ(objectMenu->find(menuid::oscServers), nullptr);
    int32_t first = 0, second = 0;
    ASSERT_TRUE(client.addServer("Desk", "127.0.0.1", 9000, first));
    ASSERT_TRUE(client.addServer("Lights", "127.0.0.1", 9001, second));
    // Only the second server gets the export, so the check marks show that each entry is judged by
    // its own server.
    ASSERT_TRUE(client.addExport(module->getUID(), second));
    ASSERT_TRUE(popup());
    const MenuItem* servers = objectMenu->find(menuid::oscServers);
    ASSERT_NE(servers, nullptr);
    ASSERT_EQ(servers->submenu->items.size(), 2u);
    EXPECT_EQ(servers->submenu->items[0].text, "Desk");
    EXPECT_FALSE(servers->submenu->items[0].checked);
    EXPECT_TRUE(servers->submenu->items[1].checked);
    EXPECT_EQ(maps.osc.at(1), second);
    client.removeExport(module->getUID(), second);
    client.removeServer(first);
    client.removeServer(second);
}

}  // namespace
}  // namespace quorel::test
