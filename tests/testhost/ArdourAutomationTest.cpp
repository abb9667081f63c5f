// Host automation in a real host's export: Ardour 7's exporter renders a saved session whose
// build runs a Gain linked to the build's first host parameter, and Ardour's automation of that
// parameter (Param001) falls from 1.0 to 0.2 at half a second. Ardour sets the values on the
// export's own process thread before each block, with no idle call: the render must have the two
// levels on either side of the automation point, in process and bridged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/testhost/ArdourSessions.h"
#include "tests/testhost/TestLayouts.h"

namespace {

using namespace quorel;
using namespace quorel::test;
using namespace quorel::test::ardour;
namespace fs = std::filesystem;

constexpr int64_t seconds = 1;
constexpr int32_t automationPoint = rate / 2;
constexpr float level = 0.25f;  // what the level region plays into the build

// The Gain's amplitude for a host value, as the build's own test host hears it in process.
float gainFor(float hostValue) {
    TestHost host;
    std::string error;
    if (!host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) return NAN;
    host.maxBlockSize = 512;
    host.resume(false);
    if (!host.setLayoutText(hostDrivenGainLayout, error)) return NAN;
    ChannelBuffers<float> in, out;
    in.resize(2, 512);
    out.resize(2, 512);
    std::fill(in.channel(0), in.channel(0) + 512, 1.0f);
    host.effect()->setParameter(host.effect(), 0, hostValue);
    for (int block = 0; block < 4; ++block) host.processFloat(in.pointers(), out.pointers(), 512);
    return out.channel(0)[511];
}

// Opens the saved session and automates Param001 of the build on the track "Effect" in Play
// state: 1.0 up to a little before POINT, 0.2 from POINT on (the list keeps its positions in
// ticks of the musical time, 1,920 a beat: 12.5 samples at 120 beats a minute).
const char* const automationScript = R"text(io.stdout:setvbuf ("no")
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (RATE)
backend:set_buffer_size (1024)
assert (AudioEngine:start (false) == 0, "no audio engine")
local s = load_session ("SESSION", "level")
assert (s, "no session")
local function automate ()
  local route = s:route_by_name ("Effect")
  assert (not route:isnil (), "no track")
  local plugin = route:nth_plugin (0)
  local al, cl, pd = ARDOUR.LuaAPI.plugin_automation (plugin, 0)
  assert (not al:isnil (), "no automation of Param001")
  cl:add (Temporal.timepos_t (0), 1, false, false)
  cl:add (Temporal.timepos_t (POINT - 64), 1, false, false)
  cl:add (Temporal.timepos_t (POINT), 0.2, false, false)
  plugin:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
        :set_automation_state (ARDOUR.AutoState.Play)
end
automate ()
collectgarbage ()
assert (s:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
s = nil
collectgarbage ()
close_session ()
print ("automation done")
)text";

// In process, and with the plug-in in a child process of its own behind the bridge.
class ArdourAutomation : public ArdourSession, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override { ::unsetenv("DORVEL_BRIDGE"); }
};

TEST_P(ArdourAutomation, TheExportFollowsTheAutomationOfAHostParameter) {
    const bool bridged = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepare(bridged ? "ardour-automation-bridged" : "ardour-automation"));
    const float high = level * gainFor(1.0f), low = level * gainFor(0.2f);
    ASSERT_TRUE(std::isfinite(high) && std::isfinite(low) && high > 2.0f * low) << high << " " << low;
    ASSERT_NO_FATAL_FAILURE(makeLevelSession(seconds, hostDrivenGainLayout));
    writeFile(home / "automation.lua", replaced(replaced(replaced(automationScript, "SESSION", session.string()), "RATE",
                                                              std::to_string(rate)),
                                                     "POINT", std::to_string(automationPoint)));
    output.clear();
    ASSERT_EQ(run(home.string(), std::string(luaSession) + " '" + (home / "automation.lua").string() + "'", output), 0)
        << output;
    ASSERT_NE(output.find("automation done"), std::string::npos) << output;

    if (bridged) ::setenv("DORVEL_BRIDGE", "1", 1);
    const Render result = exportSession("level", home / "render.wav");
    ASSERT_GT(result.channels, 0) << "no render\n" << output;
    const size_t frames = result.samples.size() / static_cast<size_t>(result.channels);
    ASSERT_EQ(frames, static_cast<size_t>(seconds * rate));
    // Where the level leaves 1.0's and where it settles at 0.2's. Ardour sets the value before
    // its first cycle that starts at or after the automation point, at most a cycle of 1024
    // later, and the value acts in that cycle. Ardour reads that cycle's audio ahead by the
    // latency the build reports (1024: it re-blocks Ardour's cycles of varying size) and takes
    // as much off the output, so in the render the value acts that much after the point. The
    // Gain then glides for a few hundred samples.
    auto at = [&](int32_t frame) { return result.samples[static_cast<size_t>(frame) * result.channels]; };
    constexpr int32_t cycle = 1024, latency = 1024, glide = 512;
    const int32_t from = rate / 10, to = rate - rate / 10;
    int32_t leaves = from, settles = to;
    while (leaves < to && std::fabs(at(leaves) - high) < 1e-4f) ++leaves;
    while (settles > from && std::fabs(at(settles - 1) - low) < 1e-4f) --settles;
    EXPECT_GE(leaves, automationPoint + latency) << "not " << high << " before the automation point: " << at(leaves);
    EXPECT_LE(settles, automationPoint + latency + cycle + glide) << "not " << low << " after it: " << at(settles - 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, ArdourAutomation, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Bridged" : "InProcess"; });

}  // namespace
