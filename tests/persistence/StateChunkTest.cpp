/*
 * Checks how a layout is packed into a chunk of bytes and how a document is saved to and restored
 * from such a chunk. The codec tests work on plain byte vectors. The helpers give them a good
 * chunk, a chosen header in front of a chosen stream, or a header in the other byte order. The
 * document tests build a small patch, save it to bytes, alter the bytes or the document, and open
 * the chunk. They then compare the patch, its name, the processing state, the log and the
 * temporary folder.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/UndoProcessor.h"
#include "persistence/StateChunk.h"
#include "tests/persistence/DocumentTestSupport.h"

namespace quorel {
namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. The result
// is a copy, as `memory` frees the packed bytes on return.
std::vector<uint8_t> pack(const std::vector<uint8_t>& layout) {
    std::unique_ptr<uint8_t[]> memory;
    uint64_t size = 0;
    EXPECT_TRUE(packStateChunk(layout.data(), layout.size(), memory, size, nullptr));
    return std::vector<uint8_t>(memory.get(), memory.get() + size);
}

// A chunk whose header says `recorded` and whose data is `stream` as it is.
std::vector<uint8_t> chunkWith(uint32_t magic, int32_t recorded, const std::vector<uint8_t>& stream) {
    // Bytes 0 to 3 hold the magic, 4 to 7 the size, and the data starts at 8. Nothing ties
    // `recorded` to the stream, so a test can make the two disagree.
    std::vector<uint8_t> chunk(8 + stream.size());
    std::memcpy(chunk.data(), &magic, 4);
    std::memcpy(chunk.data() + 4, &recorded, 4);
    std::copy(stream.begin(), stream.end(), chunk.begin() + 8);
    return chunk;
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& bytes) {
    // `length` goes in as the room available, the worst case for this input, and compress
    // overwrites it with the bytes written. Without the resize the stream would carry trailing
    // zeros.
    uLongf length = compressBound(bytes.size());
    std::vector<uint8_t> out(length);
    compress(out.data(), &length, bytes.data(), bytes.size());
    out.resize(length);
    return out;
}

void swapWords(std::vector<uint8_t>& chunk) {
    // Reverses each of the two header words: 43 72 6F 44 becomes 44 6F 72 43. The loop ends at
    // byte 8 because a zlib stream is a sequence of bytes and reads the same on either machine.
    // The chunk must have at least 8 bytes.
    for (size_t word = 0; word < 8; word += 4) {
        std::swap(chunk[word], chunk[word + 3]);
        std::swap(chunk[word + 1], chunk[word + 2]);
    }
}

TEST(StateChunkCodec, AChunkIsTheMagicTheSizeAndOneZlibStream) {
    const auto layout = bytesOf("<?xml version=\"1.0\"?>\n<BoardLayout/>\n");
    const auto chunk = pack(layout);
    // Must stop the test on failure: the reads below go up to byte 8, and `chunk.size() - 8` would
    // wrap round for a shorter chunk.
    ASSERT_GT(chunk.size(), 8u);
    // This machine is little-endian: "DorC" as a word is stored backwards.
    EXPECT_EQ(std::vector<uint8_t>(chunk.begin(), chunk.begin() + 4), (std::vector<uint8_t>{0x43, 0x72, 0x6F, 0x44}));
    int32_t recorded = 0;
    std::memcpy(&recorded, chunk.data() + 4, 4);
    EXPECT_EQ(recorded, static_cast<int32_t>(layout.size()));
    // The buffer has exactly the layout's size. A longer stream makes uncompress fail for lack of
    // room, and a shorter one leaves zeros that the comparison finds.
    std::vector<uint8_t> inflated(layout.size());
    uLongf length = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &length, chunk.data() + 8, chunk.size() - 8), Z_OK);
    EXPECT_EQ(inflated, layout);
}

TEST(StateChunkCodec, ALayoutTheHeaderCannotHoldGivesNoChunk) {
    test::LogCapture log;
    // Both outputs start with a value, so the checks show that a refusal resets them and does not
    // merely leave them alone.
    std::unique_ptr<uint8_t[]> memory(new uint8_t[4]);
    uint64_t size = 99;
    // Only one byte stands behind the claimed length of 2147483648, which is one more than the
    // header's signed 32-bit size can hold.
    const uint8_t byte = 0;
    // The length is refused before a byte is read.
    EXPECT_FALSE(packStateChunk(&byte, size_t(1) << 31, memory, size, nullptr));
    EXPECT_EQ(memory, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(StateChunkCodec, BothByteOrdersUnpack) {
    test::LogCapture log;
    const auto layout = bytesOf(std::string(5000, 'x') + "layout");
    auto chunk = pack(layout);
    std::vector<uint8_t> out;
    ASSERT_EQ(unpackStateChunk(chunk.data(), chunk.size(), out, nullptr), ChunkProblem::none);
    EXPECT_EQ(out, layout);
    // Only the header changes, so the same stream must give the same layout again. `out` is
    // cleared first so that the second check cannot pass on the first result.
    swapWords(chunk);
    out.clear();
    ASSERT_EQ(unpackStateChunk(chunk.data(), chunk.size(), out, nullptr), ChunkProblem::none);
    EXPECT_EQ(out, layout);
    const auto lines = log.texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("valid chunk, endian swapped!") != l.npos; }));
}

TEST(StateChunkCodec, DamagedChunksAreRefusedWithNothingUnpacked) {
    test::LogCapture log;
    const auto layout = bytesOf(std::string(3000, 'y'));
    const auto good = pack(layout);
    const auto stream = compressed(layout);
    auto truncated = good;
    truncated.resize(good.size() / 2);
    auto flipped = good;
    // Starts at 12, behind the eight header bytes and the first four of the stream. Magic, size
    // and zlib's own two-byte header stay valid, so the damage shows only while inflating.
    for (size_t i = 12; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
    const std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 8);
    const std::vector<uint8_t> nineBytes(good.begin(), good.begin() + 9);

    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
        ChunkProblem expected;
    };
    // The size cases differ in when they can be noticed. Deflate expands by about 1032 to 1 at
    // most, so one data byte can never give 3000 and the header alone is refused, while 20 is
    // possible and the stream itself has to fail. The stream for 2999 and 3001 is whole and gives
    // 3000 bytes, one off on either side.
    const Case cases[] = {
        {"empty", {}, ChunkProblem::empty},
        {"header only", headerOnly, ChunkProblem::tooShort},
        {"wrong magic", chunkWith(0x12345678, 3000, stream), ChunkProblem::badMagic},
        {"negative size", chunkWith(stateChunkMagic, -5, stream), ChunkProblem::badSize},
        {"size beyond any stream", chunkWith(stateChunkMagic, 0x7FFFFFFF, stream), ChunkProblem::badSize},
        {"one data byte for 3000", nineBytes, ChunkProblem::badSize},
        {"one data byte", chunkWith(stateChunkMagic, 20, {0x78}), ChunkProblem::corrupt},
        {"truncated stream", truncated, ChunkProblem::corrupt},
        {"damaged stream", flipped, ChunkProblem::corrupt},
        {"not zlib", chunkWith(stateChunkMagic, 10, bytesOf("plain text, not deflated")), ChunkProblem::corrupt},
        {"recorded size too small", chunkWith(stateChunkMagic, 2999, stream), ChunkProblem::sizeMismatch},
        {"recorded size too large", chunkWith(stateChunkMagic, 3001, stream), ChunkProblem::sizeMismatch},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // Starts filled, so the emptiness check proves that a refused chunk clears what the caller
        // passed in.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_EQ(unpackStateChunk(item.chunk.data(), item.chunk.size(), out, nullptr), item.expected);
        EXPECT_TRUE(out.empty());
    }
}

TEST(StateChunkCodec, OnlyAMainLayoutCountsAsRestorable) {
    struct Case {
        const char* what;
        std::string text;
        bool expected;
    };
    // The first two cases and the group file belong together: a Channel in an earlier group does
    // no harm when a group without one follows, but a lone group with an input Channel makes the
    // text a group file.
    const Case cases[] = {
        {"main layout", "<?xml version=\"1.0\"?><BoardLayout><DorvelGroup id=\"UID_1\"/></BoardLayout>", true},
        {"last group counts", "<BoardLayout><DorvelGroup><Channel/></DorvelGroup><DorvelGroup/></BoardLayout>", true},
        {"group file", "<BoardLayout><DorvelGroup><Channel direction=\"input\"/></DorvelGroup></BoardLayout>", false},
        {"no group", "<BoardLayout><Automation id=\"Automation\"/></BoardLayout>", false},
        {"other root", "<DorvelSelection><DorvelGroup/></DorvelSelection>", false},
        {"not XML", "garbage", false},
        {"unclosed", "<BoardLayout><DorvelGroup>", false},
        {"empty", "", false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        const auto bytes = bytesOf(item.text);
        EXPECT_EQ(holdsMainLayout(bytes.data(), bytes.size()), item.expected);
    }
}

class StateChunkTest : public test::DocumentFixture {
protected:
    // A command that changes nothing and reports success, so a test can fill the undo history
    // without touching the patch.
    struct Edit : UndoableCommand {
        Edit() : UndoableCommand("edit") {}
        bool doCommand() override { return true; }
        bool undoCommand() override { return true; }
    };
    // Leaves two modules and one link in the root, the counts that the tests compare with. A
    // failing ASSERT in this helper ends only the helper, not the test that called it.
    void buildPatch() {
        auto* a = addModule("com.example.Source", 0, 1);
        auto* b = addModule("com.example.Sink", 1, 0);
        ASSERT_TRUE(link(root(), *a, 0, *b, 0));
    }
    std::vector<uint8_t> saveChunk() {
        const uint8_t* chunk = nullptr;
        uint64_t size = 0;
        EXPECT_TRUE(document().saveDocumentChunk(chunk, size));
        // The document hands out a bare pointer, so the bytes are copied at once and a test can
        // keep them over a later save or a closed document.
        return chunk ? std::vector<uint8_t>(chunk, chunk + size) : std::vector<uint8_t>();
    }
    void startPlaying() {
        ASSERT_TRUE(DeviceManager::instance()->setPlaying(instance.get(), true));
        ASSERT_TRUE(playing());
    }
    std::vector<std::string> tempFiles() {
        std::vector<std::string> names;
        // Lists the folder afresh on each call. The iterator throws if the folder does not exist,
        // so an empty result means a folder that is there with nothing in it.
        for (const auto& entry : std::filesystem::directory_iterator(getTempFolder()))
            names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(StateChunkTest, AChunkRestoresThePatchUntitledAndLeavesNoTemporaryFile) {
    buildPatch();
    document().saveDocument(files.file("Song.dorvel"), nullptr, true, false, false, true);
    // Set by hand so that the 0 found after the save shows that the save cleared it.
    instance->modified.store(1);
    const auto chunk = saveChunk();
    // The document keeps its own name; the modified flag is cleared.
    EXPECT_EQ(document().getFilePath(), files.file("Song.dorvel"));
    EXPECT_EQ(instance->modified.load(), 0);

    // The root must be empty before the restore, or the modules found afterwards could be the old
    // ones.
    document().closeDocument();
    document().openDocument(files.file("none.dorvel"), nullptr);
    ASSERT_TRUE(root().getMembers().empty());
    // Submitted before the restore, so that the count of 0 afterwards speaks of an emptied
    // history.
    instance->undoProcessor->submit(new Edit(), true);
    ASSERT_TRUE(document().openDocumentChunk(chunk.data(), chunk.size()));
    EXPECT_EQ(instance->undoProcessor->commandCount(), 0u);
    EXPECT_EQ(typesOf(root()), (std::vector<std::string>{"com.example.Source", "com.example.Sink"}));
    EXPECT_EQ(root().getLinkList().size(), 1u);
    EXPECT_EQ(document().getFilePath(), "Untitled");
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(StateChunkTest, AChunkWithTheOtherByteOrderRestoresTheSamePatch) {
    buildPatch();
    auto chunk = saveChunk();
    swapWords(chunk);
    // The patch that was saved is still open here. Finding two types and not four shows that a
    // restore replaces the patch and does not add to it.
    ASSERT_TRUE(document().openDocumentChunk(chunk.data(), chunk.size()));
    EXPECT_EQ(typesOf(root()), (std::vector<std::string>{"com.example.Source", "com.example.Sink"}));
    EXPECT_TRUE(logged("openDocumentChunk valid chunk, endian swapped!"));
}

TEST_F(StateChunkTest, WithoutAPatchTheHostGetsNoChunk) {
    document().closeDocument();
    const uint8_t* chunk = nullptr;
    // Starts at 7 so that the 0 below can only come from the failed call.
    uint64_t size = 7;
    EXPECT_FALSE(document().saveDocumentChunk(chunk, size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(chunk, nullptr);
    EXPECT_TRUE(logged("saveDocumentChunk saveDocument failed!"));
}

TEST_F(StateChunkTest, TwoGetChunkCallsGiveTheSameBytesForTheSamePatch) {
    buildPatch();
    const auto first = saveChunk();
    const auto second = saveChunk();
    // Nothing changes between the two saves, so any value that differs from save to save, such as
    // a time, would break this.
    EXPECT_EQ(first, second);
}

// Wraps any text in a well-formed chunk. Unpacking then succeeds, and a refusal must come from
// what the text says.
std::vector<uint8_t> chunkOfText(const std::string& text) {
    const auto bytes = bytesOf(text);
    std::unique_ptr<uint8_t[]> memory;
    uint64_t size = 0;
    packStateChunk(bytes.data(), bytes.size(), memory, size, nullptr);
    return std::vector<uint8_t>(memory.get(), memory.get() + size);
}

// Every refused chunk leaves the running patch, its name and the processing state alone.
TEST_F(StateChunkTest, ARefusedChunkKeepsThePatchAndTheProcessingState) {
    buildPatch();
    const auto good = saveChunk();
    auto truncated = good;
    // Ten bytes off the end take zlib's four-byte checksum and some of the data before it, while
    // the header still records the full size.
    truncated.resize(good.size() - 10);
    auto damaged = good;
    for (size_t i = 20; i < damaged.size(); i += 5) damaged[i] ^= 0xFF;
    const std::vector<uint8_t> nineBytes(good.begin(), good.begin() + 9);
    auto badMagic = good;
    badMagic[0] = 'X';
    struct Case {
        const char* what;
        std::vector<uint8_t> chunk;
    };
    // The first five fail while the chunk is unpacked. The last three unpack without trouble and
    // are refused for their layout.
    const Case cases[] = {
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"nine bytes", nineBytes},
        {"bad magic", badMagic},
        {"truncated", truncated},
        {"damaged", damaged},
        {"layout that does not parse", chunkOfText("<BoardLayout><DorvelGroup>")},
        {"not a layout", chunkOfText("<DorvelPresets/>")},
        {"group file", chunkOfText("<BoardLayout><DorvelGroup><Channel direction=\"input\"/></DorvelGroup></BoardLayout>")},
    };
    const std::string name = "My Song";
    // Saving and reopening under a given name makes getFilePath return "My Song" and not the path,
    // which is the name that each refusal has to keep.
    ASSERT_TRUE(document().saveDocument(files.file("a.dorvel"), nullptr, false, false, false, true));
    ASSERT_TRUE(document().openDocument(files.file("a.dorvel"), &name));
    // The stopped pass has to come first, because nothing in the loop stops processing once
    // startPlaying has run.
    for (bool wasPlaying : {false, true}) {
        if (wasPlaying) startPlaying();
        for (const Case& item : cases) {
            SCOPED_TRACE(std::string(item.what) + (wasPlaying ? ", playing" : ", stopped"));
            // Comparing the pointer and not just the member count also catches a refusal that
            // tears the patch down and builds it anew.
            DorvelGroup* before = document().getRootGroup();
            EXPECT_FALSE(document().openDocumentChunk(item.chunk.data(), item.chunk.size()));
            EXPECT_EQ(document().getRootGroup(), before);
            EXPECT_EQ(root().getMembers().size(), 2u);
            EXPECT_EQ(document().getFilePath(), name);
            EXPECT_EQ(playing(), wasPlaying);
        }
    }
    // Eight chunks in two passes make sixteen refusals but only two messages, so most refusals
    // stay silent.
    EXPECT_EQ(messages, std::vector<std::string>(2, "Invalid Saved File!"));
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(StateChunkTest, ASizeOfZeroIsRefusedAtOnce) {
    // Processing runs first, so the test shows that the refusal does not stop it. The pointer is
    // null, so nothing may be read through it.
    startPlaying();
    EXPECT_FALSE(document().openDocumentChunk(nullptr, 0));
    EXPECT_TRUE(playing());
    EXPECT_TRUE(logged("size of 0, most likely a bad save"));
}

TEST_F(StateChunkTest, ARestoreRestartsProcessingOnlyWhenItWasOnAndAutoProcessAllows) {
    buildPatch();
    const auto chunk = saveChunk();
    struct Case {
        bool playingBefore;
        int32_t autoProcess;
        bool playingAfter;
    };
    // The first case shows that the setting alone starts nothing, the third that a restore leaves
    // processing off when the setting is 0.
    const Case cases[] = {{false, 1, false}, {true, 1, true}, {true, 0, false}};
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << "playing " << item.playingBefore << ", autoProcess " << item.autoProcess);
        writeConfigInt("Plugin.autoProcess", item.autoProcess);
        // The playing state carries over from case to case, so it is switched only where it
        // differs: the second case starts processing, and the third finds it still on.
        if (item.playingBefore && !playing()) startPlaying();
        if (!item.playingBefore && playing()) DeviceManager::instance()->setPlaying(instance.get(), false);
        EXPECT_TRUE(document().openDocumentChunk(chunk.data(), chunk.size()));
        EXPECT_EQ(playing(), item.playingAfter);
        EXPECT_EQ(root().getMembers().size(), 2u);
    }
}

}  // namespace
}  // namespace quorel
