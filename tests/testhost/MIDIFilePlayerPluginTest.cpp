// The MIDI file player inside a real plug-in build: it follows the host's transport, starts and
// stops with it (ending the notes it holds), and its notes reach the host's MIDI input at the sample the timing rule gives.

#include <gtest/gtest.h>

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

std::string layout(const std::string& file) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Files\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDIFilePlayer_1\" id=\"D_player\" displayName=\"P\">\n"
           "\t\t\t<Parameter id=\"0\">" + file + "</Parameter>\n"
           "\t\t\t<Parameter id=\"7\">1</Parameter>\n"
           "\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_player\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"2\"/>\n"
           "\t</DorvelGroup>\n"
           "\t<SyncLink source=\"D_testhost\" destination=\"D_player\"/>\n"
           "</BoardLayout>\n";
}

using Sent = std::tuple<int, int, int, int>;

TEST(MIDIFilePlayerPluginTest, FollowsTheHostTransport) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TempFolder folder;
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
    ASSERT_TRUE(writeMIDIFile(path, events, {{0.0, MIDIFileSyncEntry{}}}, 1));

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

}  // namespace
