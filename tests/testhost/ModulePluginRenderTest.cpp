// A layout holding a module of our own module-interface test bundle between the host's pins,
// rendered through a real build with the test host program: the build scans the "plugins" folder
// of "Application.baseDir" at start-up, the layout's parameter value reaches the bundle, and the
// rendered audio is the input through the bundle's gain and low-pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"

namespace {

using namespace quorel::test;
namespace fs = std::filesystem;

TEST(ModulePluginRender, ALayoutWithABundleModuleRendersThroughARealBuild) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const std::string base = hostHome() + "/program";
    fs::create_directories(base + "/plugins");
    const std::string bundle = base + "/plugins/Testmodule.so";
    if (!fs::exists(bundle)) fs::create_symlink(std::string(DORVEL_TEST_MODULES) + "/Testmodule.so", bundle);
    fs::create_directories(hostHome() + "/.config/com.quorel.dorvel");
    // The home is the whole test program's: the preference goes with this test, or later builds
    // loaded in this process would look for their resources under the program folder.
    struct Preference {
        std::string path = hostHome() + "/.config/com.quorel.dorvel/preferences";
        ~Preference() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } preference;
    std::ofstream(preference.path) << "dorvel-preferences 1\nstring\tApplication.baseDir\t" << base << "\n";

    const std::string layoutPath = hostHome() + "/module.dorvel";
    std::ofstream(layoutPath)
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Bundle\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.dorvel.test.Plain\" id=\"D_plain\" displayName=\"Plain Test_0\">\n"
           "\t\t\t<Parameter id=\"0\" userMin=\"0\" userMax=\"2\" lockedForRandom=\"false\" mutationFactor=\"0.1\">2.0</Parameter>\n"
           "\t\t</Dorvel>\n"
           "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_plain\" listenerChannel=\"0\"/>\n"
           "\t\t<Link producerId=\"D_plain\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n"
           "\t</DorvelGroup>\n</BoardLayout>\n";

    const std::string input = hostHome() + "/sine.wav";
    constexpr int frames = 24000;
    constexpr double rate = 48000.0;
    ASSERT_FALSE(writeStereoSine(input, frames, static_cast<int>(rate), 0.25).empty());

    const std::string output = hostHome() + "/module.wav";
    const std::string command = std::string("'") + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                                pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --layout '" + layoutPath +
                                "' --input '" + input + "' --output '" + output + "' --rate 48000 --block 256";
    std::string text;
    ASSERT_EQ(runCommand(command, text), 0) << text;
    EXPECT_NE(pluginLogText().find("attempting to load: " + bundle), std::string::npos);

    const std::vector<float> heard = readStereoFrames(output, frames);
    ASSERT_EQ(heard.size(), 2u * frames) << text;
    // Gain 2 from the layout, then y += 0.125 (x - y): at 440 Hz the filter passes 0.918 of the
    // amplitude. The second output has no cable.
    const double w = 2.0 * M_PI * 440.0 / rate;
    const double passed = 0.125 / std::hypot(1.0 - 0.875 * std::cos(w), 0.875 * std::sin(w));
    float peak = 0.0f, other = 0.0f;
    for (int i = frames / 2; i < frames; ++i) {
        peak = std::max(peak, std::fabs(heard[2 * i]));
        other = std::max(other, std::fabs(heard[2 * i + 1]));
    }
    EXPECT_NEAR(peak, 0.25 * 2.0 * passed, 0.01) << text;
    EXPECT_EQ(other, 0.0f);
}

}  // namespace
