// Host automation in a real host's export: Ardour 7's exporter renders a saved session whose
// build runs a Gain linked to the build's first host parameter, and Ardour's automation of that
// parameter (Param001) falls from 1.0 to 0.2 at half a second; in another, Param001 drives an
// Oscillator's "Wave Type" and turns it from a sine to noise there. Ardour sets the values on the
// export's own process thread before each block, with no idle call: the render must have the two
// levels on either side of the automation point, in process and bridged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <tuple>
#include <utility>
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
// state: BEFORE up to a little before POINT, AFTER from POINT on (the list keeps its positions in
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
  cl:add (Temporal.timepos_t (0), BEFORE, false, false)
  cl:add (Temporal.timepos_t (POINT - 64), BEFORE, false, false)
  cl:add (Temporal.timepos_t (POINT), AFTER, false, false)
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

// An Oscillator at 440 Hz and amplitude 0.5 (two Constants) on output 0; host parameter 0 drives
// its "Wave Type".
const char* const hostDrivenWaveLayout =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Automated\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
    "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_frequency\" displayName=\"Frequency\">\n"
    "\t\t\t<Parameter id=\"1\">440</Parameter>\n\t\t</Dorvel>\n"
    "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_amplitude\" displayName=\"Amplitude\">\n"
    "\t\t\t<Parameter id=\"1\">0.5</Parameter>\n\t\t</Dorvel>\n"
    "\t\t<Dorvel type=\"com.quorel.Oscillator\" id=\"O_tone\" displayName=\"Tone\"/>\n"
    "\t\t<Link producerId=\"C_frequency\" producerChannel=\"0\" listenerId=\"O_tone\" listenerChannel=\"0\"/>\n"
    "\t\t<Link producerId=\"C_amplitude\" producerChannel=\"0\" listenerId=\"O_tone\" listenerChannel=\"1\"/>\n"
    "\t\t<Link producerId=\"O_tone\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
    "\t</DorvelGroup>\n"
    "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"O_tone\" listenerParamId=\"0\"/>\n"
    "</BoardLayout>\n";

// Ardour sets the value before its first cycle that starts at or after the automation point, at
// most a cycle of 1024 later, and the value acts in that cycle. Ardour reads that cycle's audio
// ahead by the latency the build reports (1024: it re-blocks Ardour's cycles of varying size)
// and takes as much off the output, so in the render the value acts that much after the point.
constexpr int32_t cycle = 1024, latency = 1024;
constexpr int32_t earliest = automationPoint + latency, latest = earliest + cycle;
constexpr int32_t from = rate / 10, to = rate - rate / 10;  // the region's fades apart

float sampleAt(const Render& render, int32_t frame) { return render.samples[static_cast<size_t>(frame) * render.channels]; }

// The Gain's level leaves 1.0's no earlier and settles at 0.2's no later than the value can act
// (it glides for a few hundred samples).
void levelFollows(const Render& render) {
    const float high = level * gainFor(1.0f), low = level * gainFor(0.2f);
    ASSERT_TRUE(std::isfinite(high) && std::isfinite(low) && high > 2.0f * low) << high << " " << low;
    constexpr int32_t glide = 512;
    int32_t leaves = from, settles = to;
    while (leaves < to && std::fabs(sampleAt(render, leaves) - high) < 1e-4f) ++leaves;
    while (settles > from && std::fabs(sampleAt(render, settles - 1) - low) < 1e-4f) --settles;
    EXPECT_GE(leaves, earliest) << "not " << high << " before the automation point: " << sampleAt(render, leaves);
    EXPECT_LE(settles, latest + glide) << "not " << low << " after it: " << sampleAt(render, settles - 1);
}

// The mean step between neighbouring samples: about 0.02 for the sine, a third for the noise.
float meanStep(const Render& render, int32_t begin, int32_t end) {
    double sum = 0.0;
    for (int32_t frame = begin + 1; frame < end; ++frame)
        sum += std::fabs(sampleAt(render, frame) - sampleAt(render, frame - 1));
    return static_cast<float>(sum / (end - begin - 1));
}

void noiseFollows(const Render& render) {
    EXPECT_LT(meanStep(render, from, earliest), 0.05f) << "no sine before the automation point";
    EXPECT_GT(meanStep(render, latest, to), 0.2f) << "no noise after it";
}

struct Automated {
    const char* name;
    const char* layout;
    const char* before;  // Param001 up to the automation point, and from it on
    const char* after;
    void (*check)(const Render&);
};

const Automated automated[] = {
    {"GainAmplitude", hostDrivenGainLayout, "1", "0.2", levelFollows},
    // "Noise" is the fifth of six choices.
    {"OscillatorWaveType", hostDrivenWaveLayout, "0", "0.8", noiseFollows},
};

void PrintTo(const Automated& patch, std::ostream* out) { *out << patch.name; }

// Each patch in process, and with the plug-in in a child process of its own behind the bridge.
class ArdourAutomation : public ArdourSession, public ::testing::WithParamInterface<std::tuple<Automated, bool>> {
protected:
    void TearDown() override { ::unsetenv("DORVEL_BRIDGE"); }
};

TEST_P(ArdourAutomation, TheExportFollowsTheAutomationOfAHostParameter) {
    const auto& [patch, bridged] = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepare(std::string("ardour-automation-") + patch.name + (bridged ? "-bridged" : "")));
    ASSERT_NO_FATAL_FAILURE(makeLevelSession(seconds, patch.layout));
    std::string script = automationScript;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"SESSION", session.string()},
                                     {"RATE", std::to_string(rate)}, {"POINT", std::to_string(automationPoint)},
                                     {"BEFORE", patch.before}, {"AFTER", patch.after}})
        script = replaced(script, key, value);
    writeFile(home / "automation.lua", script);
    output.clear();
    ASSERT_EQ(run(home.string(), std::string(luaSession) + " '" + (home / "automation.lua").string() + "'", output), 0)
        << output;
    ASSERT_NE(output.find("automation done"), std::string::npos) << output;

    if (bridged) ::setenv("DORVEL_BRIDGE", "1", 1);
    const Render result = exportSession("level", home / "render.wav");
    ASSERT_GT(result.channels, 0) << "no render\n" << output;
    ASSERT_EQ(result.samples.size() / static_cast<size_t>(result.channels), static_cast<size_t>(seconds * rate));
    patch.check(result);
}

INSTANTIATE_TEST_SUITE_P(Paths, ArdourAutomation, ::testing::Combine(::testing::ValuesIn(automated), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Bridged" : "InProcess");
                         });

}  // namespace
