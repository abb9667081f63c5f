// Texts nested deeper than the parser may recurse, through every reader of XML from outside: each is
// refused with a log line, without a crash, and leaves the patch and what the reader fills as they
// were. Groups nested to the reader's limit still load; one level more is refused the same way.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/OutsideXML.h"
#include "core/CompressedBlob.h"
#include "core/ModulePreset.h"
#include "groups/CatalogSerializer.h"
#include "persistence/PresetSerializer.h"
#include "persistence/Selection.h"
#include "persistence/StateChunk.h"
#include "persistence/XMLSerializer.h"
#include "platform/audiounit/PropertyList.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel::test {
namespace {

// The whole length is reserved first, so the appends never move the text: 50,000 times the 13
// characters of <DorvelGroup> is 650,000 bytes.
std::string repeated(const std::string& piece, size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Packs any text as a state chunk without going through a document, so a chunk can hold what no
// patch here would be saved as. The bytes are copied out because memory frees them on return.
std::vector<uint8_t> chunkOf(const std::string& text) {
    std::unique_ptr<uint8_t[]> memory;
    uint64_t size = 0;
    EXPECT_TRUE(packStateChunk(reinterpret_cast<const uint8_t*>(text.data()), text.size(), memory, size, nullptr));
    return std::vector<uint8_t>(memory.get(), memory.get() + size);
}

// A layout's Presets element carrying the text as its compressed document.
std::string presetsElement(const std::string& document) {
    // The + 1 puts the terminating zero of c_str() into the blob as part of the document.
    CompressedBlob blob;
    EXPECT_EQ(encodeBlob(document.c_str(), document.size() + 1, blob, "test"), BlobResult::Ok);
    return "<Presets uSize=\"" + std::to_string(blob.uncompressedSize) + "\" checkSum=\"" +
           std::to_string(blob.checksum) + "\">" + blob.text + "</Presets>";
}

// Gives each test an opened, named patch with two modules and one cable, so a refused reader has
// something it could damage.
class DeepXMLTest : public DocumentFixture {
protected:
    void SetUp() override {
        auto* a = addModule("com.example.Source", 0, 1);
        auto* b = addModule("com.example.Sink", 1, 0);
        ASSERT_TRUE(link(root(), *a, 0, *b, 0));
        ASSERT_TRUE(document().saveDocument(files.file("song.dorvel"), nullptr, false, false, false, true));
        // Opening under a name makes getFilePath answer "My Song" and not the path, so a failed
        // open that changed the name shows. The modules behind a and b belong to the patch
        // replaced here.
        ASSERT_TRUE(document().openDocument(files.file("song.dorvel"), &name));
    }
    // The open patch is the one SetUp opened, untouched.
    void expectPatchKept() {
        // The counts are those of SetUp, so this holds only while song.dorvel is open under name.
        EXPECT_EQ(root().getMembers().size(), 2u);
        EXPECT_EQ(root().getLinkList().size(), 1u);
        EXPECT_EQ(document().getFilePath(), name);
    }
    // Groups in groups to the given count, the top group included, around one module.
    void nestGroups(size_t levels) {
        // The root is level one, hence the start at 1: for 64 levels the loop makes 63 groups.
        DorvelGroup* inner = &root();
        for (size_t level = 1; level < levels; ++level) {
            auto* group = new DorvelGroup(inner);
            group->init(instance.get(), instance->getDSPInfo());
            inner->addDorvel(group);
            inner = group;
        }
        addModule(*inner, "com.example.Deep");
    }
    // Looks only at lines from the given index on. With the line count taken before a reader runs,
    // a refusal logged by an earlier reader cannot pass for this one's.
    bool loggedSince(size_t from, const std::string& text) const {
        const auto lines = log.texts();
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return true;
        return false;
    }
    // A group counts itself, so one without inner groups gives 1, and of several branches the
    // deepest counts. Plain modules add no level.
    static size_t groupLevels(DorvelGroup& group) {
        size_t deepest = 0;
        for (const auto& entry : group.getMembers())
            if (auto* inner = dynamic_cast<DorvelGroup*>(entry.second)) deepest = std::max(deepest, groupLevels(*inner));
        return deepest + 1;
    }

    const std::string name = "My Song";
};

// 50,000 groups in groups, as damaged state has been found to hold (a chunk of under a kilobyte),
// and the same depth hidden behind character references that swallow each end tag.
TEST_F(DeepXMLTest, EveryReaderRefusesADeepTextAndKeepsWhatItHad) {
    // The first text has no end tags. In the second a plain count of tags never gets past two open
    // elements, so the depth shows only if the character references are taken as the parser takes
    // them.
    const std::string texts[] = {
        "<BoardLayout>" + repeated("<DorvelGroup>", 50000),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>" +
            repeated("<DorvelGroup>&#x</DorvelGroup>x;", 50000),
    };
    for (const std::string& text : texts) {
        const std::string path = files.file("deep.dorvel");
        writeFileText(path, text);
        // Beside the patch, which must stay as it is.
        DorvelGroup side(nullptr);
        side.init(instance.get(), instance->getDSPInfo());
        auto* module = addModule(side, "com.example.Presets");
        // One preset stands for what the module had; a count other than 1 after a preset reader
        // means it was touched.
        module->addPreset(false, false);
        struct Kind {
            const char* what;
            std::function<bool()> refused;  // the reader said no and left its target as it was
            // False for a reader that gives its reason through an error string, not the log.
            bool logs = true;
        };
        // The lambdas hold references to text, path and module, and are called within the same
        // round of the loop, while these still exist.
        const Kind kinds[] = {
            {"layout file", [&] { return XMLSerializer().load(path, instance.get(), nullptr) == nullptr; }},
            {"layout file opened as the patch", [&] { return !document().openDocument(path, nullptr); }},
            {"state chunk",
             [&] {
                 const auto chunk = chunkOf(text);
                 return !document().openDocumentChunk(chunk.data(), chunk.size());
             }},
            {"selection pasted",
             [&] {
                 // Pastes into the open patch itself, so a partial paste would show in
                 // expectPatchKept.
                 return !SelectionSerializer().loadSelection(text, root(), instance.get(), nullptr, false, nullptr,
                                                             false);
             }},
            {"group file",
             [&] {
                 CatalogEntry record;
                 record.name = "kept";
                 return !CatalogSerializer::readGroupFile(path, record) && record.name == "kept";
             }},
            {"group catalog",
             [&] {
                 // The one blank record must neither be cleared nor get company.
                 std::vector<CatalogEntry> records(1);
                 return !CatalogSerializer::parse(text, records) && records.size() == 1;
             }},
            {"preset file",
             [&] {
                 // The preset count is the verdict here, as this call's result is not looked at.
                 PresetSerializer().loadPresetsFromFile(*module, path);
                 return module->getPresets().size() == 1;
             }},
            {"presets inside a layout",
             [&] {
                 // The outer element is shallow and parses normally. The depth is inside the blob,
                 // so it is met only once the reader has unpacked it.
                 TiXmlDocument element;
                 element.Parse(presetsElement(text).c_str());
                 PresetSerializer().loadPresetsCompressed(element.FirstChildElement(), *module);
                 return module->getPresets().size() == 1;
             }},
            {"property list",
             [&] {
                 std::string error;
                 const std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist>" + text;
                 return readXMLPropertyList(list, &error) == nullptr && error == "property list nested too deeply";
             },
             false},
        };
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(kind.what);
            const size_t from = log.texts().size();
            EXPECT_TRUE(kind.refused());
            if (kind.logs) {
                // The texts are also malformed, so the false result alone would not show that
                // depth was the reason; this line does.
                EXPECT_TRUE(loggedSince(from, "refused, its elements are nested deeper than 256 levels"));
            }
            expectPatchKept();
        }
    }
    // A refusal must not raise a message box; the fixture's presenter would have collected it.
    EXPECT_TRUE(messages.empty());
}

TEST_F(DeepXMLTest, GroupsNestedToTheLimitLoadAndOneLevelMoreIsRefused) {
    const std::string song = files.file("song.dorvel");
    document().closeDocument();
    // The file does not exist, which leaves an empty patch to nest the groups in.
    document().openDocument(files.file("none.dorvel"), nullptr);
    nestGroups(XMLSerializer::maxGroupNesting);
    const std::string atLimit = files.file("limit.dorvel");
    ASSERT_TRUE(document().saveDocument(atLimit, nullptr, false, false, false, true));
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(document().saveDocumentChunk(bytes, size));
    // Copied at once, because bytes and size are used again for the second chunk before this one
    // is opened.
    const std::vector<uint8_t> chunk(bytes, bytes + size);
    document().closeDocument();
    document().openDocument(files.file("none.dorvel"), nullptr);
    nestGroups(XMLSerializer::maxGroupNesting + 1);
    const std::string pastLimit = files.file("past.dorvel");
    // Saving has no such limit, which is how a real file and chunk one level too deep come about.
    ASSERT_TRUE(document().saveDocument(pastLimit, nullptr, false, false, false, true));
    ASSERT_TRUE(document().saveDocumentChunk(bytes, size));
    const std::vector<uint8_t> pastChunk(bytes, bytes + size);

    ASSERT_TRUE(document().openDocument(atLimit, &name));
    EXPECT_EQ(groupLevels(root()), XMLSerializer::maxGroupNesting);
    // Back to the flat song, so the depth measured after the chunk cannot be left over from the
    // file.
    ASSERT_TRUE(document().openDocument(song, &name));
    ASSERT_TRUE(document().openDocumentChunk(chunk.data(), chunk.size()));
    EXPECT_EQ(groupLevels(root()), XMLSerializer::maxGroupNesting);

    // expectPatchKept needs the song open under name before the refusals.
    ASSERT_TRUE(document().openDocument(song, &name));
    EXPECT_FALSE(document().openDocument(pastLimit, nullptr));
    expectPatchKept();
    EXPECT_FALSE(document().openDocumentChunk(pastChunk.data(), pastChunk.size()));
    expectPatchKept();
    // The serializer refuses on its own too, without a document around it.
    EXPECT_EQ(XMLSerializer().load(pastLimit, instance.get(), nullptr), nullptr);
    // This limit counts groups and is separate from the 256 element levels of the test above. The
    // 64 is spelled out, while the patches are built from maxGroupNesting.
    EXPECT_TRUE(logged("refused, its groups are nested deeper than 64 levels"));
}

}  // namespace
}  // namespace quorel::test
