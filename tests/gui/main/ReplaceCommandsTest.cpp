// The replace-module command on a real patch: port remaps by kind and channel, box position,
// undo and redo following the changing uids, the failure paths and replace with paste.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "base/MessageBox.h"
#include "core/DorvelGroup.h"
#include "core/ParameterPool.h"
#include "core/UnknownDorvel.h"
#include "engine/EditingCommandMaker.h"
#include "gui/canvas/Cable.h"
#include "gui/canvas/Connector.h"
#include "gui/canvas/Patchbay.h"
#include "gui/main/ColourCommands.h"
#include "gui/main/ReplaceCommands.h"
#include "persistence/Selection.h"
#include "registry/DorvelFactory.h"
#include "registry/Factory.h"
#include "registry/InstantiationException.h"
#include "tests/gui/main/CommandTestSupport.h"

namespace quorel::test {
namespace {

// Port counts per test type: sample inputs, MIDI inputs, sample outputs, MIDI outputs.
struct Shape {
    // Rows of the table fill these by position, and the default lets a row leave out its MIDI
    // outputs: {8, 0, 2} is 8 sample inputs, no MIDI input, 2 sample outputs and no MIDI output.
    uint32_t sampleIn, midiIn, sampleOut, midiOut = 0;
};
// Built on the first call and shared by the factory's listing and its newInstance, so a type added
// here is both registered and creatable.
const std::map<std::string, Shape>& shapes() {
    static const std::map<std::string, Shape> table = {
        {"com.test.In1", {1, 0, 1}}, {"com.test.In2", {2, 0, 1}},   {"com.test.In8", {8, 0, 2}},
        {"com.test.Midi", {0, 1, 1}}, {"com.test.Midi4", {4, 1, 1}}, {"com.test.Refuse", {1, 0, 1}},
        {"com.test.MidiSource", {0, 0, 0, 1}},
    };
    return table;
}

// A module whose ports come from a Shape. Sample ports stand before MIDI ones in its port list,
// which the MIDI cable test relies on.
class Shaped : public UnknownDorvel {
public:
    Shaped(const std::string& type, const Shape& shape) : UnknownDorvel(type), refuse(type == "com.test.Refuse") {
        typeId = type;
        setPortCount(portInput, portSample, shape.sampleIn);
        setPortCount(portInput, portMIDI, shape.midiIn);
        setPortCount(portOutput, portSample, shape.sampleOut);
        setPortCount(portOutput, portMIDI, shape.midiOut);
    }
    // The refusing type can be created but fails here, before its channels exist. That is a
    // different failure path from the type whose creation throws.
    bool init(DorvelContext* context, DSPInfo* settings) override {
        if (refuse || !UnknownDorvel::init(context, settings)) return false;
        return createChannels();
    }
    bool refuse;
};

class ShapeFactory : public DorvelFactory {
public:
    void getModuleInfos(std::vector<ModuleInfo>& list) override {
        list.clear();
        for (const auto& [type, shape] : shapes()) list.emplace_back(type, type, "Test\t" + type, "", false);
        // Listed by hand because it has no Shape. It must be registered all the same, so that a
        // replace gets as far as asking this factory for it.
        list.emplace_back("com.test.Throws", "Throws", "Test\tThrows", "", false);
    }
    Dorvel* newInstance(DorvelContext* context, const std::string& typeId) override {
        // Has to come before the table lookup, which would answer null for this type instead of
        // throwing.
        if (typeId == "com.test.Throws") throw InstantiationException("not here");
        auto found = shapes().find(typeId);
        if (found == shapes().end()) return nullptr;
        auto* module = new Shaped(typeId, found->second);
        module->setContext(context);
        return module;
    }
    void clear() override {}
};

class ReplaceCommandsTest : public EditingCommandsTest {
protected:
    // The types go into the process-wide Factory, and installing the editing commands sets up the
    // command maker and the canvas hooks that the tests call.
    ReplaceCommandsTest() {
        std::vector<ModuleInfo> infos;
        factory.getModuleInfos(infos);
        for (const ModuleInfo& info : infos) Factory::instance()->registerType(&factory, info);
        installEditingCommands();
    }
    // The shared Factory was given the address of this fixture's factory, so its types must go
    // before that member does. It is still alive while this body runs.
    ~ReplaceCommandsTest() override {
        std::vector<ModuleInfo> infos;
        factory.getModuleInfos(infos);
        for (const ModuleInfo& info : infos) Factory::instance()->unregisterType(info.typeId);
    }
    // A module of a test type in the root, with its box at (x, y).
    Dorvel* placed(const std::string& type, float x, float y) {
        Dorvel* module = Factory::instance()->newInstance(instance.get(), type, "");
        module->init(instance.get(), instance->getDSPInfo());
        module->setPlacement(WindowPlacement{x, y, 0, 0}, 0);
        root().addDorvel(module);
        registerModuleParameters(module);
        createBody(&scene(), module, Point3{x, y, 0}, 30.0, 20.0);
        return module;
    }
    // Builds the command without running it; submit does that. Tests that need the old or new uid
    // cast the result to ReplaceDorvelCommand, while those on unregistered groups use it as it is.
    UndoableCommand* replace(Dorvel* module, const std::string& type) {
        return editingCommandMaker()->makeReplaceDorvelCommand(&root(), module, type, *instance);
    }
    // Finds the cables with this uid at either end, so it serves for sources as well as listeners.
    std::vector<LinkInfo> linksOf(const std::string& uid) {
        std::vector<LinkInfo> out;
        DorvelGroup::collectLinksOf(root().getLinkList(), uid, out);
        return out;
    }

    ShapeFactory factory;
};

TEST_F(ReplaceCommandsTest, CablesFollowKindAndChannelAsPortListsGrowAndShrink) {
    struct Case {
        std::string to;
        std::vector<uint32_t> keptInputs;  // inputs of the cables that survive
    };
    // The old module has both of its sample inputs cabled. Eight inputs keep both cables and one
    // input loses channel 1. The MIDI type has an input 0 too, but of the other kind, so neither
    // cable survives.
    const std::vector<Case> cases = {{"com.test.In8", {0, 1}}, {"com.test.In1", {0}}, {"com.test.Midi", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Dorvel* old = placed("com.test.In2", 40, 60);
        UnknownDorvel* a = shown("com.test.Src");
        UnknownDorvel* b = shown("com.test.Src");
        ASSERT_TRUE(link(root(), *a, 0, *old, 0));
        ASSERT_TRUE(link(root(), *b, 0, *old, 1));
        const std::string oldUID = old->getUID();
        auto* command = static_cast<ReplaceDorvelCommand*>(replace(old, c.to));
        EXPECT_EQ(command->getName(), "Replace Dorvel");
        ASSERT_TRUE(undo->submit(command));
        EXPECT_EQ(Dorvel::findByUID(oldUID), nullptr);
        Dorvel* made = root().findDorvel(command->getNewUID());
        ASSERT_NE(made, nullptr);
        // Kept as a string to compare with after the redos, when the uid must still be the one the
        // first run gave.
        const std::string madeUID = made->getUID();
        EXPECT_EQ(made->getTypeId(), c.to);
        EXPECT_FLOAT_EQ(made->getPlacement(0).x, 40);
        EXPECT_FLOAT_EQ(made->getPlacement(0).y, 60);
        std::vector<uint32_t> inputs;
        for (const LinkInfo& l : linksOf(made->getUID())) inputs.push_back(l.listenerChannel);
        EXPECT_EQ(inputs, c.keptInputs);
        // The link list and the canvas are separate records, so each surviving link must also have
        // its cable drawn.
        for (const LinkInfo& l : linksOf(made->getUID())) EXPECT_NE(scene().findCable(l), nullptr);

        // Undo brings back a module of the old type in the same place under the old uid, with
        // both cables; a redo replaces it by a module under the first replacement's uid, twice
        // in a row.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(undo->undo());
            Dorvel* back = root().findDorvel(command->getOldUID());
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->getUID(), oldUID);
            EXPECT_EQ(back->getTypeId(), "com.test.In2");
            EXPECT_FLOAT_EQ(back->getPlacement(0).x, 40);
            std::vector<uint32_t> backInputs;
            for (const LinkInfo& l : linksOf(back->getUID())) {
                backInputs.push_back(l.listenerChannel);
                EXPECT_NE(scene().findCable(l), nullptr);
            }
            // Sorted because the order in which the undo puts the cables back does not matter
            // here, just that inputs 0 and 1 are both there.
            std::sort(backInputs.begin(), backInputs.end());
            EXPECT_EQ(backInputs, (std::vector<uint32_t>{0, 1})) << "the cables the replacement could not take too";
            ASSERT_TRUE(undo->redo());
            EXPECT_NE(root().findDorvel(command->getNewUID()), nullptr);
            EXPECT_EQ(command->getNewUID(), madeUID);
            EXPECT_EQ(root().findDorvel(command->getOldUID()), nullptr);
        }
        for (const LinkInfo& l : linksOf(command->getNewUID())) EXPECT_NE(scene().findCable(l), nullptr);
        // The module that is out of the patch must not be left in the instance's list of detached
        // modules.
        EXPECT_TRUE(instance->detachedModules.empty());
    }
}

// The old type's single input is MIDI at overall channel 0. The new one has sample inputs at 0 to
// 3 and its MIDI input at 4, so the cable must go from 0 to 4. Keeping the bare channel number
// would put it on a sample input.
TEST_F(ReplaceCommandsTest, AMIDICableKeepsItsChannelWhenTheOverallPositionMoves) {
    Dorvel* old = placed("com.test.Midi", 0, 0);
    Dorvel* source = placed("com.test.MidiSource", 0, 100);
    ASSERT_TRUE(link(root(), *source, 0, *old, 0));
    auto* command = static_cast<ReplaceDorvelCommand*>(replace(old, "com.test.Midi4"));
    ASSERT_TRUE(undo->submit(command));
    Dorvel* made = root().findDorvel(command->getNewUID());
    ASSERT_NE(made, nullptr);
    const std::vector<LinkInfo> links = linksOf(made->getUID());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(made->getPorts(0)[links[0].listenerChannel].kind, portMIDI);
    EXPECT_EQ(links[0].listenerChannel, 4u);
}

TEST_F(ReplaceCommandsTest, ACableFromTheModuleToItselfIsMovedAtBothEnds) {
    // The channel is the port's place in the whole list, the index its place among ports of its
    // own kind. The remap matches kind and index and takes the new channel from them.
    auto port = [](uint32_t channel, int32_t kind, uint32_t index) {
        ChannelInfo info;
        info.channelId = channel;
        info.kind = kind;
        info.indexInKind = index;
        return info;
    };
    const std::vector<ChannelInfo> oldIn = {port(0, portSample, 0), port(1, portMIDI, 0)};
    const std::vector<ChannelInfo> newIn = {port(0, portSample, 0), port(1, portSample, 1), port(2, portMIDI, 0)};
    const std::vector<ChannelInfo> out = {port(0, portMIDI, 0)};
    const std::vector<LinkInfo> links = {{"UID_7", 0, "UID_7", 1}, {"UID_1", 0, "UID_7", 1}, {"UID_7", 0, "UID_2", 3}};
    // Calls the remap directly, with no patch behind it. MIDI input 0 moves from channel 1 to 2,
    // so links into UID_7 end at 2. The output lists are equal, so its source channel stays 0, and
    // channel 3 belongs to UID_2 and is left alone.
    const std::vector<LinkInfo> moved = ReplaceDorvelCommand::remapLinks("UID_7", oldIn, newIn, out, out, links);
    // The comparison includes the order: links from other modules come first, then those that
    // start at the module. The cable to itself appears once, with its listener end moved, not once
    // for each end.
    const std::vector<LinkInfo> expected = {{"UID_1", 0, "UID_7", 2}, {"UID_7", 0, "UID_7", 2}, {"UID_7", 0, "UID_2", 3}};
    EXPECT_EQ(moved, expected);
}

TEST_F(ReplaceCommandsTest, FailuresPutTheOldModuleBackWithItsCablesAndLeaveNoHistory) {
    FakeMainWindow window;
    instance->mainWindow = &window;
    std::vector<std::pair<std::string, int>> boxes;
    const MessagePresenter before = messagePresenter();
    // Collects the error boxes instead of showing them. The lambda refers to the local list, which
    // is why the earlier presenter is put back at the end.
    setMessagePresenter([&](const std::string& text, int level) {
        boxes.emplace_back(text, level);
        return 0;
    });
    // The first type fails by an exception from the factory, the second by returning false from
    // init after it was created.
    for (const std::string type : {"com.test.Throws", "com.test.Refuse"}) {
        SCOPED_TRACE(type);
        boxes.clear();
        window.notices.clear();
        Dorvel* old = placed("com.test.In2", 10, 10);
        UnknownDorvel* source = shown("com.test.Src");
        // Input 1 rather than 0, so that a cable put back on the first pin by default would be
        // noticed.
        ASSERT_TRUE(link(root(), *source, 0, *old, 1));
        const std::string uid = old->getUID();
        EXPECT_FALSE(undo->submit(replace(old, type)));
        EXPECT_EQ(undo->commandCount(), 0u);
        // The same object is expected, not a new module under the old uid.
        EXPECT_EQ(root().findDorvel(uid), old);
        EXPECT_EQ(linksOf(uid).size(), 1u);
        // The cable is back on the old box's pin, and the scene's lookups know it there.
        for (const LinkInfo& l : linksOf(uid)) {
            const Cable* cable = scene().findCable(l);
            ASSERT_NE(cable, nullptr);
            ASSERT_NE(cable->getDestination(), nullptr);
            EXPECT_EQ(cable->getDestination()->getModule(), old);
            EXPECT_EQ(cable->getDestination()->getIndex(), 1);
        }
        // The failed replace took the cable off and put it back, so the scene's lookup index has
        // to match its contents again.
        EXPECT_TRUE(scene().lookupIndexAgrees());
        EXPECT_TRUE(instance->detachedModules.empty());
        // Both failures say so in an error box; the status line tells of the one that threw.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].second, MessageError);
        // Searching backwards from position 0 can match there alone, so this asks whether the text
        // starts with these words.
        EXPECT_EQ(boxes[0].first.rfind("Cannot create dorvel", 0), 0u);
        if (type == "com.test.Throws") {
            EXPECT_EQ(boxes[0].first, "Cannot create dorvel\nnot here");
            EXPECT_EQ(window.notices, std::vector<std::string>{"Cannot create dorvel"});
        }
        // Takes the cable off again before the next type; the modules stay in the root, and the
        // next round places its own pair.
        for (const LinkInfo& l : linksOf(uid)) disconnectLinks(root(), {l}, &scene());
    }
    setMessagePresenter(before);
    instance->mainWindow = nullptr;
}

// Re-init is a replace by the module's own type: the cable keeps its input 1, but the fresh module
// gets a new uid.
TEST_F(ReplaceCommandsTest, ReInitGivesAFreshModuleOfTheSameTypeInPlace) {
    Dorvel* old = placed("com.test.In2", 70, 20);
    UnknownDorvel* source = shown("com.test.Src");
    ASSERT_TRUE(link(root(), *source, 0, *old, 1));
    const std::string uid = old->getUID();
    auto* command = static_cast<ReplaceDorvelCommand*>(replace(old, old->getTypeId()));
    ASSERT_TRUE(undo->submit(command));
    Dorvel* made = root().findDorvel(command->getNewUID());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->getUID(), uid);
    EXPECT_EQ(made->getTypeId(), "com.test.In2");
    EXPECT_EQ(linksOf(made->getUID()).at(0).listenerChannel, 1u);
    // Two modules, the source and the fresh one, and one cable: the module that was replaced must
    // not be saved with them.
    EXPECT_EQ(savedCounts(), std::make_pair(2, 1));
}

// The factory knows no type for a plain group, so no new group can be made from it. The group
// object stays in place and its child is replaced by a fresh one of the same type, under another
// uid.
TEST_F(ReplaceCommandsTest, ReInitOfAnUnregisteredGroupReInitialisesItsChildrenInOneStep) {
    auto* group = new DorvelGroup(&root());
    group->init(instance.get(), instance->getDSPInfo());
    root().addDorvel(group);
    Dorvel* child = Factory::instance()->newInstance(instance.get(), "com.test.In1", "");
    child->init(instance.get(), instance->getDSPInfo());
    group->addDorvel(child);
    const std::string childUID = child->getUID();
    ASSERT_TRUE(undo->submit(replace(group, group->getTypeId())));
    EXPECT_EQ(root().findDorvel(group->getUID()), group);
    ASSERT_EQ(group->getMembers().size(), 1u);
    EXPECT_EQ(group->findDorvel(childUID), nullptr);
    EXPECT_EQ(group->getMembers().begin()->second->getTypeId(), "com.test.In1");
    // One undo has to take back the whole re-init, however many children it touched.
    ASSERT_TRUE(undo->undo());
    ASSERT_EQ(group->getMembers().size(), 1u);
    EXPECT_EQ(group->getMembers().begin()->second->getTypeId(), "com.test.In1");
    ASSERT_TRUE(undo->redo());
    EXPECT_EQ(group->getMembers().size(), 1u);
}

TEST_F(ReplaceCommandsTest, ReplaceWithPasteTakesTheFirstModuleOfTheSelectionAndRefusesOtherText) {
    Dorvel* old = placed("com.test.In2", 30, 30);
    UnknownDorvel* source = shown("com.test.Src");
    ASSERT_TRUE(link(root(), *source, 0, *old, 0));
    const std::string uid = old->getUID();
    // The hook must be set before it can be called, so the test stops here if the installation did
    // not provide it.
    ASSERT_TRUE(canvasCommandHooks().makeReplaceFromText);

    // The first text is no markup at all; the second is a well-formed selection with no module in
    // it. Both must leave the patch, the cable and the history as they were.
    for (const std::string& text : {std::string("not a selection"), std::string("<DorvelSelection/>")}) {
        EXPECT_FALSE(undo->submit(canvasCommandHooks().makeReplaceFromText(&root(), old, instance.get(), text)));
        EXPECT_EQ(root().findDorvel(uid), old);
        EXPECT_EQ(linksOf(uid).size(), 1u);
        EXPECT_EQ(undo->commandCount(), 0u);
    }

    // A copied module of another type.
    Dorvel* copied = placed("com.test.In8", 300, 300);
    std::ostringstream text;
    SelectionSerializer().saveSingleSelection(*copied, text);
    auto* command = static_cast<ReplaceDorvelCommand*>(
        canvasCommandHooks().makeReplaceFromText(&root(), old, instance.get(), text.str()));
    // Counted after the copied module was placed. The replace swaps one module for another and
    // leaves the copied one in the root, so the number must not change.
    const size_t members = root().getMembers().size();
    ASSERT_TRUE(undo->submit(command));
    EXPECT_EQ(root().getMembers().size(), members);
    Dorvel* made = root().findDorvel(command->getNewUID());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getTypeId(), "com.test.In8");
    // The replacement takes the place of the old box at 30, not the 300 saved with the copied
    // module.
    EXPECT_FLOAT_EQ(made->getPlacement(0).x, 30);
    EXPECT_EQ(linksOf(made->getUID()).size(), 1u);
    ASSERT_TRUE(undo->undo());
    EXPECT_EQ(root().findDorvel(command->getOldUID())->getTypeId(), "com.test.In2");
}

TEST_F(ReplaceCommandsTest, UndoAndRedoBringBackTheVeryModulesWithTheirNamesAndAGroupWithItsContents) {
    Dorvel* old = placed("com.test.In2", 10, 20);
    old->setName("Left input");
    const std::string uid = old->getUID();
    auto* command = static_cast<ReplaceDorvelCommand*>(replace(old, "com.test.In8"));
    ASSERT_TRUE(undo->submit(command));
    Dorvel* made = root().findDorvel(command->getNewUID());
    ASSERT_NE(made, nullptr);
    // Named after the command has run, so a redo that built a new module from the type would come
    // back without this name.
    made->setName("Eight");
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo->undo());
        ASSERT_NE(root().findDorvel(uid), nullptr);
        EXPECT_EQ(root().findDorvel(uid)->getName(), "Left input");
        ASSERT_TRUE(undo->redo());
        ASSERT_NE(root().findDorvel(command->getNewUID()), nullptr);
        EXPECT_EQ(root().findDorvel(command->getNewUID())->getName(), "Eight");
    }

    // A group replaced by a pasted module: the undo gives back the group, not a module of its
    // (empty) type id, with the module inside it.
    auto* group = new DorvelGroup(&root());
    group->init(instance.get(), instance->getDSPInfo());
    group->setPlacement(WindowPlacement{100, 0, 0, 0}, 0);
    root().addDorvel(group);
    Dorvel* inside = Factory::instance()->newInstance(instance.get(), "com.test.In1", "");
    // A group needs a module inside to show that the undo restores its contents and not just an
    // empty group under the same uid.
    inside->init(instance.get(), group->getDSPInfo());
    group->addDorvel(inside);
    const std::string groupUID = group->getUID(), insideUID = inside->getUID();
    std::ostringstream text;
    // The pasted text is the module named Eight from the first half of the test.
    SelectionSerializer().saveSingleSelection(*root().findDorvel(command->getNewUID()), text);
    ASSERT_TRUE(undo->submit(canvasCommandHooks().makeReplaceFromText(&root(), group, instance.get(), text.str())));
    EXPECT_EQ(root().findDorvel(groupUID), nullptr);
    ASSERT_TRUE(undo->undo());
    auto* back = dynamic_cast<DorvelGroup*>(root().findDorvel(groupUID));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->findDorvel(insideUID), nullptr);
}

TEST_F(ReplaceCommandsTest, UndoBringsBackTheOldModulesSettingsAndParameterLinksAsTheyWereAtTheReplace) {
    // The cast gives access to getOrCreateParameter; it holds because the test factory makes types
    // derived from UnknownDorvel.
    auto* old = static_cast<UnknownDorvel*>(placed("com.test.In2", 10, 20));
    UnknownDorvel* other = shown("com.test.Src");
    registerModuleParameters(other);
    old->setName("Tuned");
    old->setAttribute("Notes", "kept");
    old->getOrCreateParameter(5)->setValue(std::string("0.25"));
    // 0.1 + 0.2 is not exactly 0.3 in a double but about 0.30000000000000004. The exact comparison
    // after the undo therefore fails if the value was rounded on its way through a saved state.
    ASSERT_TRUE(old->getParameter(Dorvel::idMode)->setUserMin(0.1 + 0.2));
    Parameter* listener = other->getOrCreateParameter(4);
    // Parameter 3 of the old module drives parameter 4 of the other one. The other module is not
    // replaced, so after the undo the link must lead to the same listener object.
    ASSERT_TRUE(ParameterPool::instance()->linkParameters(old->getOrCreateParameter(3), listener, nullptr, true));
    const std::string uid = old->getUID();
    auto* command = static_cast<ReplaceDorvelCommand*>(replace(old, "com.test.In8"));
    ASSERT_TRUE(undo->submit(command));
    // The second round shows that a redo does not use up the state the undo needs.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(undo->undo());
        Dorvel* back = root().findDorvel(uid);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getName(), "Tuned");
        EXPECT_EQ(back->getAttribute("Notes"), "kept");
        ASSERT_NE(back->getParameter(5), nullptr);
        EXPECT_EQ(back->getParameter(5)->getStringValue(), "0.25");
        EXPECT_EQ(back->getParameter(Dorvel::idMode)->getUserMin(), 0.1 + 0.2);
        std::vector<ParameterLink> links;
        back->getAllLinks(links);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].first->getId(), 3);
        EXPECT_EQ(links[0].second, listener);
        ASSERT_TRUE(undo->redo());
    }
}

// With no children there is nothing to re-initialise, yet the step must count as done and go
// through undo and redo, leaving the same group in place.
TEST_F(ReplaceCommandsTest, ReInitOfAnEmptyUnregisteredGroupUndoes) {
    auto* group = new DorvelGroup(&root());
    group->init(instance.get(), instance->getDSPInfo());
    root().addDorvel(group);
    ASSERT_TRUE(undo->submit(replace(group, group->getTypeId())));
    EXPECT_TRUE(undo->undo());
    EXPECT_TRUE(undo->redo());
    EXPECT_EQ(root().findDorvel(group->getUID()), group);
}

TEST_F(ReplaceCommandsTest, AStepBeforeAReplaceStillFindsItsModuleOnceTheReplaceIsUndone) {
    Dorvel* old = placed("com.test.In2", 0, 0);
    const std::string uid = old->getUID();
    // The colour step is given the module's uid, not its pointer, so it works after a replace is
    // undone just if the old uid is back.
    ASSERT_TRUE(undo->submit(new ChangeColourCommand("Change dorvels colour", instance.get(), {200, 0, 0, 255}, {uid})));
    ASSERT_TRUE(undo->submit(replace(old, "com.test.In8")));
    for (int round = 0; round < 2; ++round) {
        // The first undo takes back the replace and the second the colour. The redos then run in
        // the opposite order, which brings the patch back to the replaced state for the second
        // round.
        ASSERT_TRUE(undo->undo());
        ASSERT_TRUE(undo->undo()) << "the colour step finds the module under its uid";
        ASSERT_NE(root().findDorvel(uid), nullptr);
        EXPECT_FALSE(root().findDorvel(uid)->hasBodyColour());
        ASSERT_TRUE(undo->redo());
        EXPECT_TRUE(root().findDorvel(uid)->hasBodyColour());
        ASSERT_TRUE(undo->redo());
    }
}

}  // namespace
}  // namespace quorel::test
