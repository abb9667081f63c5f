/*
 * Checks how MIDIFile turns a Standard MIDI File into tracks, a merged event list, tempos,
 * signatures and bars, with times counted in quarter notes. Well-formed files are written as CSV
 * and converted by csvmidi, while damaged or extreme ones are built byte by byte. Each file goes
 * through readFile, which parses the events, and then init where the length or the bars are
 * checked. Expected times are ticks divided by the division in the header, so tick 480 at division
 * 480 is 1.0.
 */
#include <algorithm>
#include <utility>

#include "core/Preferences.h"
#include "media/MIDIFile.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

using test::MediaTest;

class MIDIFileTest : public MediaTest {
protected:
    // A file made by csvmidi from its CSV form.
    std::string midi(const std::string& name, const std::string& csv) {
        const std::string text = file(name + ".csv");
        std::ofstream(text) << csv;
        const std::string path = file(name);
        // A failed conversion is reported here, but the path is returned all the same, because a
        // fatal assertion can't be used in a function that returns a value.
        EXPECT_TRUE(test::run("csvmidi " + test::quoted(text) + " " + test::quoted(path)));
        return path;
    }
    std::unique_ptr<MIDIFile> read(const std::string& path) {
        auto file = std::make_unique<MIDIFile>(path);
        EXPECT_TRUE(file->readFile());
        // The length and the bars are read only after init, which needs the events that readFile
        // stored.
        file->init();
        return file;
    }
    // The base fixture is set up first. A skip in SetUp keeps the test body from running, so
    // without csvmidi the tests with hand-built bytes are skipped as well.
    void SetUp() override {
        MediaTest::SetUp();
        if (!test::haveProgram("csvmidi")) GTEST_SKIP() << "csvmidi is not installed (scripts/install-deps.sh)";
    }
};

// Plain pairs can be compared and printed by EXPECT_EQ.
std::vector<std::pair<double, double>> barsOf(const MIDIFile& file) {
    std::vector<std::pair<double, double>> bars;
    for (const MIDIBar& bar : file.m_bars) bars.emplace_back(bar.start, bar.end);
    return bars;
}

TEST_F(MIDIFileTest, TracksMergeInTimeThenTrackOrder) {
    auto file = read(midi("two.mid",
                          "0, 0, Header, 1, 2, 480\n"
                          "1, 0, Start_track\n1, 0, Tempo, 500000\n1, 0, Tempo, 400000\n"
                          "1, 0, Time_signature, 4, 2, 24, 8\n1, 0, Time_signature, 3, 2, 24, 8\n"
                          "1, 480, Note_on_c, 1, 64, 127\n1, 4320, End_track\n"
                          "2, 0, Start_track\n2, 480, Note_on_c, 0, 60, 100\n2, 720, Note_on_c, 0, 60, 0\n"
                          "2, 720, Pitch_bend_c, 0, 8292\n2, 720, Program_c, 2, 5\n2, 960, End_track\n"
                          "0, 0, End_of_file\n"));
    EXPECT_EQ(file->m_numTracks, 2u);
    // The longest track counts: 4320 / 480 is 9, while the second track ends at 2.
    EXPECT_EQ(file->m_length, 9.0);
    // A tempo is given in microseconds per quarter note: 60000000 / 400000 is 150 beats per
    // minute, and the 500000 it replaces would be 120.
    EXPECT_EQ(file->m_tempos, (std::map<double, double>{{0.0, 150.0}}));  // the later tempo wins
    EXPECT_EQ(file->m_timeSignatures.begin()->second, (std::pair<int32_t, int32_t>{4, 4}));  // the earlier wins
    // The bars are whole ones that cover the length, so 9 quarter notes in 4/4 need a third bar,
    // up to 12.
    EXPECT_EQ(barsOf(*file), (std::vector<std::pair<double, double>>{{0, 4}, {4, 8}, {8, 12}}));
    EXPECT_EQ(file->m_numBars, 3u);

    std::vector<std::array<uint8_t, 3>> merged;
    for (const auto& [time, event] : file->m_merged.m_events) {
        // The array starts uninitialized, so getBytes must write all three bytes, also for the
        // two-byte program change, whose third is expected to be 0.
        std::array<uint8_t, 3> bytes;
        event->getBytes(bytes.data());
        merged.push_back(bytes);
    }
    // Both notes fall on tick 480, and the one from the first track comes first. A note-on with
    // velocity 0 comes out as the note-off 0x80. The bend 8292 is split into 7-bit halves, low one
    // first: 100, then 64, as 64 * 128 + 100 is 8292. Tempo and signature events are not in the
    // merged list.
    EXPECT_EQ(merged, (std::vector<std::array<uint8_t, 3>>{
                          {0x91, 64, 127}, {0x90, 60, 100}, {0x80, 60, 0}, {0xE0, 8292 & 0x7F, 8292 >> 7}, {0xC2, 5, 0}}));
    auto* note = dynamic_cast<Qmds_note*>(file->m_tracks[1].m_events.begin()->second);
    ASSERT_NE(note, nullptr);
    // The factor is 1/127, so velocity 100 becomes about 0.787. The product is taken in float and
    // then widened, as a product in double would differ in the last digits and fail the exact
    // comparison.
    EXPECT_EQ(note->m_velocity, static_cast<double>(100 * 0.007874016f));
    EXPECT_EQ(note->m_time, 1.0);
}

TEST_F(MIDIFileTest, BarsFollowTheSignatures) {
    // At 480 ticks a quarter note, the first case ends at 6, which is two bars of 3/4. In the
    // second, 3/4 arrives at 6, inside the bar that starts at 4: that bar is already cut to 4..7,
    // and bars of 3 follow until the end at 11 is covered. The third keeps the default 4/4 and
    // gets a full bar for its 2 quarter notes.
    struct Case {
        const char* events;
        std::vector<std::pair<double, double>> bars;
    } cases[] = {
        {"1, 0, Time_signature, 3, 2, 24, 8\n1, 2880, End_track\n", {{0, 3}, {3, 6}}},
        {"1, 0, Time_signature, 4, 2, 24, 8\n1, 2880, Time_signature, 3, 2, 24, 8\n1, 5280, End_track\n",
         {{0, 4}, {4, 7}, {7, 10}, {10, 13}}},
        {"1, 0, Time_signature, 0, 2, 24, 8\n1, 960, End_track\n", {{0, 4}}},  // numerator 0 ignored
    };
    for (const Case& c : cases) {
        auto file = read(midi("bars.mid", std::string("0, 0, Header, 0, 1, 480\n1, 0, Start_track\n") + c.events +
                                              "0, 0, End_of_file\n"));
        EXPECT_EQ(barsOf(*file), c.bars) << c.events;
    }
}

TEST_F(MIDIFileTest, LengthRoundsToTheNextBarWhenAsked) {
    test::ScopedPreferences preferences;
    // The preference has to be set before the file is read. The track ends at 864 / 96 = 9 quarter
    // notes, which rounds up to the end of the third 4/4 bar, 12; without the preference 9 stays
    // 9, as in the merge test.
    writeConfigInt("MIDI.roundMIDIFilesToNextBar", 1);
    auto file = read(midi("round.mid", "0, 0, Header, 0, 1, 96\n1, 0, Start_track\n1, 864, End_track\n0, 0, End_of_file\n"));
    EXPECT_EQ(file->m_length, 12.0);
}

TEST_F(MIDIFileTest, InformationRows) {
    auto file = read(midi("rows.mid", "0, 0, Header, 1, 1, 480\n1, 0, Start_track\n1, 1920, End_track\n0, 0, End_of_file\n"));
    std::vector<MediaFileInfo> rows;
    file->getInfo(rows);
    std::vector<std::string> shown;
    for (const auto& row : rows) shown.push_back(row.displayText);
    // The file holds neither a tempo nor a signature, so the last two rows show the defaults. The
    // length is 1920 / 480 quarter notes.
    EXPECT_EQ(shown, (std::vector<std::string>{file->m_path, "rows.mid", "1", "1", "4.000000", "4/4", "120.000000"}));
}

// Hand-built bytes: what csvmidi would never write.
TEST_F(MIDIFileTest, DamagedFilesKeepWhatPrecedesTheError) {
    auto header = [](uint16_t format, uint16_t tracks, uint16_t division) {
        std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
        for (uint16_t v : {format, tracks, division}) {
            // Numbers in a MIDI file are stored high byte first.
            b.push_back(static_cast<uint8_t>(v >> 8));
            b.push_back(static_cast<uint8_t>(v & 0xFF));
        }
        return b;
    };
    auto track = [](std::vector<uint8_t> events) {
        // Only the lowest of the four length bytes is filled in, so the events must stay below 256
        // bytes.
        std::vector<uint8_t> b = {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(events.size())};
        b.insert(b.end(), events.begin(), events.end());
        return b;
    };
    // A data byte after a meta event: the meta status is the running status.
    std::vector<uint8_t> bytes = header(0, 1, 96);
    // The stray 60 is the 0x3c named in the log line below. Reading stops there, yet readFile
    // succeeds and the note before it is kept.
    auto events = track({0, 0x90, 60, 100, 0, 0xFF, 0x01, 1, 'x', 0, 60, 0});
    bytes.insert(bytes.end(), events.begin(), events.end());
    test::writeBytes(file("running.mid"), bytes);
    test::LogCapture capture;
    MIDIFile running(file("running.mid"));
    EXPECT_TRUE(running.readFile());
    EXPECT_EQ(running.m_tracks[0].m_events.size(), 1u);
    auto texts = capture.texts("I:");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "MIDIfile reader error: unexpected byte: 0x3c"), texts.end());

    // A track without an end-of-track event ends at 0 and counts nothing towards the length.
    bytes = header(0, 1, 96);
    // The delta 0x60 is 96 ticks, so the note sits at 1.0, but no event closes the track.
    events = track({0x60, 0x90, 60, 100});
    bytes.insert(bytes.end(), events.begin(), events.end());
    test::writeBytes(file("noend.mid"), bytes);
    MIDIFile open(file("noend.mid"));
    EXPECT_TRUE(open.readFile());
    open.init();
    EXPECT_EQ(open.m_tracks[0].m_endTime, 0.0);
    // Even with nothing to measure, one bar of the default 4/4 is laid out, hence a length of 4.
    EXPECT_EQ(open.m_length, 4.0);
    EXPECT_EQ(open.m_numBars, 1u);

    // Not a Standard MIDI File, a division of 0, a format no such file has, nothing at all:
    // refused, with the reason on an error line.
    test::writeBytes(file("text.mid"), {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    test::writeBytes(file("zero.mid"), header(1, 1, 0));
    // 49328 is 0xC0B0, so both bytes of the format field must be read for the message to show this
    // number.
    test::writeBytes(file("format.mid"), header(49328, 1, 96));
    test::writeBytes(file("empty.mid"), {});
    const std::pair<const char*, const char*> refused[] = {
        {"text.mid", "not a Standard MIDI File: "},
        {"zero.mid", "(division 0)"},
        {"format.mid", "(file format 49328 not implemented)"},
        {"empty.mid", "(EOF while expecting MThd)"},
        {"missing.mid", "could not open midi file:"},
    };
    // The file missing.mid is never written, so there the opening itself fails.
    for (const auto& [name, reason] : refused) {
        const char* const shown = reason;  // (a lambda here may not name a structured binding)
        const std::string path = file(name);
        EXPECT_FALSE(MIDIFile(path).readFile()) << name;
        // The capture has been collecting since the start of the test, so a line must hold both
        // this file's path and its reason to count.
        const auto errors = capture.texts("E:");
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& line) {
            return line.find(path) != std::string::npos && line.find(shown) != std::string::npos;
        })) << name;
    }

    // A truncated file and a huge sysex length end at the end of the bytes.
    bytes = header(1, 3, 96);
    // The sysex length 0x8F 0xFF 0xFF 0x7F holds seven bits a byte and comes to 33554431, with
    // only two bytes left in the file. The reader must stop at the end of the data and not trust
    // the number. The header also promises three tracks where one follows.
    events = track({0, 0x90, 60, 100, 0x60, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1, 2});
    bytes.insert(bytes.end(), events.begin(), events.end());
    test::writeBytes(file("cut.mid"), bytes);
    MIDIFile cut(file("cut.mid"));
    EXPECT_TRUE(cut.readFile());
    const auto errors = capture.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "MIDI file " + file("cut.mid") + " is damaged (premature EOF); only what comes before the "
                                                         "damage is read"),
              errors.end());
    cut.init();
    EXPECT_EQ(cut.m_tracks[0].m_events.size(), 1u);
    // This is the number in the header, not the number of tracks found.
    EXPECT_EQ(cut.m_numTracks, 3u);
    EXPECT_EQ(cut.m_numBars, 1u);
}

TEST_F(MIDIFileTest, EnormousTimesBuildABoundedNumberOfBars) {
    // The division is 1, so each tick is a whole quarter note.
    std::vector<uint8_t> bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1};
    std::vector<uint8_t> events;
    // Each event is an empty text after the largest delta the format allows, 268435455 ticks.
    // Forty of them add up to 10737418200, more than 32 bits can hold.
    for (int i = 0; i < 40; ++i) events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0});
    events.insert(events.end(), {0, 0xFF, 0x2F, 0});
    // 40 * 7 + 4 is 284 bytes, too many for one length byte: they are written as 1 and 28.
    bytes.insert(bytes.end(), {'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(events.size() >> 8),
                               static_cast<uint8_t>(events.size() & 0xFF)});
    bytes.insert(bytes.end(), events.begin(), events.end());
    test::writeBytes(file("long.mid"), bytes);
    MIDIFile huge(file("long.mid"));
    ASSERT_TRUE(huge.readFile());
    huge.init();
    EXPECT_GT(huge.m_length, 1e9);
    // In 4/4 this length would take over 2.6 billion bars, so the count must stop at the limit
    // while the length keeps its full value.
    EXPECT_EQ(huge.m_numBars, MIDIFile::maximumBars);
}

}  // namespace
}  // namespace quorel
