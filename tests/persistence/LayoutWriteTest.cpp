/*
 * Checks the layout text that XMLSerializer writes: the frame of an empty group, the order of
 * modules, which parameter links are included, and the offline state. The tests build groups
 * through the fixture, save them to a string or a file, and search the text for exact fragments.
 * Links live in the process-wide ParameterPool, not in the groups, so what a save includes depends
 * on the serializer's linksByRegistry setting and on the instance passed to it. The last test also
 * loads its file again, into a second engine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "core/ParameterPool.h"
#include "engine/DorvelInstance.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using test::layout::Instance;
using test::layout::probeType;

class LayoutWriteTest : public ::testing::Test {
protected:
    // The module is initialised before it joins its parent, and no test deletes the returned
    // pointer. Tests that need a known id pass one; the others ask getUID().
    Dorvel* make(DorvelGroup& parent, const std::string& uid = "") {
        bool refused = false;
        Dorvel* module = Factory::instance()->newInstanceOrPlaceholder(&instance, probeType, uid, refused);
        module->init(&instance, instance.getDSPInfo());
        parent.addDorvel(module);
        return module;
    }
    std::unique_ptr<DorvelGroup> group() {
        auto made = std::make_unique<DorvelGroup>(nullptr);
        made->init(&instance, instance.getDSPInfo());
        return made;
    }

    test::LogCapture log;
    test::TempFolder folder;
    test::layout::RegistryScope registry;
    // The groups are locals of the test bodies, so they are destroyed before this context and
    // before the registry above it.
    Instance instance;
};

TEST_F(LayoutWriteTest, AnEmptyGroupIsAValidLayout) {
    auto top = group();
    const std::string text = test::layout::layoutText(*top);
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:noNamespaceSchemaLocation='Dorvel.xsd' scaleFactor=\"-1\">\n"
        "\t<DorvelGroup id=\"" +
        top->getUID() +
        "\" displayName=\"\" zoom=\"1\" processingMode=\"process\" version=\"1.0\">\n"
        "\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n";
    // The group's id differs between runs and is therefore taken from the group itself. Only the
    // start and the closing lines are pinned; whatever lies between them is left open.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find("\t</DorvelGroup>\n\t<Automation id=\"Automation\"/>\n</BoardLayout>\n"), std::string::npos);
}

TEST_F(LayoutWriteTest, ContainedModulesAreWrittenInUIDTextOrder) {
    auto top = group();
    // UID_9 is added first and is the smaller number, yet as text \"UID_10\" sorts before it
    // because '1' comes before '9'. Both insertion order and numeric order would fail here.
    make(*top, "UID_9");
    make(*top, "UID_10");
    const std::string text = test::layout::layoutText(*top);
    // A failed find gives npos, the largest value, so without this check a missing UID_9 would let
    // the comparison below pass.
    ASSERT_NE(text.find("id=\"UID_9\""), std::string::npos);
    EXPECT_LT(text.find("id=\"UID_10\""), text.find("id=\"UID_9\""));
}

TEST_F(LayoutWriteTest, ParameterLinksLeavingTheSavedGroupNeedTheRegistrySetting) {
    auto top = group();
    auto other = group();
    Dorvel* inside = make(*top);
    Dorvel* outside = make(*other);
    // The listener sits in a group that is never saved, so the link leads out of the written
    // document.
    ParameterPool::instance()->linkParameters(inside->getParameter(0), outside->getParameter(0), nullptr, true);

    XMLSerializer byGroup;
    std::ostringstream first;
    byGroup.saveToStream(first, top.get(), nullptr, false);
    EXPECT_EQ(first.str().find("<ParameterLink"), std::string::npos);

    XMLSerializer byRegistry;
    // With this set, the same link is written even though its listener's module does not appear in
    // the file.
    byRegistry.linksByRegistry = true;
    std::ostringstream second;
    byRegistry.saveToStream(second, top.get(), nullptr, false);
    EXPECT_NE(second.str().find("\t<ParameterLink producerId=\"" + inside->getUID() +
                                "\" producerParamId=\"0\" listenerId=\"" + outside->getUID() +
                                "\" listenerParamId=\"0\"/>\n"),
              std::string::npos);
}

TEST_F(LayoutWriteTest, ARegistrySaveLeavesOutLinksInsideAnotherInstancesPatch) {
    // Two plug-in instances in one process share the uid registry and the parameter pool.
    Instance otherInstance;
    auto top = group();
    Dorvel* ours = make(*top);
    Dorvel* alsoOurs = make(*top);
    auto otherTop = std::make_unique<DorvelGroup>(nullptr);
    otherTop->init(&otherInstance, otherInstance.getDSPInfo());
    bool refused = false;
    Dorvel* theirs = Factory::instance()->newInstanceOrPlaceholder(&otherInstance, probeType, "", refused);
    theirs->init(&otherInstance, otherInstance.getDSPInfo());
    otherTop->addDorvel(theirs);
    Dorvel* alsoTheirs = Factory::instance()->newInstanceOrPlaceholder(&otherInstance, probeType, "", refused);
    alsoTheirs->init(&otherInstance, otherInstance.getDSPInfo());
    otherTop->addDorvel(alsoTheirs);
    // The save is expected to tell the modules apart by context, so the checks below mean nothing
    // unless the two contexts really differ.
    ASSERT_EQ(ours->getContext(), &instance);
    ASSERT_EQ(theirs->getContext(), &otherInstance);
    ParameterPool* pool = ParameterPool::instance();
    // One link lies inside our patch, one inside the other patch, and one crosses from ours to
    // theirs. Only the first may be written.
    pool->linkParameters(ours->getParameter(0), alsoOurs->getParameter(0), nullptr, true);
    pool->linkParameters(theirs->getParameter(0), alsoTheirs->getParameter(0), nullptr, true);
    pool->linkParameters(ours->getParameter(0), theirs->getParameter(0), nullptr, true);

    XMLSerializer byRegistry;
    byRegistry.linksByRegistry = true;
    std::ostringstream out;
    byRegistry.saveToStream(out, top.get(), &instance, false);
    const std::string text = out.str();
    EXPECT_NE(text.find("producerId=\"" + ours->getUID() + "\" producerParamId=\"0\" listenerId=\"" +
                        alsoOurs->getUID() + "\""),
              std::string::npos);
    // Searching for the bare id rules out both the foreign link and the crossing one, whichever
    // end it would be written at.
    EXPECT_EQ(text.find(theirs->getUID()), std::string::npos);
    EXPECT_EQ(text.find(alsoTheirs->getUID()), std::string::npos);
}

TEST_F(LayoutWriteTest, TheOfflineStateGoesIntoTheFileAndBackToTheInstance) {
    auto top = group();
    DorvelInstance engine;
    engine.setOffline(true);
    XMLSerializer writer;
    const std::string path = folder.file("offline.dorvel");
    ASSERT_TRUE(writer.save(top.get(), path, &engine, false));
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" offline=\"true\" scaleFactor=\"-1\">"), std::string::npos);

    XMLSerializer groupFile;
    // The engine is still offline here; this setting alone keeps the attribute out of the text.
    groupFile.applyOffline = false;
    std::ostringstream out;
    groupFile.saveToStream(out, top.get(), &engine, false);
    EXPECT_EQ(out.str().find("offline="), std::string::npos);

    // The file carries this group's id, so the first group is removed before the load builds
    // another one from it.
    top.reset();
    DorvelInstance other;
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &other, nullptr));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(other.isOffline());
    // This is the scaleFactor=\"-1\" of the file's head, read back as a number.
    EXPECT_DOUBLE_EQ(reader.fileScaleFactor, -1.0);
}

}  // namespace
}  // namespace quorel
