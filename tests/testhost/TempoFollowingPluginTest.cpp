// An arpeggiator and an echo inside a real plug-in build, following the host's tempo through the
// plug-in device's sync source: host MIDI in, their notes back to the host at the times the
// host's 90 bpm give (8,000 samples a sixteenth, 32,000 a quarter at 48 kHz), not their own 120.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

constexpr int block = 512;

// The plug-in device's third pin on each side is its MIDI port in the 2-channel build.
std::string patch(const std::string& type, const std::string& parameters) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_tempo\" displayName=\"Tempo\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_host\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"" + type + "\" id=\"D_follower\" displayName=\"Follower\">\n" + parameters +
           "\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_host\" producerChannel=\"2\" listenerId=\"D_follower\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_follower\" producerChannel=\"0\" listenerId=\"D_host\" listenerChannel=\"2\"/>\n"
           "\t</DorvelGroup>\n"
           "\t<SyncLink source=\"D_host\" destination=\"D_follower\"/>\n"
           "</BoardLayout>\n";
}

struct Heard {
    int64_t at;
    int status, data1, data2;
};

// Plays the host's note-on at sample 0 and its note-off at releaseAt, for blocks blocks.
std::vector<Heard> render(TestHost& host, int64_t releaseAt, int blocks) {
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    std::vector<Heard> heard;
    for (int b = 0; b < blocks; ++b) {
        const int64_t start = static_cast<int64_t>(b) * block;
        if (b == 0) host.queueMidi({0x90, 60, 100, 0});
        if (releaseAt >= start && releaseAt < start + block)
            host.queueMidi({0x80, 60, 0, static_cast<int>(releaseAt - start)});
        host.processFloat(in.pointers(), out.pointers(), block);
        for (const HostMidi& m : host.midiFromPlugin) heard.push_back({start + m.deltaFrames, m.status, m.data1, m.data2});
        host.midiFromPlugin.clear();
    }
    return heard;
}

void startAt90(TestHost& host, const std::string& layout) {
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = block;
    host.sampleRate = 48000.0;
    host.transport.playing = true;
    host.transport.tempo = 90.0;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
}

void expectHeard(const std::vector<Heard>& got, const std::vector<Heard>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(static_cast<double>(got[i].at), static_cast<double>(want[i].at), 1.0);
        EXPECT_EQ(got[i].status, want[i].status);
        EXPECT_EQ(got[i].data1, want[i].data1);
        EXPECT_EQ(got[i].data2 == 0, want[i].data2 == 0);
        if (want[i].data2 != 0) {
            EXPECT_EQ(got[i].data2, want[i].data2);
        }
    }
}

TEST(TempoFollowingPluginTest, ArpeggiatorStepsAtTheHostTempo) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    startAt90(host, patch("com.quorel.Arpeggiator", ""));
    // 1/16 steps with a 0.9 gate while the key is held; it is released before the fourth step.
    const std::vector<Heard> heard = render(host, 20000, 50);
    expectHeard(heard, {{0, 0x90, 60, 100},
                        {7200, 0x80, 60, 0},
                        {8000, 0x90, 60, 100},
                        {15200, 0x80, 60, 0},
                        {16000, 0x90, 60, 100},
                        {20000, 0x80, 60, 0}});
}

TEST(TempoFollowingPluginTest, EchoRepeatsAtTheHostTempo) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    startAt90(host, patch("com.quorel.MIDIEcho", "\t\t\t<Parameter id=\"3\">0</Parameter>\n"));
    // 1/4 echoes, each 0.3 softer, as long as the key was held.
    const std::vector<Heard> heard = render(host, 6000, 160);
    expectHeard(heard, {{0, 0x90, 60, 100},
                        {6000, 0x80, 60, 0},
                        {32000, 0x90, 60, 62},
                        {38000, 0x80, 60, 0},
                        {64000, 0x90, 60, 24},
                        {70000, 0x80, 60, 0}});
}

}  // namespace
