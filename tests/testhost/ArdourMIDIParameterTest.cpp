// Host MIDI moving a parameter in a real host's export: Ardour 7's exporter renders a saved
// session whose MIDI track plays a region where controller 7 steps from 127 to 0 at half a
// second into the build; there CC To Params turns that controller into a parameter linked to
// the amplitude of a Gain on a tone. Ardour makes no idle call in an export: the render must have
// the two levels, the step within one engine cycle of the point (after the latency the build
// reports), in process and bridged, and the same samples every run.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testhost/ArdourSessions.h"
#include "tests/testhost/TestLayouts.h"

namespace {

using namespace quorel;
using namespace quorel::test;
using namespace quorel::test::ardour;
namespace fs = std::filesystem;

constexpr int64_t seconds = 1;
constexpr int32_t stepAt = rate / 2;
constexpr int32_t cycle = 1024;    // the session's engine cycle
constexpr int32_t latency = 1024;  // what the build reports: it re-blocks Ardour's cycles
constexpr float tone = 0.25f;    // the Oscillator's amplitude

// A MIDI generator that, bounced, becomes the region: controller 7 at 127 at its start and at 0
// from STEP on.
const char* const stepScript =
    R"text(ardour { ["type"] = "dsp", name = "Dorvel Test CC Step", category = "Utility",
         license = "MIT", author = "Quorel", description = [[controller 7 steps from 127 to 0]] }
function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end
local count = 0
function dsp_run (_, _, n_samples)
  local sent = 1
  local function send (time, data)
    midiout[sent] = { time = time, data = data }
    sent = sent + 1
  end
  if count == 0 then send (1, { 0xB0, 7, 127 }) end
  if count <= STEP and STEP < count + n_samples then send (STEP - count + 1, { 0xB0, 7, 0 }) end
  count = count + n_samples
end
)text";

// Makes the session "step": the generator bounced into a MIDI region of LENGTH samples on the
// track "Effect", whose plug-in is the build, and saves it.
const std::string midiSessionScript = luaSessionStart + R"text(local function midiTrack (name, outputs)
  return s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), outputs, nil, ARDOUR.PluginInfo (),
                           nil, nil, 1, name, -1, ARDOUR.TrackMode.Normal, true):front ()
end
-- Every object the script holds is let go before the session closes.
local function build ()
  local source = midiTrack ("Source", ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1))
  -- Inactive, so that no engine cycle runs the generator's count on before the bounce.
  source:set_active (false, nil)
  local generator = ARDOUR.LuaAPI.new_luaproc (s, "Dorvel Test CC Step")
  assert (not generator:isnil (), "no generator")
  source:add_processor_by_index (generator, 0, nil, true)
  ARDOUR.LuaAPI.usleep (100000)
  local region = source:to_track ():bounce_range (0, LENGTH, ARDOUR.InterThreadInfo (), generator, true, "step")
  assert (not region:isnil () and not region:to_midiregion ():isnil (), "no MIDI region")
  local track = midiTrack ("Effect", ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2))
  track:to_track ():playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
  local effect = ARDOUR.LuaAPI.new_plugin (s, "Dorvel VST", ARDOUR.PluginType.LXVST, "")
  assert (not effect:isnil (), "Ardour does not know the plug-in")
  track:add_processor_by_index (effect, 0, nil, true)
end
)text" + luaSessionEnd;

// A 440 Hz Oscillator through a Gain to output 0; the host's MIDI into CC To Params, whose
// controller 7 on channel 1 (parameter 7) drives the Gain's amplitude.
std::string controlledToneLayout() {
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                       "\t<DorvelGroup id=\"G_testhost\" displayName=\"Controlled\">\n"
                       "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
                       "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_frequency\" displayName=\"Frequency\">\n"
                       "\t\t\t<Parameter id=\"1\">440</Parameter>\n\t\t</Dorvel>\n"
                       "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_amplitude\" displayName=\"Amplitude\">\n"
                       "\t\t\t<Parameter id=\"1\">") +
           std::to_string(tone) +
           "</Parameter>\n\t\t</Dorvel>\n"
           "\t\t<Dorvel type=\"com.quorel.Oscillator\" id=\"O_tone\" displayName=\"Tone\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.MIDICCToParams\" id=\"S_cc\" displayName=\"CC To Params\"/>\n" +
           cable("C_frequency", 0, "O_tone", 0) + cable("C_amplitude", 0, "O_tone", 1) + cable("O_tone", 0, "A_gain", 0) +
           cable("A_gain", 0, "D_testhost", 0) + cable("D_testhost", 2, "S_cc", 0) + "\t</DorvelGroup>\n" +
           "\t<ParameterLink producerId=\"S_cc\" producerParamId=\"7\" listenerId=\"A_gain\" listenerParamId=\"0\"/>\n"
           "</BoardLayout>\n";
}

float sampleAt(const Render& render, int32_t frame) { return render.samples[static_cast<size_t>(frame) * render.channels]; }

float peak(const Render& render, int32_t begin, int32_t end) {
    float most = 0.0f;
    for (int32_t frame = begin; frame < end; ++frame) most = std::max(most, std::fabs(sampleAt(render, frame)));
    return most;
}

class ArdourMIDIParameter : public ArdourSession, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override { ::unsetenv("DORVEL_BRIDGE"); }
};

TEST_P(ArdourMIDIParameter, TheExportStepsTheLinkedGainWhereTheControllerSteps) {
    const bool bridged = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepare(std::string("ardour-midi-parameter") + (bridged ? "-bridged" : "")));
    writeFile(home / ".config/ardour7/scripts/dorvel_test_ccstep.lua",
              replaced(stepScript, "STEP", std::to_string(stepAt)));
    std::string script = midiSessionScript;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"SESSION", session.string()},
                                     {"NAME", "step"}, {"RATE", std::to_string(rate)},
                                     {"CYCLE", std::to_string(cycle)}, {"LENGTH", std::to_string(seconds * rate)}})
        script = replaced(script, key, value);
    writeFile(home / "session.lua", script);
    ASSERT_NO_FATAL_FAILURE(runSessionScript(home, session, output));
    ASSERT_NO_FATAL_FAILURE(giveTheBuildLayout(session / "step.ardour", controlledToneLayout()));
    ASSERT_NO_FATAL_FAILURE(setSessionRange(session / "step.ardour", seconds));

    if (bridged) ::setenv("DORVEL_BRIDGE", "1", 1);
    std::vector<Render> renders;
    for (int run = 0; run < 2; ++run) {
        renders.push_back(exportSession("step", home / ("render" + std::to_string(run) + ".wav")));
        ASSERT_GT(renders.back().channels, 0) << "no render\n" << output;
        ASSERT_EQ(renders.back().samples.size() / static_cast<size_t>(renders.back().channels),
                  static_cast<size_t>(seconds * rate));
    }
    // Controller 7 at 127 is the Gain's full +10 dB; at 0 it is silence, reached in the Gain's
    // glide of 256 samples. Ardour reads the region ahead by the latency the build reports and
    // takes as much off the output, so the step comes that much after the point, in the build's
    // block of the event or the next. Each run: the tone runs free while Ardour plays the session
    // before its export, so its phase differs from run to run, but not where the step lands.
    const float high = tone * static_cast<float>(std::sqrt(10.0));
    constexpr int32_t earliest = stepAt + latency - cycle, latest = stepAt + latency + cycle + 256;
    std::vector<int32_t> steps;
    for (const Render& render : renders) {
        SCOPED_TRACE("run " + std::to_string(steps.size()));
        EXPECT_NEAR(peak(render, rate / 10, earliest), high, 2e-3f) << "not the level of 127 before the step";
        int32_t lastSound = rate - 1;
        while (lastSound > 0 && sampleAt(render, lastSound) == 0.0f) --lastSound;
        EXPECT_GE(lastSound, earliest) << "silent before the step";
        EXPECT_LE(lastSound, latest) << "still sounding after the step";
        steps.push_back(lastSound);
    }
    // The last sound of the glide may move by the few samples of the tone's phase, never by a block.
    EXPECT_NEAR(steps[0], steps[1], 64) << "the step lands elsewhere in the second run";
}

INSTANTIATE_TEST_SUITE_P(Paths, ArdourMIDIParameter, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Bridged" : "InProcess"); });

}  // namespace
