// A MIDI patch rendered through a real plug-in build: host MIDI into a CC Filter, its filtered
// output into a MIDI Switcher, the switcher's first output through a Note Latch back to the
// host. A program change switches away from the latch's output: the switcher's all-notes-off
// there ends the latched note.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// The plug-in device's third pin on each side is its MIDI port in the 2-channel build.
std::string patch() {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_midi\" displayName=\"MIDI patch\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_host\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDICCFilter\" id=\"D_cc\" displayName=\"CC Filter\">\n"
           "\t\t\t<Parameter id=\"1\">1</Parameter>\n"
           "\t\t</Dorvel>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDISwitcher\" id=\"D_switch\" displayName=\"MIDI Switcher\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDINoteLatch\" id=\"D_latch\" displayName=\"Note Latch\"/>\n"
           "\t\t<Link producerId=\"D_host\" producerChannel=\"2\" listenerId=\"D_cc\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_cc\" producerChannel=\"0\" listenerId=\"D_switch\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_switch\" producerChannel=\"0\" listenerId=\"D_latch\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_latch\" producerChannel=\"0\" listenerId=\"D_host\" listenerChannel=\"2\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

using Sent = std::tuple<int, int, int, int>;

std::vector<Sent> sent(TestHost& host) {
    std::vector<Sent> out;
    for (const HostMidi& m : host.midiFromPlugin) out.emplace_back(m.status, m.data1, m.data2, m.deltaFrames);
    host.midiFromPlugin.clear();
    return out;
}

TEST(MIDIPatchTest, FiltersSwitchesAndLatchesHostMIDI) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(patch(), error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    host.processFloat(in.pointers(), out.pointers(), 512);
    sent(host);

    // Controller 7 is rejected by the filter, controller 1 passes and the latch drops it; the
    // note starts, and its note-off is swallowed.
    host.queueMidi({0x90, 60, 100, 5});
    host.queueMidi({0xB0, 7, 50, 6});
    host.queueMidi({0xB0, 1, 50, 7});
    host.queueMidi({0x80, 60, 0, 9});
    host.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_EQ(sent(host), (std::vector<Sent>{{0x90, 60, 100, 5}}));

    // Program 1 switches to the second output; the first one's all-notes-off reaches the latch,
    // which ends the latched note there. Later notes go to the second output.
    host.queueMidi({0xC0, 1, 0, 20});
    host.queueMidi({0x90, 64, 100, 30});
    host.processFloat(in.pointers(), out.pointers(), 512);
    EXPECT_EQ(sent(host), (std::vector<Sent>{{0x90, 60, 0, 0}}));
}

}  // namespace
