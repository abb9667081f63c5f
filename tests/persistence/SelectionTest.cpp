/*
 * Writes parts of a live document out as selection text through SelectionSerializer, loads that
 * text into a group again and checks which modules, UIDs, cables, parameter links and OSC exports
 * come back. The usual path is to build modules under root() or a sub-group, save them to a string
 * stream, load the string into a target group and inspect that group together with the last module
 * reported. Two tests also compare the text kept by a SavedModule with the serializer's own text
 * once the module has been deleted. The parameter pool and the OSC client are reached through
 * static instances, so tests that use them must register modules or write the configuration before
 * they link or export.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "osc/OSCClient.h"
#include "persistence/Selection.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel {
namespace {

// saveSelection of the module alone: the text a saved module must give.
std::string selectionOf(Dorvel& module) {
    std::vector<SelectedObject> objects(1);
    objects[0].kind = SelectedObject::Kind::moduleBox;
    objects[0].module = &module;
    std::ostringstream out;
    SelectionSerializer().saveSelection(objects, out);
    return out.str();
}

// The module out of its group and its parameters out of the pool, then deleted.
void deleteModule(DorvelGroup& group, Dorvel* module) {
    // The pool lets go of the module while the pointer is still good, since both the dynamic_cast
    // and the unregister calls need a living object. A group takes a different call from a plain
    // module. Without a pool only the removal from the group is left to do.
    if (ParameterPool* pool = ParameterPool::instance()) {
        if (dynamic_cast<DorvelGroup*>(module) != nullptr)
            pool->unregisterDorvel(module, false, true, true);
        else
            pool->unregisterSource(module);
    }
    // removeDorvel hands the module back to the caller, who then has to delete it.
    delete group.removeDorvel(module->getUID(), true, true);
}

class SelectionTest : public test::DocumentFixture {
protected:
    std::string saveSingle(Dorvel& module) {
        std::ostringstream out;
        SelectionSerializer().saveSingleSelection(module, out);
        return out.str();
    }
    // Each call uses a new serializer, so one paste can't carry state into the next. The fifth
    // argument of loadSelection is fixed to false here; the test that loads a group selection
    // needs true and calls the serializer directly.
    bool load(const std::string& text, DorvelGroup& target, Dorvel** last = nullptr, bool single = false) {
        SelectionSerializer serializer;
        return serializer.loadSelection(text, target, instance.get(), nullptr, false, last, single);
    }
    // The group is initialised before root() takes it. Callers get a reference and leave the group
    // in root().
    DorvelGroup& makeSubGroup() {
        auto* group = new DorvelGroup(&root());
        group->init(instance.get(), instance->getDSPInfo());
        root().addDorvel(group);
        return *group;
    }
    // Compares UIDs only and ignores pin numbers, so two cables between the same modules on
    // different pins count as 2. A count instead of a yes or no lets a test notice a doubled cable
    // as well as a lost one.
    static size_t cablesBetween(const DorvelGroup& group, const std::string& from, const std::string& to) {
        size_t count = 0;
        for (const LinkInfo& link : group.getLinkList())
            if (link.producerId == from && link.listenerId == to) ++count;
        return count;
    }
};

TEST_F(SelectionTest, ADocumentOfOneModuleEndsWithTheClosingTagAndNoLineFeed) {
    auto* module = addModule("com.example.One");
    const std::string text = saveSingle(*module);
    // rfind with position 0 can match only at the very start, so a result of 0 means the text
    // begins with this header.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DorvelSelection>\n", 0), 0u);
    const std::string end = "</DorvelSelection>";
    // Guards the subtraction below: the sizes are unsigned, so a shorter text would wrap to a huge
    // offset and substr would throw.
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    EXPECT_NE(text.find("\t<Dorvel id=\"" + module->getUID() + "\""), std::string::npos);
}

TEST_F(SelectionTest, APastedCopyGetsAFreshUIDAndKeepsItsCableToAnUnselectedModule) {
    auto* source = addModule("com.example.Source", 0, 1);
    auto* copied = addModule("com.example.Copied", 1, 1);
    ASSERT_TRUE(link(root(), *source, 0, *copied, 0));
    // Only the copied module is saved. The source is known to the text just through the cable, and
    // it has to be found again in the target group by its UID.
    const std::string text = saveSingle(*copied);

    Dorvel* last = nullptr;
    ASSERT_TRUE(load(text, root(), &last));
    ASSERT_NE(last, nullptr);
    EXPECT_NE(last->getUID(), copied->getUID());
    // The two originals and the one copy make 3.
    EXPECT_EQ(root().getMembers().size(), 3u);
    EXPECT_EQ(cablesBetween(root(), source->getUID(), copied->getUID()), 1u);
    EXPECT_EQ(cablesBetween(root(), source->getUID(), last->getUID()), 1u);
}

TEST_F(SelectionTest, ACutSelectionPastedBackGetsItsOldUIDs) {
    auto* module = addModule("com.example.Cut");
    const std::string uid = module->getUID();
    const std::string text = saveSingle(*module);
    // The old UID must be free before the paste. While the original is still there the copy gets a
    // new UID, as the test before this one shows.
    delete root().removeDorvel(uid, true, true);
    ASSERT_EQ(Dorvel::findByUID(uid), nullptr);

    Dorvel* last = nullptr;
    ASSERT_TRUE(load(text, root(), &last));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->getUID(), uid);
    EXPECT_TRUE(root().containsUID(uid, false));
}

TEST_F(SelectionTest, CablesToThePinsOfTheSourceGroupAreDroppedInAnotherGroup) {
    DorvelGroup& from = makeSubGroup();
    // Gives the group a pin of its own, from which the cable to the first module starts.
    from.setChannels(1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    auto* first = addModule(from, "com.example.First", 1, 1);
    auto* second = addModule(from, "com.example.Second", 1, 0);
    // The group is its own producer here, so this cable carries the group's UID as producerId. The
    // count of pin cables further down relies on that.
    ASSERT_TRUE(link(from, from, 0, *first, 0));
    ASSERT_TRUE(link(from, *first, 0, *second, 0));
    std::vector<SelectedObject> objects(3);
    objects[0].kind = SelectedObject::Kind::moduleBox;
    objects[0].module = first;
    objects[1].kind = SelectedObject::Kind::moduleBox;
    objects[1].module = second;
    objects[2].kind = SelectedObject::Kind::cable;
    // The kind decides which member is filled in: module for a moduleBox, cable for a cable.
    objects[2].cable = from.getLinkList()[0];
    std::ostringstream out;
    SelectionSerializer().saveSelection(objects, out);
    const std::string text = out.str();
    // The text names the group it was taken from. The two loads below use the same text and differ
    // in whether the target is that group.
    EXPECT_NE(text.find("<DorvelSelection parentGroup=\"" + from.getUID() + "\">"), std::string::npos);

    // Back into its own group the copy keeps the cable from the group's pin.
    Dorvel* last = nullptr;
    ASSERT_TRUE(load(text, from, &last));
    ASSERT_NE(last, nullptr);
    // Two originals and two copies make 4.
    EXPECT_EQ(from.getMembers().size(), 4u);
    size_t pinCables = 0;
    for (const LinkInfo& link : from.getLinkList())
        if (link.producerId == from.getUID()) ++pinCables;
    // One pin cable is the original to the first module, the other leads to its copy.
    EXPECT_EQ(pinCables, 2u);

    DorvelGroup& other = makeSubGroup();
    ASSERT_TRUE(load(text, other));
    EXPECT_EQ(other.getMembers().size(), 2u);
    for (const LinkInfo& link : other.getLinkList()) {
        EXPECT_NE(link.producerId, from.getUID());
        EXPECT_NE(link.listenerId, from.getUID());
    }
}

TEST_F(SelectionTest, SingleModeBuildsOnlyTheFirstObject) {
    auto* first = addModule("com.example.First", 0, 1);
    auto* second = addModule("com.example.Second", 1, 0);
    ASSERT_TRUE(link(root(), *first, 0, *second, 0));
    std::vector<SelectedObject> objects(2);
    objects[0].kind = SelectedObject::Kind::moduleBox;
    objects[0].module = first;
    objects[1].kind = SelectedObject::Kind::moduleBox;
    objects[1].module = second;
    std::ostringstream out;
    SelectionSerializer().saveSelection(objects, out);

    DorvelGroup& target = makeSubGroup();
    Dorvel* last = nullptr;
    // The final true asks for single mode. Both modules are in the text, yet only the one listed
    // first may be built.
    ASSERT_TRUE(load(out.str(), target, &last, true));
    ASSERT_EQ(target.getMembers().size(), 1u);
    EXPECT_EQ(test::DocumentFixture::typesOf(target), std::vector<std::string>{"com.example.First"});
    // With one member in the target, the module reported as last has to be that same object.
    EXPECT_EQ(last, target.getMembers().begin()->second);
    // The second module was not built, so the cable between the two has no far end here.
    EXPECT_TRUE(target.getLinkList().empty());
}

TEST_F(SelectionTest, AGroupSelectionClonesTheGroupWithItsCables) {
    DorvelGroup& group = makeSubGroup();
    auto* first = addModule(group, "com.example.First", 0, 1);
    auto* second = addModule(group, "com.example.Second", 1, 0);
    ASSERT_TRUE(link(group, *first, 0, *second, 0));
    std::ostringstream out;
    SelectionSerializer().saveGroupSelection(group, out, true);

    Dorvel* last = nullptr;
    SelectionSerializer serializer;
    // The fifth argument is true here, matching text written by saveGroupSelection, and the clone
    // comes back through last.
    ASSERT_TRUE(serializer.loadSelection(out.str(), root(), instance.get(), nullptr, true, &last, false));
    auto* clone = dynamic_cast<DorvelGroup*>(last);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, &group);
    EXPECT_EQ(clone->getParentGroup(), &root());
    EXPECT_EQ(clone->getMembers().size(), 2u);
    ASSERT_EQ(clone->getLinkList().size(), 1u);
    // The original group is still alive, so its members keep their UIDs and the clone's members
    // must have others.
    EXPECT_FALSE(clone->containsUID(first->getUID(), false));
}

TEST_F(SelectionTest, AParameterLinkToAnOutsideModuleIsCopiedOnceForThePastedCopy) {
    auto* copied = addModule("com.example.Copied");
    auto* outside = addModule("com.example.Outside");
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_NE(pool, nullptr);
    Parameter* from = copied->getOrCreateParameter(3);
    Parameter* to = outside->getOrCreateParameter(4);
    // Both parameters exist before the tree under root() is registered, and the link is made only
    // after that.
    pool->registerDorvel(&root(), false, true);
    ASSERT_TRUE(pool->linkParameters(from, to, nullptr, true));

    std::vector<SelectedObject> objects(1);
    objects[0].kind = SelectedObject::Kind::moduleBox;
    objects[0].module = copied;
    std::ostringstream out;
    SelectionSerializer().saveSelection(objects, out);
    Dorvel* last = nullptr;
    ASSERT_TRUE(load(out.str(), root(), &last));
    ASSERT_NE(last, nullptr);
    std::vector<ParameterLink> links;
    last->getAllLinks(links);
    // Exactly one link: none would mean it was lost, two that it was made twice during the load.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].first->getId(), 3);
    // Compares pointers, so the copy must be linked to the outside module's own parameter and not
    // to a duplicate of it.
    EXPECT_EQ(links[0].second, to);
}

TEST_F(SelectionTest, ASavedModuleGivesTheSelectionTextOfTheModuleAtTheTakeAfterTheModuleIsGone) {
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_NE(pool, nullptr);
    auto* outside = addModule("com.example.Outside");
    auto* other = addModule("com.example.Other");
    auto* module = addModule("com.example.Saved");
    // The name holds a non-ASCII character as two UTF-8 bytes. With the line break, ampersand and
    // angle brackets in the notes below, it covers text that needs care when written as XML.
    module->setName("Left \xc3\xbc");
    module->setPlacement(WindowPlacement{12.5f, -3.0f, 0, 0}, 0);
    module->setMode(2, false);
    module->setAttribute("Notes", "two\n  lines & <more>");
    module->setAttribute("MIDIFeedback", outside->getUID() + "," + other->getUID());
    Parameter* file = module->getOrCreateParameter(5);
    file->setAttribute("isFilename", "1");
    file->setValue(std::string("/tmp/\xc3\xa9t\xc3\xa9.wav"));
    // As a double, 0.1 + 0.2 is 0.30000000000000004 and not 0.3, so a number printed with too few
    // digits would not match it.
    ASSERT_TRUE(module->getParameter(Dorvel::idMode)->setUserMin(0.1 + 0.2));
    pool->registerDorvel(&root(), false, true);
    // One link leaves the module and the next one enters it, so both directions are part of the
    // compared text.
    ASSERT_TRUE(pool->linkParameters(module->getOrCreateParameter(3), outside->getOrCreateParameter(4), nullptr, true));
    ASSERT_TRUE(pool->linkParameters(other->getOrCreateParameter(1), module->getOrCreateParameter(6), nullptr, true));

    auto* group = new DorvelGroup(&root());
    group->init(instance.get(), instance->getDSPInfo());
    group->setName("Inner");
    root().addDorvel(group);
    addModule(*group, "com.example.Inside");

    for (Dorvel* saved : {static_cast<Dorvel*>(module), static_cast<Dorvel*>(group)}) {
        SCOPED_TRACE(saved->getName());
        // The expected text has to be made before the renaming and the deletion, from the same
        // state that SavedModule takes.
        const std::string expected = selectionOf(*saved);
        SavedModule taken(*saved);
        // What changes after the take is not in the text.
        saved->setName("Renamed");
        saved->setAttribute("Notes", "changed");
        deleteModule(root(), saved);
        EXPECT_EQ(taken.text(), expected);
        EXPECT_EQ(taken.text(), expected) << "asked again";
    }
}

// The expected flag is the result of the load, not whether something was built. Well-formed XML
// without modules to build gives true, while text that doesn't parse gives false; in both cases
// last stays null and root() stays empty.
TEST_F(SelectionTest, TextThatIsNotASelectionBuildsNothing) {
    struct Case {
        const char* what;
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"a plain word", "hello", false},
        {"unclosed element", "<DorvelSelection><Dorvel type=\"com.example.X\">", false},
        {"text after the document", "<DorvelSelection/>trailing words", false},
        {"XML of another kind", "<?xml version=\"1.0\"?>\n<BoardLayout/>\n", true},
        {"an empty selection", "<DorvelSelection>\n</DorvelSelection>", true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        Dorvel* last = nullptr;
        EXPECT_EQ(load(item.text, root(), &last), item.expected);
        EXPECT_EQ(last, nullptr);
        EXPECT_TRUE(root().getMembers().empty());
    }
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

class SelectionOSCTest : public test::DocumentFixture {
protected:
    // The client goes first, while the base fixture's document still exists, and the next test
    // starts with a new one.
    void TearDown() override {
        OSCClient::destroy();
        test::DocumentFixture::TearDown();
    }
};

TEST_F(SelectionOSCTest, APastedCopyOfAnExportedModuleIsExportedUnderItsNewUID) {
    // Written before the client is first fetched, so that it finds server 1 already listed. The
    // export and the checks below refer to that id.
    writeConfigString("OSC.servers", "1;Mixer;127.0.0.1;9000;");
    OSCClient* client = OSCClient::instance();
    auto* module = addModule("com.example.Exported");
    ASSERT_TRUE(client->addExport(module->getUID(), 1));
    std::ostringstream out;
    SelectionSerializer().saveSingleSelection(*module, out);
    EXPECT_NE(out.str().find("<OSCExport dorvelID=\"" + module->getUID() + "\""), std::string::npos);

    Dorvel* last = nullptr;
    ASSERT_TRUE(SelectionSerializer().loadSelection(out.str(), root(), instance.get(), nullptr, false, &last, true));
    ASSERT_NE(last, nullptr);
    // Stops the test if the UIDs are equal, because the two export checks below would then ask
    // about the same module.
    ASSERT_NE(last->getUID(), module->getUID());
    EXPECT_TRUE(client->isExported(last->getUID(), 1));
    EXPECT_TRUE(client->isExported(module->getUID(), 1));
    EXPECT_EQ(client->getServerIds(), (std::vector<int32_t>{1}));  // the listed server was reused

    // Repeats the comparison with SavedModule for a module that has an OSC export, again after the
    // module is gone.
    const std::string expected = selectionOf(*module);
    SavedModule taken(*module);
    deleteModule(root(), module);
    EXPECT_EQ(taken.text(), expected);
}

}  // namespace
}  // namespace quorel
