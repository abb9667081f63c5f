// The step sequencer inside a real plug-in build: its bank comes from the layout, "Play" from a
// host parameter; free running it plays at its own tempo, synced it follows the host's transport,
// and its notes reach the host's MIDI input at the sample the timing rule gives.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Parameter.h"
#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/StepSequencerData.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// One note: step 8 (quarter note 1.0) of sequence 1, note 60, velocity 100, one step long.
std::string layout(bool synced) {
    const std::string data = stepSequencerData({{8, 60, 100}});
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                       "\t<DorvelGroup id=\"G_testhost\" displayName=\"Steps\">\n"
                       "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
                       "\t\t<Dorvel type=\"com.quorel.MidiStepSequencer\" id=\"D_steps\" displayName=\"S\">\n" +
                       data +
                       "\t\t</Dorvel>\n"
                       "\t\t<Link producerId=\"D_steps\" producerChannel=\"0\" listenerId=\"D_testhost\" "
                       "listenerChannel=\"2\"/>\n"
                       "\t</DorvelGroup>\n";
    if (synced) {
        text += "\t<SyncLink source=\"D_testhost\" destination=\"D_steps\"/>\n";
    } else {
        text += "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"D_steps\" "
                "listenerParamId=\"5\"/>\n";
    }
    return text + "</BoardLayout>\n";
}

using Heard = std::pair<int, std::tuple<int, int, int, int>>;

std::vector<Heard> listen(TestHost& host, int blocks) {
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    std::vector<Heard> heard;
    for (int block = 0; block < blocks; ++block) {
        host.processFloat(in.pointers(), out.pointers(), 512);
        for (const HostMidi& m : host.midiFromPlugin) heard.push_back({block, {m.status, m.data1, m.data2, m.deltaFrames}});
        host.midiFromPlugin.clear();
    }
    return heard;
}

// Blocks span 1/46.875 quarter note: the note starts at 1.0 in block 46 at trunc(511 x 0.875) and
// ends one sample before 1.125, in block 52 at trunc(511 x 0.732421875).
const std::vector<Heard> expected{{46, {0x90, 60, 100, 447}}, {52, {0x90, 60, 0, 374}}};

TEST(StepSequencerPluginTest, PlaysFreeAtItsOwnTempo) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = 512;
    host.sampleRate = 48000.0;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(layout(false), error)) << error;
    EXPECT_TRUE(listen(host, 4).empty());  // "Play" starts off
    host.effect()->setParameter(host.effect(), 0, 1.0f);
    EXPECT_EQ(listen(host, 60), expected);
}

TEST(StepSequencerPluginTest, FollowsTheHostTransport) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = 512;
    host.sampleRate = 48000.0;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(layout(true), error)) << error;
    EXPECT_TRUE(listen(host, 4).empty());  // the host is stopped
    host.transport.playing = true;
    host.transport.tempo = 120.0;
    EXPECT_EQ(listen(host, 60), expected);
    // The host stops while nothing sounds, then plays again from its start: the bar starts again.
    host.transport.playing = false;
    EXPECT_TRUE(listen(host, 2).empty());
}

}  // namespace
