// The MIDI file player and recorder inside a real plug-in build: the player follows the host's
// transport, starts and stops with it (ending the notes it holds), and its notes reach the host's
// MIDI input at the sample the timing rule gives; the recorder, started and stopped through a host
// parameter, writes what the player played as a take, timed from the bar it started on.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include <string>
#include <tuple>
#include <vector>

#include "media/MIDIFileWriter.h"
#include "tests/support/LogCapture.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// With `follow` off the player plays by its own "Play", at the host's position.
std::string layout(const std::string& file, bool follow = true) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Files\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDIFilePlayer_1\" id=\"D_player\" displayName=\"P\">\n"
           "\t\t\t<Parameter id=\"0\">" + file + "</Parameter>\n" +
           std::string(follow ? "\t\t\t<Parameter id=\"7\">1</Parameter>\n" : "\t\t\t<Parameter id=\"1\">1</Parameter>\n") +
           "\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_player\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"2\"/>\n"
           "\t</DorvelGroup>\n"
           "\t<SyncLink source=\"D_testhost\" destination=\"D_player\"/>\n"
           "</BoardLayout>\n";
}

using Sent = std::tuple<int, int, int, int>;

// The player as above, cabled into a recorder that follows the host too; host parameter 0
// drives the recorder's "Recording".
std::string recordingLayout(const std::string& file, const std::string& take) {
    std::string text = layout(file);
    text.insert(text.find("\t</DorvelGroup>"),
                "\t\t<Dorvel type=\"com.quorel.MIDIFileRecorder\" id=\"D_recorder\" displayName=\"R\">\n"
                "\t\t\t<Parameter id=\"0\">" + take + "</Parameter>\n"
                "\t\t</Dorvel>\n"
                "\t\t<Link producerId=\"D_player\" producerChannel=\"0\" listenerId=\"D_recorder\" listenerChannel=\"0\"/>\n");
    text.insert(text.find("</BoardLayout>"),
                "\t<SyncLink source=\"D_testhost\" destination=\"D_recorder\"/>\n"
                "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"D_recorder\" "
                "listenerParamId=\"1\"/>\n");
    return text;
}

std::string notesFile(const TempFolder& folder) {
    const std::string path = folder.file("notes.mid");
    MIDIFileEvents events;
    MIDIEvent on;
    on.status = 0x90;
    on.data1 = 60;
    on.data2 = 100;
    events.emplace(1.0, on);
    MIDIEvent off = on;
    off.status = 0x80;
    off.data2 = 0;
    events.emplace(2.0, off);
    EXPECT_TRUE(writeMIDIFile(path, events, {{0.0, MIDIFileSyncEntry{}}}, 1));
    return path;
}

std::vector<std::string> csvLines(const std::string& path) {
    std::vector<std::string> lines;
    FILE* pipe = ::popen(("midicsv '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    ::pclose(pipe);
    return lines;
}

TEST(MIDIFilePlayerPluginTest, FollowsTheHostTransport) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TempFolder folder;
    const std::string path = notesFile(folder);

    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = 512;
    host.sampleRate = 48000.0;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(layout(path), error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_TRUE(host.midiFromPlugin.empty());  // the host is stopped

    host.transport.playing = true;
    host.transport.tempo = 120.0;
    std::vector<std::pair<int, Sent>> heard;
    for (int block = 0; block < 100; ++block) {
        host.processFloat(in.pointers(), out.pointers(), 512);
        for (const HostMidi& m : host.midiFromPlugin) heard.push_back({block, {m.status, m.data1, m.data2, m.deltaFrames}});
        host.midiFromPlugin.clear();
    }
    // Blocks span 1/46.875 quarter note: 1.0 falls in block 46 at trunc(511 x 0.875), 2.0 in block
    // 93 at trunc(511 x 0.75).
    EXPECT_EQ(heard, (std::vector<std::pair<int, Sent>>{{46, {0x90, 60, 100, 447}}, {93, {0x80, 60, 0, 383}}}));

    // A locate to just before the note, then the host stops: the held note ends at once.
    host.transport.ppqPos = 0.99;
    host.transport.barStartPos = 0.0;
    host.transport.samplePos = 0.99 * 24000.0;
    host.processFloat(in.pointers(), out.pointers(), 512);
    ASSERT_EQ(host.midiFromPlugin.size(), 1u);
    EXPECT_EQ(host.midiFromPlugin[0].status, 0x90);
    host.midiFromPlugin.clear();
    host.transport.playing = false;
    host.processFloat(in.pointers(), out.pointers(), 512);
    ASSERT_EQ(host.midiFromPlugin.size(), 1u);
    EXPECT_EQ((Sent{host.midiFromPlugin[0].status, host.midiFromPlugin[0].data1, host.midiFromPlugin[0].data2,
                    host.midiFromPlugin[0].deltaFrames}),
              (Sent{0x90, 60, 0, 0}));
}

TEST(MIDIFilePlayerPluginTest, TheRecorderWritesWhatThePlayerPlayed) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    if (std::system("command -v midicsv >/dev/null 2>&1") != 0) GTEST_SKIP() << "midicsv is not installed";
    TempFolder folder;
    const std::string take = folder.file("take.mid");
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = 512;
    host.sampleRate = 48000.0;
    host.idleEveryBlock = true;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(recordingLayout(notesFile(folder), take), error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    host.effect()->setParameter(host.effect(), 0, 1.0f);  // "Start": waits for the host's bar line
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    host.transport.playing = true;
    for (int block = 0; block < 100; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    host.effect()->setParameter(host.effect(), 0, 0.0f);  // "Stop": the take is written on the idle side
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_EQ(csvLines(take), (std::vector<std::string>{
                                  "0, 0, Header, 1, 1, 960", "1, 0, Start_track", "1, 0, Tempo, 500000",
                                  "1, 0, Time_signature, 4, 2, 24, 8", "1, 960, Note_on_c, 0, 60, 100",
                                  "1, 1920, Note_off_c, 0, 60, 0", "1, 1920, End_track", "0, 0, End_of_file"}));
}

// The note the file started while following the host ends where the host's transport leaves it:
// at a locate back or forward, and at a stop that a player with its own "Play" cannot follow.
TEST(MIDIFilePlayerPluginTest, AHeldNoteEndsAtALocateOrAStop) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TempFolder folder;
    const std::string path = notesFile(folder);
    struct Case {
        const char* name;
        bool follow;
        double locateTo;  // negative: the host stops instead
    };
    const Case cases[] = {{"locate back", true, 0.25}, {"locate forward", true, 3.0}, {"stop, not followed", false, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host;
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
        host.maxBlockSize = 512;
        host.sampleRate = 48000.0;
        host.stoppedStandsStill = true;
        host.resume(false);
        ASSERT_TRUE(host.setLayoutText(layout(path, c.follow), error)) << error;
        ChannelBuffers<float> in, out;
        in.resize(2, 512);
        out.resize(2, 512);
        host.transport.playing = true;
        // 70 blocks: 1.49 quarter notes, the note started at 1.0 sounds.
        for (int block = 0; block < 70; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
        ASSERT_EQ(host.midiFromPlugin.size(), 1u);
        ASSERT_EQ(host.midiFromPlugin[0].status, 0x90);
        host.midiFromPlugin.clear();
        if (c.locateTo >= 0.0) {
            host.transport.ppqPos = c.locateTo;
            host.transport.samplePos = c.locateTo * 24000.0;
            host.transport.barStartPos = 0.0;
        } else {
            host.transport.playing = false;
        }
        std::vector<std::pair<int, Sent>> heard;
        for (int block = 0; block < 10; ++block) {
            host.processFloat(in.pointers(), out.pointers(), 512);
            for (const HostMidi& m : host.midiFromPlugin) heard.push_back({block, {m.status, m.data1, m.data2, m.deltaFrames}});
            host.midiFromPlugin.clear();
        }
        EXPECT_EQ(heard, (std::vector<std::pair<int, Sent>>{{0, {0x90, 60, 0, 0}}}));
        host.unload();
    }
}

}  // namespace

namespace {

// Note 60 from 0 to 0.5 quarter note, note 61 from 1 to 2.
std::string twoNotesFile(const TempFolder& folder) {
    const std::string path = folder.file("two-notes.mid");
    MIDIFileEvents events;
    for (const auto& [note, from, to] : {std::tuple{60, 0.0, 0.5}, std::tuple{61, 1.0, 2.0}}) {
        MIDIEvent on;
        on.status = 0x90;
        on.data1 = static_cast<uint8_t>(note);
        on.data2 = 100;
        events.emplace(from, on);
        MIDIEvent off = on;
        off.status = 0x80;
        off.data2 = 0;
        events.emplace(to, off);
    }
    EXPECT_TRUE(writeMIDIFile(path, events, {{0.0, MIDIFileSyncEntry{}}}, 1));
    return path;
}

struct Note {
    int status, note, velocity;
    int64_t at;  // host stream sample, the plug-in's latency taken off
};

std::ostream& operator<<(std::ostream& out, const std::vector<Note>& notes) {
    for (const Note& n : notes) out << std::hex << n.status << std::dec << " " << n.note << " " << n.velocity << " at " << n.at << "; ";
    return out;
}

constexpr int64_t stopsAt = 30208, playsAgainAt = 40000, renderedTo = 70000;

// The player following a host at 44.1 kHz and 120 beats a minute in blocks of `block`, its
// positions cut to 1/ticks quarter note (0: exact): plays from 0, stops at stopsAt (1.37
// quarter notes, note 61 sounding) and plays on from there at playsAgainAt.
std::vector<Note> followedNotes(const std::string& file, int32_t block, int32_t ticks) {
    std::vector<Note> notes;
    TestHost host;
    std::string error;
    EXPECT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    if (!host.loaded()) return notes;
    host.maxBlockSize = block;
    host.sampleRate = 44100.0;
    host.stoppedStandsStill = true;
    host.positionTicks = ticks > 0 ? TestHost::PositionTicks::cut : TestHost::PositionTicks::exact;
    host.ticksPerQuarter = ticks > 0 ? ticks : 1920;
    host.resume(false);
    EXPECT_TRUE(host.setLayoutText(layout(file), error)) << error;
    HostTransport playing;
    playing.playing = true;
    host.transportCues.push_back({0, playing});
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    bool stopped = false, again = false;
    for (int64_t at = 0; at < renderedTo; at += block) {
        if (!stopped && at >= stopsAt) {
            host.transport.playing = false;
            stopped = true;
        }
        if (!again && at >= playsAgainAt) {
            host.transport.playing = true;
            again = true;
        }
        host.processFloat(in.pointers(), out.pointers(), block);
        for (const HostMidi& m : host.midiFromPlugin)
            notes.push_back({m.status, m.data1, m.data2, at + m.deltaFrames - host.latency()});
        host.midiFromPlugin.clear();
    }
    host.unload();
    return notes;
}

// Positions in coarse ticks that go on by a block's span are no locate: each note starts and ends
// once, where exact positions put it within a tick; the note the stop ended gets no second
// note-off from the file when the host plays on.
struct TickedFollow {
    int32_t block;
    int32_t ticks;
};

void PrintTo(const TickedFollow& c, std::ostream* out) { *out << c.ticks << " ticks, blocks of " << c.block; }

class FilePlayerFollowsTicks : public ::testing::TestWithParam<TickedFollow> {};

TEST_P(FilePlayerFollowsTicks, EachNoteOnceWhereExactPositionsPutIt) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const TickedFollow& c = GetParam();
    TempFolder folder;
    const std::string file = twoNotesFile(folder);
    const std::vector<Note> exact = followedNotes(file, c.block, 0);
    // 22,050 samples a quarter note; the stop ends note 61 in the engine block it shows in.
    const std::vector<Note> want = {{0x90, 60, 100, 0}, {0x80, 60, 0, 11025}, {0x90, 61, 100, 22050}, {0x90, 61, 0, stopsAt}};
    ASSERT_EQ(exact.size(), want.size()) << exact;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(exact[i].status, want[i].status) << "note " << i;
        EXPECT_EQ(exact[i].note, want[i].note) << "note " << i;
        EXPECT_EQ(exact[i].velocity, want[i].velocity) << "note " << i;
        EXPECT_NEAR(static_cast<double>(exact[i].at), static_cast<double>(want[i].at), i == 3 ? 512.0 : 2.0) << "note " << i;
    }
    const std::vector<Note> ticked = followedNotes(file, c.block, c.ticks);
    ASSERT_EQ(ticked.size(), exact.size()) << ticked;
    const double tick = 22050.0 / c.ticks;
    for (size_t i = 0; i < exact.size(); ++i) {
        EXPECT_EQ(ticked[i].status, exact[i].status) << "note " << i;
        EXPECT_EQ(ticked[i].note, exact[i].note) << "note " << i;
        EXPECT_EQ(ticked[i].velocity, exact[i].velocity) << "note " << i;
        EXPECT_NEAR(static_cast<double>(ticked[i].at), static_cast<double>(exact[i].at), tick + 2.0) << "note " << i;
    }
}

std::vector<TickedFollow> tickedFollows() {
    std::vector<TickedFollow> cases;
    for (int32_t ticks : {480, 960, 1920})
        for (int32_t block : {512, 64, 32, 17}) cases.push_back({block, ticks});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ticks, FilePlayerFollowsTicks, ::testing::ValuesIn(tickedFollows()),
                         [](const ::testing::TestParamInfo<TickedFollow>& info) {
                             return "Ticks" + std::to_string(info.param.ticks) + "Block" + std::to_string(info.param.block);
                         });

}  // namespace
