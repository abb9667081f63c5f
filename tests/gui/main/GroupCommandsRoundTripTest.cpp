// Patches made by the polyphony, DSP adapt and colour commands through a layout file and a state
// chunk: what is saved reads back and saves again to the same bytes, and commands made after
// the reload find the reloaded modules, do and undo.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/DorvelGroup.h"
#include "engine/DSPAdapter.h"
#include "groups/PolyphonicDorvel.h"
#include "gui/main/ColourCommands.h"
#include "gui/main/DSPAdaptCommands.h"
#include "gui/main/PolyphonyCommands.h"
#include "persistence/DorvelDocument.h"
#include "tests/groups/PolyTestSupport.h"
#include "tests/gui/main/CommandTestSupport.h"

namespace quorel::test {
namespace {

// Builds one patch through editing commands, then saves, reloads and saves it again, comparing the
// two outputs byte for byte: once through layout files, once through the in-memory state chunk.
// buildWithCommands makes the patch, and expectThePatch states what it holds as counts, settings
// and names, so the same check serves before and after a reload. A reload replaces the root, so
// module pointers taken before it must be looked up anew with membersOf. The canvas has to let go
// of its group before the reload and get the new root after it; reopen does both for files.
class GroupCommandsRoundTripTest : public EditingCommandsTest {
protected:
    // A group of the root with one member and sample ports.
    DorvelGroup* plainGroup(const std::string& name, float x) {
        auto* made = new DorvelGroup(nullptr);
        made->init(instance.get(), instance->getDSPInfo());
        made->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
        made->applyName(name);
        UnknownDorvel* inside = addModule(*made, "com.test.Inside");
        // The group's own UID stands at both ends of the inner chain: as a source it feeds the
        // member, as a destination it takes the member's output. A signal at port 0 so passes
        // group, member, group.
        EXPECT_TRUE(made->linkDorvels(LinkInfo{made->getUID(), 0, inside->getUID(), 0}, true));
        EXPECT_TRUE(made->linkDorvels(LinkInfo{inside->getUID(), 0, made->getUID(), 0}, true));
        made->setPlacement(WindowPlacement{x, 40, 0, 0}, 0);
        made->setParentGroup(&root());
        root().addDorvel(made);
        registerModuleParameters(made);
        return made;
    }
    // The patch the commands make: a polyphonic voice, a group at one sample, one at twice the
    // rate, a coloured mixer, cables between them.
    void buildWithCommands() {
        UnknownDorvel* source = addModule("com.test.Source", 0, 2);
        UnknownDorvel* mixer = addModule("com.test.Mixer", 3, 1);
        DorvelGroup* voice = makeSynthVoice(instance.get(), instance->getDSPInfo());
        voice->setParentGroup(&root());
        root().addDorvel(voice);
        registerModuleParameters(voice);
        DorvelGroup* slow = plainGroup("One sample", 100);
        DorvelGroup* fast = plainGroup("Double rate", 200);
        // These five cables are the count expectThePatch asks for later. Wrapping a group must
        // hand its cables to the wrapper, so the root has five before the commands and five after
        // them.
        ASSERT_TRUE(link(root(), *voice, 0, *mixer, 0));
        ASSERT_TRUE(link(root(), *source, 0, *slow, 0));
        ASSERT_TRUE(link(root(), *slow, 0, *mixer, 1));
        ASSERT_TRUE(link(root(), *source, 1, *fast, 0));
        ASSERT_TRUE(link(root(), *fast, 0, *mixer, 2));
        ASSERT_TRUE(undo->submit(new PolyphonizeCommand(&root(), voice, PolyphonySettings{3, 2, 1, true}, instance.get())));
        ASSERT_TRUE(undo->submit(new DSPAdaptCommand(&root(), slow, instance.get(), false, 1.0)));
        ASSERT_TRUE(undo->submit(new DSPAdaptCommand(&root(), fast, instance.get(), true, 2.0)));
        ASSERT_TRUE(undo->submit(
            new ChangeColourCommand("Change dorvels colour", instance.get(), {10, 200, 30, 255}, {mixer->getUID()})));
        // Twice back and forth: the history keeps finding its modules.
        for (int round = 0; round < 2; ++round) {
            // Four commands were submitted, so four steps back reach the unwrapped patch and four
            // forward restore it. Each round ends with all of them applied, and the second one
            // starts from modules the first has already taken out and put back.
            for (int step = 0; step < 4; ++step) ASSERT_TRUE(undo->undo());
            for (int step = 0; step < 4; ++step) ASSERT_TRUE(undo->redo());
        }
    }
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, so the saves have to be asserted before two results are compared.
    std::string fileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Reading a layout replaces the root: the canvas lets go of the old one first.
    bool reopen(const std::string& path) {
        canvas->setGroup(nullptr);
        // The result is held back until the canvas has a group again, so a failed open also ends
        // with the canvas on the document's current root.
        const bool opened = document().openDocument(path, nullptr);
        canvas->setGroup(&root());
        return opened;
    }
    std::vector<uint8_t> chunk() {
        const uint8_t* bytes = nullptr;
        uint64_t size = 0;
        EXPECT_TRUE(document().saveDocumentChunk(bytes, size));
        // The bytes are copied because the pointer belongs to the document, and the first chunk
        // has to outlive a second save. A null pointer gives an empty vector, which the caller
        // tests for.
        return bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
    }
    template <typename T>
    std::vector<T*> membersOf() {
        // The pointers are collected into a list of their own, so a caller can submit commands
        // that add or remove root members while it walks the result. Modules nested inside groups
        // are not searched.
        std::vector<T*> found;
        for (const auto& entry : root().getMembers())
            if (auto* module = dynamic_cast<T*>(entry.second)) found.push_back(module);
        return found;
    }
    // What the patch holds in the terms the commands change.
    void expectThePatch() {
        // The assertion protects front() from an empty list. When it fails it leaves only this
        // helper, not the calling test.
        ASSERT_EQ(membersOf<PolyphonicDorvel>().size(), 1u);
        PolyphonicDorvel* poly = membersOf<PolyphonicDorvel>().front();
        EXPECT_EQ(PolyphonySettings::of(*poly), (PolyphonySettings{3, 2, 1, true}));
        std::vector<DSPAdapter*> adapters = membersOf<DSPAdapter>();
        ASSERT_EQ(adapters.size(), 2u);
        int resampling = 0;
        for (DSPAdapter* adapter : adapters) {
            ASSERT_NE(adapter->getGroup(), nullptr);
            if (adapter->isResampling()) {
                ++resampling;
                EXPECT_EQ(adapter->getRateMultiplier(), 2.0);
                EXPECT_EQ(adapter->getGroup()->getName(), "Double rate");
            } else {
                EXPECT_EQ(adapter->getGroup()->getName(), "One sample");
                EXPECT_EQ(adapter->getInnerInfo()->blockSize, 1u);
            }
        }
        EXPECT_EQ(resampling, 1);
        EXPECT_EQ(root().getLinkList().size(), 5u);
        int coloured = 0;
        for (const auto& entry : root().getMembers()) coloured += entry.second->hasBodyColour() ? 1 : 0;
        EXPECT_EQ(coloured, 1);
    }
};

TEST_F(GroupCommandsRoundTripTest, TheLayoutFileReadsBackAndSavesToTheSameBytes) {
    buildWithCommands();
    expectThePatch();
    const std::string first = files.file("first.dorvel"), second = files.file("second.dorvel");
    ASSERT_TRUE(document().saveDocument(first, nullptr, true, true, false, true));
    ASSERT_TRUE(reopen(first));
    expectThePatch();
    ASSERT_TRUE(document().saveDocument(second, nullptr, true, true, false, true));
    EXPECT_EQ(fileText(first), fileText(second));

    // Commands made on the reloaded patch find its modules, do and undo.
    const size_t links = root().getLinkList().size();
    PolyphonicDorvel* poly = membersOf<PolyphonicDorvel>().front();
    ASSERT_TRUE(undo->submit(new UnPolyphonizeCommand(&root(), poly, instance.get())));
    // Each adapter is undone with its own mode and multiplier. Together with the voice this makes
    // three commands, which the three undo steps below take back.
    for (DSPAdapter* adapter : membersOf<DSPAdapter>())
        ASSERT_TRUE(undo->submit(new DSPUnAdaptCommand(&root(), adapter, instance.get(), adapter->isResampling(),
                                                       adapter->getRateMultiplier())));
    EXPECT_TRUE(membersOf<DSPAdapter>().empty());
    EXPECT_TRUE(membersOf<PolyphonicDorvel>().empty());
    EXPECT_EQ(root().getLinkList().size(), links);
    for (int step = 0; step < 3; ++step) ASSERT_TRUE(undo->undo());
    expectThePatch();
    // The third file is judged by what it holds after reading, not by its bytes.
    const std::string third = files.file("third.dorvel");
    ASSERT_TRUE(document().saveDocument(third, nullptr, true, true, false, true));
    ASSERT_TRUE(reopen(third));
    expectThePatch();
}

TEST_F(GroupCommandsRoundTripTest, TheStateChunkRestoresThePatchAndSavesToTheSameBytes) {
    buildWithCommands();
    const std::vector<uint8_t> first = chunk();
    ASSERT_FALSE(first.empty());
    canvas->setGroup(nullptr);
    ASSERT_TRUE(document().openDocumentChunk(first.data(), first.size()));
    canvas->setGroup(&root());
    expectThePatch();
    EXPECT_EQ(chunk(), first);
}

}  // namespace
}  // namespace quorel::test
