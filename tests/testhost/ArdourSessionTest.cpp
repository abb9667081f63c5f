// The effect build in a real host: Ardour 7 headless. A Lua script of ours makes a session on the
// dummy backend with the build on an audio track fed by an impulse region, renders it and saves
// it; Ardour's exporter then reopens the saved session in a new process and renders it again.
// The exporter also renders a session whose build runs a layout that needs the idle side's beat.
// Both renders must agree sample for sample, with the impulse where it was put: Ardour moves a
// plug-in's output back by the latency the plug-in reports, so any other place means the
// plug-in's output and its report disagree. Ardour's cache and configuration live in a
// temporary home.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/InstrumentedBuild.h"
#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"
#include "tools/testhost/TestHost.h"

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

// A DSP script that writes a constant level: bounced, it becomes the level region.
const char* levelScript = R"text(ardour { ["type"] = "dsp", name = "Dorvel Test Level", category = "Utility",
         license = "MIT", author = "Quorel", description = [[a constant level]] }
function dsp_ioconfig () return { { audio_in = 1, audio_out = 1 } } end
function dsp_run (ins, outs, n_samples)
  local a = outs[1]:array ()
  for i = 1, n_samples do a[i] = 0.25 end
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

// Makes the session NAME with the build on a track that plays a region of LENGTH samples, bounced
// from the DSP script GENERATOR and put at REGION, and saves it. With EXPORT true it also renders
// the first second into first.wav and prints the latency Ardour holds for the plug-in.
const char* sessionScript = R"text(io.stdout:setvbuf ("no")
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (RATE)
backend:set_buffer_size (1024)
assert (AudioEngine:start (false) == 0, "no audio engine")
local s = create_session ("SESSION", "NAME", RATE)
assert (s, "no session")
-- Every object the script holds is let go before the session closes: Ardour must not meet
-- them again when the interpreter ends.
local function build ()
  local source = s:new_audio_track (1, 1, nil, 1, "Source", -1, ARDOUR.TrackMode.Normal, true):front ()
  -- The engine runs its cycles all the while, and an active track would run the generator in
  -- them: its count would run on before the bounce, moving the impulse early or out of the
  -- region. The wait lets such cycles come, so that a generator they reach always shows.
  source:set_active (false, nil)
  local generator = ARDOUR.LuaAPI.new_luaproc (s, "GENERATOR")
  assert (not generator:isnil (), "no generator")
  source:add_processor_by_index (generator, 0, nil, true)
  ARDOUR.LuaAPI.usleep (100000)
  local region = source:to_track ():bounce_range (0, LENGTH, ARDOUR.InterThreadInfo (), generator, true, "NAME")
  assert (not region:isnil (), "no region")
  local track = s:new_audio_track (1, 1, nil, 1, "Effect", -1, ARDOUR.TrackMode.Normal, true):front ()
  track:to_track ():playlist ():add_region (region, Temporal.timepos_t (REGION), 1, false, 0, 0, false)
  local effect = ARDOUR.LuaAPI.new_plugin (s, "Dorvel VST", ARDOUR.PluginType.LXVST, "")
  assert (not effect:isnil (), "Ardour does not know the plug-in")
  track:add_processor_by_index (effect, 0, nil, true)
  if EXPORT then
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

// The session script with its words filled in, in the order given.
std::string sessionScriptWith(const std::vector<std::pair<std::string, std::string>>& words) {
    std::string script = sessionScript;
    for (const auto& [key, value] : words) script = replaced(script, key, value);
    return script;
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

// The sound file Ardour bounced for the region NAME (empty when there is none).
fs::path bouncedFile(const fs::path& session, const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(session / "interchange", error))
        if (entry.path().filename() == name + ".wav") return entry.path();
    return {};
}

// The two-channel build and its resource folder, alone in the host's plug-in folder of a fresh
// home, and in Ardour's plug-in cache, where its scanner puts it.
void installTheBuild(const fs::path& home, std::string& output) {
    fs::create_directories(home / "vst");
    const PluginBuild& build = pluginBuild("DORVELVSTP2");
    fs::create_symlink(pluginBuildPath(build), home / "vst" / (std::string(build.file) + ".so"));
    fs::create_symlink(fs::path(DORVEL_PLUGIN_BUILDS) / build.file, home / "vst" / build.file);
    ASSERT_EQ(run(home.string(), "env LD_LIBRARY_PATH=/usr/lib/ardour7 " + std::string(scanner) + " -f '" +
                                     (home / "vst" / (std::string(build.file) + ".so")).string() + "'",
                  output),
              0)
        << output;
}

// Runs Ardour's Lua session tool on the script; should it die from a signal (it does with only
// Ardour's own plug-ins on the track too, when an export has not quite finished), the run is
// made again.
void runSessionScript(const fs::path& home, const fs::path& session, std::string& output) {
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
}

// The exporter renders the session range, which a session made by script does not have yet.
void setSessionRange(const fs::path& sessionFile, int64_t seconds) {
    std::ifstream in(sessionFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string empty = "<Locations/>";
    ASSERT_NE(text.find(empty), std::string::npos) << "no locations in the saved session";
    // Ardour's positions count 282,240,000 units a second.
    text.replace(text.find(empty), empty.size(),
                 "<Locations><Location id=\"900000\" name=\"session\" start=\"a0\" end=\"a" +
                     std::to_string(282240000LL * seconds) + "\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"1\" "
                     "cue=\"0\"/></Locations>");
    std::ofstream(sessionFile) << text;
}

// A fresh home with the build installed, for a test that skips where Ardour is absent.
class ArdourSession : public testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        DORVEL_REQUIRE_UNINSTRUMENTED_BUILD("Ardour");
        if (!fileExists(luaSession) || !fileExists(exporter) || !fileExists(scanner))
                GTEST_SKIP() << "no ardour7-lua, ardour7-export or VST scanner (Debian package ardour absent)";
    }
    void prepare(const std::string& name) {
        home = fs::path(hostHome()) / name;
        session = home / "session";
        ASSERT_NO_FATAL_FAILURE(installTheBuild(home, output));
    }
    fs::path home, session;
    std::string output;
};

TEST_F(ArdourSession, ReopenedInANewProcessRendersTheSameWithTheImpulseWhereItWasPut) {
    ASSERT_NO_FATAL_FAILURE(prepare("ardour"));
    writeFile(home / ".config/ardour7/scripts/dorvel_test_impulse.lua",
              replaced(impulseScript, "IMPULSE", std::to_string(impulseInRegion)));
    writeFile(home / ".config/ardour7/export/dorvel_test_float.format", floatFormat);
    writeFile(home / ".config/ardour7/export/dorvel_test_float.preset", replaced(floatPreset, "FOLDER", home.string()));
    writeFile(home / "session.lua",
              sessionScriptWith({{"SESSION", session.string()}, {"NAME", "impulse"}, {"GENERATOR", "Dorvel Test Impulse"},
                                 {"LENGTH", "RATE"}, {"RATE", std::to_string(rate)},
                                 {"REGION", std::to_string(regionStart)}, {"EXPORT", "true"}, {"FOLDER", home.string()}}));

    ASSERT_NO_FATAL_FAILURE(runSessionScript(home, session, output));
    // The region has its impulse where the generator was told to put it: any other place in the
    // renders is then the build's.
    const Render region = readRender(bouncedFile(session, "impulse"));
    ASSERT_EQ(region.channels, 1) << "no bounced region";
    ASSERT_GT(region.samples.size(), static_cast<size_t>(impulseInRegion));
    ASSERT_EQ(region.samples[impulseInRegion], 1.0f) << "the bounced region:" << nonZero(region);
    const size_t latencyAt = output.find("plug-in latency: ");
    ASSERT_NE(latencyAt, std::string::npos) << output;
    const int reportedLatency = std::atoi(output.c_str() + latencyAt + 17);
    // Ardour splits its cycles at will: the build re-blocks from the start and says so.
    EXPECT_EQ(reportedLatency, 1024) << output;

    ASSERT_NO_FATAL_FAILURE(setSessionRange(session / "impulse.ardour", 1));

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

// Ardour's headless exporter sends the plug-in no idle call: the beat of the plug-in's own gives
// the idle side its rate there, and a Parameter Modulator turns the Gain down during the export.
TEST_F(ArdourSession, TheHeadlessExportRunsTheIdleSide) {
    ASSERT_NO_FATAL_FAILURE(prepare("ardour-idle"));
    writeFile(home / ".config/ardour7/scripts/dorvel_test_level.lua", levelScript);
    constexpr int64_t seconds = 8;
    writeFile(home / "session.lua",
              sessionScriptWith({{"SESSION", session.string()}, {"NAME", "level"}, {"GENERATOR", "Dorvel Test Level"},
                                 {"LENGTH", std::to_string(seconds * rate)}, {"RATE", std::to_string(rate)},
                                 {"REGION", "0"}, {"EXPORT", "false"}}));
    ASSERT_NO_FATAL_FAILURE(runSessionScript(home, session, output));

    // The build's saved state becomes the modulated layout, its Gain still at 1.
    const fs::path sessionFile = session / "level.ardour";
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(quorel::TestHost::wrapLayout(modulatedLayout, chunk));
    const fs::path chunkFile = home / "chunk.bin";
    std::ofstream(chunkFile, std::ios::binary).write(reinterpret_cast<const char*>(chunk.data()),
                                                      static_cast<std::streamsize>(chunk.size()));
    std::string encoded;
    ASSERT_EQ(runCommand("base64 -w0 '" + chunkFile.string() + "'", encoded), 0) << encoded;
    std::string text = fileText(sessionFile.string());
    const size_t element = text.find("<chunk ");
    const size_t open = text.find('>', element), close = text.find("</chunk>", element);
    ASSERT_TRUE(element != std::string::npos && close > open) << "the session holds no state of the build";
    text.replace(open + 1, close - open - 1, encoded);
    std::ofstream(sessionFile) << text;
    ASSERT_NO_FATAL_FAILURE(setSessionRange(sessionFile, seconds));

    output.clear();
    const fs::path render = home / "render.wav";
    ASSERT_EQ(run(home.string(), std::string(exporter) + " -b float -o '" + render.string() + "' '" + session.string() +
                                     "' level",
                  output),
              0)
        << output;
    const Render result = readRender(render);
    ASSERT_GT(result.channels, 0) << "no render\n" << output;
    const size_t frames = result.samples.size() / static_cast<size_t>(result.channels);
    ASSERT_EQ(frames, static_cast<size_t>(seconds * rate));
    // The level region plays 0.25 on the track's input; by the second half the Gain is at 0.
    float tail = 0.0f;
    for (size_t frame = frames / 2; frame < frames - static_cast<size_t>(rate) / 10; ++frame)
        tail = std::max(tail, std::fabs(result.samples[frame * result.channels]));
    EXPECT_EQ(tail, 0.0f) << "the idle side never moved the Gain:" << nonZero(result);
    // The region did play: its source file holds the level.
    Render source;
    for (const auto& entry : fs::recursive_directory_iterator(session / "interchange"))
        if (entry.path().extension() == ".wav") source = readRender(entry.path());
    ASSERT_GT(source.samples.size(), static_cast<size_t>(rate));
    EXPECT_EQ(source.samples[static_cast<size_t>(rate) * source.channels], 0.25f);
}

}  // namespace
