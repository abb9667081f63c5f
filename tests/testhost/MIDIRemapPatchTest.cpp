// Values into MIDI and MIDI remapped, rendered through a real plug-in build: the host's first
// audio channel carries a ramp into a CC Creator's value input, and host MIDI goes through a
// Multi Note Remapper; both reach the host's MIDI out.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// The plug-in device's first pins are the host's audio, its third pin on each side its MIDI port
// in the 2-channel build. Entry 60 of the remapper sends note 60 to 67.
std::string patch() {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_remap\" displayName=\"Remap patch\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_host\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDICCCreator\" id=\"D_cc\" displayName=\"CC Creator\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDINoteRemapperMulti\" id=\"D_notes\" displayName=\"Multi Note Remapper\">\n"
           "\t\t\t<Parameter id=\"60\">67</Parameter>\n"
           "\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_host\" producerChannel=\"0\" listenerId=\"D_cc\" listenerChannel=\"1\"/>\n"
           "\t\t<Link producerId=\"D_host\" producerChannel=\"2\" listenerId=\"D_notes\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_cc\" producerChannel=\"0\" listenerId=\"D_host\" listenerChannel=\"2\"/>\n"
           "\t\t<Link producerId=\"D_notes\" producerChannel=\"0\" listenerId=\"D_host\" listenerChannel=\"2\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

using Sent = std::tuple<int, int, int, int>;

TEST(MIDIRemapPatchTest, RampBecomesControllersAndNotesAreRemapped) {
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
    host.midiFromPlugin.clear();

    for (int32_t i = 0; i < 512; ++i) in.channel(0)[i] = static_cast<float>(i) / 512.0f;
    host.queueMidi({0x90, 60, 100, 5});
    host.queueMidi({0x90, 61, 100, 6});
    host.processFloat(in.pointers(), out.pointers(), 512);
    std::vector<Sent> controllers, notes;
    for (const HostMidi& m : host.midiFromPlugin)
        ((m.status & 0xF0) == 0xB0 ? controllers : notes).emplace_back(m.status, m.data1, m.data2, m.deltaFrames);
    EXPECT_EQ(notes, (std::vector<Sent>{{0x90, 67, 100, 5}, {0x90, 61, 100, 6}}));
    // 44100 Hz with 512-sample blocks: at most 13 messages a block, each a step of the ramp on
    // controller 0 (the number input has no cable), the first where 127 x + 0.5 reaches 1.
    ASSERT_EQ(controllers.size(), 13u);
    EXPECT_EQ(controllers.front(), (Sent{0xB0, 0, 1, 3}));
    for (size_t k = 1; k < controllers.size(); ++k) {
        EXPECT_EQ(std::get<2>(controllers[k]), static_cast<int>(k) + 1);
        EXPECT_GT(std::get<3>(controllers[k]), std::get<3>(controllers[k - 1]));
    }
}

}  // namespace
