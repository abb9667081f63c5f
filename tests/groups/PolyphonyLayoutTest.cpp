// The "PolyphonyAdapter" element: what the writer puts down (attributes in order, voice 0 only),
// what the reader makes of it (all voices again, settings, defaults of missing attributes, uid
// kept or replaced), through a layout file and through a state chunk, and damaged elements.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "core/DorvelGroup.h"
#include "groups/PolyphonicDorvel.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "tests/groups/PolyTestSupport.h"

namespace quorel::test {
namespace {

// Checks the element from both ends. For writing, a container is set up in a PolyRig, turned into
// text and examined with plain string searches. For reading, text from the writer or put together
// by hand goes through a temporary file into XMLSerializer, and containerIn picks the container
// out of the loaded group. The fixture installs the element before any load. Loads that share a
// context also share its uids, which decides whether a saved uid can be kept.
size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Gives the first element from its opening tag up to, but without, its closing tag, or an empty
// string if either tag is missing.
std::string adapterElement(const std::string& text) {
    const size_t start = text.find("<PolyphonyAdapter");
    const size_t end = text.find("</PolyphonyAdapter>");
    return start == std::string::npos || end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// Looks at direct members only, not into nested groups, and gives null if none is a container.
PolyphonicDorvel* containerIn(DorvelGroup& group) {
    for (const auto& entry : group.getMembers())
        if (auto* poly = dynamic_cast<PolyphonicDorvel*>(entry.second)) return poly;
    return nullptr;
}

class PolyphonyLayout : public testing::Test {
protected:
    // As the plug-in starts.
    PolyphonyLayout() { PolyphonicDorvel::installLayoutElement(); }

    TempFolder folder;

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = folder.str() + "/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is handed to the reader.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Each load overwrites the same file. The caller owns the returned group, which must go before
    // the context it was loaded into.
    std::unique_ptr<DorvelGroup> load(const std::string& text, DorvelContext* context) {
        XMLSerializer reader;
        return std::unique_ptr<DorvelGroup>(reader.load(write("read.dorvel", text), context, nullptr));
    }
    // A layout whose top group holds one PolyphonyAdapter element with the given attributes,
    // wrapping a copy of the synth voice as the writer writes it.
    std::string handWritten(const std::string& attributes, layout::Instance& context, bool withGroup = true) {
        // This voice only supplies text and is gone when the function returns, before the text is
        // loaded.
        std::unique_ptr<DorvelGroup> voice(makeSynthVoice(&context, context.getDSPInfo()));
        std::string group = layout::layoutText(*voice);
        // Cuts the group out of its layout: from the first opening tag to the last closing tag, so
        // that groups nested inside would stay whole.
        group = group.substr(group.find("<DorvelGroup"));
        group = group.substr(0, group.rfind("</DorvelGroup>") + std::string("</DorvelGroup>").size());
        std::ostringstream out;
        out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n<DorvelGroup id=\"UID_500001\" "
               "displayName=\"Top\" processingMode=\"process\">\n<PolyphonyAdapter "
            << attributes << ">\n"
            << (withGroup ? group : std::string("<Other/>")) << "\n</PolyphonyAdapter>\n</DorvelGroup>\n</BoardLayout>\n";
        return out.str();
    }
};

TEST_F(PolyphonyLayout, TheWriterSavesTheSettingsAndVoiceZeroOnly) {
    PolyRig rig(3);
    rig.poly->setRetrigger(true);
    rig.poly->setNoteProtection(VoiceAllocator::protectHighest);
    rig.poly->setStealingPriority(VoiceAllocator::stealNewest);
    rig.poly->setMode(Dorvel::modeMute, false);
    // The name holds characters that XML reserves, so the expected text has them escaped.
    rig.poly->applyName("Pad & <Lead>");
    const std::string text = layout::layoutText(*rig.top);
    // The pattern fixes the order of the attributes as well as their values, and requires the
    // voice's group to follow directly.
    const std::regex element("<PolyphonyAdapter id=\"" + rig.poly->getUID() +
                             "\" displayName=\"Pad &amp; &lt;Lead&gt;\" processingMode=\"mute\" retrigger=\"true\" "
                             "noteProtection=\"highest\" stealingPriority=\"newest\" polyphony=\"3\">\n\t+<DorvelGroup ");
    EXPECT_TRUE(std::regex_search(text, element)) << text;
    // The trailing space keeps tags with a longer name out of the count.
    EXPECT_EQ(countOf(text, "<DorvelGroup "), 2u) << "the top group and voice 0, no copies";
    // Each voice has one oscillator, so saving the three copies too would give four.
    EXPECT_EQ(countOf(text, "com.quorel.Oscillator"), 1u);
    EXPECT_EQ(countOf(text, "</PolyphonyAdapter>"), 1u);
}

TEST_F(PolyphonyLayout, ALoadedContainerHasAllItsVoicesAndPlays) {
    std::string text;
    std::string savedUID;
    {
        PolyRig rig(3);
        rig.poly->setNoteProtection(VoiceAllocator::protectAll);
        rig.poly->setStealingPriority(VoiceAllocator::stealClosest);
        rig.poly->setMode(Dorvel::modeBypass, false);
        savedUID = rig.poly->getUID();
        text = layout::layoutText(*rig.top);
    }
    // A new context in which the saved uid is not in use yet.
    layout::Instance context;
    std::unique_ptr<DorvelGroup> top = load(text, &context);
    ASSERT_NE(top, nullptr);
    PolyphonicDorvel* poly = containerIn(*top);
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->getUID(), savedUID) << "a free uid is kept";
    // Only voice 0 was in the text. The other three are cloned again from the saved polyphony of
    // 3.
    EXPECT_EQ(poly->getVoiceCount(), 4u);
    EXPECT_EQ(poly->getPolyphony(), 3u);
    EXPECT_EQ(poly->getNoteProtection(), VoiceAllocator::protectAll);
    EXPECT_EQ(poly->getStealingPriority(), VoiceAllocator::stealClosest);
    EXPECT_FALSE(poly->getRetrigger());
    EXPECT_EQ(poly->getMode(), Dorvel::modeBypass);
    // The loaded mode is expected on voice 0 too, not only on the container.
    EXPECT_EQ(poly->getVoice(0)->getMode(), Dorvel::modeBypass);
    EXPECT_EQ(poly->getName(), "Synth");
    EXPECT_EQ(poly->getParentGroup(), top.get());
    // A copy is no member of top, yet it must have the same parent as its container.
    EXPECT_EQ(poly->getVoice(2)->getParentGroup(), top.get());
    EXPECT_EQ(poly->getPortCount(portOutput, portSample), 1u);
    EXPECT_EQ(poly->getPorts(portOutput)[0].name, "Voice Out");

    // Saved again it is the same element; a second load beside the first gets a new uid.
    EXPECT_EQ(adapterElement(layout::layoutText(*top)), adapterElement(text));
    // The first group is still alive in this context and occupies the uid, so the second container
    // has to take another.
    std::unique_ptr<DorvelGroup> again = load(text, &context);
    ASSERT_NE(containerIn(*again), nullptr);
    EXPECT_NE(containerIn(*again)->getUID(), savedUID);
}

TEST_F(PolyphonyLayout, AStateChunkCarriesTheContainer) {
    PolyRig rig(2);
    rig.poly->setRetrigger(true);
    const std::string text = layout::layoutText(*rig.top);
    std::unique_ptr<uint8_t[]> memory;
    uint64_t size = 0;
    // The chunk carries the layout text as bytes. Unpacking must give text that the ordinary
    // reader can load.
    ASSERT_TRUE(packStateChunk(reinterpret_cast<const uint8_t*>(text.data()), text.size(), memory, size, nullptr));
    std::vector<uint8_t> unpacked;
    ASSERT_EQ(unpackStateChunk(memory.get(), size, unpacked, nullptr), ChunkProblem::none);
    layout::Instance context;
    std::unique_ptr<DorvelGroup> top = load(std::string(unpacked.begin(), unpacked.end()), &context);
    ASSERT_NE(top, nullptr);
    PolyphonicDorvel* poly = containerIn(*top);
    ASSERT_NE(poly, nullptr);
    // Polyphony 2 and voice 0 make three voices.
    EXPECT_EQ(poly->getVoiceCount(), 3u);
    EXPECT_TRUE(poly->getRetrigger());
}

TEST_F(PolyphonyLayout, MissingAttributesReadAsZeroAndUnknownWordsToo) {
    layout::Instance context;
    // Words must match exactly: "Lowest" with a capital counts as unknown and gives 0, while
    // "lowest" gives 2. Likewise "yes" is not "true" and leaves retrigger off. A polyphony beyond
    // the range is cut to maxPolyphony instead of being refused.
    const struct {
        const char* attributes;
        int32_t protection;
        int32_t priority;
        bool retrigger;
        uint64_t polyphony;
    } cases[] = {
        {"id=\"UID_500002\"", 0, 0, false, 0},
        {"id=\"UID_500002\" retrigger=\"yes\" noteProtection=\"Lowest\" stealingPriority=\"loudest\" polyphony=\"2\"", 0,
         0, false, 2},
        {"id=\"UID_500002\" retrigger=\"true\" noteProtection=\"lowest\" stealingPriority=\"oldest\" polyphony=\"1\"", 2,
         3, true, 1},
        {"id=\"UID_500002\" polyphony=\"99999999999\"", 0, 0, false, XMLSerializer::maxPolyphony},
        {"id=\"UID_500002\" noteProtection=\"none\" stealingPriority=\"newest\" polyphony=\"1\"", 0, 4, false, 1},
        {"id=\"UID_500002\" noteProtection=\"highest\" stealingPriority=\"arbitrary\" polyphony=\"1\"", 3, 0, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        // The group of the previous round is already destroyed here, so the cases can use the same
        // uid again.
        std::unique_ptr<DorvelGroup> top = load(handWritten(c.attributes, context), &context);
        ASSERT_NE(top, nullptr);
        PolyphonicDorvel* poly = containerIn(*top);
        ASSERT_NE(poly, nullptr);
        EXPECT_EQ(poly->getNoteProtection(), c.protection);
        EXPECT_EQ(poly->getStealingPriority(), c.priority);
        EXPECT_EQ(poly->getRetrigger(), c.retrigger);
        EXPECT_EQ(poly->getPolyphony(), c.polyphony);
        // Holds for a missing polyphony too: 0 still leaves voice 0, a container with one voice.
        EXPECT_EQ(poly->getVoiceCount(), c.polyphony + 1);
    }
}

TEST_F(PolyphonyLayout, AnElementWithoutGroupBuildsNothingAndAGroupWithoutActivityStaysPlain) {
    layout::Instance context;
    // The element is skipped without failing the load, so top exists but is empty.
    std::unique_ptr<DorvelGroup> top = load(handWritten("id=\"UID_500003\" polyphony=\"2\"", context, false), &context);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->getMembers().empty());

    // Takes the message that a refused group brings up, so that nothing is really shown.
    setMessagePresenter([](const std::string&, int) { return 0; });
    auto* mono = new DorvelGroup(nullptr);
    mono->init(&context, context.getDSPInfo());
    // A single audio output, so there is none for the activity.
    mono->setChannels(0, 1, 1, 0, 0, 0, 0, 0, 0, 0);
    mono->applyName("Mono");
    std::string group = layout::layoutText(*mono);
    delete mono;
    group = group.substr(group.find("<DorvelGroup"));
    // 14 is the length of the closing tag, which the cut has to include.
    group = group.substr(0, group.rfind("</DorvelGroup>") + 14);
    const std::string text = "<BoardLayout>\n<DorvelGroup id=\"UID_500004\" displayName=\"Top\">\n<PolyphonyAdapter "
                             "id=\"UID_500005\" polyphony=\"4\">\n" +
                             group + "\n</PolyphonyAdapter>\n</DorvelGroup>\n</BoardLayout>\n";
    top = load(text, &context);
    // Reset before the assertions, because a failing ASSERT leaves the test at once and would keep
    // this presenter installed for later tests.
    setMessagePresenter(nullptr);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->getMembers().size(), 1u);
    Dorvel* member = top->getMembers().begin()->second;
    // The group takes the element's place in top as an ordinary member, so its content is kept
    // although it cannot be played polyphonically.
    EXPECT_EQ(dynamic_cast<PolyphonicDorvel*>(member), nullptr);
    ASSERT_NE(dynamic_cast<DorvelGroup*>(member), nullptr);
    EXPECT_EQ(member->getName(), "Mono");
}

}  // namespace
}  // namespace quorel::test
