// The non-GUI idle work keeps its rate in a real plug-in build whatever the host does about idle:
// a Parameter Modulator, driven by a Constant of -1, turns a Gain down to nothing on the idle
// side, while the test host plays live with no idle calls at all, with a GLib main loop on its
// main thread, or with idle calls.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"

namespace quorel::test {

const std::string& hostHome();

namespace {

struct HostKind {
    const char* name;
    const char* options;
};

void PrintTo(const HostKind& kind, std::ostream* out) { *out << kind.name; }

class HeartbeatRender : public testing::TestWithParam<HostKind> {};

TEST_P(HeartbeatRender, TheModulatorTurnsTheGainDownDuringALiveRender) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    std::string text;
    const std::string folder = hostHome() + "/heartbeat-" + GetParam().name;
    ASSERT_EQ(runCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "'", text), 0) << text;
    const std::string input = folder + "/input.wav", layout = folder + "/layout.dorvel", output = folder + "/out.wav";
    ASSERT_FALSE(writeStereoSine(input, 66150, 44100, 0.5).empty());
    std::ofstream(layout, std::ios::binary) << modulatedLayout;
    text.clear();
    ASSERT_EQ(runCommand(std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                             pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --layout '" + layout + "' --input '" +
                             input + "' --output '" + output + "' --block 512 --realtime " + GetParam().options,
                         text),
              0)
        << text;
    const std::vector<float> out = readStereoFrames(output, 66150);
    ASSERT_EQ(out.size(), 2u * 66150u);
    // The last half second: the gain is at 0, the straight channel still carries the input.
    float modulated = 0.0f, straight = 0.0f;
    for (size_t frame = 44100; frame < 66150; ++frame) {
        modulated = std::max(modulated, std::fabs(out[2 * frame]));
        straight = std::max(straight, std::fabs(out[2 * frame + 1]));
    }
    EXPECT_EQ(modulated, 0.0f) << "the idle side never moved the gain";
    EXPECT_GT(straight, 0.4f);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HeartbeatRender,
                         testing::Values(HostKind{"NoIdleCalls", ""}, HostKind{"GLibLoop", "--glib"},
                                         HostKind{"IdleCalls", "--idle"}),
                         [](const testing::TestParamInfo<HostKind>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorel::test
