// The MIDI file player and recorder inside a real plug-in build: the player follows the host's
// transport, starts and stops with it (ending the notes it holds), and its notes reach the host's
// MIDI input at the sample the timing rule gives; the recorder, started and stopped through a host
// parameter, writes what the player played as a take, timed from the bar it started on.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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
