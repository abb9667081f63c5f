// The effect build in a real host: Ardour 7 headless. A Lua script of ours makes a session on the
// dummy backend with the build on an audio track fed by an impulse region, renders it and saves
// it; Ardour's exporter then reopens the saved session in a new process and renders it again.
// The exporter also renders a session whose build runs a layout that needs the idle side's beat.
// Both renders must agree sample for sample, with the impulse where it was put: Ardour moves a
// plug-in's output back by the latency the plug-in reports, so any other place means the
// plug-in's output and its report disagree. Ardour's cache and configuration live in a
// temporary home.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/testhost/ArdourSessions.h"
#include "tests/testhost/TestLayouts.h"

namespace {

using namespace quorel::test;
using namespace quorel::test::ardour;
namespace fs = std::filesystem;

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

// The sound file Ardour bounced for the region NAME (empty when there is none).
fs::path bouncedFile(const fs::path& session, const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(session / "interchange", error))
        if (entry.path().filename() == name + ".wav") return entry.path();
    return {};
}

TEST_F(ArdourSession, ReopenedInANewProcessRendersTheSameWithTheImpulseWhereItWasPut) {
    ASSERT_NO_FATAL_FAILURE(prepare("ardour"));
    writeFile(home / ".config/ardour7/scripts/dorvel_test_impulse.lua",
              replaced(impulseScript, "IMPULSE", std::to_string(impulseInRegion)));
    writeFile(home / ".config/ardour7/export/dorvel_test_float.format", floatFormat);
    writeFile(home / ".config/ardour7/export/dorvel_test_float.preset", replaced(floatPreset, "FOLDER", home.string()));
    writeFile(home / "session.lua",
              sessionScriptWith({{"SESSION", session.string()}, {"NAME", "impulse"}, {"GENERATOR", "Dorvel Test Impulse"},
                                 {"LENGTH", "RATE"}, {"RATE", std::to_string(rate)},
                                 {"REGION", std::to_string(regionStart)}, {"EXPORT", "true"}, {"FOLDER", home.string()},
                                 {"TEMPO", "120"}}));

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

    const Render a = readRender(home / "first.wav");
    const Render b = exportSession("impulse", home / "second.wav");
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
    constexpr int64_t seconds = 8;
    // The build's saved state becomes the modulated layout, its Gain still at 1.
    ASSERT_NO_FATAL_FAILURE(makeLevelSession(seconds, modulatedLayout));
    const Render result = exportSession("level", home / "render.wav");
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

// How an exporter run ends, replayed by a shell through the same runner: only glibc's abort for a
// damaged heap, with its message after the progress line, makes the export run again.
TEST(ArdourExporterEnd, OnlyAGlibcHeapAbortIsRunAgain) {
    struct Case {
        const char* script;
        const char* heapError;
    };
    const Case cases[] = {
        {"printf \"* Exporting Audio 0.0%%  \\r\"; echo \"double free or corruption (!prev)\" >&2; kill -ABRT $$",
         "double free or corruption (!prev)"},
        {"printf \"* Exporting Audio 58.5%%  \\r\"; echo \"free(): invalid size\" >&2; kill -ABRT $$",
         "free(): invalid size"},
        {"echo \"free(): invalid pointer\"; exit 1", ""},  // glibc's words, but no abort
        {"echo \"Assertion failed\" >&2; kill -ABRT $$", ""},
        {"kill -SEGV $$", ""},
        {"echo \"* Done.\"", ""},
    };
    for (const Case& c : cases) {
        std::string output;
        const int status = run(hostHome(), "sh -c '" + std::string(c.script) + "'", output);
        EXPECT_EQ(glibcHeapError(status, output), c.heapError) << c.script << "\nstatus " << status << ": " << output;
    }
}

}  // namespace
