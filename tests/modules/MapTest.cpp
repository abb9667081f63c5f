/*
 * Runs two index-keyed maps, one of numbers and one of MIDI events, through block processing,
 * one-sample processing, text, files, OSC-style commands, presets and saved layouts. Most tests
 * open a module with Bench, set its contents by input triggers or readContents, and compare the
 * outputs or the text from writeContents. That text lists entries by ascending index, so expected
 * strings can be compared whole. File commands resolve names through a process-wide hook that
 * UserFolder swaps for the length of a test.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/ServiceHooks.h"
#include "modules/control/MIDIMap.h"
#include "modules/control/SampleMap.h"
#include "modules/control/shared/MapText.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the text is on disk before the next
// call reads it. Missing parent folders are not created, and a failed write is silent.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The user data folder the map commands may use, for one test.
class UserFolder {
public:
    UserFolder() : previous(serviceHooks().userDataFolder) {
        current = folder.str();
        // The hook is a plain function pointer, so the lambda can't capture anything and has to
        // reach the path through the static `current`. Two live UserFolders would share that one
        // path.
        serviceHooks().userDataFolder = [] { return current; };
    }
    ~UserFolder() { serviceHooks().userDataFolder = previous; }
    std::string file(const std::string& name) const { return folder.file(name); }

private:
    test::TempFolder folder;
    std::string (*previous)();
    static inline std::string current;
};

// A block of one sample's inputs: everything 0 but the given inputs at sample `at`.
struct Sample {
    // Must be below blockLength (64), because run() indexes the block unchecked.
    uint32_t at;
    std::vector<std::pair<uint32_t, double>> inputs;
};

// Replaces the block of each of the first `inputs` ports, so pulses from an earlier run don't fire
// again. MIDI lists are left as they are and must be set or cleared by the caller.
template <class M>
void run(Opened<M>& m, uint32_t inputs, const std::vector<Sample>& samples) {
    std::vector<Signal> blocks(inputs, constant(0.0));
    for (const Sample& s : samples)
        for (auto [input, v] : s.inputs) blocks[input][s.at] = v;
    for (uint32_t i = 0; i < inputs; ++i) m.feed(i, blocks[i]);
    m.process();
}

TEST(SampleMap, ReadsWritesAndClearsPerSample) {
    Bench rig;
    auto m = rig.make<SampleMap>();
    using S = SampleMap;
    // Indexes truncate towards zero (2.9 gives 2, -2.9 gives -2) and 1e10 lands on the lowest
    // 32-bit integer. Only a trigger of exactly 1.0 counts: 0.999 and 2.0 both leave index 5
    // unwritten, so the count stays at 3 until sample 7 clears index -2.
    run(*m, S::inputCount,
        {{0, {{S::inWriteIndex, 2.9}, {S::inWriteTrigger, 1.0}, {S::inWriteValue, 0.5}}},
         {1, {{S::inWriteIndex, -2.9}, {S::inWriteTrigger, 1.0}, {S::inWriteValue, -7.0}}},
         {2, {{S::inWriteIndex, 1e10}, {S::inWriteTrigger, 1.0}, {S::inWriteValue, 9.0}}},
         {3, {{S::inWriteIndex, 5.0}, {S::inWriteTrigger, 0.999}, {S::inWriteValue, 1.0}}},
         {4, {{S::inWriteIndex, 5.0}, {S::inWriteTrigger, 2.0}, {S::inWriteValue, 1.0}}},
         {5, {{S::inReadIndex, 2.0}, {S::inReadTrigger, 1.0}}},
         {6, {{S::inReadIndex, 4.0}, {S::inReadTrigger, 1.0}}},  // never written
         // Read, write and clear of one index on one sample: the old value, then gone.
         {7, {{S::inReadIndex, -2.0}, {S::inReadTrigger, 1.0}, {S::inWriteIndex, -2.0}, {S::inWriteTrigger, 1.0},
              {S::inWriteValue, 3.0}, {S::inClearIndex, -2.0}, {S::inClearTrigger, 1.0}}}});
    const Signal values = m->out(0, 9);
    const Signal counts = m->out(1, 9);
    // The value output is nonzero only on the sample of a successful read. Sample 5 gives 0.5,
    // sample 6 gives 0 for the unknown index, and sample 8 is back to 0.
    EXPECT_EQ(values, (Signal{0, 0, 0, 0, 0, 0.5, 0, -7.0, 0}));
    EXPECT_EQ(counts, (Signal{1, 2, 3, 3, 3, 3, 3, 2, 2}));
    EXPECT_EQ(m->writeContents(), "-2147483648;9.0;2;0.500000;");

    run(*m, S::inputCount, {{0, {{S::inClearAll, 1.0}}}, {1, {{S::inClearAll, 1.0}}}});
    EXPECT_EQ(m->out(1, 2), (Signal{0, 0}));
    // A trigger held for the whole block writes on every sample.
    m->feed(S::inWriteTrigger, constant(1.0));
    // The ramp runs from 1 to 64, so each sample writes a new index and the size ends up equal to
    // the block length.
    m->feed(S::inWriteIndex, ramp(blockLength));
    m->feed(S::inWriteValue, constant(1.0));
    // feed keeps a block until it is replaced. Without this line the clear pulses at samples 0 and
    // 1 from the run above would fire again during the writes.
    m->feed(S::inClearAll, constant(0.0));
    m->process();
    EXPECT_EQ(m->size(), blockLength);
}

TEST(SampleMap, TextFormReadsBackExactly) {
    Bench rig;
    auto m = rig.make<SampleMap>();
    m->readContents("-1;0.0000001;0;0.5;3;2;");
    EXPECT_EQ(m->writeContents(), "-1;9.9999999999999995e-08;0;0.500000;3;2.0;");  // "%.16e", exact
    // Numbers the system's text would round are written so they read back the same.
    for (double v : {0.1, 1.0 / 3.0, 123456.7890123, -2.5e-7, 1e300, 5e-324}) {
        m->readContents("4;" + maps::numberText(v) + ";");
        const std::string text = m->writeContents();
        auto back = maps::readSampleText(text);
        // The size is asserted first because back[4] would insert a 0 for a missing index.
        ASSERT_EQ(back.size(), 1u) << text;
        EXPECT_EQ(back[4], v) << text;
    }
    struct Case {
        std::string text;
        std::map<int32_t, double> entries;
    };
    // Pieces pair up as index, value. In the first case 1 takes 2, the empty piece reads as index
    // 0 and takes 3, and the final 4 has no value and is dropped. Indexes are read leniently ("
    // -3junk" is -3), while a value must be a number to its last character or the pair is skipped.
    const Case cases[] = {
        {"1;2;;3;4;", {{1, 2.0}, {0, 3.0}}},  // the empty piece shifts the pairing
        {"7;0.5x;8;1;", {{8, 1.0}}},          // a number fills its piece
        {"abc", {}},
        {"5;1;5;2;", {{5, 2.0}}},  // the last wins
        {"99999999999999999999999;1;", {{-1, 1.0}}},  // saturated, low 32 bits
        {" -3junk;1e2;", {{-3, 100.0}}},
        {"1;1e999;2;3;", {{2, 3.0}}},  // beyond the double range: no text could hold it
        {std::string("1;2;\0;3;", 8), {{1, 2.0}, {0, 3.0}}},  // a NUL is a piece without digits
    };
    for (const Case& c : cases) {
        m->readContents(c.text);
        // Compares after writing and reading once more, so each case also covers the written form
        // of what was parsed.
        EXPECT_EQ(maps::readSampleText(m->writeContents()), c.entries) << c.text;
    }
}

TEST(SampleMap, FilesAndTheirCommands) {
    Bench rig;
    UserFolder folder;
    auto m = rig.make<SampleMap>();
    m->readContents("1;2;3;4;");
    const std::string path = folder.file("map.txt");
    EXPECT_TRUE(m->saveToFile(path).ok);
    EXPECT_EQ(fileText(path), "1;2.0;3;4.0;");
    const MapFileResult unwritable = m->saveToFile(folder.file("no/such/folder/map.txt"));
    EXPECT_FALSE(unwritable.ok);
    EXPECT_NE(unwritable.reason.find("no/such/folder/map.txt"), std::string::npos);

    // An empty or missing file keeps the contents and says so; junk replaces them by what
    // parses (nothing).
    writeFile(folder.file("empty.txt"), "");
    EXPECT_FALSE(m->loadFromFile(folder.file("empty.txt")).ok);
    EXPECT_EQ(m->size(), 2u);
    const MapFileResult missing = m->loadFromFile(folder.file("missing.txt"));
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.reason.find("missing.txt"), std::string::npos);
    EXPECT_EQ(m->size(), 2u);
    // Kept because the next two loads replace the contents.
    const std::string saved = m->writeContents();
    // The same eight bytes given to readContents yield two entries, since there the NUL is only a
    // piece without digits. The explicit length 8 keeps the string constructor from stopping at
    // the NUL.
    writeFile(folder.file("nul.txt"), std::string("1;2;\0;3;", 8));  // a file's text ends at a NUL byte
    m->loadFromFile(folder.file("nul.txt"));
    EXPECT_EQ(m->writeContents(), "1;2.0;");
    writeFile(folder.file("binary.txt"), std::string("\x01\xff;\x80", 4));
    m->loadFromFile(folder.file("binary.txt"));
    EXPECT_EQ(m->size(), 0u);

    m->readContents(saved);
    m->saveToFile(path);
    // Emptied first, so the entries expected below can only have come from the file.
    m->readContents("");
    m->executeCommand("/dorvel/map/map_load", {stringArgument("map.txt")});  // relative to the folder
    EXPECT_EQ(m->writeContents(), "1;2.0;3;4.0;");
    m->executeCommand("/map_load", {intArgument(3)});  // not a string: nothing
    EXPECT_EQ(m->size(), 2u);

    // Starts after the failed loads above, so the count below covers only the refused commands:
    // four paths, each tried with save and load, make 8 errors.
    test::LogCapture capture;
    const std::string outside = (std::filesystem::path(folder.file("")).parent_path().parent_path() / "dorvel-map-outside.txt").string();
    for (const std::string& bad : {std::string("../dorvel-map-outside.txt"), outside, std::string("sub/../../x.txt"),
                                   std::string("/etc/passwd")}) {
        m->executeCommand("/map_save", {stringArgument(bad)});
        m->executeCommand("/map_load", {stringArgument(bad)});
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(capture.texts("E:").size(), 8u);
    EXPECT_EQ(m->size(), 2u);

    // A link inside the folder that points out of it is refused too.
    std::filesystem::create_directory_symlink("/tmp", folder.file("out"));
    // This path contains no `..`, so only following the link shows that it leaves the folder.
    m->executeCommand("/map_save", {stringArgument("out/dorvel-map-link.txt")});
    EXPECT_FALSE(std::filesystem::exists("/tmp/dorvel-map-link.txt"));

    // The test makes no `sub` folder, and opening the raw path would fail without one. The
    // `sub/..` has to be folded away first, and a path that stays inside after that is accepted.
    m->executeCommand("/map_save", {stringArgument("sub/../saved.txt")});
    EXPECT_EQ(fileText(folder.file("saved.txt")), "1;2.0;3;4.0;");

    std::vector<std::string> names;
    m->getCommands(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "map_load"), names.end());
    std::string help;
    ASSERT_TRUE(m->getCommandHelp("map_save", help));
    EXPECT_EQ(help, "Save current map contents to file:\n[string]");
}

TEST(SampleMap, AFailedSaveLeavesTheOldFile) {
    Bench rig;
    UserFolder folder;
    auto m = rig.make<SampleMap>();
    const std::string path = folder.file("kept.txt");
    writeFile(path, "5;6.0;");
    m->readContents("1;1;2;2;3;3;4;4;");
    // Files may grow to 8 bytes only: the save's write fails part way.
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error that the save can handle.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered, so it can be raised again without privileges. The text to
    // save is 24 bytes (four entries such as "1;1.0;"), well over 8.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    m->saveToFile(path);
    ::setrlimit(RLIMIT_FSIZE, &before);
    // Restored after the limit is back up, so no write meets the low limit with the default signal
    // action in place.
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(fileText(path), "5;6.0;");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.file(""))) ++files;
    EXPECT_EQ(files, 1u);  // no half-written file left behind
}

// RoundTrip::run calls neither prepareSave nor completeLoad itself, so the test calls one before
// the save and the other before reading the contents. The loaded module belongs to `trip` and must
// not outlive it.
TEST(SampleMap, LayoutAndPresetsCarryTheContents) {
    RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.SampleMap", [](Dorvel& module) {
        static_cast<SampleMap&>(module).readContents("2;0.1;-4;7;");
        module.prepareSave();
    });
    ASSERT_NE(loaded, nullptr);
    loaded->completeLoad();
    EXPECT_EQ(static_cast<SampleMap*>(loaded)->writeContents(), "-4;7.0;2;0.100000;");  // "%f" reads back exactly

    Bench rig;
    auto m = rig.make<SampleMap>();
    m->readContents("1;1;");
    m->addPreset(false, true);
    m->readContents("2;2;");
    // The preset was taken while the map held 1;1, so recalling it has to undo the later
    // readContents.
    m->recallPreset(0);
    EXPECT_EQ(m->writeContents(), "1;1.0;");

}

TEST(SampleMap, OneSampleFormMatchesTheBlock) {
    Bench rig;
    auto m = rig.make<SampleMap>();
    m->beginCycle();
    m->inValue(SampleMap::inWriteIndex) = 3.0;
    m->inValue(SampleMap::inWriteTrigger) = 1.0;
    m->inValue(SampleMap::inWriteValue) = 0.25;
    m->processDiscrete();
    EXPECT_EQ(m->outValue(1), 1.0);
    // Input values stay set between processDiscrete calls, so the write trigger must be lowered or
    // the second call would write again.
    m->inValue(SampleMap::inWriteTrigger) = 0.0;
    m->inValue(SampleMap::inReadIndex) = 3.0;
    m->inValue(SampleMap::inReadTrigger) = 1.0;
    m->processDiscrete();
    EXPECT_EQ(m->outValue(0), 0.25);
    m->endCycle();
}

// Status 0x90 is 144 in decimal, so such an event appears in the map's text as "144;note;100;0",
// with the detune last.
MIDIEvent noteOn(uint8_t note, int32_t offset) {
    MIDIEvent e;
    e.status = 0x90;
    e.data1 = note;
    e.data2 = 100;
    e.sampleOffset = offset;
    return e;
}

TEST(MIDIMap, StoresEventsInOrderAndSendsThemAtTheRead) {
    Bench rig;
    auto m = rig.make<MIDIMap>();
    using M = MIDIMap;
    // Only events on the very sample of a write trigger are stored. The two at sample 3 go in,
    // while the one at sample 5 meets no trigger and is dropped.
    m->midiIn(0) = {noteOn(60, 3), noteOn(64, 3), noteOn(67, 5)};
    run(*m, M::inputCount,
        {{3, {{M::inWriteIndex, 5.0}, {M::inWriteTrigger, 1.0}}}, {4, {{M::inWriteIndex, 5.0}, {M::inWriteTrigger, 1.0}}}});
    EXPECT_EQ(m->out(0, 5), (Signal{0, 0, 0, 2, 2}));  // nothing at sample 4 to store
    m->midiIn(0) = {noteOn(60, 0)};
    run(*m, M::inputCount, {{0, {{M::inWriteIndex, 5.0}, {M::inWriteTrigger, 1.0}}}});
    EXPECT_EQ(m->out(0, 1), (Signal{3}));  // the same event twice counts twice
    EXPECT_EQ(m->writeContents(), "5;144;60;100;0;5;144;64;100;0;5;144;60;100;0;");

    m->midiIn(0).clear();
    // process() is called directly here, without the clearing a pull does around it, so the output
    // list is emptied by hand before its events are counted.
    m->midiOut(0).clear();
    run(*m, M::inputCount, {{9, {{M::inReadIndex, 5.0}, {M::inReadTrigger, 1.0}}}});
    ASSERT_EQ(m->midiOut(0).size(), 3u);
    EXPECT_EQ(m->midiOut(0)[1].data1, 64);
    // The events were stored at offsets 3, 3 and 0. All leave at sample 9, the sample of the read
    // trigger.
    for (const MIDIEvent& e : m->midiOut(0)) EXPECT_EQ(e.sampleOffset, 9);

    run(*m, M::inputCount, {{0, {{M::inClearIndex, 5.0}, {M::inClearTrigger, 1.0}}}});
    EXPECT_EQ(m->size(), 0u);

    // An entry takes five pieces: index, three bytes and a detune. 300 becomes 44 (300 - 256), and
    // the trailing "3;1;2;" is too short to form an entry.
    m->readContents("1;144;300;1;0.25;2;128;1;0;x;3;1;2;");  // bytes keep their low 8 bits; a bad detune skips
    EXPECT_EQ(m->writeContents(), "1;144;44;1;0.25;");
    m->readContents("1;2;3;4;8D+62;5;1;1;1;0;");  // a detune beyond single precision is left out
    EXPECT_EQ(m->writeContents(), "5;1;1;1;0;");
    m->readContents("1;2;3;4;0.1;");
    // 0.1 has no exact single-precision form, so the written text needs enough digits to read back
    // as the same float.
    EXPECT_EQ(maps::readMIDIText(m->writeContents()).begin()->second.detune, 0.1f);
}

TEST(MIDIMap, RoundTrip) {
    RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.MIDIMap", [](Dorvel& module) {
        // Covers a negative index and a negative fractional detune. -12.5 is exact in single
        // precision, so the text can be compared literally.
        static_cast<MIDIMap&>(module).readContents("-7;176;1;64;-12.5;");
        module.prepareSave();
    });
    ASSERT_NE(loaded, nullptr);
    loaded->completeLoad();
    EXPECT_EQ(static_cast<MIDIMap*>(loaded)->writeContents(), "-7;176;1;64;-12.5;");
}

}  // namespace
}  // namespace quorel
