// Module presets as XML: the preset file document, the compressed Presets element of layouts,
// the type check, and the sharing of decoded sets during a layout load.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "base/MessageBox.h"
#include "core/CompressedBlob.h"
#include "core/ModulePreset.h"
#include "core/Singleton.h"
#include "core/UnknownDorvel.h"
#include "persistence/PresetCache.h"
#include "persistence/PresetSerializer.h"
#include "tests/support/FileText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ModuleFaceSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

class PresetModule : public FaceModule {
public:
    // The type is set per object, because it is what gets written into a document and compared
    // when one is loaded.
    explicit PresetModule(const std::string& type = "com.quorel.TestPresets") { typeId = type; }
};

// The Presets element of a layout line, kept alive with its document.
struct ParsedElement {
    TiXmlDocument document;
    const TiXmlElement* element = nullptr;
    explicit ParsedElement(const std::string& text) {
        document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
        // The element points into the document's tree and is null when the text holds no element,
        // so tests use it only while this object exists.
        element = document.FirstChildElement();
    }
};

// A Presets line around any document text, as the writer would make it.
std::string presetsLine(const std::string& document, int64_t checksumDelta = 0) {
    CompressedBlob blob;
    // The extra byte is the terminating zero, which the writer includes as well. uSize is
    // therefore one more than the length of the document.
    EXPECT_EQ(encodeBlob(document.c_str(), document.size() + 1, blob, "test"), BlobResult::Ok);
    // The delta changes only the checksum that is written. With 1, the data stays intact while its
    // checksum no longer fits.
    return "<Presets uSize=\"" + std::to_string(blob.uncompressedSize) + "\" checkSum=\"" +
           std::to_string(blob.checksum + checksumDelta) + "\">" + blob.text + "</Presets>\n";
}

class PresetSerializerTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    LogCapture log;
    TempFolder folder;
    std::vector<std::string> messages;

    void SetUp() override {
        // Messages meant for the user are collected here, so a test can tell a problem that was
        // shown from one that was only logged.
        setMessagePresenter([this](const std::string& text, int) {
            messages.push_back(text);
            return 0;
        });
    }
    void TearDown() override {
        // The presenter holds a pointer to this fixture and would be left dangling if it stayed
        // installed after the test.
        setMessagePresenter(nullptr);
        // The cache is shared by the whole process. An entry left behind could answer a later
        // test's load and hide a fault in decoding.
        if (PresetCache* cache = Singleton<PresetCache>::instance()) cache->clear();
    }

    // Two presets with names, ranges, locks, factors and custom data.
    static void fill(PresetModule& module) {
        module.addDouble(0, 0.25, 0.0, 1.0);
        module.addInt(1, 3, 0, 10);
        module.addText(2, "first");
        module.addPreset(false, false);
        // The first argument makes this preset read-only, so the two presets differ in that flag
        // and a reader that ignores it is noticed.
        module.addPreset(true, false);
        // The name contains markup characters and quotes, so it survives only if the writer
        // escapes it and the reader undoes the escaping.
        module.renamePreset(0, "Soft <pad> & \"more\"");
        module.renamePreset(1, "Hard");
        module.setPresetParameter(0, 0, module.getParameter(0), "0.75", true, 0.125, 0.875, 0.3);
        module.setPresetParameter(1, 1, module.getParameter(1), "7", false, 0.0, 10.0, 0.2);
        module.setPresetParameter(1, 2, module.getParameter(2), "second", false, 0.0, 0.0, 0.1);
        module.setPresetAttribute(0, "colour", "red");
        // An attribute with an empty value is not written. It is here to show that it stays out of
        // the file and that describe() skips it on the source side too.
        module.setPresetAttribute(0, "empty", "");
        module.setPresetAttribute(1, "mode", "a<b");
    }

    // Goes through the stream path, which gives the file tests an independent text to compare the
    // saved bytes with.
    static std::string document(PresetModule& module) {
        PresetSerializer serializer;
        std::ostringstream out;
        serializer.savePresetsToStream(out, module);
        return out.str();
    }

    // The depth sets the number of tabs before the element: the round trip test asks for 3 and
    // checks for three.
    static std::string compressed(Dorvel& module, int32_t depth = 2) {
        PresetSerializer serializer;
        std::ostringstream out;
        serializer.savePresetsToStreamCompressed(out, module, depth);
        return out.str();
    }

    // Everything a preset holds that a file carries, as one comparable text.
    static std::string describe(Dorvel& module) {
        std::ostringstream out;
        for (const ModulePreset* preset : module.getPresets()) {
            out << preset->name << (preset->readonly ? " ro" : " rw") << "\n";
            for (const auto& [id, basic] : preset->values) {
                // Negative ids belong to the standard parameters, which are left out so that only
                // the parameters a test adds itself are compared.
                if (id < 0) continue;
                std::string text;
                // The value is turned into text by the module's own parameter, so the module must
                // have a parameter for each remaining id in its presets. A missing one would be a
                // null pointer here.
                module.getParameter(id)->getBasicValueText(basic, text);
                out << " " << id << "=" << text << " [" << basic.userMin << "," << basic.userMax << "] "
                    << int(basic.lockedForRandom) << " " << basic.mutationFactor << "\n";
            }
            for (const auto& [key, value] : preset->attributes)
                if (!value.empty()) out << " " << key << ":" << value << "\n";  // empty ones are not saved
        }
        return out.str();
    }
};

TEST_F(PresetSerializerTest, DocumentIsWrittenByteForByte) {
    PresetModule module;
    fill(module);
    Parameter* disabled = module.addDouble(5, 0.5);
    // Disabled after fill(), with an id that nothing else in the document uses, so a search for
    // id=\"5\" can only find this parameter.
    disabled->setAttribute("isDisabled", "1");
    const std::string text = document(module);

    const std::string head =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<DorvelPresets xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:noNamespaceSchemaLocation='DorvelPresets.xsd' type=\"com.quorel.TestPresets\">\n"
        "\t<Preset id=\"0\" name=\"Soft &lt;pad&gt; &amp; &quot;more&quot;\" readonly=\"no\">\n";
    // Has to stop the test on a mismatch, because the cut further down uses the length of this
    // head as its offset.
    ASSERT_EQ(text.substr(0, head.size()), head);
    // The preset was given \"0.75\" and the number comes out with six decimals, while the integer
    // parameter below stays a plain 7.
    EXPECT_NE(text.find("\t\t<Parameter id=\"0\" userMin=\"0.125\" userMax=\"0.875\" lockedForRandom=\"true\" "
                        "mutationFactor=\"0.3\">0.750000</Parameter>\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t\t<Parameter id=\"1\" userMin=\"0\" userMax=\"10\" lockedForRandom=\"false\" "
                        "mutationFactor=\"0.2\">7</Parameter>\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t\t<CustomData name=\"colour\">red</CustomData>\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t<CustomData name=\"mode\">a&lt;b</CustomData>\n"), std::string::npos);
    EXPECT_EQ(text.find("name=\"empty\""), std::string::npos) << "empty custom data is not written";
    EXPECT_EQ(text.find("id=\"5\""), std::string::npos) << "a disabled parameter is not written";
    // The second preset also carries id 0, so the id says nothing about a preset's position.
    EXPECT_NE(text.find("\t<Preset id=\"0\" name=\"Hard\" readonly=\"yes\">\n"), std::string::npos);
    // Parameters of a preset in ascending id order, the standard ones first.
    const std::string first = text.substr(head.size(), text.find("\t</Preset>") - head.size());
    // Sorted as text, -2 would come before -7. Finding -7 first shows that ids are ordered as
    // numbers. Only the first preset's lines are searched, so a match in the second cannot disturb
    // the result.
    EXPECT_LT(first.find("id=\"-7\""), first.find("id=\"-2\""));
    EXPECT_LT(first.find("id=\"-2\""), first.find("id=\"0\""));
    EXPECT_LT(first.find("id=\"0\""), first.find("id=\"1\""));
    const std::string tail = "\t</Preset>\n</DorvelPresets>";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "no newline after the end tag";
}

TEST_F(PresetSerializerTest, NumbersUseSixSignificantDigits) {
    PresetModule module;
    module.addDouble(0, 0.5, 0.0, 100000.0);
    module.addPreset(false, false);
    // The limits are chosen for their digits, not as a sensible range: 22050.123 is cut to
    // 22050.1, and 1e-7 appears in exponent form. The minimum lies above the maximum and is
    // written unchanged.
    module.setPresetParameter(0, 0, module.getParameter(0), "0.5", false, 22050.123, 1e-7, 0.1);
    EXPECT_NE(document(module).find("userMin=\"22050.1\" userMax=\"1e-07\" lockedForRandom=\"false\" "
                                    "mutationFactor=\"0.1\""),
              std::string::npos)
        << document(module);
}

// A preset value six decimals cannot hold comes back from the file as it was.
TEST_F(PresetSerializerTest, PresetValuesReloadExactly) {
    PresetModule source;
    source.addDouble(0, 0.5);
    source.addPreset(false, false);
    // With six decimals this value would be written as 0.000046 and the rest of its digits would
    // be lost.
    source.setPresetParameter(0, 0, source.getParameter(0), "0.0000456789", false, 0.0, 1.0, 0.1);
    const std::string path = folder.file("exact.dprs");
    PresetSerializer serializer;
    serializer.savePresetsToFile(source, path);

    PresetModule target;
    target.addDouble(0, 0.0);
    serializer.loadPresetsFromFile(target, path);
    ASSERT_EQ(target.getPresets().size(), 1u);
    // The comparison is exact on purpose; one that allowed a tolerance could accept the rounded
    // number.
    EXPECT_EQ(target.getPresets()[0]->values.at(0).doubleValue, 0.0000456789) << readFile(path);
}

TEST_F(PresetSerializerTest, FileRoundTripRestoresEveryPreset) {
    PresetModule source;
    fill(source);
    const std::string path = folder.file("sound.dprs");
    PresetSerializer serializer;
    serializer.savePresetsToFile(source, path);
    EXPECT_EQ(readFile(path), document(source));

    PresetModule target;
    // A target needs the same parameter ids as the source, since file values are stored by id. The
    // starting values differ from the source's, so values that were never loaded would show.
    target.addDouble(0, 0.0);
    target.addInt(1, 0, 0, 10);
    target.addText(2, "x");
    target.addPreset(false, false);  // replaced by the file's
    EXPECT_TRUE(serializer.presetsBelongsToDorvel(target, path));
    serializer.loadPresetsFromFile(target, path);
    EXPECT_EQ(describe(target), describe(source));
    EXPECT_EQ(target.getPresets()[0]->name, "Soft <pad> & \"more\"");
    EXPECT_TRUE(target.getPresets()[1]->readonly);
    EXPECT_TRUE(messages.empty());
    const auto info = log.texts("I:");
    // A completed load leaves this information line, which names the path. The presenter stays
    // silent, so success is only logged.
    EXPECT_NE(std::find(info.begin(), info.end(), "PresetSerializer::loadPresetsFromFile " + path + " done!"),
              info.end());
}

TEST_F(PresetSerializerTest, SavingReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    PresetModule module;
    fill(module);
    const std::string path = folder.file("sound.dprs");
    // If the file were overwritten in place and not shortened, the x characters beyond the new
    // document's end would still be there and the comparison would fail.
    writeFile(path, std::string(100000, 'x'));  // longer than the new document
    PresetSerializer serializer;
    serializer.savePresetsToFile(module, path);
    EXPECT_EQ(readFile(path), document(module));
    // Counts whatever is in the folder, so a temporary file left under any name makes the total 2.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.str())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);

    // A folder that does not exist: logged, nothing created.
    serializer.savePresetsToFile(module, folder.file("missing/sound.dprs"));
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
    EXPECT_FALSE(log.texts("E:").empty());
}

TEST_F(PresetSerializerTest, TypeCheckFollowsTheLegacyFamilies) {
    struct Case {
        const char* module;
        const char* document;
        bool fits;
    };
    // Each row is the module's type, the document's type, and whether they fit. The relation is
    // not symmetric: MonoMixer8 accepts Mixer presets, but Mixer refuses those of MonoMixer8. A
    // shared name part is not enough either, as Delay and Delay2 or the input and output file
    // types show.
    const Case cases[] = {
        {"com.quorel.Delay", "com.quorel.Delay", true},
        {"com.quorel.Delay", "com.quorel.Delay2", false},
        {"com.quorel.MonoMixer8", "com.quorel.Mixer", true},
        {"com.quorel.Mixer", "com.quorel.MonoMixer8", false},
        {"com.quorel.GraphicalTriggeredEnvelope", "com.quorel.GraphicalTriggeredEnvelopeSynced", true},
        {"com.quorel.GraphicalTriggeredEnvelopeSynced", "com.quorel.GraphicalTriggeredEnvelope", true},
        {"com.quorel.AudioFileInput_2", "com.quorel.AudioFileInput_8", true},
        {"com.quorel.AudioFileInput_2", "com.quorel.AudioFileOutput_2", false},
        {"com.quorel.AudioFileOutput_1", "com.quorel.AudioFileOutput_4", true},
        {"com.quorel.BasicAudioBuffer2_1", "com.quorel.BasicAudioBuffer2Ex_2", true},
        {"com.quorel.BasicAudioBuffer2Ex_2", "com.quorel.BasicAudioBuffer2_1", true},
        {"com.quorel.discrete.ValueList2", "com.quorel.discrete.ValueList8", false},
        {"com.quorel.ValueList2", "com.quorel.ValueList8", true},
        {"com.quorel.ValueList2", "com.quorel.Delay", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetSerializer::presetTypeFits(c.module, c.document), c.fits) << c.module << " <- " << c.document;
    // The family check says no to two equal names, so the match in the first row has to come from
    // presetTypeFits itself.
    EXPECT_FALSE(PresetSerializer::sameTypeFamily("com.quorel.Delay", "com.quorel.Delay"));
}

TEST_F(PresetSerializerTest, MixerPresetsLoadIntoTheEightChannelMixerOnly) {
    PresetModule mixer("com.quorel.Mixer");
    mixer.addDouble(0, 0.5);
    mixer.addPreset(false, false);
    PresetSerializer serializer;
    const std::string mixerFile = folder.file("mixer.dprs");
    serializer.savePresetsToFile(mixer, mixerFile);

    PresetModule mono("com.quorel.MonoMixer8");
    mono.addDouble(0, 0.5);
    EXPECT_TRUE(serializer.presetsBelongsToDorvel(mono, mixerFile));
    serializer.loadPresetsFromFile(mono, mixerFile);
    EXPECT_EQ(mono.getPresets().size(), 1u);

    const std::string monoFile = folder.file("mono.dprs");
    // After the load, the module saves the same presets under its own type, MonoMixer8. This
    // second file is therefore one that a Mixer must refuse.
    serializer.savePresetsToFile(mono, monoFile);
    PresetModule other("com.quorel.Mixer");
    EXPECT_FALSE(serializer.presetsBelongsToDorvel(other, monoFile));
    // The module gets one preset beforehand, so the last check can tell a refusal that changed
    // nothing from one that had already cleared the list.
    other.addPreset(false, false);
    serializer.loadPresetsFromFile(other, monoFile);
    EXPECT_EQ(messages, std::vector<std::string>{"Presets are not for this type of dorvel"});
    ASSERT_EQ(other.getPresets().size(), 1u) << "a refused file leaves the presets as they were";
}

TEST_F(PresetSerializerTest, UnreadableFilesLoadNothingAndShowNothing) {
    // The three files fail at different stages: the first ends inside a tag, the second has
    // another root element, and the third has the right root but no type to compare.
    const std::pair<const char*, const char*> files[] = {
        {"broken.dprs", "<DorvelPresets type=\"com.quorel.TestPresets\"><Preset"},
        {"other.dprs", "<?xml version=\"1.0\"?>\n<Something type=\"com.quorel.TestPresets\"/>"},
        {"untyped.dprs", "<?xml version=\"1.0\"?>\n<DorvelPresets><Preset name=\"x\"/></DorvelPresets>"},
    };
    PresetSerializer serializer;
    for (const auto& [name, text] : files) {
        writeFile(folder.file(name), text);
        PresetModule module;
        // The existing preset must survive, which shows that a file is judged before the module's
        // list is touched.
        module.addPreset(false, false);
        EXPECT_FALSE(serializer.presetsBelongsToDorvel(module, folder.file(name))) << name;
        serializer.loadPresetsFromFile(module, folder.file(name));
        EXPECT_EQ(module.getPresets().size(), 1u) << name;
    }
    PresetModule module;
    EXPECT_FALSE(serializer.presetsBelongsToDorvel(module, folder.file("absent.dprs")));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PresetSerializerTest, AFileThatIsNoPresetFileIsToldApartFromOneOfAnotherType) {
    PresetModule source;
    fill(source);
    const std::string own = document(source);
    std::string other = own;
    // 22 is the length of \"com.quorel.TestPresets\", so exactly the type name is exchanged and
    // the rest stays a valid document.
    other.replace(other.find("com.quorel.TestPresets"), 22, "com.quorel.Other");
    struct Case {
        const char* name;
        std::string bytes;
        const char* told;  // part of the message; null: the presets load
    } cases[] = {
        {"own.dprs", own, nullptr},
        {"other type.dprs", other, "Presets are not for this type of dorvel"},
        {"noise.dprs", test::noiseBytes(4096), "it is not a preset file, or it is damaged ("},
        {"noise without markup.dprs", test::noiseBytes(4096, 1, false),
         "it is not a preset file, or it is damaged (it holds no XML)"},
        {"noise after a '<'.dprs", "<" + test::noiseBytes(4096, 7, false),
         "it is not a preset file, or it is damaged ("},
        {"cut short.dprs", "<DorvelPresets type=\"com.quorel.TestPresets\"><Preset",
         "it is not a preset file, or it is damaged ("},
        {"a layout.dprs", "<?xml version=\"1.0\"?>\n<BoardLayout/>",
         "it is not a preset file, or it is damaged (it holds no DorvelPresets document)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        test::writeFile(path, c.bytes);
        PresetModule module;
        const std::string refusal = PresetSerializer::presetFileRefusal(module, path);
        // An empty refusal means the file may be loaded. Nothing is loaded in this test; only the
        // reason is asked for.
        if (c.told == nullptr) {
            EXPECT_EQ(refusal, "");
            continue;
        }
        EXPECT_NE(refusal.find(c.told), std::string::npos) << refusal;
        // Which file, unless it is only of another type.
        if (std::string(c.told).starts_with("it is")) {
            EXPECT_NE(refusal.find(path), std::string::npos) << refusal;
        }
        // This is the XML parser's own wording, which would mislead for a file that is full of
        // bytes.
        EXPECT_EQ(refusal.find("Error document empty"), std::string::npos) << refusal;
    }
}

TEST_F(PresetSerializerTest, ReadingToleratesOddParameterElements) {
    const std::string path = folder.file("odd.dprs");
    writeFile(path,
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<DorvelPresets type=\"com.quorel.TestPresets\">\n"
              "\t<Preset id=\"7\" name=\"One\" readonly=\"no\">\n"
              "\t\t<Parameter id=\"0\" userMin=\"abc\" userMax=\"0.9\" mutationFactor=\"x\">0.4</Parameter>\n"
              "\t\t<Parameter id=\"1\">4</Parameter>\n"
              "\t\t<Parameter id=\"99\" userMin=\"zz\">1</Parameter>\n"
              "\t\t<Parameter userMin=\"1\">1</Parameter>\n"
              "\t\t<Parameter id=\"3\">0.9</Parameter>\n"
              "\t\t<CustomData>nameless</CustomData>\n"
              "\t\t<CustomData name=\"blank\"></CustomData>\n"
              "\t\t<CustomData name=\"kept\">yes</CustomData>\n"
              "\t</Preset>\n"
              "\t<Preset>\n\t</Preset>\n"
              "</DorvelPresets>");
    PresetModule module;
    Parameter* level = module.addDouble(0, 0.5, 0.0, 1.0);
    // The range starts at -5 so that a limit taken from the parameter can be told from the 0 that
    // an absent attribute gives.
    module.addInt(1, 0, -5, 10);
    // Starts at 0.1 while the file says 0.9, so the value shows whether the disabled parameter was
    // read.
    Parameter* disabled = module.addDouble(3, 0.1);
    disabled->setAttribute("isDisabled", "1");
    PresetSerializer serializer;
    serializer.loadPresetsFromFile(module, path);

    ASSERT_EQ(module.getPresets().size(), 2u);
    const ModulePreset& one = *module.getPresets()[0];
    EXPECT_EQ(one.name, "One") << "a Preset id other than 0 loads the same";
    EXPECT_EQ(module.getPresets()[1]->name, "Preset 2") << "no name keeps the default";
    EXPECT_EQ(one.values.at(0).doubleValue, 0.4);
    // An unreadable number and an absent one are treated differently. \"abc\" falls back to the
    // parameter's own minimum, but parameter 1 has no userMin at all and gets 0, not its -5.
    EXPECT_EQ(one.values.at(0).userMin, level->getPresetMin());
    EXPECT_EQ(one.values.at(0).userMax, 0.9);
    EXPECT_EQ(one.values.at(0).mutationFactor, level->getDefaultMutationFactor());
    EXPECT_EQ(one.values.at(1).intValue, 4);
    EXPECT_EQ(one.values.at(1).userMin, 0.0) << "an absent number reads as 0";
    EXPECT_EQ(one.values.at(3).doubleValue, 0.1) << "a disabled parameter is not read";
    EXPECT_EQ(one.values.count(99), 0u);
    // Custom data without a name and custom data without a value are both dropped, leaving a
    // single entry.
    EXPECT_EQ(one.attributes, (std::map<std::string, std::string>{{"kept", "yes"}}));

    const auto errors = log.texts("E:");
    // Looks for a whole log line among the errors, wherever it stands, so the order of the
    // messages does not matter.
    auto has = [&](const std::string& line) { return std::find(errors.begin(), errors.end(), line) != errors.end(); };
    EXPECT_TRUE(has("PresetSerializer uMin can't read data"));
    EXPECT_TRUE(has("PresetSerializer mutationFactor can't read data"));
    EXPECT_TRUE(has("and not param!")) << "id 99 has no parameter";
}

TEST_F(PresetSerializerTest, FileNameParametersAreWrittenInLatin1) {
    PresetModule module;
    Parameter* file = module.addText(0, "x");
    file->setAttribute("isFilename", "1");
    module.addPreset(false, false);
    // The bytes C3 A9 are the letter é in UTF-8. In the file it is the single byte E9, and loading
    // must turn it back into the two bytes.
    module.setPresetParameter(0, 0, file, "caf\xc3\xa9.wav", false, 0.0, 0.0, 0.1);
    const std::string text = document(module);
    EXPECT_NE(text.find(">caf\xe9.wav</Parameter>"), std::string::npos);

    const std::string path = folder.file("file.dprs");
    PresetSerializer serializer;
    serializer.savePresetsToFile(module, path);
    PresetModule target;
    Parameter* targetFile = target.addText(0, "y");
    targetFile->setAttribute("isFilename", "1");
    serializer.loadPresetsFromFile(target, path);
    ASSERT_EQ(target.getPresets().size(), 1u);
    EXPECT_EQ(target.getPresets()[0]->values.at(0).textValue, "caf\xc3\xa9.wav");
}

// A preset's name, file name, text value and custom data, in a file and compressed in a layout.
TEST_F(PresetSerializerTest, TextsBeyondLatin1AreWrittenAsCharacterReferencesAndReadBackWhole) {
    // The written form depends on the character. What Latin-1 has becomes one byte, so é is E9;
    // the rest become decimal references, so the euro sign U+20AC is &#8364; and U+1F600 is
    // &#128512;. Quotes are escaped besides.
    const struct {
        const char* what;
        std::string text;
        std::string written;
    } cases[] = {
        {"Latin-1 only", "Caf\xC3\xA9", "Caf\xE9"},
        {"the euro sign and quotes", "Caf\xC3\xA9 \"q\" \xE2\x82\xAC", "Caf\xE9 &quot;q&quot; &#8364;"},
        {"beyond the BMP", "x \xF0\x9F\x98\x80 y", "x &#128512; y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PresetModule source;
        Parameter* file = source.addText(0, "x");
        // One text goes into a file name and into an ordinary text value, as older files treated
        // these two kinds differently and both must now survive.
        file->setAttribute("isFilename", "1");
        Parameter* note = source.addText(1, "y");
        source.addPreset(false, false);
        source.renamePreset(0, c.text);
        source.setPresetParameter(0, 0, file, "/tmp/" + c.text + ".wav", false, 0.0, 0.0, 0.1);
        source.setPresetParameter(0, 1, note, c.text, false, 0.0, 0.0, 0.1);
        source.setPresetAttribute(0, "comment", c.text);
        const std::string text = document(source);
        // None of the UTF-8 sequences may remain, since the document declares itself ISO-8859-1
        // and a reader would take each byte for a character.
        EXPECT_EQ(text.find("\xC3\xA9"), std::string::npos) << text;
        EXPECT_EQ(text.find("\xE2\x82\xAC"), std::string::npos) << text;
        EXPECT_EQ(text.find("\xF0\x9F"), std::string::npos) << text;
        EXPECT_NE(text.find("name=\"" + c.written + "\""), std::string::npos) << text;

        // A failed ASSERT leaves only this lambda, so after a bad file load the layout half below
        // still runs.
        auto check = [&](PresetModule& target) {
            ASSERT_EQ(target.getPresets().size(), 1u);
            const ModulePreset& preset = *target.getPresets()[0];
            EXPECT_EQ(preset.name, c.text);
            EXPECT_EQ(preset.values.at(0).textValue, "/tmp/" + c.text + ".wav");
            EXPECT_EQ(preset.values.at(1).textValue, c.text);
            EXPECT_EQ(preset.attributes.at("comment"), c.text);
        };
        const std::string path = folder.file("texts.dprs");
        PresetSerializer serializer;
        serializer.savePresetsToFile(source, path);
        PresetModule fromFile;
        fromFile.addText(0, "")->setAttribute("isFilename", "1");
        fromFile.addText(1, "");
        serializer.loadPresetsFromFile(fromFile, path);
        check(fromFile);

        // The same source goes through the compressed element too, so both ways of storing presets
        // have to agree on the encoding.
        ParsedElement parsed(compressed(source));
        PresetModule fromLayout;
        fromLayout.addText(0, "")->setAttribute("isFilename", "1");
        fromLayout.addText(1, "");
        serializer.loadPresetsCompressed(parsed.element, fromLayout);
        check(fromLayout);
    }
}

// Older files hold the name and file names in ISO-8859-1 and text values in unconverted UTF-8.
TEST_F(PresetSerializerTest, AnOlderPresetFileReadsAsItAlwaysDid) {
    const std::string path = folder.file("older.dprs");
    test::writeFile(path,
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DorvelPresets type=\"com.quorel.TestPresets\">\n"
                    "\t<Preset id=\"0\" name=\"Caf\xE9\" readonly=\"no\">\n"
                    "\t\t<Parameter id=\"0\" userMin=\"0\" userMax=\"0\" lockedForRandom=\"false\" "
                    "mutationFactor=\"0.1\">/tmp/caf\xE9.wav</Parameter>\n"
                    "\t\t<Parameter id=\"1\" userMin=\"0\" userMax=\"0\" lockedForRandom=\"false\" "
                    "mutationFactor=\"0.1\">Caf\xC3\xA9 \xE2\x82\xAC</Parameter>\n"
                    "\t\t<CustomData name=\"comment\">Caf\xC3\xA9 \xE2\x82\xAC</CustomData>\n"
                    "\t</Preset>\n</DorvelPresets>");
    // Both parameters hold text, and only the isFilename attribute tells the reader that the first
    // one may need converting from Latin-1.
    PresetModule target;
    target.addText(0, "")->setAttribute("isFilename", "1");
    target.addText(1, "");
    PresetSerializer serializer;
    serializer.loadPresetsFromFile(target, path);
    ASSERT_EQ(target.getPresets().size(), 1u);
    const ModulePreset& preset = *target.getPresets()[0];
    EXPECT_EQ(preset.name, "Caf\xC3\xA9");
    EXPECT_EQ(preset.values.at(0).textValue, "/tmp/caf\xC3\xA9.wav");
    // These bytes were already UTF-8 in the file and must pass unchanged. Converting them from
    // Latin-1 would turn é into two characters, one for C3 and one for A9.
    EXPECT_EQ(preset.values.at(1).textValue, "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(preset.attributes.at("comment"), "Caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(PresetSerializerTest, TextValuesKeepLineBreaksAndSpacing) {
    // TinyXML condenses white space in text by default, which would trim the ends, join the double
    // space and turn the line break into a space. The value has each of these on purpose.
    const std::string note = " two\nlines  and\ta tab ";
    PresetModule module;
    Parameter* text = module.addText(0, "x");
    module.addPreset(false, false);
    module.setPresetParameter(0, 0, text, note, false, 0.0, 0.0, 0.1);
    const std::string path = folder.file("note.dprs");
    PresetSerializer serializer;
    serializer.savePresetsToFile(module, path);
    PresetModule target;
    target.addText(0, "y");
    serializer.loadPresetsFromFile(target, path);
    ASSERT_EQ(target.getPresets().size(), 1u);
    EXPECT_EQ(target.getPresets()[0]->values.at(0).textValue, note);
}

// ---- Compressed presets in layouts --------------------------------------------------------

TEST_F(PresetSerializerTest, AModuleWithoutPresetsWritesNoPresetsElement) {
    PresetModule module;
    module.addDouble(0, 0.5);
    // Not even an empty element appears, so a layout line exists only for modules that have
    // something to store.
    EXPECT_EQ(compressed(module), "");
}

TEST_F(PresetSerializerTest, CompressedRoundTrip) {
    PresetModule source;
    fill(source);
    const std::string line = compressed(source, 3);
    // 13 characters are three tabs plus the ten of \"<Presets u\"; the 11 in the next check are
    // the end tag and its line break.
    ASSERT_EQ(line.substr(0, 13), "\t\t\t<Presets u");
    ASSERT_EQ(line.substr(line.size() - 11), "</Presets>\n");
    ParsedElement parsed(line);
    ASSERT_NE(parsed.element, nullptr);
    // The stated size counts the terminating zero as well as the document's text.
    EXPECT_EQ(std::stoull(parsed.element->Attribute("uSize")), document(source).size() + 1);

    PresetModule target;
    target.addDouble(0, 0.0);
    target.addInt(1, 0, 0, 10);
    target.addText(2, "x");
    PresetSerializer serializer;
    serializer.loadPresetsCompressed(parsed.element, target);
    EXPECT_EQ(describe(target), describe(source));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PresetSerializerTest, ADocumentCutShortStillLoadsItsPresets) {
    PresetModule source;
    fill(source);
    std::string text = document(source);
    // The element is built from the shortened text, so its size and checksum are correct and only
    // the XML is incomplete. Both presets are closed by then, and they must load in full.
    text.pop_back();  // the root end tag loses its ">"
    ParsedElement parsed(presetsLine(text));
    PresetModule target;
    target.addDouble(0, 0.0);
    target.addInt(1, 0, 0, 10);
    target.addText(2, "x");
    PresetSerializer serializer;
    serializer.loadPresetsCompressed(parsed.element, target);
    EXPECT_EQ(describe(target), describe(source));
}

TEST_F(PresetSerializerTest, AWrongChecksumLeavesThePresetsEmptyAndShowsNothing) {
    PresetModule source;
    fill(source);
    // The data could be decoded without trouble; the checksum is off by one, and that alone must
    // stop the load.
    ParsedElement parsed(presetsLine(document(source), 1));
    PresetModule target;
    target.addDouble(0, 0.0);
    PresetSerializer serializer;
    serializer.loadPresetsCompressed(parsed.element, target);
    EXPECT_TRUE(target.getPresets().empty());
    EXPECT_TRUE(messages.empty());
    // One line for the one damage.
    EXPECT_EQ(log.texts("E:"), std::vector<std::string>{"Presets checksum mismatch for " + target.getUID()});
}

TEST_F(PresetSerializerTest, DamagedOrImplausibleDataIsRejectedWithALogLine) {
    PresetModule source;
    fill(source);
    const std::string text = document(source);
    CompressedBlob blob;
    ASSERT_EQ(encodeBlob(text.c_str(), text.size() + 1, blob, "test"), BlobResult::Ok);

    // Damaged zlib bytes with a checksum that matches them.
    std::vector<uint8_t> bytes(blob.compressedLength + 10);
    size_t count = 0;
    int64_t sum = 0;
    ASSERT_TRUE(base64Decode(blob.text, count, sum, bytes.data(), bytes.size()));
    bytes.resize(count);
    // Two bytes in the middle are changed, away from the header at the start of the stream.
    bytes[bytes.size() / 2] ^= 0x5a;
    bytes[bytes.size() / 2 + 1] ^= 0xa5;
    std::string damagedText;
    // Encoding the damaged bytes gives a checksum that matches them, so the checksum test passes
    // and the damage has to be found while unpacking.
    const int64_t damagedSum = base64Encode(bytes.data(), bytes.size(), damagedText);

    const std::string size = std::to_string(blob.uncompressedSize);
    const std::string checksum = std::to_string(blob.checksum);
    // After the damaged stream come sizes that cannot be right: four billion, the largest 64-bit
    // number, 20 bytes too few and 20 too many. Then follow a size that is not a number, a missing
    // size, and an element without data. A size that does not fit the unpacked data must be
    // refused, not used as it stands.
    const std::string lines[] = {
        "<Presets uSize=\"" + std::to_string(blob.uncompressedSize) + "\" checkSum=\"" + std::to_string(damagedSum) +
            "\">" + damagedText + "</Presets>",
        "<Presets uSize=\"4000000000\" checkSum=\"" + checksum + "\">" + blob.text + "</Presets>",
        "<Presets uSize=\"18446744073709551615\" checkSum=\"" + checksum + "\">" + blob.text + "</Presets>",
        "<Presets uSize=\"" + std::to_string(blob.uncompressedSize - 20) + "\" checkSum=\"" + checksum + "\">" +
            blob.text + "</Presets>",
        "<Presets uSize=\"" + std::to_string(blob.uncompressedSize + 20) + "\" checkSum=\"" + checksum + "\">" +
            blob.text + "</Presets>",
        "<Presets uSize=\"12x\" checkSum=\"" + checksum + "\">" + blob.text + "</Presets>",
        "<Presets checkSum=\"" + checksum + "\">" + blob.text + "</Presets>",
        "<Presets uSize=\"" + size + "\" checkSum=\"0\"></Presets>",
    };
    PresetSerializer serializer;
    for (const std::string& line : lines) {
        ParsedElement parsed(line);
        PresetModule target;
        target.addDouble(0, 0.0);
        // The log grows over the whole loop, so each line is judged by what it adds and not by the
        // total.
        const size_t errorsBefore = log.texts("E:").size();
        serializer.loadPresetsCompressed(parsed.element, target);
        EXPECT_TRUE(target.getPresets().empty()) << line.substr(0, 60);
        EXPECT_GT(log.texts("E:").size(), errorsBefore) << line.substr(0, 60);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PresetSerializerTest, APresetsSetOfAnotherTypeShowsTheMismatchExceptForPlaceholders) {
    PresetModule source("com.quorel.Delay");
    source.addDouble(0, 0.5);
    source.addPreset(false, false);
    const std::string line = compressed(source);
    PresetSerializer serializer;

    PresetModule other("com.quorel.Reverb");
    ParsedElement parsed(line);
    serializer.loadPresetsCompressed(parsed.element, other);
    EXPECT_TRUE(other.getPresets().empty());
    // In contrast to damaged data, which is only logged, presets of the wrong type are reported to
    // the user, and exactly once.
    EXPECT_EQ(messages.size(), 1u);

    // The type it stands for, Chorus, does not fit Delay either. The presets are refused as
    // before, but the message count stays at 1.
    UnknownDorvel placeholder("com.quorel.Chorus");
    serializer.loadPresetsCompressed(parsed.element, placeholder);
    EXPECT_TRUE(placeholder.getPresets().empty());
    EXPECT_EQ(messages.size(), 1u) << "a placeholder shows no message";
}

TEST_F(PresetSerializerTest, APlaceholderKeepsThePresetsOfTheTypeItStandsFor) {
    PresetModule source("com.quorel.Missing");
    fill(source);
    ParsedElement parsed(compressed(source));

    // No parameters are added here, unlike for the other targets. What the real module gets back
    // later must therefore have been kept by the placeholder itself.
    UnknownDorvel placeholder("com.quorel.Missing");
    PresetSerializer serializer;
    serializer.loadPresetsCompressed(parsed.element, placeholder);
    ASSERT_EQ(placeholder.getPresets().size(), 2u);
    EXPECT_TRUE(messages.empty());

    // Written back under the type it stands for, then read by the real module again.
    const std::string again = compressed(placeholder);
    ParsedElement reparsed(again);
    PresetModule real("com.quorel.Missing");
    real.addDouble(0, 0.0);
    real.addInt(1, 0, 0, 10);
    real.addText(2, "x");
    serializer.loadPresetsCompressed(reparsed.element, real);
    // Compares the far ends of the chain, so anything lost on the way into the placeholder or out
    // of it shows up here.
    EXPECT_EQ(describe(real), describe(source));
}

// ---- The preset cache of a layout load --------------------------------------------------

TEST_F(PresetSerializerTest, IdenticalPresetsOfOneLoadAreDecodedOnceAndBothModulesGetThem) {
    PresetModule source;
    fill(source);
    const std::string line = compressed(source);
    PresetCache* cache = Singleton<PresetCache>::instance();
    {
        // The inner block ends the serializer's life before the cache is checked, since its
        // destruction is what empties the cache.
        PresetSerializer loader;
        loader.usePresetCache = true;
        PresetModule first;
        first.addDouble(0, 0.0);
        first.addInt(1, 0, 0, 10);
        first.addText(2, "x");
        PresetModule second;
        second.addDouble(0, 0.0);
        second.addInt(1, 0, 0, 10);
        second.addText(2, "x");
        second.addPreset(false, false);  // replaced, as a decoded read replaces

        ParsedElement parsed(line);
        loader.loadPresetsCompressed(parsed.element, first);
        EXPECT_EQ(cache->size(), 1u);

        // The second read must come from the cache: the element now holds no usable text.
        ParsedElement emptied(line);
        // Only the encoded text is removed. The size and checksum attributes remain, and together
        // with the type they are what a lookup needs, so the cached presets can still be found.
        const_cast<TiXmlElement*>(emptied.element)->FirstChild()->SetValue("");
        loader.loadPresetsCompressed(emptied.element, second);
        EXPECT_EQ(cache->size(), 1u);
        // With its text gone, the element could not have been decoded, so the second module's
        // presets can only have come from the entry made by the first load.
        EXPECT_EQ(describe(second), describe(source));
        EXPECT_EQ(describe(first), describe(source));
    }
    EXPECT_EQ(cache->size(), 0u) << "the load's serializer empties the cache";

    // Without the flag nothing is recorded.
    PresetSerializer plain;
    PresetModule third;
    third.addDouble(0, 0.0);
    ParsedElement parsed(line);
    plain.loadPresetsCompressed(parsed.element, third);
    // The flag is off by default, so a single load outside a layout neither fills the cache nor
    // leaves anything to clean up.
    EXPECT_EQ(cache->size(), 0u);
}

TEST_F(PresetSerializerTest, ACacheHitUnderALegacyTypeStillGivesTheModuleItsPresets) {
    PresetModule mixer("com.quorel.Mixer");
    mixer.addDouble(0, 0.5);
    mixer.addPreset(false, false);
    mixer.renamePreset(0, "Legacy");
    const std::string line = compressed(mixer);

    PresetSerializer loader;
    loader.usePresetCache = true;
    // The modules' type differs from the one in the document. A hit must still apply the legacy
    // rule that lets MonoMixer8 take Mixer presets.
    PresetModule first("com.quorel.MonoMixer8");
    first.addDouble(0, 0.0);
    PresetModule second("com.quorel.MonoMixer8");
    second.addDouble(0, 0.0);
    ParsedElement a(line);
    ParsedElement b(line);
    loader.loadPresetsCompressed(a.element, first);
    loader.loadPresetsCompressed(b.element, second);
    ASSERT_EQ(first.getPresets().size(), 1u);
    ASSERT_EQ(second.getPresets().size(), 1u);
    EXPECT_EQ(second.getPresets()[0]->name, "Legacy");
    // Still one entry after two loads: the second module was served by the first one's entry and
    // did not add its own.
    EXPECT_EQ(Singleton<PresetCache>::instance()->size(), 1u);
}

TEST_F(PresetSerializerTest, InstalledSerializerServesTheModuleCore) {
    // Module code reaches the serializer through a process-wide pointer, which is null unless
    // something installs one.
    installPresetSerializer();
    ASSERT_NE(presetSerializer(), nullptr);
    PresetModule module;
    fill(module);
    const std::string path = folder.file("core.dprs");
    presetSerializer()->savePresetsToFile(module, path);
    EXPECT_TRUE(presetSerializer()->presetsBelongsToDorvel(module, path));
    // Takes the serializer out again, so tests that run later do not depend on this one having
    // run.
    setPresetSerializer(nullptr);
}

}  // namespace
}  // namespace quorel::test
