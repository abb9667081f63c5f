#pragma once
// Sessions of Ardour 7 run headless, for the tests of the effect build in a real host: a private
// home holds Ardour's cache and configuration and the host's plug-in folder; a Lua script of ours
// makes and saves a session on the dummy backend with the build on an audio track, and Ardour's
// exporter renders the saved session in a new process.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/InstrumentedBuild.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test::ardour {

namespace fs = std::filesystem;

inline constexpr const char* luaSession = "/usr/bin/ardour7-lua";
inline constexpr const char* exporter = "/usr/bin/ardour7-export";
inline constexpr const char* scanner = "/usr/lib/ardour7/ardour-vst-scanner";
inline constexpr int32_t rate = 48000;

// A DSP script that writes a constant level: bounced, it becomes the level region.
inline constexpr const char* levelScript =
    R"text(ardour { ["type"] = "dsp", name = "Dorvel Test Level", category = "Utility",
         license = "MIT", author = "Quorel", description = [[a constant level]] }
function dsp_ioconfig () return { { audio_in = 1, audio_out = 1 } } end
function dsp_run (ins, outs, n_samples)
  local a = outs[1]:array ()
  for i = 1, n_samples do a[i] = 0.25 end
end
)text";

// Makes the session NAME with the build on a track that plays a region of LENGTH samples, bounced
// from the DSP script GENERATOR and put at REGION, at TEMPO quarter notes a minute, and saves it.
// With EXPORT true it also renders the first second into first.wav and prints the latency Ardour
// holds for the plug-in.
// A session script's start: the dummy engine at RATE with cycles of CYCLE, the session NAME made.
inline const std::string luaSessionStart = R"text(io.stdout:setvbuf ("no")
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Silence")
backend:set_sample_rate (RATE)
backend:set_buffer_size (CYCLE)
assert (AudioEngine:start (false) == 0, "no audio engine")
local s = create_session ("SESSION", "NAME", RATE)
assert (s, "no session")
)text";

// Its end: build () made the session, which is saved and closed.
inline const std::string luaSessionEnd = R"text(build ()
collectgarbage ()
assert (s:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
s = nil
collectgarbage ()
close_session ()
print ("session done")
)text";

inline const std::string sessionScript = luaSessionStart + R"text(-- The tempo a layout's sequencer follows.
local tempo = Temporal.TempoMap.write_copy ()
tempo:set_tempo (Temporal.Tempo (TEMPO, TEMPO, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tempo)
tempo = nil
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
)text" + luaSessionEnd;

inline void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

inline std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// The session script with its words filled in, in the order given.
inline std::string sessionScriptWith(const std::vector<std::pair<std::string, std::string>>& words) {
    std::string script = replaced(sessionScript, "CYCLE", "1024");
    for (const auto& [key, value] : words) script = replaced(script, key, value);
    return script;
}

// Runs a command with the private home; its output comes back in output, the exit status is returned.
inline int run(const std::string& home, const std::string& command, std::string& output) {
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

inline Render readRender(const fs::path& path) {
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
inline std::string nonZero(const Render& render) {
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

// The two-channel build and its resource folder in the host's plug-in folder of a fresh home, and
// in Ardour's plug-in cache, where its scanner puts it.
inline void installTheBuild(const fs::path& home, std::string& output) {
    fs::create_directories(home / "vst");
    const PluginBuild& build = pluginBuild("DORVELVSTP2");
    fs::create_symlink(pluginBuildPath(build), home / "vst" / (std::string(build.file) + ".so"));
    fs::create_symlink(fs::path(DORVEL_PLUGIN_BUILDS) / build.file, home / "vst" / build.file);
    // Ardour trusts its scan of a plug-in only when the scan is from a later second than the
    // plug-in's file: right after the build was linked, the scan waits for the next second.
    struct stat info {};
    if (::stat(pluginBuildPath(build).c_str(), &info) == 0)
        while (std::time(nullptr) <= info.st_mtime) ::usleep(50000);
    ASSERT_EQ(run(home.string(), "env LD_LIBRARY_PATH=/usr/lib/ardour7 " + std::string(scanner) + " -f '" +
                                     (home / "vst" / (std::string(build.file) + ".so")).string() + "'",
                  output),
              0)
        << output;
}

// Runs Ardour's Lua session tool on the script; should it die from a signal (it does with only
// Ardour's own plug-ins on the track too, when an export has not quite finished), the run is
// made again.
inline void runSessionScript(const fs::path& home, const fs::path& session, std::string& output) {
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

// The line glibc's allocator printed before it aborted the program, when it did (status 134,
// a command ended by SIGABRT); empty otherwise.
inline std::string glibcHeapError(int status, const std::string& output) {
    if (status != 128 + SIGABRT) return {};
    for (const char* message : {"double free", "free(): ", "malloc(): ", "realloc(): ", "corrupted ", "munmap_chunk(): ",
                                "malloc_consolidate(): "}) {
        const size_t at = output.find(message);
        if (at == std::string::npos) continue;
        const size_t start = output.find_last_of("\r\n", at), end = output.find_first_of("\r\n", at);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        return output.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    return {};
}

// The exporter renders the session range, which a session made by script does not have yet.
inline void setSessionRange(const fs::path& sessionFile, int64_t seconds) {
    std::string text = fileText(sessionFile.string());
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
    // The home NAME, with the build installed after whatever before puts there first.
    void prepare(const std::string& name, const std::function<void()>& before = {}) {
        home = fs::path(hostHome()) / name;
        session = home / "session";
        if (before) {
            ASSERT_NO_FATAL_FAILURE(before());
        }
        ASSERT_NO_FATAL_FAILURE(installTheBuild(home, output));
    }
    // Saves the session "level", SECONDS long, whose track plays a constant level into the build,
    // with the build's state replaced by LAYOUT.
    void makeLevelSession(int64_t seconds, const std::string& layout, const std::string& tempo = "120") {
        writeFile(home / ".config/ardour7/scripts/dorvel_test_level.lua", levelScript);
        writeFile(home / "session.lua",
                  sessionScriptWith({{"SESSION", session.string()}, {"NAME", "level"},
                                     {"GENERATOR", "Dorvel Test Level"}, {"LENGTH", std::to_string(seconds * rate)},
                                     {"RATE", std::to_string(rate)}, {"REGION", "0"}, {"EXPORT", "false"},
                                     {"TEMPO", tempo}}));
        ASSERT_NO_FATAL_FAILURE(runSessionScript(home, session, output));
        ASSERT_NO_FATAL_FAILURE(giveTheBuildLayout(session / "level.ardour", layout));
        ASSERT_NO_FATAL_FAILURE(setSessionRange(session / "level.ardour", seconds));
    }
    // Replaces the build's state in the saved session file with LAYOUT.
    void giveTheBuildLayout(const fs::path& sessionFile, const std::string& layout) {
        std::vector<uint8_t> chunk;
        ASSERT_TRUE(TestHost::wrapLayout(layout, chunk));
        const fs::path chunkFile = home / "chunk.bin";
        std::ofstream(chunkFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
        std::string encoded;
        ASSERT_EQ(runCommand("base64 -w0 '" + chunkFile.string() + "'", encoded), 0) << encoded;
        std::string text = fileText(sessionFile.string());
        const size_t element = text.find("<chunk ");
        const size_t open = text.find('>', element), close = text.find("</chunk>", element);
        ASSERT_TRUE(element != std::string::npos && close > open) << "the session holds no state of the build";
        text.replace(open + 1, close - open - 1, encoded);
        std::ofstream(sessionFile) << text;
    }
    // Renders the saved session NAME with the exporter, in a process of its own, into FILE. A run
    // that glibc ends for a damaged heap is made once more: Debian's exporter does so about once
    // in a hundred runs, also with a plug-in of Debian's own on the track in the build's place.
    Render exportSession(const std::string& name, const fs::path& file) {
        int status = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            output.clear();
            status = run(home.string(),
                         std::string(exporter) + " -b float -o '" + file.string() + "' '" + session.string() + "' " +
                             name,
                         output);
            const std::string heapError = glibcHeapError(status, output);
            if (attempt > 0 || heapError.empty()) break;
            std::printf("ardour7-export ended by glibc (%s), running it again\n", heapError.c_str());
        }
        EXPECT_EQ(status, 0) << output;
        return status == 0 ? readRender(file) : Render{};
    }
    fs::path home, session;
    std::string output;
};

}  // namespace quorel::test::ardour
