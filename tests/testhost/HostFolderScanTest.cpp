// The install folder as Debian's hosts scan it: each host walks its plug-in folders recursively,
// hands every ".so" file to its scanner and lists what answers VSTPluginMain. Each build must be
// listed once, and no other file of the install may be offered as a plug-in or as a broken one.
// MusE scans headless (Qt's offscreen platform); Audacity scans on a virtual display of its own,
// so its windows never meet the GUI tests' display.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/InstrumentedBuild.h"
#include "tests/testhost/HostProcess.h"
#include "tests/testhost/PluginBuilds.h"

namespace {

namespace fs = std::filesystem;
using namespace quorel::test;

std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How often each file is listed in a host's scan result, by the paths it names (each under
// folder), read with the host's own pattern for one listed plug-in.
std::map<std::string, int> listedFiles(const std::string& text, const std::regex& entry, const fs::path& folder) {
    std::map<std::string, int> files;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::string path = (*it)[1].str();
        if (path.rfind(folder.string() + "/", 0) == 0) ++files[path.substr(folder.string().size() + 1)];
    }
    return files;
}

enum class Kinds { all, effects, instruments };

std::map<std::string, int> everyBuildOnce(Kinds kinds) {
    std::map<std::string, int> builds;
    for (const PluginBuild& build : pluginBuilds)
        if (kinds == Kinds::all || build.instrument == (kinds == Kinds::instruments)) builds[std::string(build.file) + ".so"] = 1;
    return builds;
}

class HostFolderScan : public ::testing::Test {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        DORVEL_REQUIRE_UNINSTRUMENTED_BUILD("A host's scanner");
        home = fs::path(hostHome()) / ("folder-scan-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::error_code ignored;
        fs::remove_all(home, ignored);
        fs::create_directories(home);
        fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    }
    // The build tree's plug-in folder is laid out as an install: the builds, each with its
    // resource folder, and the formula library.
    const fs::path install = fs::path(DORVEL_PLUGIN_BUILDS);
    fs::path home;
};

// Qtractor's scanner reads one "VST:<file>" request a line and answers a line for each plug-in the
// file holds; Qtractor hands it every ".so" file under its plug-in folders.
TEST_F(HostFolderScan, QtractorsScannerListsEachBuildOnceFromTheInstallFolder) {
    const char* scanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";
    if (!fileExists(scanner)) GTEST_SKIP() << "no Qtractor scanner at " << scanner << " (Debian package qtractor absent)";
    std::string requests;
    for (const auto& entry : fs::recursive_directory_iterator(install, fs::directory_options::follow_directory_symlink))
        if (entry.is_regular_file() && entry.path().extension() == ".so") requests += "VST:" + entry.path().string() + "\n";
    std::ofstream(home / "requests.txt") << requests;
    std::string answers;
    ASSERT_EQ(runCommand("env HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / ".config").string() +
                             "' XDG_DATA_HOME='" + (home / ".local/share").string() + "' timeout 120 " + scanner +
                             " < '" + (home / "requests.txt").string() + "'",
                         answers),
              0)
        << answers;
    // "VST|<name>|<ins>:<outs>|...|<file>|<index>|<id>"
    std::map<std::string, int> listed;
    const std::regex line("(^|\\n)VST\\|[^|\\n]*\\|[^\\n]*\\|([^|\\n]+)\\|[0-9]+\\|0x[0-9a-f]+");
    for (auto it = std::sregex_iterator(answers.begin(), answers.end(), line); it != std::sregex_iterator(); ++it) {
        const std::string path = (*it)[2].str();
        ++listed[path.rfind(install.string() + "/", 0) == 0 ? path.substr(install.string().size() + 1) : path];
    }
    EXPECT_EQ(listed, everyBuildOnce(Kinds::all)) << answers;
}

TEST_F(HostFolderScan, MusEListsEachBuildOnceAndNothingElseOfTheInstall) {
    const char* muse = "/usr/bin/muse";
    if (!fileExists(muse)) GTEST_SKIP() << "no MusE at " << muse << " (Debian package muse absent)";
    const fs::path cache = home / ".cache/MusE/MusE/scanner";
    HostProcess host({muse, "-a", "-R"},
                     {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                      "XDG_CACHE_HOME=" + (home / ".cache").string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
                      "XDG_RUNTIME_DIR=" + home.string(), "QT_QPA_PLATFORM=offscreen", "LXVST_PATH=" + install.string(),
                      "LADSPA_PATH=" + (home / "none").string(), "DSSI_PATH=" + (home / "none").string(),
                      "LV2_PATH=" + (home / "none").string(), "VST_PATH=" + (home / "none").string()},
                     home / "muse.log");
    ASSERT_TRUE(host.started());
    // MusE writes its scan caches and then starts its audio driver.
    ASSERT_TRUE(waitFor(host, [&] { return readAll(home / "muse.log").find("Init audio") != std::string::npos; },
                        std::chrono::seconds(120)))
        << readAll(home / "muse.log");
    const std::regex file("<plugin file=\"([^\"]+)\"");
    EXPECT_EQ(listedFiles(readAll(cache / "linux_vst_plugins.scan"), file, install), everyBuildOnce(Kinds::all))
        << readAll(cache / "linux_vst_plugins.scan");
    // What MusE tried and could not place.
    EXPECT_EQ(listedFiles(readAll(cache / "unknown_plugins.scan"), file, install), (std::map<std::string, int>{}))
        << readAll(cache / "unknown_plugins.scan");
}

TEST_F(HostFolderScan, AudacityListsEachEffectBuildOnceAndNoOtherFileAsIncompatible) {
    const char* audacity = "/usr/bin/audacity";
    if (!fileExists(audacity)) GTEST_SKIP() << "no Audacity at " << audacity << " (Debian package audacity absent)";
    if (!fileExists("/usr/bin/xvfb-run")) GTEST_SKIP() << "no xvfb-run (Debian package xvfb absent)";
    const fs::path registry = home / ".config/audacity/pluginregistry.cfg";
    // Its project files in the home too, and no dialogs but the scan's.
    fs::create_directories(home / ".config/audacity");
    fs::create_directories(home / "projects");
    std::ofstream(home / ".config/audacity/audacity.cfg")
        << "PrefsVersion=1.1.1r1\n[Version]\nMajor=3\nMinor=2\nMicro=4\n[Directories]\nTempDir=" << (home / "projects").string()
        << "\n[GUI]\nShowSplashScreen=0\n";
    HostProcess host({"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", audacity},
                     {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                      "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_RUNTIME_DIR=" + home.string(),
                      "GDK_BACKEND=x11", "NO_AT_BRIDGE=1", "VST_PATH=" + install.string(),
                      "LADSPA_PATH=" + (home / "none").string(), "LV2_PATH=" + (home / "none").string()},
                     home / "audacity.log");
    ASSERT_TRUE(host.started());
    // Effects, and the stubs of the files its scan offered and did not take ("incompatible"):
    // Audacity applies effects only, so the instrument builds are among these, and nothing else.
    const std::regex listed("\\nPath=([^;\\n]+);[0-9]+\\n");
    const std::regex stub("\\[pluginregistry/Stub/[^\\n]*\\]\\nPath=([^\\n]+)\\n");
    // The scan rewrites the registry in place, more than once, so a read may meet it half written
    // (the effects there, the stubs not yet). Wait for both, then for the file to stay as it is.
    std::string text;
    ASSERT_TRUE(waitFor(host,
                        [&] {
                            text = readAll(registry);
                            return !listedFiles(text, listed, install).empty() && !listedFiles(text, stub, install).empty();
                        },
                        std::chrono::seconds(180)))
        << text << readAll(home / "audacity.log");
    // A minute at the most: a registry that never settles fails the comparisons below.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::string before; before != text && std::chrono::steady_clock::now() < settled;) {
        before = text;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        text = readAll(registry);
    }
    EXPECT_EQ(listedFiles(text, listed, install), everyBuildOnce(Kinds::effects)) << text;
    EXPECT_EQ(listedFiles(text, stub, install), everyBuildOnce(Kinds::instruments)) << text;
}

}  // namespace
