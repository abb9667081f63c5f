/*
 * Builds patches in memory, writes them out as layout XML, loads that XML back and compares the
 * two sides as bytes, as objects or as texts. The fixture makes two kinds of patch: one with many
 * sorts of parts (links, ports, presets, an adapter, a placeholder), and one that puts a chosen
 * string in each of ten text places, which textsOf collects again after a load. Several tests edit
 * the written text before loading it, to stand for files from other writers. UIDs are shared
 * state: a patch still alive when its own text is loaded makes the loaded copy take fresh UIDs, so
 * a byte comparison needs the source destroyed first. Where xmllint is installed, it serves as a
 * second reader of the same file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/DorvelPorts.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/UnknownDorvel.h"
#include "core/VirtualParameter.h"
#include "base/OutsideXML.h"
#include "engine/DSPAdapter.h"
#include "persistence/Selection.h"
#include "platform/cf/TextEncoding.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using test::layout::Instance;
using test::layout::layoutText;
using test::layout::probeType;

// Every kind of text a layout holds: names, a file path, custom data, a preset name, a pin label,
// a group's author and folder, an exported parameter's name and a text value.
struct PatchTexts {
    // The order matters: uniform fills these ten strings by position and fieldsOf lists them in
    // the same order. A field added here needs an entry in both, in textsOf and textPatch, and in
    // the count of 10 that one test expects.
    std::string groupName, moduleName, filePath, customData, presetName, label, author, folder, exportedName,
        textValue;
};

// Collects the texts from a patch shaped like the one textPatch builds. A part that did not
// survive the load leaves its field empty, so the loss shows up as a mismatch in the comparison
// with the expected texts. If two members are of the same kind, the later one wins.
PatchTexts textsOf(DorvelGroup& top) {
    PatchTexts texts;
    texts.groupName = top.getName();
    for (const auto& entry : top.getMembers()) {
        Dorvel* member = entry.second;
        // The kind of member decides which fields it fills. Whatever is neither a group nor a
        // placeholder is taken for the probe module, whose parameter 1 is used without a null
        // check, so this does not suit a patch with other kinds of modules.
        if (auto* sub = dynamic_cast<DorvelGroup*>(member)) {
            if (!sub->getPorts(portInput).empty()) texts.label = sub->getPorts(portInput)[0].name;
            texts.author = sub->getAuthor();
            texts.folder = sub->getDisplayPath();
            // The ids 5 here and 7 below are the ones textPatch gives to the exported parameter
            // and to the placeholder's text value; they have to change together.
            if (Parameter* exported = sub->getParameter(5)) texts.exportedName = exported->getName();
        } else if (dynamic_cast<UnknownDorvel*>(member) != nullptr) {
            if (Parameter* text = member->getParameter(7)) text->getValueText(texts.textValue);
        } else {
            texts.moduleName = member->getName();
            member->getParameter(1)->getValueText(texts.filePath);
            texts.customData = member->getAttribute("Comment");
            if (!member->getPresets().empty()) texts.presetName = member->getPresets()[0]->name;
        }
    }
    return texts;
}

// What the command prints on its standard output, without the line feed that ends it.
std::string outputOf(const std::string& command) {
    // Stays empty when the pipe cannot be opened, so a failed command appears as a wrong text in
    // the caller's comparison.
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        // Appends by the count read and not as a C string, so the bytes arrive as they are; a
        // count of 0, at the end or on an error, ends the loop.
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
        ::pclose(pipe);
    }
    // Takes off one line feed at most. Line feeds inside the text stay, which the cases with a
    // line end in the middle of a text depend on.
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// The same text in all ten places, so one comparison shows which of them treats a character
// differently.
PatchTexts uniform(const std::string& text) { return {text, text, text, text, text, text, text, text, text, text}; }

// The value of every field, in the order of PatchTexts, for messages and comparisons.
std::vector<std::string> fieldsOf(const PatchTexts& t) {
    return {t.groupName, t.moduleName, t.filePath,  t.customData,   t.presetName,
            t.label,     t.author,     t.folder,    t.exportedName, t.textValue};
}

// Holds what a load and a save need, and the two patch builders. Each test gets a fresh fixture,
// so its log lines, its folder and its instance are not shared with another test.
class LayoutRoundTripTest : public ::testing::Test {
protected:
    // Creates a module of the given type, initialises it and hands it to the parent. The pointer
    // returned is only for setting the module up further and for linking it; the tests do not
    // delete it.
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
        // Three placements, one with a whole x and two with fractions: the tests count them after
        // a load and look for x="20.5" with y="2" in the file.
        for (float x : {10.0f, 20.5f, 30.25f}) a->addPlacement(WindowPlacement{x, 2.0f, 120.0f, 60.0f});
        a->setParameter(0, "0.25");
        a->setParameter(1, "/tmp/caf\xC3\xA9 <1>.wav");
        a->setAttribute("Note", "a & b");
        Dorvel* c = make(probeType, *top);
        // A mode other than the default, so that the file has a mode word besides "process" to
        // write and read back.
        c->setMode(Dorvel::modeBypass, false);

        auto* sub = new DorvelGroup(top.get());
        sub->init(&instance, instance.getDSPInfo());
        top->addDorvel(sub);
        // These counts give the group two input ports, which is the number checked after the load;
        // the first of them gets the label "In L".
        sub->setChannels(1, 1, 0, 0, 1, 0, 0, 0, 0, 0);
        sub->setPortName(0, 0, "In L");
        sub->setZoom(1.5);
        sub->setAuthor("Someone");
        sub->setVersion(2, 3);
        Dorvel* b = make(probeType, *sub);
        // Parameter 0 of the inner module appears on the group as parameter 5, under its own name
        // and with control kind 14. The module must exist before this, since the virtual parameter
        // is built on its parameter.
        sub->insertVirtualParameter(new VirtualParameter(sub, 5, b->getParameter(0), "Exported", 14));

        bool refused = false;
        // No factory knows this type, so the result is a placeholder. The accented letter in the
        // type id makes the id itself go through the text conversion.
        Dorvel* module =
            Factory::instance()->newInstanceOrPlaceholder(&instance, "com.vendor.Missing\xC3\xA9", "", refused);
        auto* placeholder = dynamic_cast<UnknownDorvel*>(module);
        EXPECT_NE(placeholder, nullptr);
        // The port counts are set before init and createChannels. With one sample input in front,
        // the two discrete inputs are ports 1 and 2, which is why the cable made further down
        // names port 2.
        placeholder->setPortCount(portInput, portSample, 1);
        placeholder->setPortCount(portInput, portDiscrete, 2);
        placeholder->setPortCount(portOutput, portDiscrete, 1);
        placeholder->init(&instance, instance.getDSPInfo());
        placeholder->createChannels();
        placeholder->setParameter(7, "hello");
        // One feedback pair, written as two UIDs with a comma between them. The test on repeated
        // saves counts that comma to see that there is still one pair.
        placeholder->setAttribute("MIDIFeedback", a->getUID() + "," + c->getUID());
        top->addDorvel(placeholder);

        auto* wrapped = new DorvelGroup(nullptr);
        wrapped->init(&instance, instance.getDSPInfo());
        wrapped->applyName("At double rate");
        make(probeType, *wrapped);
        // The inner settings of the adapter: the rate of 88200, the block size of 128 and the
        // multiplier of 2.0 given below are what the test of the parts expects to find after a
        // load.
        DSPInfo doubled(88200, 128, 512, 2, 0, true);
        auto* adapter = new DSPAdapter(&instance, wrapped, &doubled, 1, 2.0);
        EXPECT_TRUE(adapter->init(&instance, instance.getDSPInfo()));
        top->addDorvel(adapter);

        a->addPreset(false, true);
        // Changed after the preset was added, so the current value is no longer the 0.25 that was
        // set when the preset was made.
        a->setParameter(0, "0.125");
        top->addPreset(false, true);
        // A placeholder never runs, so the top group (which holds one) is no working sync source.
        auto* deep = new DorvelGroup(sub);
        deep->init(&instance, instance.getDSPInfo());
        sub->addDorvel(deep);
        deep->setSyncSource(sub);
        sub->addListener(deep);

        // Cables name their ends by UID and port number, so they come after the modules have been
        // added to the top group. Two are made here, and the tests count two after a load.
        EXPECT_TRUE(top->linkDorvels(LinkInfo{a->getUID(), 0, c->getUID(), 1}, true));
        // a's discrete output (port 1) into the placeholder's second discrete input (port 2).
        EXPECT_TRUE(top->linkDorvels(LinkInfo{a->getUID(), 1, placeholder->getUID(), 2}, true));
        ParameterPool::instance()->linkParameters(a->getParameter(0), c->getParameter(0), nullptr, true);
        // Ties a parameter of the placeholder to one of a real module, so the link has an end
        // whose type is unknown.
        ParameterPool::instance()->linkParameters(placeholder->getOrCreateParameter(7), c->getParameter(2), nullptr,
                                                  true);
        return top;
    }

    // A patch holding each of the texts where a layout keeps it.
    std::unique_ptr<DorvelGroup> textPatch(const PatchTexts& texts) {
        // The smallest patch with a place for each field: the top group, a probe with a preset, a
        // subgroup with one input pin and an exported parameter, and a placeholder. The ids 5 and
        // 7 and the attribute "Comment" are the ones textsOf looks up.
        auto top = std::make_unique<DorvelGroup>(nullptr);
        top->init(&instance, instance.getDSPInfo());
        top->applyName(texts.groupName);
        Dorvel* probe = make(probeType, *top);
        probe->applyName(texts.moduleName);
        probe->setParameter(1, texts.filePath);
        probe->setAttribute("Comment", texts.customData);
        probe->addPreset(false, true);
        // The preset must be there before it can be renamed. Its name ends up inside the
        // compressed presets, so searching or replacing in the layout text does not reach it.
        probe->renamePreset(0, texts.presetName);
        auto* sub = new DorvelGroup(top.get());
        sub->init(&instance, instance.getDSPInfo());
        top->addDorvel(sub);
        sub->setChannels(1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        sub->setPortName(0, 0, texts.label);
        sub->setAuthor(texts.author);
        sub->setDisplayPath(texts.folder);
        Dorvel* inner = make(probeType, *sub);
        sub->insertVirtualParameter(new VirtualParameter(sub, 5, inner->getParameter(0), texts.exportedName, 14));
        bool refused = false;
        Dorvel* placeholder = Factory::instance()->newInstanceOrPlaceholder(&instance, "com.vendor.Gone", "", refused);
        placeholder->init(&instance, instance.getDSPInfo());
        placeholder->setParameter(7, texts.textValue);
        top->addDorvel(placeholder);
        return top;
    }

    // Loads a layout through a real file and gives the caller ownership of the result, or null
    // when the load fails. Every call writes over the same layout.dorvel, and the file stays there
    // afterwards, so xmllint reads whatever text was loaded last.
    std::unique_ptr<DorvelGroup> loadText(const std::string& text) {
        const std::string path = folder.file("layout.dorvel");
        // The stream is a temporary that is closed at the end of this statement, so the whole text
        // is in the file before the reader opens it. Binary mode keeps the bytes as given on every
        // platform.
        std::ofstream(path, std::ios::binary) << text;
        XMLSerializer reader;
        return std::unique_ptr<DorvelGroup>(reader.load(path, &instance, nullptr));
    }

    // Members are destroyed in reverse order: the instance goes first, while the registry scope,
    // the folder and the log still exist. Patches are locals of the tests, so they are gone before
    // any of these.
    test::LogCapture log;
    test::TempFolder folder;
    test::layout::RegistryScope registry;
    Instance instance;
};

// The first save and the second must be the same bytes, and a third load and save must not drift
// either. This covers what the writer puts in the file; the next test checks that the parts
// themselves arrive.
TEST_F(LayoutRoundTripTest, ALayoutTheWriterMadeLoadsAndSavesBackByteForByte) {
    std::string first;
    {
        // The inner block destroys the patch before its text is loaded. Were it still alive, its
        // UIDs would be taken, the loaded copy would get fresh ones and the two texts would
        // differ.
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
    // The registry's own line for the type no factory knows and the media file that is not there
    // are the only complaints.
    for (const std::string& line : log.texts("E:"))
        EXPECT_TRUE(line.find("nothing found for type: com.vendor.Missing\xC3\xA9") != std::string::npos ||
                    line.find("media file not found: ") != std::string::npos)
            << line;
}

// Checks the loaded objects against the values buildPatch set. Equal bytes alone could not show a
// part that the writer leaves out, because it would be missing from both texts.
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
    // Two probes, the subgroup, the placeholder and the adapter. The inner probe and the deep
    // group belong to the subgroup and are not counted here.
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
    // The one cable into the placeholder, from the first probe's discrete output. The other cable
    // joins the two probes.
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
    // Compares with the subgroup found in the loaded patch, so the sync source must have been
    // resolved to the new object. The cast is there because the getter's result is compared as a
    // SyncSource pointer.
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

// Pins the exact form of the file: declaration, quoting, tabs, line feeds and number format. A
// change in the writer that still loads well can fail here.
TEST_F(LayoutRoundTripTest, TheFileIsLatin1WithEntitiesTabsAndLineFeedsOnly) {
    auto patch = buildPatch();
    const std::string text = layoutText(*patch);
    // Searching backwards from position 0 can match only at the very start, so this says that the
    // text begins with these two lines.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout xmlns:xsi=", 0), 0u);
    EXPECT_NE(text.find(" xsi:noNamespaceSchemaLocation='Dorvel.xsd' scaleFactor=\"-1\">\n"), std::string::npos);
    EXPECT_NE(
        text.find("\t<DorvelGroup id=\"" + patch->getUID() +
                  "\" displayName=\"Main &quot;patch&quot; &amp; &lt;more&gt;\" zoom=\"1\" processingMode=\"process\" "
                  "version=\"1.0\">\n"),
        std::string::npos);
    // The two UTF-8 bytes C3 A9 of the name have become the single Latin-1 byte E9.
    EXPECT_NE(text.find("displayName=\"Probe A \xE9\""), std::string::npos);
    EXPECT_NE(text.find(">/tmp/caf\xE9 &lt;1&gt;.wav</Parameter>"), std::string::npos);
    EXPECT_NE(text.find("\t\t\t<Geometry x=\"20.5\" y=\"2\" w=\"120\" h=\"60\"/>\n"), std::string::npos);
    EXPECT_NE(text.find("numDiscIn=\"2\" numDiscOut=\"1\"/>"), std::string::npos);
    EXPECT_NE(text.find("\t<Automation id=\"Automation\"/>\n"), std::string::npos);
    EXPECT_NE(text.find("type=\"com.vendor.Missing\xE9\""), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The closing tag has 14 characters and the line feed is the fifteenth, so nothing may follow
    // it.
    EXPECT_EQ(text.substr(text.size() - 15), "</BoardLayout>\n");
    // Passthrough is the word of mode 2.
    EXPECT_NE(text.find("processingMode=\"passthrough\""), std::string::npos);
}

// A character that Latin-1 holds is written as one byte, one beyond it as a decimal reference: the
// euro sign, U+20AC, becomes &#8364; because 0x20AC is 8364. The loaded texts must again equal the
// UTF-8 the patch was given.
TEST_F(LayoutRoundTripTest, TextsBeyondLatin1AreWrittenAsCharacterReferencesAndReadBackWhole) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> written;  // what the file holds for it
    } cases[] = {
        {"Latin-1 only", "Caf\xC3\xA9", {"Caf\xE9"}},
        {"the euro sign and quotes", "Caf\xC3\xA9 \"q\" \xE2\x82\xAC", {"Caf\xE9 &quot;q&quot; &#8364;"}},
        {"beyond the BMP", "x \xF0\x9F\x98\x80 y", {"x &#128512; y"}},
        // Raw inside an attribute, another reader would make each a space.
        {"a tab and line ends", "a\tb\nc\rd", {"a&#9;b&#10;c&#13;d"}},
    };
    // Without the tool, the checks on the writer and on our own reader still run for each case;
    // the test then ends as skipped, to show that the second reader had no say.
    const bool xmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The patch is a temporary that dies at the end of this statement, so its UIDs are free
        // again when the text is loaded below.
        const std::string text = layoutText(*textPatch(uniform(c.text)));
        // The file is what it declares: no byte of a UTF-8 sequence, only Latin-1 and references.
        EXPECT_EQ(text.find("\xC3\xA9"), std::string::npos);
        EXPECT_EQ(text.find("\xE2\x82\xAC"), std::string::npos);
        EXPECT_EQ(text.find("\xF0\x9F"), std::string::npos);
        size_t count = 0;
        for (size_t at = text.find(c.written[0]); at != std::string::npos; at = text.find(c.written[0], at + 1))
            ++count;
        EXPECT_GE(count, 9u) << text;  // all but the preset name, which is inside the compressed presets

        auto loaded = loadText(text);
        ASSERT_NE(loaded, nullptr);
        const std::vector<std::string> expected(10, c.text);
        EXPECT_EQ(fieldsOf(textsOf(*loaded)), expected);

        // Another reader takes the same texts from the file (in UTF-8, as xmllint prints them).
        if (!xmllint) continue;
        // string() takes the first match in document order. The outer probe was added before the
        // subgroup, so its name is found and not the inner probe's. The queries use single quotes
        // because the shell command wraps them in double quotes.
        for (const char* query : {"string(/BoardLayout/DorvelGroup/@displayName)",
                                  "string(//Dorvel[@type='com.test.layout.Probe']/@displayName)",
                                  "string(//CustomData[@name='Comment'])", "string(//DorvelGroup/@author)"}) {
            EXPECT_EQ(outputOf("xmllint --xpath \"" + std::string(query) + "\" " + folder.file("layout.dorvel")),
                      c.text)
                << query;
        }
    }
    if (!xmllint) GTEST_SKIP() << "xmllint is missing (scripts/install-deps.sh installs it): no second reader";
}

// A character XML does not allow reads as U+FFFD wherever a layout holds it, as a reference or raw
// (as older writers left control characters), and so do a reference the parser cannot read and
// bytes of a UTF-8 file that are no UTF-8; the file saved then is XML that another reader takes
// and that saves back byte for byte.
TEST_F(LayoutRoundTripTest, CharactersXMLDoesNotAllowReadAsU_FFFDAndTheSavedFileIsXML) {
    const std::string replaced = "\xEF\xBF\xBD";
    // The cases sit on both sides of each limit: D7FF is allowed and D800 is not, 10FFFF is
    // allowed and 110000 is not. The value 100000041 does not fit in 32 bits; cut to its low 32
    // bits it would be 41, the letter A, so it shows whether the parser notices the overflow.
    const struct {
        std::string written;  // in the file, between "a" and "b"
        std::string read;
        bool utf8 = false;  // the file declares UTF-8
    } cases[] = {
        {"&#-1;", replaced},
        {"&#x;", replaced},
        {"&#x-1;", replaced},
        {"\xED\xA0\x80", replaced, true},  // a lone surrogate
        {"\xC0\xAF", replaced, true},       // an overlong form
        {"\xE9", replaced, true},           // a Latin-1 byte
        {"\xC3\xA9", "\xC3\xA9", true},
        {"&#xD800;", replaced},
        {"&#xDFFF;", replaced},
        {"&#1;", replaced},
        {"&#x1F;", replaced},
        {"&#0;", replaced},
        {"&#xFFFE;", replaced},
        {"&#xFFFF;", replaced},
        {"&#x110000;", replaced},
        {"&#x200000;", replaced},
        {"&#x100000041;", replaced},
        {"\x01", replaced},
        {"\x1F", replaced},
        {"&#x9;", "\t"},
        {"&#xA;", "\n"},
        {"&#xD7FF;", "\xED\x9F\xBF"},
        {"&#xFFFD;", replaced},
        {"&#x10000;", "\xF0\x90\x80\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#233;", "\xC3\xA9"},
        {"&#x20AC;", "\xE2\x82\xAC"},
    };
    const bool xmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;
    const std::string path = folder.file("layout.dorvel");
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.written));
        // Saved with a plain marker first and edited afterwards, since the writer itself would
        // escape or convert the characters under test.
        std::string text = layoutText(*textPatch(uniform("MARKER")));
        // The search goes on from the same position, which ends because the replacement does not
        // contain the marker. For "&#1;" each place then holds "a&#1;b", and the letters on both
        // sides show that the reader neither stops early nor swallows a neighbour.
        for (size_t at = text.find("MARKER"); at != std::string::npos; at = text.find("MARKER", at))
            text.replace(at, 6, "a" + c.written + "b");
        // Only the name in the declaration changes, so the raw bytes of the case are taken as
        // UTF-8. Under the Latin-1 declaration each byte would be a character of its own and none
        // of them malformed.
        if (c.utf8) text.replace(text.find("ISO-8859-1"), 10, "UTF-8");
        // The log keeps growing from case to case, so this count marks where the lines of the
        // present load begin.
        const size_t linesBefore = log.texts("E:").size();
        auto loaded = loadText(text);
        ASSERT_NE(loaded, nullptr);
        PatchTexts expected = uniform("a" + c.read + "b");
        expected.presetName = "MARKER";  // inside the compressed presets
        EXPECT_EQ(fieldsOf(textsOf(*loaded)), fieldsOf(expected));
        auto complaints = [&] {
            const std::vector<std::string> lines = log.texts("E:");
            return std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                                 [](const std::string& line) { return line.find("XML does not allow") != line.npos; });
        };
        // One complaint for the whole load, although nine texts hold the character. A written
        // U+FFFD is an allowed character that reads as itself, so it gives the same text but no
        // complaint.
        EXPECT_EQ(complaints(), c.read == replaced && c.written != "&#xFFFD;" ? 1 : 0);

        const std::string saved = layoutText(*loaded);
        // Frees the UIDs before the saved text is loaded, which the byte comparison below needs.
        loaded.reset();
        // Tabs and line feeds also lay out the file, so they may stand raw. Any other byte below
        // 0x20, a carriage return included, may not.
        EXPECT_TRUE(std::none_of(saved.begin(), saved.end(),
                                 [](char b) { return static_cast<unsigned char>(b) < 0x20 && b != '\t' && b != '\n'; }))
            << "a raw control character";
        const size_t linesSaved = log.texts("E:").size();
        auto again = loadText(saved);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(layoutText(*again) == saved) << "the saved file changes on its next load and save";
        EXPECT_EQ(fieldsOf(textsOf(*again)), fieldsOf(expected));
        const std::vector<std::string> lines = log.texts("E:");
        // Counts from the second load on and leaves out the missing media file. One line remaining
        // also means that the saved file no longer holds a character to complain about.
        EXPECT_EQ(std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(linesSaved), lines.end(),
                                [](const std::string& line) { return line.find("media file not found: ") == line.npos; }),
                  1)
            << "only the registry's line for the missing type, beside the media file that is not there";

        // The saved file is well-formed to another reader, which takes the element texts alike.
        if (!xmllint) continue;
        // The path holds the saved text by now, because the last load wrote it there.
        EXPECT_EQ(std::system(("xmllint --noout " + path + " 2>/dev/null").c_str()), 0) << "xmllint refuses the file";
        EXPECT_EQ(outputOf("xmllint --xpath \"string(//CustomData[@name='Comment'])\" " + path), "a" + c.read + "b");
    }
    if (!xmllint) GTEST_SKIP() << "xmllint is missing (scripts/install-deps.sh installs it): no second reader";
}

// Older writers put names, paths and the preset name in ISO-8859-1, left a text with a character
// beyond it in its UTF-8 bytes, and put labels, authors, folders, custom data and text values in
// unconverted UTF-8; such a file reads as it always has.
TEST_F(LayoutRoundTripTest, AnOlderFilesTextsReadAsTheyAlwaysDid) {
    const std::string cafe = "Caf\xC3\xA9";
    const std::string euro = "Caf\xC3\xA9 \xE2\x82\xAC";
    // The field is a pointer to member, so one loop can put the marker in, and expect the result
    // in, whichever text the case names. There is no case for the preset name, which the marker
    // search cannot reach.
    const struct {
        const char* what;
        std::string PatchTexts::*field;
        std::string written;  // the field's text as the older file holds it
        std::string read;
    } cases[] = {
        {"a group's name in Latin-1", &PatchTexts::groupName, "Caf\xE9", cafe},
        {"a module's name in Latin-1", &PatchTexts::moduleName, "Caf\xE9", cafe},
        {"a module's name as a character reference", &PatchTexts::moduleName, "Caf&#233;", cafe},
        {"a name beyond Latin-1, left in UTF-8", &PatchTexts::moduleName, euro, "Caf\xC3\x83\xC2\xA9 \xC3\xA2\xC2\x82\xC2\xAC"},
        {"a file path in Latin-1", &PatchTexts::filePath, "/tmp/caf\xE9.wav", "/tmp/caf\xC3\xA9.wav"},
        {"an exported parameter's name in Latin-1", &PatchTexts::exportedName, "Caf\xE9", cafe},
        {"custom data in UTF-8", &PatchTexts::customData, euro, euro},
        {"a pin label in UTF-8", &PatchTexts::label, euro, euro},
        {"an author in UTF-8", &PatchTexts::author, euro, euro},
        {"a folder in UTF-8", &PatchTexts::folder, euro, euro},
        {"a text value in UTF-8", &PatchTexts::textValue, euro, euro},
        {"a text value in ASCII", &PatchTexts::textValue, "plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written with a marker in the field, then given the older bytes in its place.
        PatchTexts texts = uniform("same");
        // The other nine fields hold "same", so the comparison also shows that an odd byte in one
        // text leaves its neighbours alone. For a name left in UTF-8, each byte reads as a Latin-1
        // character: C3 A9 comes back as C3 83 C2 A9, while the same bytes in an author come back
        // unchanged.
        texts.*c.field = "MARKER";
        std::string text = layoutText(*textPatch(texts));
        const size_t at = text.find("MARKER");
        ASSERT_NE(at, std::string::npos);
        // The marker must occur just once, or the replacement could land in a different place from
        // the one the case means.
        ASSERT_EQ(text.find("MARKER", at + 1), std::string::npos);
        text.replace(at, 6, c.written);
        auto loaded = loadText(text);
        ASSERT_NE(loaded, nullptr);
        PatchTexts expected = uniform("same");
        expected.*c.field = c.read;
        EXPECT_EQ(fieldsOf(textsOf(*loaded)), fieldsOf(expected));
    }
}

// The clipboard carries characters: what a copy puts there is the UTF-8 it declares, and a paste
// gives every text of the selection back, also from a text whose declaration another program left.
TEST_F(LayoutRoundTripTest, ASelectionsTextsComeBackWholeThroughTheClipboard) {
    // Has letters within Latin-1, the euro sign and a character beyond the BMP, so the document
    // holds single bytes and references side by side.
    const std::string text = "Caf\xC3\xA9 \xC3\xBC 20\xC2\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80";
    auto patch = textPatch(uniform(text));
    std::vector<SelectedObject> objects;
    // Only the members are selected, not the top group, so its name does not travel. That is why
    // the target's own name is expected after the paste.
    for (const auto& entry : patch->getMembers())
        objects.push_back(SelectedObject{SelectedObject::Kind::moduleBox, entry.second, {}});
    std::ostringstream out;
    SelectionSerializer().saveSelection(objects, out);
    const std::string document = out.str();
    ASSERT_NE(document.find("Caf\xE9"), std::string::npos) << "the document itself is Latin-1";

    const std::string copied = selectionClipboardText(document);
    EXPECT_TRUE(cf::isValidUTF8(copied));
    EXPECT_EQ(outsideXMLEncoding(copied), TIXML_ENCODING_UTF8) << copied.substr(0, 60);
    EXPECT_EQ(selectionClipboardText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DorvelSelection/>"),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DorvelSelection/>")
        << "an ASCII document goes as it is";
    // The document's characters under the declaration it was written with, as a program that
    // carries characters may give them back.
    const std::string characters = cf::latin1ToUTF8(document);
    const size_t body = characters.find("<DorvelSelection");
    ASSERT_NE(body, std::string::npos);
    const struct {
        const char* what;
        std::string clipboard;
    } cases[] = {
        {"as copied", copied},
        {"declared ISO-8859-1", characters},
        {"without a declaration", characters.substr(body)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new group for each form, so texts from an earlier paste cannot make a later comparison
        // pass.
        DorvelGroup target(nullptr);
        target.init(&instance, instance.getDSPInfo());
        target.applyName("Target");
        ASSERT_TRUE(SelectionSerializer().loadSelection(selectionFromClipboardText(c.clipboard), target, &instance,
                                                        nullptr, false, nullptr, false));
        PatchTexts expected = uniform(text);
        expected.groupName = "Target";
        EXPECT_EQ(fieldsOf(textsOf(target)), fieldsOf(expected));
    }
}

// Saves and loads three times, because growth shows best when repeated: a pair doubled on each
// round would be 8 lines at the end instead of 1.
TEST_F(LayoutRoundTripTest, PlaceholderFeedbackPairsDoNotDoubleOnEachSaveAndLoad) {
    std::string text;
    {
        auto patch = buildPatch();
        text = layoutText(*patch);
    }
    // Each round's patch is destroyed before the next load, so the rounds keep the same UIDs.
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
        // The file having one line is not enough: the attribute in memory must hold one pair too,
        // that is two UIDs and a single comma.
        const std::string pairs = entry.second->getAttribute("MIDIFeedback");
        EXPECT_EQ(std::count(pairs.begin(), pairs.end(), ','), 1) << pairs;
    }
}

// The text is edited to hold ranges that buildPatch does not set, then must come back byte for
// byte. The placeholder does not know the parameters of the missing type, so it has to keep what
// it read, including a range that is wholly negative.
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
    // Copies the indentation of the line for parameter 7, so the added line for parameter 8 looks
    // as the writer would lay it out. Any difference in spacing would fail the comparison even
    // with the right values.
    const size_t lineStart = text.rfind('\n', at) + 1;
    const std::string indent = text.substr(lineStart, at - lineStart);
    text.insert(text.find('\n', at) + 1, indent +
                                             "<Parameter id=\"8\" userMin=\"-12.5\" userMax=\"-2\" "
                                             "lockedForRandom=\"false\" mutationFactor=\"0.25\">3</Parameter>\n");
    auto loaded = loadText(text);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(layoutText(*loaded), text);
}

// Unlike in the byte comparisons, the first patch stays alive here on purpose, so the UIDs in the
// text are already in use when it is loaded.
TEST_F(LayoutRoundTripTest, ASecondCopyOfLiveUIDsIsRebuiltUnderFreshUIDsAndConnectsItself) {
    auto patch = buildPatch();
    const std::string text = layoutText(*patch);
    auto copy = loadText(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getUID(), patch->getUID());
    ASSERT_EQ(copy->getLinkList().size(), 2u);
    // Both ends of each cable must be found in the copy. A cable that kept the UIDs from the file
    // would name modules of the first patch, and this check would fail.
    for (const LinkInfo& link : copy->getLinkList()) {
        EXPECT_TRUE(copy->containsUID(link.producerId, false));
        EXPECT_TRUE(copy->containsUID(link.listenerId, false));
    }
}

}  // namespace
}  // namespace quorel
