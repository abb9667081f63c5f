// The bundle cache, the scan cache lines and the fxp/fxb image.

#include <gtest/gtest.h>

#include <fstream>

#include "hosting/vst2/VSTDLLCache.h"
#include "hosting/vst2/VSTFxBank.h"
#include "hosting/vst2/VSTProbe.h"
#include "hosting/vst2/VSTScanCache.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

// Checks the parts of VST2 hosting that work on paths, text lines and bytes, without running a
// plug-in. The line parsers get literal lines and are checked field by field, while VSTScanCaches
// and VSTDLLCache work on real files in temporary folders. The bank tests lay out files as
// big-endian words, the order they have on disk, load them into a VSTFxBank and read the values
// back at byte offsets. Each test builds its own objects, so none depends on another having run.
TEST(VSTDLLCache, SharesOneBundlePerPathTextAndCountsUses) {
    TempFolder folder;
    const std::string path = folder.file("A.so");
    // One byte is enough, since acquire hands out a bundle for a file that exists without needing
    // a library that can be loaded.
    std::ofstream(path) << "x";
    VSTDLLCache cache;
    PluginBundle* first = cache.acquire(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.acquire(path), first);
    EXPECT_EQ(cache.useCount(path), 2);
    // Another text of the same file is another entry.
    EXPECT_NE(cache.acquire(folder.str() + "//A.so"), nullptr);
    // The size counts entries, not uses: three acquires so far have made two entries.
    EXPECT_EQ(cache.size(), 2u);
    // Two acquires need two releases. After the second the entry itself is gone, and the one left
    // belongs to the text with the double slash.
    cache.release(path);
    cache.release(path);
    EXPECT_EQ(cache.useCount(path), 0);
    EXPECT_EQ(cache.size(), 1u);
    // Releasing a path that has no entry changes nothing, and neither does the failed acquire
    // below: the size stays at 1.
    cache.release("never acquired");
    EXPECT_EQ(cache.acquire(folder.file("missing.so")), nullptr);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(VSTScanCache, RecordLinesReadBackWhateverTheirTexts) {
    VSTPluginRecord record{"/p/a;b:c,d.so", "a;b:c,d", "Eff; Name", "Ven;dor", "x/y", "-12345_1_2", "ab_d",
                           true, true, 1, 2};
    const std::string line = formatRecordLine(record);
    // A ';' in a name becomes ',' because it separates the fields. The path in the first field
    // keeps its own, since it has to name the file exactly, so a reader cannot simply end that
    // field at the first ';'.
    EXPECT_EQ(line, "/p/a;b:c,d.so;a,b:c,d;Eff, Name;Ven,dor;x/y;-12345_1_2;ab_d;1;1;1;2;\n");
    VSTPluginRecord back;
    // The parser takes a line without its newline, the way getline delivers it.
    ASSERT_TRUE(parseRecordLine(line.substr(0, line.size() - 1), back));
    EXPECT_EQ(back.dll, record.dll);
    EXPECT_EQ(back.vendor, "Ven,dor");
    EXPECT_EQ(back.typeId, "-12345_1_2");
    EXPECT_TRUE(back.isSynth && back.hasIOConfig);
    EXPECT_EQ(back.numOutputs, 2);

    struct Case {
        const char* line;
        bool accepted, synth, io;
        int32_t ins, outs;
    };
    // Seven fields are the least a line may have; what is missing after them reads as false and 0.
    // The counts in fields 10 and 11 matter only when field 9 is 1: the third line carries 5 and 6
    // but gives 0 and 0.
    const Case cases[] = {
        {"/a.so;a;E;V;;1;x;", true, false, false, 0, 0},     // ends right after field 7
        {"/a.so;a;E;V;;1;x;1", true, true, false, 0, 0},     // field 8 runs to the end
        {"/a.so;a;E;V;;1;x;0;0;5;6;", true, false, false, 0, 0},
        {"/a.so;a;E;V;;1;x;0;1;-1;-1;", true, false, true, -1, -1},
        {"/a.so;a;E;V;;1;x;0;1;z;6;", true, false, true, 0, 6},  // not a number: 0
        {"/a.so;a;E;V;;1", false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        // A new record for each line, so that a value left by the line before cannot pass for a
        // default.
        VSTPluginRecord r;
        EXPECT_EQ(parseRecordLine(c.line, r), c.accepted) << c.line;
        if (!c.accepted) continue;
        EXPECT_EQ(r.isSynth, c.synth) << c.line;
        EXPECT_EQ(r.hasIOConfig, c.io) << c.line;
        EXPECT_EQ(r.numInputs, c.ins) << c.line;
        EXPECT_EQ(r.numOutputs, c.outs) << c.line;
    }
}

TEST(VSTScanCache, FileListLinesAreReadFromTheRight) {
    std::string path;
    VSTFileStamp stamp;
    // Split from the right, the last ',' gives 456, the one before it 123, and what remains is the
    // path with the comma it contains. Split from the left, the path would end at "/a:b".
    ASSERT_TRUE(parseFileListLine("/a:b,c/x.so,123,456", ',', path, stamp));
    EXPECT_EQ(path, "/a:b,c/x.so");
    EXPECT_EQ(stamp.size, "123");
    EXPECT_EQ(stamp.modified, "456");
    ASSERT_TRUE(parseFileListLine("/a:b:c.so:1:2", ':', path, stamp));
    EXPECT_EQ(path, "/a:b:c.so");
    // Two separators are needed, one for each stamp, and this line has one.
    EXPECT_FALSE(parseFileListLine("/a.so:1", ':', path, stamp));
}

TEST(VSTScanCache, ReadsTheSecondFileListWhenTheFirstIsMissingAndWritesBoth) {
    TempFolder folder;
    LogCapture log;
    VSTScanCaches caches(folder.str());
    std::ofstream(caches.cachePath()) << "/a.so;a;E;V;;1;x;0;0;0;0;\n";
    std::ofstream(caches.fileList2Path()) << "/a.so,10,20\n/a.so,11,21\n";
    VSTScanIndexes indexes;
    // Reading falls back to the list with commas and also writes the missing one with colons,
    // which is checked below without any save having been called.
    caches.read(indexes);
    ASSERT_EQ(indexes.records.size(), 1u);
    ASSERT_EQ(indexes.fileList.size(), 1u);
    EXPECT_EQ(indexes.fileList["/a.so"].size, "10");  // the first line counts
    std::ifstream colons(caches.fileListPath());
    std::string line;
    std::getline(colons, line);
    EXPECT_EQ(line, "/a.so:10:20");

    // Without any file list nothing is read.
    TempFolder other;
    VSTScanCaches lonely(other.str());
    std::ofstream(lonely.cachePath()) << "/a.so;a;E;V;;1;x;0;0;0;0;\n";
    VSTScanIndexes none;
    lonely.read(none);
    EXPECT_TRUE(none.records.empty());
}

TEST(VSTProbeNames, FileNamesSubFoldersAndIdTexts) {
    EXPECT_EQ(fileNameOf("/usr/lib/vst/lsp/comp.so"), "comp");
    // The folder may be given with or without a slash at its end; the result has none at either
    // end.
    EXPECT_EQ(subFolderOf("/usr/lib/vst/lsp/x/comp.so", "/usr/lib/vst/"), "lsp/x");
    EXPECT_EQ(subFolderOf("/usr/lib/vst/comp.so", "/usr/lib/vst"), "");
    EXPECT_EQ(idTextOf(fourCharCode('V', 's', 't', 'P')), "VstP");
    // The first character is the highest byte. Here that is 1, which is no printable character and
    // becomes '_'.
    EXPECT_EQ(idTextOf(0x01416263), "_Abc");
}

// Puts the highest byte of each word first by shifting 24, 16, 8 and 0 bits, so the result does
// not depend on the byte order of the machine.
std::vector<uint8_t> bigEndian(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
    return bytes;
}

TEST(VSTFxBank, BankImageSizesAndBigEndianRoundTrip) {
    VSTFxBank bank;
    ASSERT_TRUE(bank.createImage(2, 3, false));
    // A bank is 156 bytes of header and then its programs, each 56 bytes and 4 for a parameter:
    // 156 + 2 * (56 + 4 * 3) = 292.
    EXPECT_EQ(bank.imageSize(), 292);
    // The stored size leaves out the first two words, the magic and the size itself: 292 - 8 = 284
    // for the bank and 68 - 8 = 60 for a program.
    EXPECT_EQ(bank.readInt(VSTFxBank::offByteSize), 284);
    EXPECT_EQ(bank.readInt(156 + VSTFxBank::offByteSize), 60);
    EXPECT_EQ(bank.programOffset(1), 156 + 68);
    // The third parameter of the second program, at 288, which is the last word of the image; a
    // swap that stopped one word early would show here.
    bank.writeFloat(156 + 68 + 56 + 8, 0.75f);
    // The name field runs from 28 to the parameters at 56. Its 28 bytes hold 27 characters and the
    // closing zero, so the text is cut.
    bank.writeName(156 + 28, "A name longer than twenty-seven characters");
    const std::vector<uint8_t> stored = bank.bigEndianCopy();
    ASSERT_EQ(stored.size(), 292u);
    EXPECT_EQ(stored[8], 'F');
    EXPECT_EQ(stored[11], 'k');
    VSTFxBank back;
    ASSERT_TRUE(back.loadFromMemory(stored.data(), stored.size()));
    // The copy is swapped, not the bank itself, so the bank can still be compared with what the
    // stored bytes load into.
    EXPECT_EQ(back.bytes(), bank.bytes());
    EXPECT_EQ(back.readFloat(156 + 68 + 56 + 8), 0.75f);
    EXPECT_EQ(back.readName(156 + 28).size(), 27u);
}

TEST(VSTFxBank, ValidationCases) {
    const uint32_t ccnk = 0x43636E4B, fxck = 0x4678436B, fpch = 0x46504368, fxbk = 0x4678426B;
    auto program = [&](uint32_t version, uint32_t count) {
        // For two parameters the program is 56 + 8 = 64 bytes and its size field 64 - 8 = 56. The
        // seven words fill 28 bytes; resize adds an empty name and parameters of zero.
        auto bytes = bigEndian({ccnk, 48 + 4 * count, fxck, version, 1, 1, count});
        bytes.resize(56 + 4 * count, 0);
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool accepted;
    };
    // The size the chunk claims and the length of the file are separate, so that they can
    // disagree. The data begins at 60, after the header and the size word: 10 bytes need a file of
    // 70, and 69 is one short.
    auto chunk = [&](uint32_t size, size_t length) {
        auto bytes = bigEndian({ccnk, size + 52, fpch, 1, 1, 1, 1});
        bytes.resize(56, 0);
        auto sizeBytes = bigEndian({size});
        bytes.insert(bytes.end(), sizeBytes.begin(), sizeBytes.end());
        bytes.resize(length, 0);
        return bytes;
    };
    auto emptyBank = bigEndian({ccnk, 148, fxbk, 1, 1, 1, 0});
    emptyBank.resize(156, 0);
    auto wrongFirst = program(1, 2);
    wrongFirst[0] = 'X';
    auto wrongSecond = program(1, 2);
    wrongSecond[8] = 'X';
    // The version has an upper bound only: 2 is refused, while 0 and 0xFFFFFFFF, which is -1 as a
    // signed number, are accepted.
    const Case cases[] = {
        {"version 2", program(2, 2), false},
        {"version 0", program(0, 2), true},
        {"negative version", program(0xFFFFFFFFu, 2), true},
        {"bank of no programs", emptyBank, true},
        {"chunk larger than the file", chunk(10, 69), false},
        {"chunk exactly the file", chunk(10, 70), true},
        {"first magic", wrongFirst, false},
        {"second magic", wrongSecond, false},
        {"short", std::vector<uint8_t>(20, 0), false},
    };
    for (const Case& c : cases) {
        VSTFxBank image;
        EXPECT_EQ(image.loadFromMemory(c.bytes.data(), c.bytes.size()), c.accepted) << c.what;
    }
    VSTFxBank kept;
    auto good = program(1, 2);
    ASSERT_TRUE(kept.loadFromMemory(good.data(), good.size()));
    auto bad = program(2, 2);
    EXPECT_FALSE(kept.loadFromMemory(bad.data(), bad.size()));
    // A refused load must not clear the image that was there; the count still reads 2.
    EXPECT_EQ(kept.readInt(VSTFxBank::offCount), 2);

    // A bank whose programs differ in count is walked by each program's own count.
    auto mixed = bigEndian({ccnk, 0, fxbk, 1, 1, 1, 2});
    mixed.resize(156, 0);
    auto p1 = program(1, 1);
    auto p2 = program(1, 3);
    mixed.insert(mixed.end(), p1.begin(), p1.end());
    mixed.insert(mixed.end(), p2.begin(), p2.end());
    VSTFxBank walk;
    ASSERT_TRUE(walk.loadFromMemory(mixed.data(), mixed.size()));
    // The first program has one parameter and takes 60 bytes, so the second begins at 156 + 60
    // whatever its own length is. Index 2 lies past the two programs and gives -1.
    EXPECT_EQ(walk.programOffset(1), 156 + 60);
    EXPECT_EQ(walk.programOffset(2), -1);
}

}  // namespace
}  // namespace quorel::test
