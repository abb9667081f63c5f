#pragma once
// The eight plug-in builds as a host sees them, and where this build tree put them.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/vst2/VstInterface.h"

namespace quorel::test {

struct PluginBuild {
    const char* file;  // without ".so"
    VstInt32 uniqueId;
    const char* name;
    int32_t channels;
    bool instrument;
};

inline constexpr PluginBuild pluginBuilds[] = {
    {"DORVELVSTP232", fourCharCode('K', 'V', 'X', 'K'), "Dorvel VST 32", 32, false},
    {"DORVELVSTP216", fourCharCode('K', 'V', 'X', 'J'), "Dorvel VST 16", 16, false},
    {"DORVELVSTP264", fourCharCode('K', 'V', 'X', 'V'), "Dorvel VST 64", 64, false},
    {"DORVELVSTP2", fourCharCode('K', 'V', 'X', 'I'), "Dorvel VST", 2, false},
    {"DORVELVSTIP232", fourCharCode('K', 'V', 'X', 'N'), "Dorvel VSTi 32", 32, true},
    {"DORVELVSTIP264", fourCharCode('K', 'V', 'X', 'W'), "Dorvel VSTi 64", 64, true},
    {"DORVELVSTIP216", fourCharCode('K', 'V', 'X', 'M'), "Dorvel VSTi 16", 16, true},
    {"DORVELVSTIP2", fourCharCode('K', 'V', 'X', 'L'), "Dorvel VSTi", 2, true},
};

inline std::string pluginBuildPath(const PluginBuild& build) {
    return std::string(DORVEL_PLUGIN_BUILDS) + "/" + build.file + ".so";
}

inline const PluginBuild& pluginBuild(const char* file) {
    for (const PluginBuild& build : pluginBuilds)
        if (std::string(build.file) == file) return build;
    return pluginBuilds[0];
}

inline bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Shown in test names and messages in place of the record's bytes.
inline void PrintTo(const PluginBuild& build, std::ostream* out) { *out << build.file; }

inline std::string buildTestName(const ::testing::TestParamInfo<PluginBuild>& info) { return info.param.file; }

}  // namespace quorel::test

// Ends the test with a skip when this tree does not define the plug-in builds at all; a build the
// tree defines but that is missing on disk is a failure.
#define DORVEL_REQUIRE_PLUGIN_BUILDS()                                                    \
    do {                                                                                  \
        if (std::string(DORVEL_PLUGIN_BUILDS).empty())                                    \
            GTEST_SKIP() << "this build tree defines no plug-in builds (builds/ absent)"; \
    } while (false)

namespace quorel::test {

// The fresh folder that stands in for the user's home (HOME and the XDG folders point into it)
// for the whole test process, so the plug-in's log, preferences and user data stay out of the
// real home.
const std::string& hostHome();

// What the builds loaded by this process wrote to their log file so far (empty when none).
std::string pluginLogText();

// Paced, the bridge gives up a live block its child has not answered within the block's period
// (silence for the host; the child may not even get the block's input), which a
// loaded machine costs now and then at the normal priority. A render that lost one says nothing
// of the behaviour under test. The stand-in counts those blocks and logs the count when the
// plug-in is closed: the blocks given up on by every build this process closed so far.
uint64_t blocksTheBridgeGaveUp();

// Runs RENDER, which opens, plays and closes a build of its own, until one render lost no block
// to the bridge, at most `tries` times (in the host's process the first render is the one).
// False when every render lost one: the caller skips, since such a machine cannot tell a fault
// from a lost block.
bool renderLosingNoBlock(const std::function<void()>& render, int tries = 4);
inline constexpr char everyRenderLostABlock[] =
    "every paced render lost a block to the bridge: this machine is too loaded to tell a fault from a lost block";

// Runs a shell command, appending what it prints (both streams) to text; its exit status, -1
// when it did not exit.
inline int runCommand(const std::string& command, std::string& text) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[1024];
    while (size_t n = std::fread(chunk, 1, sizeof(chunk), pipe)) text.append(chunk, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every sample of a file, interleaved, as sox reads it in 32-bit floats; sox's output options
// and effects may pick channels ("-c 1", "remix 1").
inline std::vector<float> soxSamples(const std::string& path, const std::string& outputOptions = "",
                                     const std::string& effects = "") {
    const std::string raw = path + ".raw";
    std::string text;
    if (runCommand("sox '" + path + "' -t f32 " + outputOptions + " '" + raw + "' " + effects, text) != 0) {
        ADD_FAILURE() << text;
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.begin() + samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    return samples;
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes a stereo 32-bit float WAV of a 440 Hz sine of that amplitude on both channels; answers the
// interleaved samples written, empty when the file could not be made.
inline std::vector<float> writeStereoSine(const std::string& path, int frames, int rate, double amplitude) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::vector<float> sine(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        sine[2 * i] = sine[2 * i + 1] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 440.0 * i / rate));
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return {};
    sf_writef_float(file, sine.data(), frames);
    sf_close(file);
    return sine;
}

// The first frames of a stereo file, interleaved; empty when it cannot be read.
inline std::vector<float> readStereoFrames(const std::string& path, int frames) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> heard(2 * static_cast<size_t>(frames));
    heard.resize(2 * static_cast<size_t>(std::max<sf_count_t>(sf_readf_float(file, heard.data(), frames), 0)));
    sf_close(file);
    return heard;
}

}  // namespace quorel::test
