// Every module type the registry offers survives a save and a reload with every saved
// parameter at a value other than its default: doubles with many significant digits come back
// bit for bit, every other type equal. The layout goes through the real writer and reader, once
// as a file and once packed into the host's state chunk and unpacked again; the values a module
// keeps in a preset come back the same way, and the reloaded patch saves to the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/ModulePreset.h"
#include "core/Parameter.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "tests/persistence/LayoutTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OfferedTypes.h"

namespace quorel::test::roundtrip {
namespace {

// Parameters of a type that by design do not come back as they were saved, each with the
// reason; they are still set before the save but not compared after it.
struct NotRestored {
    const char* typeId;
    int32_t parameterId;
    const char* reason;
};
constexpr std::array<NotRestored, 0> notRestored{};

bool isNotRestored(const std::string& typeId, int32_t id) {
    return std::any_of(notRestored.begin(), notRestored.end(),
                       [&](const NotRestored& n) { return typeId == n.typeId && id == n.parameterId; });
}

// Parameters left as they are: commands rather than settings, the preset number (which recalls
// a preset over the other values), and names of files or media, whose change reads a file.
bool leftAlone(const Parameter& parameter) {
    switch (parameter.getId()) {
        case Dorvel::idRandomize:
        case Dorvel::idMutate:
        case Dorvel::idPresetNumber:
        case Dorvel::idOpenUI:
            return true;
        default:
            break;
    }
    return parameter.hasAttribute("isFilename") || parameter.hasAttribute("isMediaPoolAudio");
}

// The value of a parameter as compared: doubles by their bits.
struct Held {
    int32_t type = 0;
    uint64_t bits = 0;
    int32_t number = 0;
    bool flag = false;
    std::string text;
    bool operator==(const Held&) const = default;
};

Held heldOf(const Parameter& parameter) {
    Held held;
    held.type = parameter.getType();
    switch (held.type) {
        case Parameter::typeDouble: {
            double value = 0.0;
            parameter.getValue(value);
            held.bits = std::bit_cast<uint64_t>(value);
            break;
        }
        case Parameter::typeInt:
            parameter.getValue(held.number);
            break;
        case Parameter::typeBool:
            parameter.getValue(held.flag);
            break;
        default:
            held.text = parameter.getStringValue();
            break;
    }
    return held;
}

// The value a preset keeps for the parameter, compared the same way.
Held heldOf(const Parameter& parameter, const ParameterBasic& basic) {
    Held held;
    held.type = parameter.getType();
    switch (held.type) {
        case Parameter::typeDouble:
            held.bits = std::bit_cast<uint64_t>(basic.doubleValue);
            break;
        case Parameter::typeInt:
            held.number = basic.intValue;
            break;
        case Parameter::typeBool:
            held.flag = basic.boolValue != 0;
            break;
        default:
            held.text = basic.textValue;
            break;
    }
    return held;
}

std::string describe(const Held& held) {
    switch (held.type) {
        case Parameter::typeDouble: {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.17g", std::bit_cast<double>(held.bits));
            return buffer;
        }
        case Parameter::typeInt:
            return std::to_string(held.number);
        case Parameter::typeBool:
            return held.flag ? "true" : "false";
        default:
            return "\"" + held.text + "\"";
    }
}

// Another valid index of a choice list than the current one.
int32_t otherIndex(int32_t current, size_t count) {
    if (count < 2) return current;
    return current + 1 < static_cast<int32_t>(count) && current >= 0 ? current + 1 : 0;
}

// Where in its user range a number is set: at a point with many significant digits, or at the
// top of the range, where a range that did not come back exactly would move the value.
enum class Place { inside, top };

// Sets the parameter to a value other than its own inside its user range, as the editor does:
// the value, then the module hears of it.
void setOtherValue(Dorvel& module, Parameter& parameter, Place place) {
    const size_t choices = parameter.getChoices().size();
    switch (parameter.getType()) {
        case Parameter::typeDouble: {
            double current = 0.0;
            parameter.getValue(current);
            if (parameter.isChoice() && choices > 1) {
                module.setParameterValue(&parameter,
                                         static_cast<double>(otherIndex(Parameter::toInteger(current), choices)));
                break;
            }
            const double low = parameter.getUserMin();
            const double high = parameter.getUserMax();
            double value = place == Place::top ? high : low + (high - low) * 0.123456789123;
            if (value == current) value = low + (high - low) * 0.876543210987;
            module.setParameterValue(&parameter, value);
            break;
        }
        case Parameter::typeInt: {
            int32_t current = 0;
            parameter.getValue(current);
            if (parameter.isChoice() && choices > 1) {
                module.setParameterValue(&parameter, otherIndex(current, choices));
                break;
            }
            const auto high = static_cast<int32_t>(parameter.getUserMax());
            const auto low = static_cast<int32_t>(parameter.getUserMin());
            if (place == Place::top && current != high)
                module.setParameterValue(&parameter, high);
            else
                module.setParameterValue(&parameter, current < high ? current + 1 : std::max(low, current - 1));
            break;
        }
        case Parameter::typeBool: {
            bool current = false;
            parameter.getValue(current);
            module.setParameterValue(&parameter, !current);
            break;
        }
        default: {
            if (parameter.isChoice()) {
                const auto& list = parameter.getChoices();
                const auto at = std::find(list.begin(), list.end(), parameter.getStringValue());
                const int32_t current = at == list.end() ? -1 : static_cast<int32_t>(at - list.begin());
                if (choices > 1) module.setParameterValue(&parameter, list[static_cast<size_t>(otherIndex(current, choices))]);
            } else {
                module.setParameterValue(&parameter, std::string("Ab c7"));
            }
            break;
        }
    }
    module.fireParameterUpdate(&parameter, true);
}

std::vector<Parameter*> savedParameters(Dorvel& module) {
    std::vector<Parameter*> all;
    module.collectAllParameters(all);
    std::vector<Parameter*> saved;
    for (Parameter* parameter : all)
        if (parameter != nullptr && parameter->isSaveable()) saved.push_back(parameter);
    return saved;
}

std::string withoutUIDs(const std::string& text) {
    static const std::regex uid("UID_[0-9]+");
    return std::regex_replace(text, uid, "UID");
}

class EveryTypeRoundTripTest : public testing::TestWithParam<std::string> {
protected:
    // Loads the layout text and compares the loaded module of the type with what was saved.
    void expectRestored(const std::string& text, const std::map<int32_t, Held>& saved,
                        const std::map<int32_t, Held>& preset, const char* path) {
        SCOPED_TRACE(path);
        const std::string file = folder.file(std::string(path) + ".dorvel");
        std::ofstream(file, std::ios::binary) << text;
        XMLSerializer reader;
        std::unique_ptr<DorvelGroup> loaded(reader.load(file, &instance, nullptr));
        ASSERT_NE(loaded, nullptr);
        Dorvel* module = nullptr;
        for (const auto& entry : loaded->getMembers())
            if (entry.second->getTypeId() == GetParam()) module = entry.second;
        ASSERT_NE(module, nullptr);
        for (const auto& [id, held] : saved) {
            if (isNotRestored(GetParam(), id)) continue;
            Parameter* parameter = module->getParameter(id);
            ASSERT_NE(parameter, nullptr) << "parameter " << id;
            const Held back = heldOf(*parameter);
            EXPECT_EQ(back, held) << "parameter " << id << " \"" << parameter->getName() << "\" saved as "
                                  << describe(held) << ", loaded as " << describe(back);
        }
        if (!preset.empty()) {
            ASSERT_FALSE(module->getPresets().empty());
            const ModulePreset& back = *module->getPresets().back();
            for (const auto& [id, held] : preset) {
                if (isNotRestored(GetParam(), id)) continue;
                const auto value = back.values.find(id);
                ASSERT_NE(value, back.values.end()) << "preset parameter " << id;
                const Held loadedValue = heldOf(*module->getParameter(id), value->second);
                EXPECT_EQ(loadedValue, held) << "preset parameter " << id << " saved as " << describe(held)
                                             << ", loaded as " << describe(loadedValue);
            }
        }
        // Saved again, the loaded patch gives the same file but for the fresh unique ids.
        EXPECT_EQ(withoutUIDs(layout::layoutText(*loaded, &instance)), withoutUIDs(text));
    }

    void checkRoundTrip(Place place);

    TempFolder folder;
    layout::Instance instance;
};

void EveryTypeRoundTripTest::checkRoundTrip(Place place) {
    auto top = std::make_unique<DorvelGroup>(nullptr);
    top->init(&instance, instance.getDSPInfo());
    std::unique_ptr<Dorvel> module(Factory::instance()->newInstance(&instance, GetParam(), ""));
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->getTypeId(), GetParam());
    module->init(&instance, instance.getDSPInfo());

    for (Parameter* parameter : savedParameters(*module))
        if (!leftAlone(*parameter)) setOtherValue(*module, *parameter, place);
    // What the module holds after its own reactions is what the file must give back.
    std::map<int32_t, Held> saved;
    for (Parameter* parameter : savedParameters(*module)) saved[parameter->getId()] = heldOf(*parameter);

    // A module with presets keeps these values in a preset as well, written by the preset writer.
    std::map<int32_t, Held> preset;
    if (module->hasFlags(Dorvel::flagPresets)) {
        module->addPreset(false, true);
        for (const auto& [id, basic] : module->getPresets().back()->values)
            if (Parameter* parameter = module->getParameter(id); parameter != nullptr && !leftAlone(*parameter))
                preset[id] = heldOf(*parameter, basic);
    }

    top->addDorvel(module.release());
    const std::string text = layout::layoutText(*top, &instance);
    expectRestored(text, saved, preset, "file");

    std::unique_ptr<uint8_t[]> chunk;
    uint64_t size = 0;
    ASSERT_TRUE(packStateChunk(reinterpret_cast<const uint8_t*>(text.data()), text.size(), chunk, size, &instance));
    std::vector<uint8_t> unpacked;
    ASSERT_EQ(unpackStateChunk(chunk.get(), size, unpacked, &instance), ChunkProblem::none);
    expectRestored(std::string(unpacked.begin(), unpacked.end()), saved, preset, "chunk");
}

TEST_P(EveryTypeRoundTripTest, EverySavedParameterComesBackExactly) { checkRoundTrip(Place::inside); }

TEST_P(EveryTypeRoundTripTest, ValuesAtTheTopOfTheirRangeComeBackExactly) { checkRoundTrip(Place::top); }

INSTANTIATE_TEST_SUITE_P(Offered, EveryTypeRoundTripTest, testing::ValuesIn(offeredTypeIds()), testNameOf);

}  // namespace
}  // namespace quorel::test::roundtrip
