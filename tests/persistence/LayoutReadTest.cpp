/*
 * Writes layout texts to a temporary file, loads them with XMLSerializer and checks both what was
 * built and what was logged as an error. The fixture's load() gives the group or null, and
 * logged() searches the error lines of the whole test. Three outcomes are kept apart: a text that
 * is no layout gives null, a damaged part is logged while the rest is built, and a module that
 * cannot be made becomes an UnknownDorvel that keeps its data. Further tests cover windows and
 * placements, the media files a layout may name, absurd nesting and saving.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/DorvelPorts.h"
#include "core/Preferences.h"
#include "core/UnknownDorvel.h"
#include "core/VirtualParameter.h"
#include "engine/MediaPoolInterface.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using test::layout::Instance;
using test::layout::layoutText;

// Takes up rows 1 and 2 of a layout and leaves BoardLayout open, so a text that starts with it
// must close that element itself. The row number expected for a damaged layout counts from here.
constexpr const char* header =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xsi:noNamespaceSchemaLocation='Dorvel.xsd' scaleFactor=\"-1\">\n";

class LayoutReadTest : public ::testing::Test {
protected:
    // The caller owns the group. The file is cut to nothing and written anew on each call, so one
    // test can load several texts in turn. When a windows list is given, the loader adds the
    // modules whose windows are to be shown.
    std::unique_ptr<DorvelGroup> load(const std::string& text, std::vector<Dorvel*>* windows = nullptr) {
        const std::string path = folder.file("layout.dorvel");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        XMLSerializer reader;
        return std::unique_ptr<DorvelGroup>(reader.load(path, &instance, windows));
    }
    bool logged(const std::string& piece) const {
        for (const std::string& line : log.texts("E:"))
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }

    // Members are destroyed in reverse order, so the log, declared first, is still there while the
    // instance and the registry go. A group held by a test is a local of the test body and is gone
    // before the instance it was loaded with.
    test::LogCapture log;
    test::TempFolder folder;
    test::layout::RegistryScope registry;
    Instance instance;
};

TEST_F(LayoutReadTest, WhatIsNoLayoutGivesNothingAndSaysWhy) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Text that is not well-formed, cut off or empty is told of as unreadable. Well-formed XML
    // gets further and fails on its content: a preset file has the wrong root, and a BoardLayout
    // with just an Automation element has no group to return.
    const Case cases[] = {
        {"this is not XML <<<", "XMLSerializer::load cannot read"},
        {"<?xml version=\"1.0\"?>\n<DorvelPresets/>\n", "is not a layout"},
        {"<?xml version=\"1.0\"?>\n<BoardLayout><Automation id=\"Automation\"/></BoardLayout>\n", "no DorvelGroup"},
        {"<?xml version=\"1.0\"?>\n<BoardLayout><DorvelGroup id=\"UID_1\"><Dorvel", "XMLSerializer::load cannot read"},
        {"", "XMLSerializer::load cannot read"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.text), nullptr) << c.text;
        EXPECT_TRUE(logged(c.error)) << c.text;
    }
    // A file that does not exist gives null like a damaged one, and the log has to name it.
    XMLSerializer reader;
    EXPECT_EQ(reader.load(folder.file("missing.dorvel"), &instance, nullptr), nullptr);
    EXPECT_TRUE(logged("missing.dorvel"));
}

TEST_F(LayoutReadTest, AnUnreadableLayoutIsLoggedWithTheRowWhereReadingStopped) {
    // The header is rows 1 and 2, the group row 3 and the whole module row 4, so the tag that is
    // never closed before Geometry is in row 5. Adding a line to the header moves the expected
    // row.
    const std::string text = std::string(header) +
                             "\t<DorvelGroup id=\"UID_1\">\n"
                             "\t\t<Dorvel id=\"UID_2\" type=\"com.vendor.Kind\"/>\n"
                             "\t\t<Dorvel id=\"UID_3\" <Geometry/>\n"
                             "\t</DorvelGroup>\n"
                             "</BoardLayout>\n";
    EXPECT_EQ(load(text), nullptr);
    EXPECT_TRUE(logged("it is not a layout file, or it is damaged (Error reading Attributes at row 5, column ")) << ::testing::PrintToString(log.texts("E:"));
}

TEST_F(LayoutReadTest, DamagedPartsAreLoggedAndTheRestIsBuilt) {
    const std::string text =
        std::string(header) +
        "\t<DorvelGroup id=\"UID_900001\" displayName=\"Main\" zoom=\"abc\" processingMode=\"sideways\" "
        "version=\"x\">\n"
        "\t\t<Geometry x=\"1e999\" y=\"2\" w=\"1e40\" h=\"0.5\"/>\n"
        "\t\t<Dorvel id=\"UID_900002\" displayName=\"no type\"/>\n"
        "\t\t<Dorvel id=\"UID_9&quot;00\" type=\"com.vendor.Gone\" displayName=\"Gone\">\n"
        "\t\t\t<ChannelConfig numSampleIn=\"999999999\" numMidiOut=\"-4\" numDiscreteIn=\"3\"/>\n"
        "\t\t\t<Parameter id=\"3\" userMin=\"1e999\" userMax=\"zz\" mutationFactor=\"q\">1</Parameter>\n"
        "\t\t\t<Parameter>no id</Parameter>\n"
        "\t\t\t<CustomData>no name</CustomData>\n"
        "\t\t\t<Unknown what=\"ever\"/>\n"
        "\t\t</Dorvel>\n"
        "\t\t<Dorvel id=\"UID_900004\" type=\"com.test.layout.Probe\" displayName=\"P\">\n"
        "\t\t\t<Parameter id=\"77\">9</Parameter>\n"
        "\t\t</Dorvel>\n"
        "\t\t<DSPAdapter id=\"UID_900005\" sampleRateMultiplier=\"-3\"/>\n"
        "\t\t<Link producerId=\"UID_900004\" producerChannel=\"-1\" listenerId=\"UID_nobody\"/>\n"
        "\t\t<Link/>\n"
        "\t\t<VirtualParameter id=\"4\" source=\"UID_nobody\" param=\"0\"/>\n"
        "\t\t<VirtualParameter id=\"-2\" source=\"UID_900004\" param=\"0\" GUI=\"knob\"/>\n"
        "\t</DorvelGroup>\n"
        "\t<SyncLink source=\"UID_900001\" destination=\"UID_900001\"/>\n"
        "\t<ParameterLink producerId=\"UID_nobody\" producerParamId=\"0\" listenerId=\"UID_900004\"/>\n"
        "\t<SyncLink source=\"UID_nobody\"/>\n"
        "\t<MIDIFeedback/>\n"
        "\t<Mystery/>\n"
        "</BoardLayout>\n";
    // No damage below the root costs the whole load: each bad part falls back to a default or is
    // left out, and its neighbours are still read.
    auto group = load(text);
    ASSERT_NE(group, nullptr);
    EXPECT_DOUBLE_EQ(group->getZoom(), 1.0);
    EXPECT_EQ(group->getMode(), 0u);
    ASSERT_EQ(group->getPlacements().size(), 1u);
    // The x of 1e999 overflows a double. The width of 1e40 fits a double but not a float, whose
    // largest value is about 3.4e38. The height of 0.5 is refused as a placement size, though a
    // window position keeps it. All three become 0, and the placement itself stays.
    EXPECT_EQ(group->getPlacements()[0].x, 0.0f);
    EXPECT_EQ(group->getPlacements()[0].width, 0.0f);
    EXPECT_EQ(group->getPlacements()[0].height, 0.0f);
    EXPECT_TRUE(group->getLinkList().empty());
    // The two members are the placeholder and the probe. The module without a type and the
    // DSPAdapter with no group inside it are left out.
    EXPECT_EQ(group->getMembers().size(), 2u);
    // The group already has a parameter -2, so the layout's VirtualParameter of that id is refused
    // and does not take its place.
    EXPECT_EQ(dynamic_cast<VirtualParameter*>(group->getParameter(-2)), nullptr);

    // Looked for by its class, as the uid written in the layout no longer finds it.
    UnknownDorvel* placeholder = nullptr;
    for (const auto& entry : group->getMembers())
        if (auto* p = dynamic_cast<UnknownDorvel*>(entry.second)) placeholder = p;
    ASSERT_NE(placeholder, nullptr);
    // The uid with a quote in it was replaced; the refused count left its ports out.
    EXPECT_EQ(placeholder->getUID().find('"'), std::string::npos);
    // A count of 999999999 is dropped, not cut down to some largest number, and the discrete count
    // in the same element is still taken.
    EXPECT_EQ(placeholder->getPortCount(portInput, portSample), 0u);
    EXPECT_EQ(placeholder->getPortCount(portInput, portDiscrete), 3u);

    // Each piece belongs to one damaged part above. "Failed to setParameter(77, 9)" is the probe's
    // unknown parameter, "cannot follow itself" the SyncLink from UID_900001 to UID_900001, and
    // the empty brackets at the end show that a missing id is printed as it was read.
    for (const char* error : {"XML zoom decoding error", "has no type", "XML setparams x QStringToDouble",
                              "XML QStringToDouble uMin", "XML QStringToDouble uMax", "XML mutationFactor",
                              "Failed to setParameter(77, 9)", "can't find link listener : UID_nobody",
                              "wraps no DorvelGroup", "Cannot find either the producer or the listener",
                              "VirtualParameter id -2 is taken", "cannot follow itself", "without a valid id ()"}) {
        EXPECT_TRUE(logged(error)) << error;
    }
    // What it could read still saves as a layout.
    EXPECT_NE(layoutText(*group).find("type=\"com.vendor.Gone\""), std::string::npos);
}

TEST_F(LayoutReadTest, DiscreteCountsOfAPlaceholderAreReadUnderBothSpellings) {
    // The type is one the factory does not know, so the port counts can come from ChannelConfig
    // alone and show directly which attribute names were understood.
    auto layoutWith = [](const std::string& config) {
        return std::string(header) +
               "\t<DorvelGroup id=\"UID_900100\">\n"
               "\t\t<Dorvel id=\"UID_900101\" type=\"com.vendor.Gone\">\n\t\t\t<ChannelConfig " +
               config + "/>\n\t\t</Dorvel>\n\t</DorvelGroup>\n</BoardLayout>\n";
    };
    // Both spellings must give 2 inputs and 1 output. The counts differ so that a mix-up of the
    // directions would show.
    for (const char* config : {"numDiscIn=\"2\" numDiscOut=\"1\"", "numDiscreteIn=\"2\" numDiscreteOut=\"1\""}) {
        auto group = load(layoutWith(config));
        ASSERT_NE(group, nullptr);
        Dorvel* module = group->findDorvel("UID_900101");
        ASSERT_NE(module, nullptr) << config;
        EXPECT_EQ(module->getPortCount(portInput, portDiscrete), 2u) << config;
        EXPECT_EQ(module->getPortCount(portOutput, portDiscrete), 1u) << config;
    }
}

TEST_F(LayoutReadTest, ModulesRefusedOfflineLoadAsPlaceholdersThatKeepTheirData) {
    // Has to come before the load, since the OnlineOnly type is refused while its module is being
    // made.
    instance.setOffline(true);
    const std::string text =
        std::string(header) +
        "\t<DorvelGroup id=\"UID_900200\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" version=\"1.0\">\n"
        "\t\t<Dorvel id=\"UID_900201\" type=\"com.test.layout.OnlineOnly\" displayName=\"First\" "
        "processingMode=\"mute\">\n"
        "\t\t\t<ChannelConfig numSampleIn=\"2\" numSampleOut=\"1\" numMidiIn=\"1\" numDiscOut=\"1\"/>\n"
        "\t\t\t<Parameter id=\"0\">0.75</Parameter>\n"
        "\t\t\t<CustomData name=\"Kept\">yes</CustomData>\n"
        "\t\t</Dorvel>\n"
        "\t\t<Dorvel id=\"UID_900202\" type=\"com.test.layout.OnlineOnly\" displayName=\"Second\"/>\n"
        "\t\t<Dorvel id=\"UID_900203\" type=\"com.test.layout.Probe\" displayName=\"Third\"/>\n"
        "\t</DorvelGroup>\n"
        "</BoardLayout>\n";
    auto group = load(text);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getMembers().size(), 3u);
    auto* first = dynamic_cast<UnknownDorvel*>(group->findDorvel("UID_900201"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getUnknownTypeId(), "com.test.layout.OnlineOnly");
    EXPECT_EQ(first->getName(), "First");
    // Mode 1 is the "mute" of the layout; the placeholder carries it although it has no module to
    // mute.
    EXPECT_EQ(first->getMode(), 1u);
    EXPECT_EQ(first->getAttribute("Kept"), "yes");
    EXPECT_EQ(first->getPortCount(portInput, portSample), 2u);
    EXPECT_NE(dynamic_cast<UnknownDorvel*>(group->findDorvel("UID_900202")), nullptr);
    EXPECT_EQ(dynamic_cast<UnknownDorvel*>(group->findDorvel("UID_900203")), nullptr);
    // Exactly two lines: one for each refused module and none for the probe, which is made offline
    // as usual.
    const auto errors = log.texts("E:");
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& line) { return line.find("offline") != std::string::npos; }),
              2);
    // The placeholder is saved under the type it stands for, with its name, mode and parameter
    // values, so an offline load followed by a save loses none of these and the next load sees the
    // real type again.
    const std::string saved = layoutText(*group);
    EXPECT_NE(saved.find("type=\"com.test.layout.OnlineOnly\" displayName=\"First\" processingMode=\"mute\""),
              std::string::npos);
    EXPECT_NE(saved.find(">0.75</Parameter>"), std::string::npos);
}

TEST_F(LayoutReadTest, WindowsAndPlacementsFollowTheScaleAndTheHiddenFlag) {
    // A Geometry directly in the module is its place on the board, the one inside Gui is its
    // window. The same width of 20000 is refused for the first and kept for the second. The
    // header's scaleFactor of -1 leaves x at 5 and the height at 40.
    const std::string text = std::string(header) +
                             "\t<DorvelGroup id=\"UID_900300\">\n"
                             "\t\t<Dorvel id=\"UID_900301\" type=\"com.test.layout.Probe\">\n"
                             "\t\t\t<Geometry x=\"5\" y=\"6\" w=\"20000\" h=\"40\"/>\n"
                             "\t\t\t<Gui state=\"normal\" hidden=\"false\" generic=\"true\">\n"
                             "\t\t\t\t<Geometry x=\"1\" y=\"2\" w=\"20000\" h=\"0.5\"/>\n"
                             "\t\t\t</Gui>\n"
                             "\t\t</Dorvel>\n"
                             "\t\t<Dorvel id=\"UID_900302\" type=\"com.test.layout.Probe\">\n"
                             "\t\t\t<GUI hidden=\"False\"/>\n"
                             "\t\t</Dorvel>\n"
                             "\t</DorvelGroup>\n"
                             "</BoardLayout>\n";
    std::vector<Dorvel*> windows;
    auto group = load(text, &windows);
    ASSERT_NE(group, nullptr);
    Dorvel* shown = group->findDorvel("UID_900301");
    ASSERT_NE(shown, nullptr);
    // Just the first module asks for its window. The second one, with its element spelled GUI and
    // its flag spelled False, is not in the list, so hidden="false" has to be written exactly.
    ASSERT_EQ(windows, std::vector<Dorvel*>{shown});
    ASSERT_EQ(shown->getPlacements().size(), 1u);
    EXPECT_EQ(shown->getPlacements()[0].x, 5.0f);
    EXPECT_EQ(shown->getPlacements()[0].width, 0.0f);
    EXPECT_EQ(shown->getPlacements()[0].height, 40.0f);
    EXPECT_EQ(shown->getWindowPosition().width, 20000.0f);
    EXPECT_EQ(shown->getWindowPosition().height, 0.5f);
}

// Records what the layout asks the media pool to load.
struct RecordingPool : MediaPoolInterface {
    std::vector<std::string> loaded;
    bool load(const std::string& path) override {
        loaded.push_back(path);
        return true;
    }
    bool unload(const std::string&) override { return true; }
    // Shared by the whole program, as the provider's lambda captures nothing and needs an object
    // it can reach by itself.
    static RecordingPool& the() {
        static RecordingPool pool;
        return pool;
    }
};

TEST_F(LayoutReadTest, AMissingMediaFileIsLookedForOnlyInsideTheProgramFolder) {
    test::ScopedPreferences preferences;
    namespace fs = std::filesystem;
    // outside.wav really exists, one level above the base folder, so "../outside.wav" is turned
    // down for where it leads and not for being absent. "sounds/../../outside.wav" ends at the
    // same file but starts with a folder that is inside, so looking at the start of the path would
    // not be enough.
    const std::string base = folder.file("base");
    fs::create_directories(base + "/sounds");
    std::ofstream(base + "/sounds/inside.wav") << "x";
    std::ofstream(folder.file("outside.wav")) << "x";
    writeConfigString("Application.baseDir", base);
    RecordingPool::the().loaded.clear();
    setMediaPoolProvider([]() -> MediaPoolInterface* { return &RecordingPool::the(); });

    const std::string text = std::string(header) +
                             "\t<MediaPool>\n"
                             "\t\t<MediaEntry filename =\"sounds/inside.wav\" />\n"
                             "\t\t<MediaEntry filename =\"../outside.wav\" />\n"
                             "\t\t<MediaEntry filename =\"sounds/../../outside.wav\" />\n"
                             "\t\t<MediaEntry/>\n"
                             "\t</MediaPool>\n"
                             "\t<DorvelGroup id=\"UID_900400\"/>\n"
                             "</BoardLayout>\n";
    auto group = load(text);
    // Taken out before the first ASSERT, which leaves the test at once when it fails and would
    // keep the recording pool in place for the tests after it.
    setMediaPoolProvider(nullptr);
    ASSERT_NE(group, nullptr);
    // Of four entries one is loaded; the entry without a filename is passed over as well.
    ASSERT_EQ(RecordingPool::the().loaded.size(), 1u);
    EXPECT_EQ(RecordingPool::the().loaded[0], base + "/sounds/inside.wav");
    EXPECT_TRUE(logged("media file not found: ../outside.wav"));
    EXPECT_TRUE(logged("media file not found: sounds/../../outside.wav"));
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

TEST_F(LayoutReadTest, AbsurdNestingIsRefusedBeforeParsing) {
    // TinyXML parses nested elements by recursion, so thousands of levels could use up the stack.
    // The depth therefore has to be measured on the text before the parser sees it.
    std::string text = std::string(header) + "\t<DorvelGroup id=\"UID_900500\">\n";
    for (int i = 0; i < 5000; ++i) text += "<DorvelGroup>";
    for (int i = 0; i < 5000; ++i) text += "</DorvelGroup>";
    text += "\t</DorvelGroup>\n</BoardLayout>\n";
    EXPECT_EQ(load(text), nullptr);
    EXPECT_TRUE(logged("nested deeper than"));
    // A comment or a quoted value full of brackets is no nesting.
    std::string fine = std::string(header) +
                       "<!-- <a><b><c> -->\t<DorvelGroup id=\"UID_900501\" author=\"<<<<\"/>\n"
                       "</BoardLayout>\n";
    // This layout is just two elements deep, so a count that took the brackets in the comment or
    // in the author's name for tags would be wrong about it.
    EXPECT_NE(load(fine), nullptr);
}

TEST_F(LayoutReadTest, SavingWhereNoFileCanBeMadeFailsWithTheMessage) {
    DorvelGroup group(nullptr);
    XMLSerializer writer;
    // Saving does not make the missing folders; it returns false and logs. The same writer then
    // succeeds with a good path, so a failed save leaves it usable.
    EXPECT_FALSE(writer.save(&group, folder.file("no/such/folder/x.dorvel"), nullptr, false));
    EXPECT_TRUE(logged("XMLSerializer::save failed, filestream is not good: "));
    EXPECT_TRUE(writer.save(&group, folder.file("x.dorvel"), nullptr, false));
    // Read in binary so that line ends are compared as they were written: the file must hold the
    // very bytes that layoutText() gives for the group.
    std::ifstream in(folder.file("x.dorvel"), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, layoutText(group));
}

}  // namespace
}  // namespace quorel
