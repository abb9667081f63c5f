// The elements of the modules that wrap a group ("PolyphonyAdapter", "DSPAdapter" in both
// modes) as the layout writer puts them down: the whole text, byte for byte, against a layout
// kept in the fixtures (uids numbered in order of appearance, as they differ from run to run).

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "core/DSPInfo.h"
#include "core/DorvelGroup.h"
#include "engine/DSPAdapter.h"
#include "groups/PolyphonicDorvel.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/persistence/LayoutTestSupport.h"

namespace quorel::test {
namespace {

// Each distinct uid becomes "UID_n", n counting from 1 in order of first appearance.
std::string numberedUIDs(const std::string& text) {
    static const std::regex uid("UID_[0-9]+");
    std::map<std::string, size_t> numbers;
    std::string result;
    auto last = text.cbegin();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), uid); it != std::sregex_iterator(); ++it) {
        result.append(last, text.cbegin() + it->position());
        const auto [entry, added] = numbers.emplace(it->str(), numbers.size() + 1);
        result += "UID_" + std::to_string(entry->second);
        last = text.cbegin() + it->position() + it->length();
    }
    result.append(last, text.cend());
    return result;
}

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(DORVEL_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WrapperElements, TheWriterPutsDownTheLayoutOfTheFixture) {
    layout::Instance context;
    DSPInfo* settings = context.getDSPInfo();
    DorvelGroup top(nullptr);
    top.init(&context, settings);
    top.setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    top.applyName("Top");

    auto* poly = new PolyphonicDorvel(&context, makeSynthVoice(&context, settings, "Pad & <Lead>"), 2);
    ASSERT_TRUE(poly->isUsable());
    poly->setRetrigger(true);
    poly->setNoteProtection(VoiceAllocator::protectAll);
    poly->setStealingPriority(VoiceAllocator::stealQuietest);
    ASSERT_TRUE(poly->init(&context, settings));
    top.addDorvel(poly);
    poly->setParentGroup(&top);
    poly->setMode(Dorvel::modeMute, false);

    DSPInfo half(22050, 32, 512, 2, 0, true);
    auto* slower = new DSPAdapter(&context, makeSynthVoice(&context, settings, "At half rate"), &half, 1, 0.5);
    ASSERT_TRUE(slower->init(&context, settings));
    top.addDorvel(slower);

    DSPInfo bySample(44100, 1, 512, 2, 0, false);
    auto* stepped = new DSPAdapter(&context, makeSynthVoice(&context, settings, "Sample by sample"), &bySample, 0, 1.0);
    ASSERT_TRUE(stepped->init(&context, settings));
    top.addDorvel(stepped);
    stepped->setMode(Dorvel::modeBypass, false);

    const std::string expected = fixture("wrapper_elements.dorvel");
    ASSERT_FALSE(expected.empty()) << "no fixture wrapper_elements.dorvel in " << DORVEL_FIXTURES;
    EXPECT_EQ(numberedUIDs(layout::layoutText(top)), expected);
}

}  // namespace
}  // namespace quorel::test
