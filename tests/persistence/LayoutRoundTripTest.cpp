#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "core/DorvelPorts.h"
#include "core/ParameterPool.h"
#include "core/UnknownDorvel.h"
#include "core/VirtualParameter.h"
#include "engine/DSPAdapter.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using test::layout::Instance;
using test::layout::layoutText;
using test::layout::probeType;

class LayoutRoundTripTest : public ::testing::Test {
protected:
    Dorvel* make(const std::string& type, DorvelGroup& parent) {
        bool refused = false;
        Dorvel* module = Factory::instance()->newInstanceOrPlaceholder(&instance, type, "", refused);
        module->init(&instance, instance.getDSPInfo());
        parent.addDorvel(module);
        return module;
    }

    // A patch with modules, a group with pins, cables, a parameter link, an exported parameter
    // and a placeholder with discrete ports, its own parameter and MIDI feedback.
    std::unique_ptr<DorvelGroup> buildPatch() {
        auto top = std::make_unique<DorvelGroup>(nullptr);
        top->init(&instance, instance.getDSPInfo());
        top->applyName("Main \"patch\" & <more>");
        Dorvel* a = make(probeType, *top);
        a->applyName("Probe A \xC3\xA9");
        for (float x : {10.0f, 20.5f, 30.25f}) a->addPlacement(WindowPlacement{x, 2.0f, 120.0f, 60.0f});
        a->setParameter(0, "0.25");
        a->setParameter(1, "/tmp/caf\xC3\xA9 <1>.wav");
        a->setAttribute("Note", "a & b");
        Dorvel* c = make(probeType, *top);
        c->setMode(Dorvel::modeBypass, false);

        auto* sub = new DorvelGroup(top.get());
        sub->init(&instance, instance.getDSPInfo());
        top->addDorvel(sub);
        sub->setChannels(1, 1, 0, 0, 1, 0, 0, 0, 0, 0);
        sub->setPortName(0, 0, "In L");
        sub->setZoom(1.5);
        sub->setAuthor("Someone");
        sub->setVersion(2, 3);
        Dorvel* b = make(probeType, *sub);
        sub->insertVirtualParameter(new VirtualParameter(sub, 5, b->getParameter(0), "Exported", 14));

        bool refused = false;
        Dorvel* module =
            Factory::instance()->newInstanceOrPlaceholder(&instance, "com.vendor.Missing\xC3\xA9", "", refused);
        auto* placeholder = dynamic_cast<UnknownDorvel*>(module);
        EXPECT_NE(placeholder, nullptr);
        placeholder->setPortCount(portInput, portSample, 1);
        placeholder->setPortCount(portInput, portDiscrete, 2);
        placeholder->setPortCount(portOutput, portDiscrete, 1);
        placeholder->init(&instance, instance.getDSPInfo());
        placeholder->createChannels();
        placeholder->setParameter(7, "hello");
        placeholder->setAttribute("MIDIFeedback", a->getUID() + "," + c->getUID());
        top->addDorvel(placeholder);

        auto* wrapped = new DorvelGroup(nullptr);
        wrapped->init(&instance, instance.getDSPInfo());
        wrapped->applyName("At double rate");
        make(probeType, *wrapped);
        DSPInfo doubled(88200, 128, 512, 2, 0, true);
        auto* adapter = new DSPAdapter(&instance, wrapped, &doubled, 1, 2.0);
        EXPECT_TRUE(adapter->init(&instance, instance.getDSPInfo()));
        top->addDorvel(adapter);

        a->addPreset(false, true);
        a->setParameter(0, "0.125");
        top->addPreset(false, true);
        // A placeholder never runs, so the top group (which holds one) is no working sync source.
        auto* deep = new DorvelGroup(sub);
        deep->init(&instance, instance.getDSPInfo());
        sub->addDorvel(deep);
        deep->setSyncSource(sub);
        sub->addListener(deep);

        EXPECT_TRUE(top->linkDorvels(LinkInfo{a->getUID(), 0, c->getUID(), 1}, true));
        // a's discrete output (port 1) into the placeholder's second discrete input (port 2).
        EXPECT_TRUE(top->linkDorvels(LinkInfo{a->getUID(), 1, placeholder->getUID(), 2}, true));
        ParameterPool::instance()->linkParameters(a->getParameter(0), c->getParameter(0), nullptr, true);
        ParameterPool::instance()->linkParameters(placeholder->getOrCreateParameter(7), c->getParameter(2), nullptr,
                                                  true);
        return top;
    }

    std::unique_ptr<DorvelGroup> loadText(const std::string& text) {
        const std::string path = folder.file("layout.dorvel");
        std::ofstream(path, std::ios::binary) << text;
        XMLSerializer reader;
        return std::unique_ptr<DorvelGroup>(reader.load(path, &instance, nullptr));
    }

    test::LogCapture log;
    test::TempFolder folder;
    test::layout::RegistryScope registry;
    Instance instance;
};

TEST_F(LayoutRoundTripTest, ALayoutTheWriterMadeLoadsAndSavesBackByteForByte) {
    std::string first;
    {
        auto patch = buildPatch();
        first = layoutText(*patch);
    }
    std::string second;
    {
        auto loaded = loadText(first);
        ASSERT_NE(loaded, nullptr);
        second = layoutText(*loaded);
    }
    EXPECT_EQ(first, second);
    auto again = loadText(second);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(layoutText(*again), second);
    // The registry's own line for the type no factory knows is the only complaint.
    for (const std::string& line : log.texts("E:"))
        EXPECT_NE(line.find("nothing found for type: com.vendor.Missing\xC3\xA9"), std::string::npos) << line;
}

TEST_F(LayoutRoundTripTest, ThePatchComesBackWithItsPartsInPlace) {
    std::string text;
    std::string placeholderUID;
    {
        auto patch = buildPatch();
        text = layoutText(*patch);
    }
    auto loaded = loadText(text);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getName(), "Main \"patch\" & <more>");
    ASSERT_EQ(loaded->getMembers().size(), 5u);
    EXPECT_EQ(loaded->getLinkList().size(), 2u);

    UnknownDorvel* placeholder = nullptr;
    DorvelGroup* sub = nullptr;
    Dorvel* named = nullptr;
    for (const auto& entry : loaded->getMembers()) {
        if (auto* p = dynamic_cast<UnknownDorvel*>(entry.second)) placeholder = p;
        if (auto* g = dynamic_cast<DorvelGroup*>(entry.second)) sub = g;
        if (entry.second->getName() == "Probe A \xC3\xA9") named = entry.second;
    }
    ASSERT_NE(placeholder, nullptr);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(placeholder->getUnknownTypeId(), "com.vendor.Missing\xC3\xA9");
    EXPECT_EQ(placeholder->getPortCount(portInput, portDiscrete), 2u);
    EXPECT_EQ(placeholder->getPortCount(portOutput, portDiscrete), 1u);
    EXPECT_EQ(placeholder->getCableEntries().size(), 1u);
    std::string value;
    ASSERT_NE(placeholder->getParameter(7), nullptr);
    placeholder->getParameter(7)->getValueText(value);
    EXPECT_EQ(value, "hello");

    EXPECT_EQ(named->getPlacements().size(), 3u);
    EXPECT_EQ(named->getAttribute("Note"), "a & b");
    std::string file;
    named->getParameter(1)->getValueText(file);
    EXPECT_EQ(file, "/tmp/caf\xC3\xA9 <1>.wav");

    EXPECT_EQ(sub->getPorts(portInput).size(), 2u);
    EXPECT_EQ(sub->getPorts(portInput)[0].name, "In L");
    EXPECT_DOUBLE_EQ(sub->getZoom(), 1.5);
    EXPECT_EQ(sub->getVersionMajor(), 2);
    EXPECT_EQ(sub->getVersionMinor(), 3);
    auto* exported = dynamic_cast<VirtualParameter*>(sub->getParameter(5));
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(exported->getName(), "Exported");
    EXPECT_EQ(exported->getControlKind(), 14);
    DorvelGroup* deep = nullptr;
    for (const auto& entry : sub->getMembers())
        if (auto* g = dynamic_cast<DorvelGroup*>(entry.second)) deep = g;
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->getSyncSource(), static_cast<SyncSource*>(sub));
    EXPECT_EQ(named->getPresets().size(), 1u);
    EXPECT_EQ(loaded->getPresets().size(), 1u);

    DSPAdapter* adapter = nullptr;
    for (const auto& entry : loaded->getMembers())
        if (auto* found = dynamic_cast<DSPAdapter*>(entry.second)) adapter = found;
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->isResampling());
    EXPECT_DOUBLE_EQ(adapter->getRateMultiplier(), 2.0);
    EXPECT_EQ(adapter->getInnerInfo()->sampleRateInt, 88200u);
    EXPECT_EQ(adapter->getInnerInfo()->blockSize, 128u);
    ASSERT_NE(adapter->getGroup(), nullptr);
    EXPECT_EQ(adapter->getGroup()->getName(), "At double rate");
    EXPECT_EQ(adapter->getGroup()->getMembers().size(), 1u);
}

TEST_F(LayoutRoundTripTest, TheFileIsLatin1WithEntitiesTabsAndLineFeedsOnly) {
    auto patch = buildPatch();
    const std::string text = layoutText(*patch);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout xmlns:xsi=", 0), 0u);
    EXPECT_NE(text.find(" xsi:noNamespaceSchemaLocation='Dorvel.xsd' scaleFactor=\"-1\">\n"), std::string::npos);
    EXPECT_NE(
        text.find("\t<DorvelGroup id=\"" + patch->getUID() +
                  "\" displayName=\"Main &quot;patch&quot; &amp; &lt;more&gt;\" zoom=\"1\" processingMode=\"process\" "
                  "version=\"1.0\">\n"),
        std::string::npos);
    EXPECT_NE(text.find("displayName=\"Probe A \xE9\""), std::string::npos);
    EXPECT_NE(text.find(">/tmp/caf\xE9 &lt;1&gt;.wav</Parameter>"), std::string::npos);
    EXPECT_NE(text.find("\t\t\t<Geometry x=\"20.5\" y=\"2\" w=\"120\" h=\"60\"/>\n"), std::string::npos);
    EXPECT_NE(text.find("numDiscIn=\"2\" numDiscOut=\"1\"/>"), std::string::npos);
    EXPECT_NE(text.find("\t<Automation id=\"Automation\"/>\n"), std::string::npos);
    EXPECT_NE(text.find("type=\"com.vendor.Missing\xE9\""), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 15), "</BoardLayout>\n");
    // Passthrough is the word of mode 2.
    EXPECT_NE(text.find("processingMode=\"passthrough\""), std::string::npos);
}

TEST_F(LayoutRoundTripTest, PlaceholderFeedbackPairsDoNotDoubleOnEachSaveAndLoad) {
    std::string text;
    {
        auto patch = buildPatch();
        text = layoutText(*patch);
    }
    for (int round = 0; round < 3; ++round) {
        auto loaded = loadText(text);
        ASSERT_NE(loaded, nullptr);
        text = layoutText(*loaded);
    }
    size_t lines = 0;
    for (size_t at = text.find("<MIDIFeedback "); at != std::string::npos; at = text.find("<MIDIFeedback ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
    auto loaded = loadText(text);
    for (const auto& entry : loaded->getMembers()) {
        if (dynamic_cast<UnknownDorvel*>(entry.second) == nullptr) continue;
        const std::string pairs = entry.second->getAttribute("MIDIFeedback");
        EXPECT_EQ(std::count(pairs.begin(), pairs.end(), ','), 1) << pairs;
    }
}

TEST_F(LayoutRoundTripTest, APlaceholderWritesBackTheUserRangesItRead) {
    std::string text;
    {
        auto patch = buildPatch();
        text = layoutText(*patch);
    }
    // The placeholder's parameters as the missing module saved them: user ranges of either sign.
    const std::string saved = "<Parameter id=\"7\" userMin=\"0\" userMax=\"0\"";
    const size_t at = text.find(saved);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, saved.size(), "<Parameter id=\"7\" userMin=\"0.1\" userMax=\"0.9\"");
    const size_t lineStart = text.rfind('\n', at) + 1;
    const std::string indent = text.substr(lineStart, at - lineStart);
    text.insert(text.find('\n', at) + 1, indent +
                                             "<Parameter id=\"8\" userMin=\"-12.5\" userMax=\"-2\" "
                                             "lockedForRandom=\"false\" mutationFactor=\"0.25\">3</Parameter>\n");
    auto loaded = loadText(text);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(layoutText(*loaded), text);
}

TEST_F(LayoutRoundTripTest, ASecondCopyOfLiveUIDsIsRebuiltUnderFreshUIDsAndConnectsItself) {
    auto patch = buildPatch();
    const std::string text = layoutText(*patch);
    auto copy = loadText(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getUID(), patch->getUID());
    ASSERT_EQ(copy->getLinkList().size(), 2u);
    for (const LinkInfo& link : copy->getLinkList()) {
        EXPECT_TRUE(copy->containsUID(link.producerId, false));
        EXPECT_TRUE(copy->containsUID(link.listenerId, false));
    }
}

}  // namespace
}  // namespace quorel
