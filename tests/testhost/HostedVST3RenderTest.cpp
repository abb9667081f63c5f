// A layout holding our look-ahead VST3 test plug-in between the host's pins, run through a real
// build in the test host: an impulse in the very first block after processing starts comes out
// delayed by exactly the plug-in's latency, like one sent later, whether the host hands over the
// layout before or after it resumes the plug-in, and again after a resume with a new block size.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/ServiceHooks.h"
#include "hosting/vst3/VST3Factory.h"
#include "tests/hosting/VST3TestSupport.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
namespace fs = std::filesystem;

// The "Delay" test plug-in's latency: longer than a block, so an impulse stays inside the
// plug-in across the blocks' border, where a restart of the plug-in would lose it.
constexpr int lookAhead = 1000;

// Scans a VST3 folder holding the "Delay" bundle into the caches the builds read; the plug-in's type id.
std::string scanDelayPlugin() {
    const std::string plugins = hostHome() + "/vst3-plugins";
    static std::string caches;
    caches = hostHome() + "/.local/share/Quorel/Dorvel";
    fs::create_directories(plugins);
    fs::create_directories(caches);
    if (!fs::exists(plugins + "/TestVST3Delay.vst3"))
        fs::create_directory_symlink(std::string(DORVEL_TEST_VST3) + "/TestVST3Delay.vst3", plugins + "/TestVST3Delay.vst3");
    ::setenv("VST3_PATH", plugins.c_str(), 1);
    const auto previous = serviceHooks().userDataFolder;
    serviceHooks().userDataFolder = [] { return caches; };
    {
        VST3Factory scanner;
        scanner.rescan();
    }
    serviceHooks().userDataFolder = previous;
    return "{D0E1A000-1111-2222-3333-444400000008}";
}

std::string delayLayout(const std::string& type) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Hosted\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"" + type + "\" id=\"D_vst3\" displayName=\"Delay\"/>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_vst3\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_vst3\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";
}

// 24 blocks with an impulse of 1 at the start of the first and of 0.5 at the start of the
// sixth; the samples of the first output that are not silent, by frame.
std::map<int, float> heardImpulses(TestHost& host, int32_t block) {
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    std::map<int, float> heard;
    for (int b = 0; b < 24; ++b) {
        std::fill(in.channel(0), in.channel(0) + block, 0.0f);
        if (b == 0) in.channel(0)[0] = 1.0f;
        if (b == 5) in.channel(0)[0] = 0.5f;
        host.processFloat(in.pointers(), out.pointers(), block);
        for (int i = 0; i < block; ++i)
            if (out.channel(0)[i] != 0.0f) heard[b * block + i] = out.channel(0)[i];
    }
    return heard;
}

TEST(HostedVST3Render, AnImpulseInTheFirstBlockComesOutDelayedByTheLatency) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const std::string layout = delayLayout(scanDelayPlugin());
    TestVST3Probe& probe = probeOf("Delay");
    for (const bool layoutFirst : {true, false}) {
        SCOPED_TRACE(layoutFirst ? "layout before resume" : "layout after resume");
        probe.unreadyBlocks = probe.setupWhileActive = 0;
        TestHost host;
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
        host.sampleRate = 48000;
        host.maxBlockSize = 256;
        if (layoutFirst) {
            ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
        }
        host.resume(false);
        if (!layoutFirst) {
            ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
        }
        EXPECT_EQ(heardImpulses(host, 256), (std::map<int, float>{{lookAhead, 1.0f}, {5 * 256 + lookAhead, 0.5f}}));
        // A new block size restarts the plug-in: its first block after that is not lost either.
        host.suspend();
        host.maxBlockSize = 128;
        host.resume(false);
        EXPECT_EQ(heardImpulses(host, 128), (std::map<int, float>{{lookAhead, 1.0f}, {5 * 128 + lookAhead, 0.5f}}));
        EXPECT_NE(pluginLogText().find("VST3 loaded Test VST3 Delay"), std::string::npos);
        // Every block reached a plug-in that was set up, in the order the format prescribes.
        EXPECT_EQ(probe.unreadyBlocks, 0);
        EXPECT_EQ(probe.setupWhileActive, 0);
    }
    ::unsetenv("VST3_PATH");
}

}  // namespace
