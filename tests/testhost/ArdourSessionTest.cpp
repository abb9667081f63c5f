// The effect build in a real host: Ardour 7 headless. A Lua script of ours makes a session on the
// dummy backend with the build on an audio track fed by an impulse region, renders it and saves
// it; Ardour's exporter then reopens the saved session in a new process and renders it again.
// Both renders must agree sample for sample, with the impulse where it was put: Ardour moves a
// plug-in's output back by the latency the plug-in reports, so any other place means the
// plug-in's output and its report disagree. Ardour's cache and configuration live in a
// temporary home.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/InstrumentedBuild.h"
#include "tests/testhost/PluginBuilds.h"

namespace {

using namespace quorel::test;
namespace fs = std::filesystem;

constexpr const char* luaSession = "/usr/bin/ardour7-lua";
constexpr const char* exporter = "/usr/bin/ardour7-export";
constexpr const char* scanner = "/usr/lib/ardour7/ardour-vst-scanner";
constexpr int32_t rate = 48000;
constexpr int32_t regionStart = 9600;     // where the impulse region starts
constexpr int32_t impulseInRegion = 2400;  // past the region's default fade-in
constexpr int32_t impulseAt = regionStart + impulseInRegion;

// A DSP script that writes one impulse, impulseInRegion samples after it starts: bounced, it
// becomes the impulse region.
const char* impulseScript = R"text(ardour { ["type"] = "dsp", name = "Dorvel Test Impulse", category = "Utility",
         license = "MIT", author = "Quorel", description = [[one impulse]] }
function dsp_ioconfig () return { { audio_in = 1, audio_out = 1 } } end
local at = 0
function dsp_init (rate) at = 0 end
function dsp_run (ins, outs, n_samples)
  local a = outs[1]:array ()
  for i = 1, n_samples do
    a[i] = (at == IMPULSE) and 1 or 0
    at = at + 1
  end
end
)text";

// 32-bit float WAV without dither, so that two renders can be compared bit for bit.
const char* floatFormat = R"text(<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Dorvel test float" id="6f1c2a53-9d0e-4c1b-8a57-0d5b6e1f2a01" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></Start>
      <End><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
)text";

const char* floatPreset = R"text(<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="0c9f7a44-2b3e-4f7d-9e61-5a8d3c2b1e02" name="Dorvel test float">
  <ExportFormat id="6f1c2a53-9d0e-4c1b-8a57-0d5b6e1f2a01"/>
  <ExportFilename>
    <Folder relative="0" path="FOLDER"/>
    <Field name="label" enabled="1" value="first"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
)text";

// Makes the session, renders its first second into first.wav and saves it. Prints the latency
// Ardour holds for the plug-in.
const char* sessionScript = R"text(io.stdout:setvbuf ("no")
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (RATE)
backend:set_buffer_size (1024)
assert (AudioEngine:start (false) == 0, "no audio engine")
local s = create_session ("SESSION", "impulse", RATE)
assert (s, "no session")
-- Every object the script holds is let go before the session closes: Ardour must not meet
-- them again when the interpreter ends.
local function build ()
  local source = s:new_audio_track (1, 1, nil, 1, "Impulse", -1, ARDOUR.TrackMode.Normal, true):front ()
  local generator = ARDOUR.LuaAPI.new_luaproc (s, "Dorvel Test Impulse")
  assert (not generator:isnil (), "no impulse generator")
  source:add_processor_by_index (generator, 0, nil, true)
  local region = source:to_track ():bounce_range (0, RATE, ARDOUR.InterThreadInfo (), generator, true, "impulse")
  assert (not region:isnil (), "no impulse region")
  source:set_active (false, nil)
  local track = s:new_audio_track (1, 1, nil, 1, "Effect", -1, ARDOUR.TrackMode.Normal, true):front ()
  track:to_track ():playlist ():add_region (region, Temporal.timepos_t (REGION), 1, false, 0, 0, false)
  local effect = ARDOUR.LuaAPI.new_plugin (s, "Dorvel VST", ARDOUR.PluginType.LXVST, "")
  assert (not effect:isnil (), "Ardour does not know the plug-in")
  track:add_processor_by_index (effect, 0, nil, true)
  local export = s:simple_export ()
  assert (export:set_preset ("0c9f7a44-2b3e-4f7d-9e61-5a8d3c2b1e02"), "no export preset")
  export:set_folder ("FOLDER")
  export:set_name ("first")
  export:set_range (0, RATE)
  assert (export:run_export (), "the export failed")
  -- Ardour finishes an export on threads of its own after run_export returns; saving or
  -- closing the session before that now and then ends the interpreter.
  ARDOUR.LuaAPI.usleep (500000)
  print ("plug-in latency: " .. effect:to_insert ():signal_latency ())
end
build ()
collectgarbage ()
assert (s:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
s = nil
collectgarbage ()
close_session ()
print ("session done")
)text";

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// Runs a command with the private home; its output comes back in output, the exit status is returned.
int run(const std::string& home, const std::string& command, std::string& output) {
    const std::string full = "env HOME='" + home + "' XDG_CONFIG_HOME='" + home + "/.config' XDG_CACHE_HOME='" +
                             home + "/.cache' XDG_DATA_HOME='" + home + "/.local/share' LXVST_PATH='" + home +
                             "/vst' VST_PATH='" + home + "/vst' timeout 240 " + command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[4096];
    while (size_t n = std::fread(chunk, 1, sizeof(chunk), pipe)) output.append(chunk, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Render {
    int32_t channels = 0;
    std::vector<float> samples;  // interleaved
};

Render readRender(const fs::path& path) {
    Render render;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return render;
    render.channels = info.channels;
    render.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_readf_float(file, render.samples.data(), info.frames);
    sf_close(file);
    return render;
}

// "frame:channel=value" for every sample that is not zero, the first few.
std::string nonZero(const Render& render) {
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < render.samples.size() && shown < 8; ++i)
        if (render.samples[i] != 0.0f) {
            text += " " + std::to_string(i / render.channels) + ":" + std::to_string(i % render.channels) + "=" +
                    std::to_string(render.samples[i]);
            ++shown;
        }
    return text;
}

TEST(ArdourSession, ReopenedInANewProcessRendersTheSameWithTheImpulseWhereItWasPut) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    DORVEL_REQUIRE_UNINSTRUMENTED_BUILD("Ardour");
    if (!fileExists(luaSession) || !fileExists(exporter) || !fileExists(scanner))
        GTEST_SKIP() << "no ardour7-lua, ardour7-export or VST scanner (Debian package ardour absent)";

    const fs::path home = fs::path(hostHome()) / "ardour";
    const fs::path session = home / "session";
    fs::create_directories(home / "vst");
    // The build and its resource folder, alone in the host's plug-in folder.
    const PluginBuild& build = pluginBuild("DORVELVSTP2");
    fs::create_symlink(pluginBuildPath(build), home / "vst" / (std::string(build.file) + ".so"));
    fs::create_symlink(fs::path(DORVEL_PLUGIN_BUILDS) / build.file, home / "vst" / build.file);
    writeFile(home / ".config/ardour7/scripts/dorvel_test_impulse.lua",
              replaced(impulseScript, "IMPULSE", std::to_string(impulseInRegion)));
    writeFile(home / ".config/ardour7/export/dorvel_test_float.format", floatFormat);
    writeFile(home / ".config/ardour7/export/dorvel_test_float.preset", replaced(floatPreset, "FOLDER", home.string()));
    std::string script = replaced(sessionScript, "SESSION", session.string());
    script = replaced(replaced(script, "RATE", std::to_string(rate)), "REGION", std::to_string(regionStart));
    writeFile(home / "session.lua", replaced(script, "FOLDER", home.string()));

    std::string output;
    // Ardour lists a VST2 plug-in once its scanner has put it into the cache.
    ASSERT_EQ(run(home.string(), "env LD_LIBRARY_PATH=/usr/lib/ardour7 " + std::string(scanner) + " -f '" +
                                     (home / "vst" / (std::string(build.file) + ".so")).string() + "'",
                  output),
              0)
        << output;
    // Should Ardour's Lua session tool still die from a signal (it does with only Ardour's own
    // plug-ins on the track too, when an export has not quite finished), the run is made again.
    int status = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::error_code ignored;
        fs::remove_all(session, ignored);
        output.clear();
        status = run(home.string(), std::string(luaSession) + " '" + (home / "session.lua").string() + "'", output);
        if (status < 128) break;
        std::printf("ardour7-lua ended by signal %d, running it again\n", status - 128);
    }
    ASSERT_EQ(status, 0) << output;
    ASSERT_NE(output.find("session done"), std::string::npos) << output;
    const size_t latencyAt = output.find("plug-in latency: ");
    ASSERT_NE(latencyAt, std::string::npos) << output;
    const int reportedLatency = std::atoi(output.c_str() + latencyAt + 17);
    // Ardour splits its cycles at will: the build re-blocks from the start and says so.
    EXPECT_EQ(reportedLatency, 1024) << output;

    // The exporter renders the session range, which a session made by script does not have yet.
    const fs::path sessionFile = session / "impulse.ardour";
    std::ifstream in(sessionFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string empty = "<Locations/>";
    ASSERT_NE(text.find(empty), std::string::npos) << "no locations in the saved session";
    text.replace(text.find(empty), empty.size(),
                 "<Locations><Location id=\"900000\" name=\"session\" start=\"a0\" end=\"a" +
                     std::to_string(282240000LL) + "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"1\" "
                     "cue=\"0\"/></Locations>");
    std::ofstream(sessionFile) << text;

    output.clear();
    const fs::path second = home / "second.wav";
    ASSERT_EQ(run(home.string(), std::string(exporter) + " -b float -o '" + second.string() + "' '" + session.string() +
                                     "' impulse",
                  output),
              0)
        << output;

    const Render a = readRender(home / "first.wav");
    const Render b = readRender(second);
    ASSERT_GT(a.channels, 0) << "no first render";
    ASSERT_EQ(a.channels, b.channels);
    ASSERT_EQ(a.samples.size(), static_cast<size_t>(rate) * static_cast<size_t>(a.channels));
    ASSERT_EQ(b.samples.size(), a.samples.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) differing += a.samples[i] != b.samples[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "first:" << nonZero(a) << "\nreopened:" << nonZero(b);

    for (const Render* render : {&a, &b}) {
        EXPECT_EQ(render->samples[static_cast<size_t>(impulseAt) * render->channels], 1.0f) << nonZero(*render);
        size_t others = 0;
        for (float sample : render->samples) others += sample != 0.0f ? 1 : 0;
        EXPECT_EQ(others, 1u) << nonZero(*render);
    }
}

}  // namespace
