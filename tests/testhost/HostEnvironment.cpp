// A private home for every plug-in this test process loads: set before any build starts, since
// the plug-in reads its folders at start-up.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "tests/testhost/PluginBuilds.h"

namespace quorel::test {

namespace {

// Stays empty until SetUp has made the folder. As a function-local static it is built on first
// use, whatever the order of static initialisation.
std::string& homeFolder() {
    static std::string folder;
    return folder;
}

class PrivateHome : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-testhost-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path from here on. On
        // failure the assertion leaves SetUp and homeFolder() stays empty, which TearDown checks.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        homeFolder() = pattern;
        ::setenv("HOME", pattern.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
        // As an account that has logged in once has them.
        std::filesystem::create_directories(pattern + "/.local/share");
        std::filesystem::create_directories(pattern + "/.config");
    }
    void TearDown() override {
        std::error_code ignored;
        if (!homeFolder().empty()) std::filesystem::remove_all(homeFolder(), ignored);
    }
};

// The initialiser registers the environment before main runs; GoogleTest then owns and deletes the
// object.
const auto* registered = ::testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace

const std::string& hostHome() { return homeFolder(); }

std::string pluginLogText() {
    const std::filesystem::path folder = std::filesystem::path(hostHome()) / ".local/share/Quorel/Dorvel";
    std::string text;
    std::error_code error;
    // With the error code, a folder that does not exist yet gives no entries, so the result is
    // empty text.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("dorvelpluginVST", 0) == 0 && entry.path().extension() == ".log") {
            std::ifstream file(entry.path());
            text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    return text;
}

// Sums the first number of every matching line in all the logs: "3 of 100" and "2 of 50" give 5.
// Only the difference between two calls tells what one render lost.
uint64_t blocksTheBridgeGaveUp() {
    static const std::regex line("Bridge: ([0-9]+) of [0-9]+ blocks were not answered in time");
    const std::string log = pluginLogText();
    uint64_t lost = 0;
    for (auto found = std::sregex_iterator(log.begin(), log.end(), line); found != std::sregex_iterator(); ++found)
        lost += std::stoull((*found)[1].str());
    return lost;
}

// True also after a failed test assertion, so callers still check for failures. With counts 5, 7,
// 7 the first render lost two blocks and the second none: true after two renders. False means
// every try lost blocks, or tries was not positive.
bool renderLosingNoBlock(const std::function<void()>& render, int tries) {
    for (int tried = 0; tried < tries; ++tried) {
        const uint64_t before = blocksTheBridgeGaveUp();
        render();
        // A render that failed has said what it found: another would only repeat it.
        if (blocksTheBridgeGaveUp() == before || ::testing::Test::HasFailure()) return true;
    }
    return false;
}

}  // namespace quorel::test
