/*
 * Checks the MIDI file writer byte by byte, then through readers. The fixture writes an event map
 * and a sync map to a temporary file and hands back its bytes; the table test cuts off the headers
 * and the end of track and compares what lies between. Times are in quarter notes of 960 ticks, so
 * 1.0 becomes the delta 0x87 0x40. The later tests read a file back and make a write fail partway.
 */
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>

#include "media/MIDIFile.h"
#include "media/MIDIFileWriter.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel {
namespace {

using test::MediaTest;

MIDIEvent event(uint8_t status, uint8_t data1, uint8_t data2) {
    MIDIEvent e;
    e.status = status;
    e.data1 = data1;
    e.data2 = data2;
    return e;
}

// The bytes of the track between its length and the end of track.
std::vector<uint8_t> trackBody(const std::vector<uint8_t>& file) {
    // The body starts at byte 22, after a 14-byte header chunk and the track's 4-byte tag and
    // 4-byte length. With the 4 bytes of the end of track, 26 is the size of an empty recording;
    // below that the two iterators could cross.
    if (file.size() < 26) return {};
    return std::vector<uint8_t>(file.begin() + 22, file.end() - 4);
}

class MIDIFileWriterTest : public MediaTest {
protected:
    std::vector<uint8_t> write(const MIDIFileEvents& events, const MIDIFileSyncStates& syncs, int32_t format = 0) {
        const std::string path = file("out.mid");
        EXPECT_TRUE(writeMIDIFile(path, events, syncs, format));
        return test::readBytes(path);
    }
};

TEST_F(MIDIFileWriterTest, EmptyRecordingIsHeaderAndEndOfTrack) {
    EXPECT_EQ(write({}, {}, 1), (std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0, 'M', 'T', 'r',
                                                     'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
}

// Deltas count from the last event written: the dropped 0xF8 at 0.5 leaves 0xC3 at delta 960, and
// the repeated sync at 1.0 leaves the next signature at 0x8F 0x00, which is 15 * 128 = 1920. Ticks
// round to the nearest, so 0.0004 * 960 = 0.38 gives 0 and 0.0006 * 960 = 0.58 gives 1. Tempo is
// 60,000,000 / bpm, so 120 gives 500000 or 0x07A120; a denominator is stored as a power of two, so
// 8 becomes 3.
TEST_F(MIDIFileWriterTest, EventsDeltasMetaEventsAndHeldNotes) {
    struct Case {
        const char* name;
        MIDIFileEvents events;
        MIDIFileSyncStates syncs;
        std::vector<uint8_t> body;
    } cases[] = {
        {"held note closed at the end", {{1.0, event(0x90, 60, 100)}}, {}, {0x87, 0x40, 0x90, 60, 100, 0x00, 0x90, 60, 0}},
        {"tick rounding", {{0.0004, event(0xB0, 7, 1)}, {0.0006, event(0xB0, 7, 2)}}, {},
         {0x00, 0xB0, 7, 1, 0x01, 0xB0, 7, 2}},
        {"first sync writes tempo and signature",
         {},
         {{0.0, {4, 4, 120.0}}},
         {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08}},
        {"only the signature changes",
         {},
         {{0.0, {4, 4, 120.0}}, {1.0, {4, 4, 120.0}}, {2.0, {6, 8, 120.0}}},
         {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08, 0x8F, 0x00, 0xFF, 0x58,
          0x04, 6, 3, 0x18, 0x08}},
        {"system events are left out",
         {{0.5, event(0xF8, 0, 0)}, {1.0, event(0xC3, 5, 99)}, {1.0, event(0xD3, 0xFF, 0)}},
         {},
         {0x87, 0x40, 0xC3, 5, 0x00, 0xD3, 0x7F}},
        {"the event before the tempo change at its time",
         {{1.0, event(0x80, 60, 0)}},
         {{1.0, {4, 4, 60.0}}},
         {0x87, 0x40, 0x80, 60, 0, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00, 0xFF, 0x58, 0x04, 4, 2, 0x18, 0x08}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = write(c.events, c.syncs);
        EXPECT_EQ(trackBody(bytes), c.body) << c.name;
        ASSERT_GE(bytes.size(), 22u);
        const uint32_t length = (bytes[18] << 24) | (bytes[19] << 16) | (bytes[20] << 8) | bytes[21];
        EXPECT_EQ(length, bytes.size() - 22) << c.name;
        EXPECT_EQ(bytes[11], 1) << "always one track";
    }
}

TEST_F(MIDIFileWriterTest, WhatIsWrittenReadsBack) {
    MIDIFileEvents events{{0.0, event(0x91, 64, 90)}, {2.5, event(0x81, 64, 0)}, {3.0, event(0xE1, 0, 64)}};
    MIDIFileSyncStates syncs{{0.0, {3, 4, 90.0}}};
    const std::string path = file("back.mid");
    ASSERT_TRUE(writeMIDIFile(path, events, syncs, 1));
    if (test::haveProgram("midicsv")) {
        const std::string csv = file("back.csv");
        ASSERT_TRUE(test::run("midicsv " + test::quoted(path) + " " + test::quoted(csv)));
        std::ifstream in(csv);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Expected values follow from the input: 2.5 * 960 = 2400 ticks, 60,000,000 / 90 cut to
        // 666666, and a bend of 0 + 64 * 128 = 8192.
        for (const char* line : {"1, 0, Tempo, 666666", "1, 0, Time_signature, 3, 2, 24, 8", "1, 0, Note_on_c, 1, 64, 90",
                                 "1, 2400, Note_off_c, 1, 64, 0", "1, 2880, Pitch_bend_c, 1, 8192", "1, 2880, End_track"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    MIDIFile back(path);
    ASSERT_TRUE(back.readFile());
    back.init();
    EXPECT_EQ(back.m_length, 3.0);
    EXPECT_EQ(back.m_merged.m_events.size(), 3u);
    EXPECT_EQ(back.m_timeSignatures.begin()->second, (std::pair<int32_t, int32_t>{3, 4}));
}

// The disk fills during the write: the old file stays as it was and no partial file is left.
TEST_F(MIDIFileWriterTest, AFailedWriteLeavesTheOldFile) {
    const std::string path = file("kept.mid");
    ASSERT_TRUE(writeMIDIFile(path, {{0.0, event(0x90, 1, 1)}}, {}, 0));
    const std::vector<uint8_t> before = test::readBytes(path);
    MIDIFileEvents many;
    // At about five bytes an event this needs some 100,000 bytes, far beyond the 4096 allowed
    // below.
    for (int i = 0; i < 20000; ++i) many.emplace(i * 0.25, event(0x90, 60, 100));
    // The size limit holds for a whole process, so a child takes it and the parent can go on
    // writing files.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process; ignored, the write past the limit returns an error
        // that the writer can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(writeMIDIFile(path, many, {}, 0) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::readBytes(path), before);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.str())) files += entry.path() != path ? 1 : 0;
    EXPECT_EQ(files, 0u);
    EXPECT_FALSE(writeMIDIFile(file("no/such/folder.mid"), {}, {}, 0));
}

}  // namespace
}  // namespace quorel
