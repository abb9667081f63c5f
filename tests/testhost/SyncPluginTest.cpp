// The sync modules inside a real plug-in build: the host's transport reaches a Sync Extractor
// through the plug-in device, and a Sync Transport of the patch gives its followers its tempo.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// The extractor's BPM and ppq outputs go to host outputs 0 and 1; `source` is the module it follows.
std::string layout(const std::string& modules, const std::string& source) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Sync\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.SyncExtractor\" id=\"D_extract\" displayName=\"X\"/>\n" +
           modules +
           "\t\t<Link producerId=\"D_extract\" producerChannel=\"1\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_extract\" producerChannel=\"5\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
           "\t</DorvelGroup>\n"
           "\t<SyncLink source=\"" + source + "\" destination=\"D_extract\"/>\n"
           "</BoardLayout>\n";
}

// A stereo build at 48 kHz in blocks of 512, running the layout.
void start(TestHost& host, const std::string& text, int32_t level = kVstProcessLevelRealtime) {
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.processLevel = level;
    host.maxBlockSize = 512;
    host.sampleRate = 48000.0;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(text, error)) << error;
}

TEST(SyncPluginTest, TheHostsTransportReachesTheExtractor) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    start(host, layout("", "D_testhost"));
    host.transport.playing = true;
    host.transport.tempo = 90.0;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    double ppq = 0.0;
    for (int block = 0; block < 4; ++block) {
        ppq = host.transport.ppqPos;
        host.processFloat(in.pointers(), out.pointers(), 512);
    }
    EXPECT_FLOAT_EQ(out.channel(0)[100], 90.0f);
    EXPECT_FLOAT_EQ(out.channel(1)[100], static_cast<float>(ppq));
    EXPECT_GT(ppq, 0.0);
}

TEST(SyncPluginTest, ASyncTransportDrivesItsFollowers) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    const std::string transport =
        "\t\t<Dorvel type=\"com.quorel.SyncTransport\" id=\"D_transport\" displayName=\"T\">\n"
        "\t\t\t<Parameter id=\"0\">1</Parameter>\n"
        "\t\t\t<Parameter id=\"6\">150</Parameter>\n"
        "\t\t</Dorvel>\n";
    start(host, layout(transport, "D_transport"));
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    for (int block = 0; block < 6; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_FLOAT_EQ(out.channel(0)[0], 150.0f);
    // A loaded transport does not start by itself: "Play" is a command, not a saved state.
    EXPECT_FLOAT_EQ(out.channel(1)[0], 0.0f);
}

TEST(SyncPluginTest, MIDIClockFollowsTheHostsTransport) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    // The device's third pin is its MIDI port in the 2-channel build.
    const std::string clock =
        "\t\t<Dorvel type=\"com.quorel.SyncToMIDI\" id=\"D_clock\" displayName=\"C\"/>\n"
        "\t\t<Link producerId=\"D_clock\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"2\"/>\n";
    std::string text = layout(clock, "D_testhost");
    text.insert(text.find("</BoardLayout>"), "\t<SyncLink source=\"D_testhost\" destination=\"D_clock\"/>\n");
    start(host, text);
    host.transport.playing = true;
    host.transport.tempo = 120.0;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    const int blocks = 40;
    for (int block = 0; block < blocks; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    ASSERT_FALSE(host.midiFromPlugin.empty());
    EXPECT_EQ(host.midiFromPlugin[0].status, 0xFA);  // Start at position 0
    size_t clocks = 0;
    for (const HostMidi& m : host.midiFromPlugin) clocks += m.status == 0xF8 ? 1 : 0;
    // 24 a quarter note: 40 blocks of 512 at 120 BPM and 48 kHz are 0.853 quarter notes.
    EXPECT_EQ(clocks, static_cast<size_t>(blocks * 512.0 / 48000.0 * 2.0 * 24.0) + 1);
}

// A MIDI clock from the host measures its tempo as one from a device does: each event keeps its
// time in the stream, offline as paced in real time.
TEST(SyncPluginTest, AHostsMIDIClockGivesItsTempo) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const std::string sync =
        "\t\t<Dorvel type=\"com.quorel.MIDIToSync\" id=\"D_sync\" displayName=\"M\"/>\n"
        "\t\t<Link producerId=\"D_testhost\" producerChannel=\"2\" listenerId=\"D_sync\" listenerChannel=\"0\"/>\n";
    for (const bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "offline");
        TestHost host;
        start(host, layout(sync, "D_sync"), paced ? kVstProcessLevelRealtime : kVstProcessLevelOffline);
        ChannelBuffers<float> in, out;
        in.resize(2, 512);
        out.resize(2, 512);
        // 100 beats a minute: a clock every 1,200 samples at 48 kHz, most of them inside a block.
        constexpr int64_t interval = 1200;
        int64_t next = 0;
        const auto period = std::chrono::microseconds(512 * 1000000 / 48000);
        auto due = std::chrono::steady_clock::now();
        host.queueMidi({0xFA, 0, 0, 0});
        for (int64_t at = 0; at < 48000 * 8; at += 512) {
            for (; next < at + 512; next += interval)
                host.queueMidi({0xF8, 0, 0, static_cast<int32_t>(next - at)});
            host.processFloat(in.pointers(), out.pointers(), 512);
            if (paced) std::this_thread::sleep_until(due += period);
        }
        EXPECT_NEAR(out.channel(0)[0], 100.0f, 0.5f);
        host.unload();
    }
}

// A render without idle calls, as an export runs: Sync To DINSync cuts the user's pulse length to
// the longest pulse on the audio thread, and the state the host then saves holds the cut length.
TEST(SyncPluginTest, AnOfflineRendersChunkKeepsTheCutPulseLength) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    host.processLevel = kVstProcessLevelOffline;
    // The pulses go to host output 0, so that the module runs.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
        "\t<DorvelGroup id=\"G_testhost\" displayName=\"DIN\">\n"
        "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
        "\t\t<Dorvel type=\"com.quorel.SyncToDINSync\" id=\"D_din\" displayName=\"DIN\">\n"
        "\t\t\t<Parameter id=\"0\">12</Parameter>\n"
        "\t\t\t<Parameter id=\"2\">1</Parameter>\n"
        "\t\t\t<Parameter id=\"3\">1000</Parameter>\n"
        "\t\t</Dorvel>\n"
        "\t\t<Link producerId=\"D_din\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
        "\t</DorvelGroup>\n"
        "\t<SyncLink source=\"D_testhost\" destination=\"D_din\"/>\n"
        "</BoardLayout>\n";
    start(host, text);
    host.transport.playing = true;
    host.transport.tempo = 120.0;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    float highest = 0.0f;
    for (int block = 0; block < 8; ++block) {
        host.processFloat(in.pointers(), out.pointers(), 512);
        highest = std::max(highest, *std::max_element(out.channel(0), out.channel(0) + 512));
    }
    ASSERT_EQ(highest, 1.0f) << "no pulse: the module did not run";

    const std::string saved = TestHost::unwrapLayout(host.getChunk());
    const size_t module = saved.find("id=\"D_din\"");
    ASSERT_NE(module, std::string::npos) << saved;
    const size_t parameter = saved.find("<Parameter id=\"3\"", module);
    ASSERT_NE(parameter, std::string::npos) << saved;
    const size_t value = saved.find('>', parameter) + 1;
    // Half a 1/96 note at 120 beats per minute and 48 kHz: 500 samples, give or take the rounding.
    const double length = std::stod(saved.substr(value, saved.find('<', value) - value));
    EXPECT_GE(length, 499.0);
    EXPECT_LE(length, 500.0);
}

}  // namespace
