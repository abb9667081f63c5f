// A number a layout or a preset file names beyond its parameter's hard range is held to the
// range (NaN: the default), a choice to its list, a text with no number keeps the value, a value
// inside the range or one the module wrote beyond its nominal range loads to the bit, and the log
// names the module and the parameter once however often the file repeats the value.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "persistence/PresetSerializer.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/HeldValueCases.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using test::HeldValueCase;

// The value, given twice, and a second module of the type with the same value.
std::string layoutWith(const HeldValueCase& c) {
    std::string dorvels;
    for (const char* uid : {"A_gain", "B_gain"})
        dorvels += std::string("\t\t<Dorvel type=\"") + c.type + "\" id=\"" + uid + "\" displayName=\"Level\">\n" +
                   "\t\t\t<Parameter id=\"" + std::to_string(c.id) + "\">" + c.text + "</Parameter>\n\t\t\t<Parameter id=\"" +
                   std::to_string(c.id) + "\">" + c.text + "</Parameter>\n\t\t</Dorvel>\n";
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n\t<DorvelGroup id=\"G_top\">\n" + dorvels +
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

// Two presets that both name the value.
std::string presetsWith(const HeldValueCase& c) {
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DorvelPresets type=\"") +
                       c.type + "\">\n";
    for (const char* name : {"first", "second"})
        text += std::string("\t<Preset id=\"0\" name=\"") + name +
                "\" readonly=\"no\">\n\t\t<Parameter id=\"" + std::to_string(c.id) +
                "\" lockedForRandom=\"false\" mutationFactor=\"0.1\">" +
                c.text + "</Parameter>\n\t</Preset>\n";
    return text + "</DorvelPresets>\n";
}

class HeldValuesTest : public ::testing::TestWithParam<HeldValueCase> {
protected:
    // The value and the text a window shows for it.
    void expectValue(Dorvel& module, const char* way) {
        SCOPED_TRACE(way);
        Parameter* amplitude = module.getParameter(GetParam().id);
        ASSERT_NE(amplitude, nullptr);
        double value = 0.0;
        amplitude->getValue(value);
        EXPECT_EQ(std::bit_cast<uint64_t>(value), std::bit_cast<uint64_t>(GetParam().expected))
            << value << " for " << GetParam().text;
        std::string shown;
        module.formatValue(amplitude, shown);
        EXPECT_EQ(shown.find("inf"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("nan"), std::string::npos) << shown;
    }

    test::ScopedPreferences prefs;
    test::LogCapture log;
    test::TempFolder folder;
    test::layout::Instance instance;
};

TEST_P(HeldValuesTest, ALayoutHoldsTheValueAndTellsOncePerModule) {
    const std::string path = folder.file("held.dorvel");
    std::ofstream(path, std::ios::binary) << layoutWith(GetParam());
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(path, &instance, nullptr));
    ASSERT_NE(loaded, nullptr);
    const auto texts = log.texts("E:");
    for (const char* uid : {"A_gain", "B_gain"}) {
        Dorvel* module = loaded->getMembers().count(uid) ? loaded->getMembers().at(uid) : nullptr;
        ASSERT_NE(module, nullptr) << uid;
        expectValue(*module, uid);
        EXPECT_EQ(test::heldLinesNaming(texts, uid, GetParam().parameter), GetParam().held ? 1u : 0u) << ::testing::PrintToString(texts);
    }
    for (const std::string& line : texts)
        EXPECT_EQ(line.find("QStringToDouble"), std::string::npos) << "a line that names no module: " << line;
}

// The modules that keep presets.
class HeldPresetValuesTest : public HeldValuesTest {};

std::vector<HeldValueCase> presetCases() {
    std::vector<HeldValueCase> cases;
    for (const HeldValueCase& c : test::heldValueCases())
        if (std::string(c.type).find("ValueExtractor") == std::string::npos) cases.push_back(c);
    return cases;
}

TEST_P(HeldPresetValuesTest, APresetFileHoldsTheValueAndTellsOnce) {
    const std::string path = folder.file("held.dprs");
    std::ofstream(path, std::ios::binary) << presetsWith(GetParam());
    std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&instance, GetParam().type, "P_gain"));
    ASSERT_NE(module, nullptr);
    PresetSerializer serializer;
    serializer.loadPresetsFromFile(*module, path);
    ASSERT_EQ(module->getPresets().size(), 2u);
    module->recallPreset(1);
    expectValue(*module, "recalled");
    EXPECT_EQ(test::heldLinesNaming(log.texts("E:"), module->getUID(), GetParam().parameter), GetParam().held ? 1u : 0u)
        << ::testing::PrintToString(log.texts("E:"));
}

INSTANTIATE_TEST_SUITE_P(Values, HeldValuesTest, ::testing::ValuesIn(test::heldValueCases()),
                         test::heldValueCaseName);
INSTANTIATE_TEST_SUITE_P(Values, HeldPresetValuesTest, ::testing::ValuesIn(presetCases()), test::heldValueCaseName);

}  // namespace
}  // namespace quorel
