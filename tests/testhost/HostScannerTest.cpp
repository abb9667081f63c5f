// Every build as a real host's plug-in scanner sees it: the scanner loads the build in its own
// process and lists what it found; each build must be listed with its identity.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>

#include "tests/support/InstrumentedBuild.h"
#include "tests/testhost/PluginBuilds.h"

namespace {

using namespace quorel::test;

constexpr const char* scannerFolder = "/usr/lib/ardour7";
constexpr const char* scanner = "/usr/lib/ardour7/ardour-vst-scanner";

// The attributes of the first element named tag in the scanner's listing.
std::map<std::string, std::string> attributesOf(const std::string& text, const std::string& tag) {
    std::map<std::string, std::string> attributes;
    const size_t start = text.find("<" + tag + " ");
    if (start == std::string::npos) return attributes;
    const size_t end = text.find('>', start);
    size_t at = start + tag.size() + 2;
    while (at < end) {
        const size_t equals = text.find("=\"", at);
        if (equals == std::string::npos || equals > end) break;
        const size_t close = text.find('"', equals + 2);
        if (close == std::string::npos) break;
        std::string name = text.substr(at, equals - at);
        name.erase(0, name.find_first_not_of(" \t"));
        attributes[name] = text.substr(equals + 2, close - equals - 2);
        at = close + 1;
    }
    return attributes;
}

// Runs the scanner over one shared object with its cache in a private folder; "timeout" keeps a
// hung scan from hanging the suite. The scanner's listing and messages come back in output.
void scan(const std::string& path, const std::string& home, std::string& output) {
    const std::string command = "env HOME='" + home + "' XDG_CACHE_HOME='" + home + "/.cache' LD_LIBRARY_PATH='" +
                                scannerFolder + "' timeout 240 '" + scanner + "' -f -v '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char chunk[4096];
    while (size_t n = std::fread(chunk, 1, sizeof(chunk), pipe)) output.append(chunk, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "scanner status " << status << ":\n" << output;
}

#define REQUIRE_SCANNER()                                                                   \
    DORVEL_REQUIRE_UNINSTRUMENTED_BUILD("Ardour's VST2 scanner");                          \
    if (!fileExists(scanner))                                                               \
    GTEST_SKIP() << "no VST2 scanner at " << scanner << " (Debian package ardour absent)"

TEST(HostScannerHarness, ListsOurOwnProbePlugin) {
    REQUIRE_SCANNER();
    std::string output;
    ASSERT_NO_FATAL_FAILURE(scan(DORVEL_TESTHOST_PROBE, hostHome() + "/scan-probe", output));
    const auto info = attributesOf(output, "VST2Info");
    ASSERT_FALSE(info.empty()) << output;
    EXPECT_EQ(info.at("id"), std::to_string(fourCharCode('T', 's', 'P', 'r')));
    EXPECT_EQ(info.at("name"), "Test Probe");
}

class HostScanner : public ::testing::TestWithParam<PluginBuild> {};

TEST_P(HostScanner, ListsTheBuildWithItsIdentity) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    REQUIRE_SCANNER();
    const PluginBuild& build = GetParam();
    const std::string path = pluginBuildPath(build);
    ASSERT_TRUE(fileExists(path)) << path;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(scan(path, hostHome() + "/scan-" + build.file, output));

    const auto info = attributesOf(output, "VST2Info");
    ASSERT_FALSE(info.empty()) << "the scanner listed nothing:\n" << output;
    EXPECT_EQ(info.at("id"), std::to_string(build.uniqueId));
    EXPECT_EQ(info.at("name"), build.name);
    EXPECT_EQ(info.at("n_inputs"), std::to_string(build.channels));
    EXPECT_EQ(info.at("n_outputs"), std::to_string(build.channels));
    EXPECT_EQ(info.at("is_instrument"), build.instrument ? "1" : "0");
    EXPECT_EQ(info.at("creator"), "Quorel");
    EXPECT_EQ(info.at("can_process_replace"), "1");
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, HostScanner, ::testing::ValuesIn(pluginBuilds), buildTestName);

// Ardour walks its plug-in folders recursively and hands every ".so" file to this scanner: over
// the install folder (the builds, their resource folders and the formula library), each build
// comes out once, and no other file is offered to it.
TEST(HostScannerInstall, ListsEachBuildOnceFromTheInstallFolder) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    REQUIRE_SCANNER();
    namespace fs = std::filesystem;
    std::map<std::string, int> listed;
    for (const auto& entry : fs::recursive_directory_iterator(DORVEL_PLUGIN_BUILDS, fs::directory_options::follow_directory_symlink)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".so") continue;
        std::string output;
        ASSERT_NO_FATAL_FAILURE(scan(entry.path().string(), hostHome() + "/scan-install", output)) << entry.path();
        const auto info = attributesOf(output, "VST2Info");
        ++listed[info.empty() ? "nothing from " + entry.path().string() : info.at("name")];
    }
    std::map<std::string, int> expected;
    for (const PluginBuild& build : pluginBuilds) expected[build.name] = 1;
    EXPECT_EQ(listed, expected);
}

TEST(HostScannerListing, ReadsTheAttributesOfAnElement) {
    const auto attributes =
        attributesOf("x <VST2Info id=\"12\" name=\"A b\" n_inputs=\"2\">\n</VST2Info>", "VST2Info");
    EXPECT_EQ(attributes.size(), 3u);
    EXPECT_EQ(attributes.at("name"), "A b");
    EXPECT_TRUE(attributesOf("nothing here", "VST2Info").empty());
}

}  // namespace
