// A hosted plug-in that hangs or crashes inside a real build, run by the test host in a process
// of its own: the build's log names the plug-in. The hang: the first block of our pass-through
// test plug-in does not return for a while, the host sends no idle calls, and the heartbeat's
// idle side logs it once. The crash: the plug-in aborts when it is opened, and the log's last
// line is the one written just before.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/HostedPluginWatch.h"
#include "hosting/vst2/VSTFactory.h"
#include "tests/testhost/PluginBuilds.h"

namespace quorel::test {

std::string pluginLogText();

namespace {

namespace fs = std::filesystem;

class HostedPluginWatchRender : public testing::Test {
protected:
    void SetUp() override {
        ::setenv("VST_PATH", plugins.c_str(), 1);
        fs::create_directories(plugins);
        fs::create_directories(caches);
        if (!fs::exists(pluginPath)) fs::create_symlink(std::string(DORVEL_TEST_VST) + "/Testpass.so", pluginPath);
        {
            VSTFactory scanner(caches);
            scanner.rescan();
        }
        const std::string type = std::to_string(fourCharCode('D', 't', 'P', 'a'));
        std::ofstream(layout) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                                 "\t<DorvelGroup id=\"G_testhost\" displayName=\"Watched\">\n"
                                 "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" "
                                 "displayName=\"Dorvel Plugin\"/>\n"
                                 "\t\t<Dorvel type=\""
                              << type
                              << "\" id=\"D_vst\" displayName=\"Watched Pass\"/>\n"
                                 "\t\t<Link producerId=\"D_testhost\" producerChannel=\"0\" listenerId=\"D_vst\" "
                                 "listenerChannel=\"0\"/>\n"
                                 "\t\t<Link producerId=\"D_vst\" producerChannel=\"0\" listenerId=\"D_testhost\" "
                                 "listenerChannel=\"0\"/>\n"
                                 "\t</DorvelGroup>\n</BoardLayout>\n";
        ASSERT_FALSE(writeStereoSine(input, 24000, 48000, 0.5).empty());
    }
    void TearDown() override { ::unsetenv("VST_PATH"); }

    // The test host's run of the layout with the environment given to it alone.
    int render(const std::string& environment, std::string& text) const {
        return runCommand(environment + " '" + DORVEL_TESTHOST_PROGRAM + "' --plugin '" +
                              pluginBuildPath(pluginBuild("DORVELVSTP2")) + "' --layout '" + layout + "' --input '" +
                              input + "' --output '" + output + "' --rate 48000 --block 256",
                          text);
    }

    static std::vector<std::string> logLines() {
        std::istringstream text(pluginLogText());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }

    const std::string plugins = hostHome() + "/watched-plugins";
    const std::string caches = hostHome() + "/.local/share/Quorel/Dorvel";
    const std::string pluginPath = plugins + "/Testpass.so";
    const std::string layout = hostHome() + "/watched.dorvel";
    const std::string input = hostHome() + "/watched-in.wav";
    const std::string output = hostHome() + "/watched-out.wav";
};

TEST_F(HostedPluginWatchRender, AHangingBlockIsNamedOnceWithoutIdleCalls) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const int hang = static_cast<int>(HostedPluginWatch::stuckProcessSeconds * 1000) + 700;
    std::string text;
    ASSERT_EQ(render("DORVEL_TEST_HANG_MS=" + std::to_string(hang), text), 0) << text;
    const std::string stuck = "Plug-in \"Watched Pass\" has not returned from process for 5 s";
    size_t named = 0;
    for (const std::string& line : logLines()) named += line.find(stuck) != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 1u) << pluginLogText();
}

TEST_F(HostedPluginWatchRender, TheLastLineBeforeACrashAtOpenNamesThePlugin) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    std::string text;
    EXPECT_NE(render("DORVEL_TEST_ABORT_IN=open", text), 0) << text;
    const std::vector<std::string> lines = logLines();
    ASSERT_FALSE(lines.empty()) << text;
    const std::string entry = "Entering plug-in \"Watched Pass\" (" + pluginPath + "): open";
    EXPECT_NE(lines.back().find(entry), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace quorel::test
