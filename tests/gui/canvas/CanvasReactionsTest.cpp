// The canvas's module settings (mode, fades, sync, OSC export, MIDI feedback), its group commands
// (entering, leaving, DSP adapters, group files), file drops and its reactions to a module whose
// pins changed, each on a real canvas with the commands done on the real graph.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/SyncSource.h"
#include "engine/DSPAdapter.h"
#include "engine/HostedPluginInterface.h"
#include "engine/UndoProcessor.h"
#include "groups/GroupFactory.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/DropDispatch.h"
#include "gui/main/GroupCommands.h"
#include "osc/OSCClient.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/gui/canvas/EditorWindowSupport.h"

namespace quorel::test {
namespace {

// A hosted plug-in's stand-in: its sample outputs change when told, and its cables follow the
// way the real host module moves them (the same output number while it still exists).
class PinChangingModule : public PortModule, public HostedPluginInterface {
public:
    // Gives one sample and one MIDI input and the asked number of sample outputs.
    explicit PinChangingModule(uint32_t outputs) : PortModule("com.test.Plug", "Plug", {1, 1}, {outputs}) {
        setFlags(Dorvel::flagModeParameters);
    }
    // Takes a copy of the module's links first, because each unlink changes the list they come
    // from. The module must already be a member of a group, as the parent is used straight away.
    // All links are undone before the ports are remade, so no link refers to a port while it is
    // replaced.
    void applyIOChange() override {
        DorvelGroup* parent = getParentGroup();
        std::vector<LinkInfo> links;
        DorvelGroup::collectLinksOf(parent->getLinkList(), getUID(), links);
        for (const LinkInfo& link : links) parent->unlinkDorvels(link, true);
        // The count has to change before createChannels(), which makes the ports from it.
        numSampleOut = nextOutputs;
        createChannels();
        // Inputs don't change here, so links into the module all return. A link out of it returns
        // if its channel still exists: with nextOutputs at 2, channels 0 and 1 are linked again,
        // while 2 and 3 stay unlinked.
        for (const LinkInfo& link : links)
            if (link.listenerId == getUID() || link.producerChannel < nextOutputs) parent->linkDorvels(link, true);
        ++changes;
    }
    // Must be set before the change is applied; left at 0, the module would lose all its sample
    // outputs.
    uint32_t nextOutputs = 0;
    int changes = 0;
};

class CanvasReactionsTest : public EditorFixture {
protected:
    // Makes the module ready, with its context, ports and position, before it joins the group, so
    // the group gets a complete member. It hands back the concrete type, which lets a test go on
    // calling methods such as setFlags() on it.
    template <typename T>
    T* add(T* module, DorvelGroup& group, float x = 0, float y = 0) {
        module->init(instance.get(), instance->getDSPInfo());
        module->createChannels();
        module->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        group.addDorvel(module);
        return module;
    }
    // Boxes and cables exist for the shown group, so a test calls this before boxOf(),
    // selectOnly() or cablesShown(). The pump lets the window handle its pending events first.
    void show(DorvelGroup& group) {
        canvas->setGroup(&group);
        pump(20);
    }
    // Commands act on the selection, so this sets it exactly. Each module needs a box in the shown
    // group; a missing one ends this helper but not the calling test.
    void selectOnly(std::initializer_list<Dorvel*> modules) {
        scene().unselectAll();
        for (Dorvel* module : modules) {
            ASSERT_NE(boxOf(module), nullptr);
            boxOf(module)->setSelected(true);
        }
    }
    // Counts direct children of the scene; a cable nested deeper would not be found.
    size_t cablesShown() {
        size_t count = 0;
        for (GLObject* child : scene().getChildren()) count += dynamic_cast<Cable*>(child) != nullptr ? 1 : 0;
        return count;
    }
};

TEST_F(CanvasReactionsTest, ModesApplyToModulesWithModeSettingsAndFadesFlipPerModule) {
    auto* on = add(new PortModule("com.test.On", "On", {1}, {1}), root(), -100, 0);
    auto* off = add(new PortModule("com.test.Off", "Off", {1}, {1}), root(), 100, 0);
    auto* plain = add(new PortModule("com.test.Plain", "Plain", {1}, {1}), root(), 0, 100);
    on->setFlags(Dorvel::flagModeParameters);
    off->setFlags(Dorvel::flagModeParameters);
    plain->setFlags(0);
    // Starts opposite to the first module, so one useFades command must move the two in different
    // directions. A command that set one common value would fail one of the two checks.
    off->setUseFadesState(false);
    show(root());
    selectOnly({on, off, plain});

    command(menuid::useFades);
    EXPECT_FALSE(on->usesFades());
    EXPECT_TRUE(off->usesFades()) << "each module flips its own setting";
    command(menuid::modeMute);
    EXPECT_EQ(on->getMode(), 1u);
    EXPECT_EQ(off->getMode(), 1u);
    EXPECT_EQ(plain->getMode(), 0u) << "no mode settings, no change";
    // Here the mode number itself is the command: 2 selects mode 2 and 0 goes back to mode 0,
    // without a menu id.
    canvas->postCommand(2);
    EXPECT_EQ(on->getMode(), 2u);
    canvas->postCommand(0);
    EXPECT_EQ(off->getMode(), 0u);
    // The list is filled by the canvas's commandSink, so an empty one shows that the mode and fade
    // changes went past the undo processor.
    EXPECT_TRUE(recorded.empty()) << "settings are not undoable commands";
}

TEST_F(CanvasReactionsTest, SyncRefusesACycleFollowsASourceAndUnSyncLetsGo) {
    // Groups are sync sources; one follows a source as soon as a member does.
    auto* first = add(new DorvelGroup(&root()), root(), -100, 0);
    auto* second = add(new DorvelGroup(&root()), root(), 100, 0);
    for (DorvelGroup* group : {first, second}) {
        auto* follower = new PortModule("com.test.Follower", "Follower", {}, {});
        // Set before the module is added, because the group takes on the flag from a member that
        // joins it.
        follower->setFlags(Dorvel::flagFollowsSync);
        add(follower, *group);
    }
    ASSERT_TRUE(first->hasFlags(Dorvel::flagFollowsSync));
    show(root());
    // The second follows the first: the first may not follow the second.
    second->setSyncSource(first);
    // The relation has two ends, the follower's source and the source's listeners, and both are
    // set by hand here. The tree check goes from a source down to its listeners and counts the
    // start itself, so first contains second but not the other way round.
    first->addListener(second);
    EXPECT_TRUE(Patchbay::syncTreeContains(first, second->getUID()));
    EXPECT_TRUE(Patchbay::syncTreeContains(first, first->getUID()));
    EXPECT_FALSE(Patchbay::syncTreeContains(second, first->getUID()));

    selectOnly({first});
    // The menu has to be prepared after the selection is made, since the map from menu ids to sync
    // sources is read from it below.
    ASSERT_TRUE(canvas->prepareContextMenu());
    int32_t toSecond = -1;
    for (const auto& [id, uid] : canvas->getMenuIdMaps().sync)
        if (uid == second->getUID()) toSecond = id;
    // The id starts at -1, so this also fails if the second group was not offered. The menu does
    // list it, although choosing it would close a loop; the refusal comes when the command runs.
    ASSERT_GE(toSecond, menuid::syncFirst);
    messages.clear();
    command(toSecond);
    EXPECT_EQ(first->getSyncSource(), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Circular link detected.\nNot Syncing dorvels"});

    selectOnly({second});
    command(menuid::unSync);
    EXPECT_EQ(second->getSyncSource(), nullptr);
    // Letting go clears both ends: the follower's source and its entry among the source's
    // listeners.
    EXPECT_TRUE(first->getSyncListeners().empty());
    command(menuid::unSync);  // following nothing: nothing changes
    EXPECT_EQ(second->getSyncSource(), nullptr);

    // With the second group following nothing, the choice refused above no longer makes a loop and
    // must now succeed.
    selectOnly({first});
    ASSERT_TRUE(canvas->prepareContextMenu());
    for (const auto& [id, uid] : canvas->getMenuIdMaps().sync)
        if (uid == second->getUID()) toSecond = id;
    command(toSecond);
    EXPECT_EQ(first->getSyncSource(), second);
}

TEST_F(CanvasReactionsTest, OSCExportFlipsEveryMemberOfAGroupByItsOwnState) {
    auto* inner = add(new DorvelGroup(&root()), root());
    auto* member = add(new PortModule("com.test.M", "M", {1}, {1}), *inner);
    auto* other = add(new PortModule("com.test.N", "N", {1}, {1}), *inner);
    // The client is shared by the whole process, so the server added here is removed at the end to
    // keep it out of other tests.
    OSCClient& client = *OSCClient::instance();
    int32_t server = 0;
    ASSERT_TRUE(client.addServer("Test", "127.0.0.1", 9, server));
    // Gives the members different starting states: member is exported, other and the group are
    // not. The first toggle turns the group and other on and member off; the second turns the
    // group off and member on again.
    client.addExport(member->getUID(), server);
    Patchbay::toggleOSCExport(inner, server);
    EXPECT_TRUE(client.isExported(inner->getUID(), server));
    EXPECT_FALSE(client.isExported(member->getUID(), server)) << "it was exported and is no more";
    EXPECT_TRUE(client.isExported(other->getUID(), server));
    Patchbay::toggleOSCExport(inner, server);
    EXPECT_FALSE(client.isExported(inner->getUID(), server));
    EXPECT_TRUE(client.isExported(member->getUID(), server));
    client.removeServer(server);
}

TEST_F(CanvasReactionsTest, GroupsAreEnteredLeftAndWrappedThroughTheirCommands) {
    auto* inner = add(new DorvelGroup(&root()), root());
    auto* slow = new PortModule("com.test.Slow", "S", {}, {});
    // Without this flag the module stands in the way of one-sample processing, and its name is
    // expected in the refusal further down.
    slow->setFlags(Dorvel::defaultFlags & ~Dorvel::flagValueSignal);
    add(slow, *inner);
    // These pins include a kind the adapter can't carry, which is why the rate command below is
    // refused.
    inner->setChannels(1, 1, 0, 0, 0, 0, 0, 1, 0, 0);
    inner->setName("Inner");
    show(root());
    selectOnly({inner});
    command(menuid::expandGroup);
    ASSERT_FALSE(recorded.empty());
    EXPECT_TRUE(recordedIs<ChangeGroupCommand>(0));
    EXPECT_EQ(canvas->getGroup(), inner);
    command(menuid::parentGroup);
    EXPECT_EQ(canvas->getGroup(), &root());
    command(menuid::parentGroup);  // the top level has no parent
    // Entering and leaving the group each made one command; the attempt to go above the top level
    // made none.
    EXPECT_EQ(recorded.size(), 2u);

    selectOnly({inner});
    messages.clear();
    // Taken before the first adapter command, so the later comparison covers both refusals.
    const size_t commands = recorded.size();
    command(menuid::dspRateFirst + 4);
    EXPECT_EQ(messages, std::vector<std::string>{"DSP Adapter only supports audio and MIDI inputs and outputs"});
    messages.clear();
    command(menuid::dspOneSample);
    EXPECT_EQ(recorded.size(), commands) << "refused: nothing submitted";
    ASSERT_EQ(messages.size(), 1u);
    // The refusal lists the modules in the way after a blank line, one to a line, so the name is
    // searched for with its line breaks and a stray letter S elsewhere can't match.
    EXPECT_NE(messages[0].find("\n\nS\n"), std::string::npos) << messages[0];
}

TEST_F(CanvasReactionsTest, ASavedGroupFileIsOfferedAsATypeAndAFailedWriteChangesNothing) {
    auto* inner = add(new DorvelGroup(&root()), root());
    add(new PortModule("com.test.M", "M", {1}, {1}), *inner);
    inner->setName("Before");
    // The separator here is two characters, a backslash and a t, not a tab as in the type tree
    // test below. Saving replaces the last part with the file's name and keeps the parts before
    // it.
    inner->setDisplayPath("Groups\\tMine\\tBefore");
    const std::string oldType = inner->getTypeId();
    show(root());
    selectOnly({inner});

    // A folder that is not there: writing fails and everything stays as it was.
    const std::string missing = files.str() + "/missing";
    // Takes the place of the file dialog: it receives the proposed name, made from the group's
    // name, fills in the path and returns true as if the user had confirmed.
    canvas->chooseGroupFile = [&](const std::string& proposed, std::string& path) {
        EXPECT_EQ(proposed, "Before.dgrp");
        path = missing + "/Drums.dgrp";
        return true;
    };
    messages.clear();
    command(menuid::saveSelectedGroup);
    EXPECT_EQ(messages.size(), 1u);
    // Type, name and display path may change only once the file is written; otherwise the group
    // would claim a type that no file provides.
    EXPECT_EQ(inner->getTypeId(), oldType);
    EXPECT_EQ(inner->getName(), "Before");
    EXPECT_EQ(inner->getDisplayPath(), "Groups\\tMine\\tBefore");

    canvas->chooseGroupFile = [&](const std::string&, std::string& path) {
        path = files.str() + "/Drums.dgrp";
        return true;
    };
    command(menuid::saveSelectedGroup);
    // The type id and the name both come from the chosen file's name without its extension, not
    // from the group's earlier name.
    EXPECT_EQ(inner->getTypeId(), "com.quorel.groups.Drums");
    EXPECT_EQ(inner->getName(), "Drums");
    EXPECT_EQ(inner->getDisplayPath(), "Groups\\tMine\\tDrums");
    ASSERT_TRUE(std::filesystem::exists(files.str() + "/Drums.dgrp"));
    // The new type can be found at once, without a new scan of the group folders.
    EXPECT_TRUE(Factory::instance()->findModuleInfo("com.quorel.groups.Drums").has_value());

    // The file drops back in as one module holding the group.
    const size_t before = root().getMembers().size();
    // The second path does not exist. It must be passed over without stopping the first, so
    // exactly one member is added.
    canvas->dropFiles({files.str() + "/Drums.dgrp", files.str() + "/Gone.dgrp"});
    EXPECT_EQ(root().getMembers().size(), before + 1);
    ASSERT_TRUE(recordedIs<AddDorvelCommand>(recorded.size() - 1));
    // The factory outlives the test, so the file is taken out again; its folder belongs to this
    // test alone.
    if (GroupFactory* factory = GroupFactory::instance()) factory->removeGroupFile(files.str() + "/Drums.dgrp");
}

TEST_F(CanvasReactionsTest, DropsMakePlaceholdersOfUnknownTextsAndMergeLayoutsAsOneStep) {
    show(root());
    auto* target = dynamic_cast<PatchbayDropTarget*>(canvas->GetDropTarget());
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->OnDropText(300, 100, "com.example.NotAType"));
    ASSERT_EQ(root().getMembers().size(), 1u);
    EXPECT_NE(dynamic_cast<UnknownDorvel*>(root().getMembers().begin()->second), nullptr);

    // A layout of two cabled modules, saved by the writer.
    DorvelGroup saved(nullptr);
    saved.init(instance.get(), instance->getDSPInfo());
    auto* a = add(new PortModule("com.test.A", "A", {1}, {1}), saved);
    auto* b = add(new PortModule("com.test.B", "B", {1}, {1}), saved);
    // Colours just one of the two modules, so the count below shows that the colour is kept per
    // module and not given to all that are inserted.
    a->setBodyColour(0.25f, 0.5f, 1.0f, 1.0f);
    ASSERT_TRUE(saved.linkDorvels(LinkInfo{a->getUID(), 0, b->getUID(), 0}, true));
    const std::string layout = files.str() + "/Two.DORVEL";
    saved.prepareSave();
    ASSERT_TRUE(XMLSerializer().save(&saved, layout, instance.get(), false));

    // The extension is that of a layout, so this file is accepted by its name and fails when it is
    // read. The good file has its extension in capitals, which must not matter.
    const std::string junk = files.str() + "/junk.dorvel";
    std::ofstream(junk) << "not a layout";
    // Drops the placeholder's command from the list, so that what follows counts the file drop
    // alone.
    recorded.clear();
    canvas->dropFiles({junk, layout});
    ASSERT_EQ(recorded.size(), 1u) << "the junk file is skipped, the layout still goes in";
    EXPECT_EQ(recorded[0].name, "Insert Layout");
    // The placeholder from the text drop plus the two modules of the layout.
    EXPECT_EQ(root().getMembers().size(), 3u);
    EXPECT_EQ(root().getLinkList().size(), 1u);
    int coloured = 0;
    for (const auto& [uid, module] : root().getMembers()) coloured += module->hasBodyColour() ? 1 : 0;
    EXPECT_EQ(coloured, 1) << "the stored box colour comes with the module";
    // A single undo takes out both modules and their cable, leaving the placeholder, because the
    // layout went in as one command.
    ASSERT_TRUE(instance->undoProcessor->undo());
    EXPECT_EQ(root().getMembers().size(), 1u);

    // The kind depends on the extension of the last path part, in any case. A folder named like a
    // layout doesn't count, and a file without a known extension is media.
    EXPECT_EQ(droppedFileKind("/a/b.DgRp"), DroppedFileKind::group);
    EXPECT_EQ(droppedFileKind("/a/b.wav"), DroppedFileKind::media);
    EXPECT_EQ(droppedFileKind("/a.dorvel/b"), DroppedFileKind::media);
}

// Fills the drop target's composite the way the toolkit does when a drop of the object arrives.
void receive(PatchbayDropTarget& target, const wxDataObjectSimple& sent) {
    // The object is turned into raw bytes in its own format and the composite reads them back, so
    // the target has to find out by itself which kind of data arrived.
    const wxDataFormat format = sent.GetFormat();
    std::vector<char> bytes(sent.GetDataSize(format));
    ASSERT_TRUE(sent.GetDataHere(format, bytes.data()));
    ASSERT_TRUE(target.getComposite()->SetData(format, bytes.size(), bytes.data()));
}

TEST_F(CanvasReactionsTest, EachDropIsWhatItBroughtAndLeavesTheInsertionPointAlone) {
    show(root());
    auto* target = dynamic_cast<PatchbayDropTarget*>(canvas->GetDropTarget());
    ASSERT_NE(target, nullptr);
    // Kept to compare after each drop, since a drop has its own position and must not move this
    // one.
    const wxPoint insertion = canvas->lastClick;
    receive(*target, wxTextDataObject("com.example.NotAType"));
    EXPECT_EQ(target->handleReceived(300, 100, wxDragCopy), wxDragCopy);
    ASSERT_EQ(root().getMembers().size(), 1u);
    Dorvel* dropped = root().getMembers().begin()->second;
    // The drop comes in window units while canvasPointOf() is given device pixels, hence the
    // scale: at a scale of 2, the point 300, 100 becomes 600, 200.
    const glm::vec2 at = canvas->canvasPointOf(wxPoint(static_cast<int>(300 * scale()), static_cast<int>(100 * scale())));
    EXPECT_FLOAT_EQ(dropped->getPlacement(0).x, at.x) << "the box goes where the drop was";
    EXPECT_FLOAT_EQ(dropped->getPlacement(0).y, at.y);
    EXPECT_EQ(canvas->lastClick, insertion) << "the palette's next module still goes to its own point";

    // A file drop after it is that file, not the earlier text once more.
    DorvelGroup saved(nullptr);
    saved.init(instance.get(), instance->getDSPInfo());
    add(new PortModule("com.test.A", "A", {1}, {1}), saved);
    const std::string layout = files.str() + "/One.dorvel";
    saved.prepareSave();
    ASSERT_TRUE(XMLSerializer().save(&saved, layout, instance.get(), false));
    wxFileDataObject paths;
    paths.AddFile(wxString::FromUTF8(layout));
    recorded.clear();
    // The same target and composite are used again, so data from the text drop could still be
    // there; the result must follow the format that came last.
    receive(*target, paths);
    EXPECT_EQ(target->handleReceived(200, 200, wxDragCopy), wxDragCopy);
    EXPECT_EQ(recordedNames(), std::vector<std::string>{"Insert Layout"});
    EXPECT_EQ(root().getMembers().size(), 2u);
    EXPECT_EQ(canvas->lastClick, insertion);
}

TEST_F(CanvasReactionsTest, NewPinsRebuildTheBoxInPlaceAndKeepTheCablesThatStillFit) {
    auto* plug = add(new PinChangingModule(4), root(), 40, 60);
    std::vector<PortModule*> sinks;
    // One sink for each output, so each cable can be told apart by its producer channel when
    // outputs go away.
    for (uint32_t i = 0; i < 4; ++i) {
        sinks.push_back(add(new PortModule("com.test.Sink", "Sink", {1}, {}), root(), 250, 100.0f * i));
        ASSERT_TRUE(root().linkDorvels(LinkInfo{plug->getUID(), i, sinks.back()->getUID(), 0}, true));
    }
    auto* source = add(new PortModule("com.test.Src", "Src", {}, {1}), root(), -200, 0);
    ASSERT_TRUE(root().linkDorvels(LinkInfo{source->getUID(), 0, plug->getUID(), 0}, true));
    show(root());
    // Four cables out of the plug and one into it.
    ASSERT_EQ(cablesShown(), 5u);
    const Point3 place = boxOf(plug)->getPosition();
    const double width = boxOf(plug)->getWidth();
    // Fades and mode are moved away from the values expected after the change, so the checks at
    // the end prove that the new pins reset them.
    plug->setUseFadesState(false);
    plug->setMode(2, false);

    plug->nextOutputs = 2;
    const int32_t values[4] = {1, 2, 0, 0};
    canvas->onPluginPinsChanged(plug, values);
    EXPECT_EQ(plug->changes, 1);
    // Channels count from 0, so with two outputs left, channels 2 and 3 are gone: 5 links less 2
    // leaves 3, the one into the plug included.
    EXPECT_EQ(root().getLinkList().size(), 3u) << "outputs 3 and 4 lost their cables";
    EXPECT_EQ(cablesShown(), 3u);
    // The box is looked up again because the rebuild replaces it; a pointer kept from before must
    // not be used.
    ASSERT_NE(boxOf(plug), nullptr);
    EXPECT_EQ(boxOf(plug)->getPosition().x, place.x);
    EXPECT_EQ(boxOf(plug)->getPosition().y, place.y);
    // The new box takes the old width without its fraction, so 86.5 would become 86.
    EXPECT_EQ(boxOf(plug)->getWidth(), std::trunc(width));
    EXPECT_EQ(plug->getMode(), 0u);
    EXPECT_TRUE(plug->usesFades());

    // Not shown: the graph follows, no box is made.
    auto* inner = add(new DorvelGroup(&root()), root());
    // The canvas shows the root, so a member of the inner group has no box. The ports must still
    // change, as the graph does not depend on what is shown.
    auto* hidden = add(new PinChangingModule(2), *inner);
    hidden->nextOutputs = 4;
    canvas->onPluginPinsChanged(hidden, values);
    EXPECT_EQ(hidden->changes, 1);
    EXPECT_EQ(hidden->getPorts(portOutput).size(), 4u);
    EXPECT_EQ(boxOf(hidden), nullptr);
}

TEST_F(CanvasReactionsTest, TypeChangesRebuildTheMenusOnceNoMenuIsOpen) {
    show(root());
    // An empty list is enough to ask for new menus; the work is left to the next idle call, made
    // by hand here.
    canvas->typesAdded({});
    canvas->onGuiIdle(0);
    const MenuModel& menu = canvas->getObjectMenu();
    ASSERT_GT(menu.items.size(), 5u);
    EXPECT_EQ(menu.items[5].id, menuid::replace) << "Replace stands right after the first separator";
    EXPECT_EQ(menu.items[4].kind, MenuItem::separator);
    EXPECT_EQ(menu.items[6].id, menuid::rename);
}

// Needs no canvas, as the tree is built from a plain list of types, so it also runs without a
// display.
TEST(CanvasTypeTree, TypesWhosePathsDifferOnlyInCaseAreAllKept) {
    ModuleInfoList types;
    types.emplace_back("com.test.b", "Beta", "Tools\tbeta", "", false);
    types.emplace_back("com.test.a", "Alpha", "Tools\tBeta", "", false);
    types.emplace_back("com.test.c", "Same", "Other\tSame", "", false);
    types.emplace_back("com.test.d", "Same", "Other\tSame", "", false);
    // Each entry's id is addFirst plus the type's index in the list given, not its place in the
    // sorted tree.
    const std::unique_ptr<MenuModel> tree = buildModuleTree(types, false);
    const MenuItem* tools = nullptr;
    const MenuItem* other = nullptr;
    for (const MenuItem& item : tree->items) {
        if (item.text == "Tools") tools = &item;
        if (item.text == "Other") other = &item;
    }
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(tools->submenu->items.size(), 2u);
    // Capitals come before small letters, so the type at index 1 stands first and the one at index
    // 0 second. Both stay, although their paths are equal when case is ignored.
    EXPECT_EQ(tools->submenu->items[0].id, menuid::addFirst + 1) << "\"Tools\\tBeta\" sorts before \"Tools\\tbeta\"";
    EXPECT_EQ(tools->submenu->items[1].id, menuid::addFirst + 0);
    ASSERT_EQ(other->submenu->items.size(), 2u);
    // Two types may share the very same path; both are kept, and com.test.c at index 2 comes
    // before com.test.d.
    EXPECT_EQ(other->submenu->items[0].id, menuid::addFirst + 2) << "equal paths: by type id";
}

}  // namespace
}  // namespace quorel::test
