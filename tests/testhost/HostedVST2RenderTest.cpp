// A layout holding a hosted Debian VST2 effect between the host's pins, rendered through a real
// build with the test host program: the build finds the plug-in through the caches a scan wrote
// into the user's data folder, and the rendered audio follows the input through the effect.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosting/vst2/VSTFactory.h"
#include "tests/testhost/PluginBuilds.h"

namespace {

using namespace quorel;
using namespace quorel::test;
namespace fs = std::filesystem;

// Runs one end-to-end render and judges it by the audio that comes back. A scan of a private
// plug-in folder yields the effect's type id, which goes into a layout file that wires both
// channels in and out of the effect. The test host program then renders a stereo sine through that
// layout as a separate process, so layout and audio pass between the two as files under the host's
// home. The result is compared with the sine sample by sample, then the log is checked.
constexpr const char* debianEffect = "/usr/lib/vst/MaBitcrush-vst.so";

TEST(HostedVST2Render, ALayoutWithADebianEffectRendersThroughARealBuild) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    if (!fs::exists(debianEffect)) GTEST_SKIP() << "dpf-plugins-vst is not installed (scripts/install-deps.sh installs it)";
    const std::string plugins = hostHome() + "/vst2-plugins";
    const std::string caches = hostHome() + "/.local/share/Quorel/Dorvel";
    fs::create_directories(plugins);
    fs::create_directories(caches);
    // A link left by an earlier run is kept, since create_symlink throws when the name already
    // exists.
    if (!fs::exists(plugins + "/MaBitcrush-vst.so")) fs::create_symlink(debianEffect, plugins + "/MaBitcrush-vst.so");
    ::setenv("VST_PATH", plugins.c_str(), 1);
    std::string type;
    {
        VSTFactory scanner(caches);
        scanner.rescan();
        // The first entry with a type id wins; later ones are ignored.
        for (const VSTModuleEntry& entry : scanner.getPalette())
            if (type.empty()) type = entry.info.typeId;
    }
    ASSERT_FALSE(type.empty());

    const std::string layoutPath = hostHome() + "/hosted.dorvel";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it.
    std::ofstream(layoutPath)
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Hosted\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\""
        << type
        << "\" id=\"D_vst\" displayName=\"Bitcrush\"/>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_vst\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"1\" listenerId=\"D_vst\" listenerChannel=\"1\"/>\n"
           "\t\t<Link producerId=\"D_vst\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_vst\" producerChannel=\"1\" listenerId=\"D_testhost\" listenerChannel=\"1\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";

    const std::string input = hostHome() + "/sine.wav";
    constexpr int frames = 24000;
    const std::vector<float> sine = writeStereoSine(input, frames, 48000, 0.5);
    ASSERT_FALSE(sine.empty());

    const std::string output = hostHome() + "/hosted.wav";
    const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --layout '" + layoutPath +
                                "' --input '" + input + "' --output '" + output + "' --rate 48000 --block 256";
    std::string text;
    ASSERT_EQ(runCommand(command, text), 0) << text;

    const std::vector<float> heard = readStereoFrames(output, frames);
    // Two interleaved channels make 48000 samples; the loop below indexes up to that count.
    ASSERT_EQ(heard.size(), 2u * frames) << text;
    // The effect shapes the input: the output follows it closely, but not bit for bit.
    double product = 0.0, inputEnergy = 0.0, outputEnergy = 0.0;
    bool finite = true;
    // Starts at sample 4096, which is frame 2048 or eight blocks of 256, so the render's start
    // does not count.
    for (int i = 4096; i < 2 * frames; ++i) {
        finite = finite && std::isfinite(heard[i]);
        product += double(heard[i]) * sine[i];
        inputEnergy += double(sine[i]) * sine[i];
        outputEnergy += double(heard[i]) * heard[i];
    }
    ASSERT_TRUE(finite);
    // Silence would make the division below 0/0.
    ASSERT_GT(outputEnergy, 0.0) << "the hosted effect gave silence\n" << text;
    // Normalised, so level does not matter: an output at half the input gives 0.5E / sqrt(E *
    // 0.25E) = 1. An inverted one gives -1.
    const double correlation = product / std::sqrt(inputEnergy * outputEnergy);
    EXPECT_GT(correlation, 0.9) << text;
    // An untouched copy of the input would also correlate at 1; a single differing sample is
    // enough here.
    EXPECT_NE(heard, sine);
    EXPECT_NE(pluginLogText().find("VST loaded"), std::string::npos) << "the build did not host the effect";
    ::unsetenv("VST_PATH");
}

}  // namespace
