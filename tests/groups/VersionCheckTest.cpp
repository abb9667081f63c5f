// The version check: the answer's parser and the three messages without a network, and the
// request against a real HTTP server on 127.0.0.1.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "groups/VersionCheck.h"
#include "tests/groups/CatalogServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

constexpr const char* latest = "Version Check\nThis is the latest version";
constexpr const char* unreleased = "Version Check\nThis is an unreleased version!";

TEST(VersionCheck, TheAnswerIsComparedAsTwoNumbers) {
    struct Case {
        const char* body;
        std::string message;
    };
    const Case cases[] = {
        {"0.9767", latest},
        {"0.9800", "Version Check\nNew version available : 0.9800"},
        {"1.0", "Version Check\nNew version available : 1.0"},
        {"0.9700", unreleased},
        // The minor part is a number: 977 is older than 9767.
        {"0.977", unreleased},
        // A trailing line break is part of what is shown.
        {"0.9800\n", "Version Check\nNew version available : 0.9800\n"},
        // Anything else is no version text and shows nothing.
        {"", ""},
        {"09767", ""},
        {"<html>1.0</html>", ""},
        {"0.9800 beta", ""},
        {".5", ""},
        {"0.", ""},
        {"99999999999.1", ""},
        {"0.9800\n                                                                          ", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(versionCheckMessage(c.body), c.message) << c.body;
}

TEST(VersionCheck, TheAddressNamesThisPlatform) {
    ScopedPreferences prefs;
    EXPECT_EQ(versionCheckURL(), "https://update.quorel.com/versions/dorvellinuxvst2");
    writeConfigString(pref::applicationUpdateServer.name, "http://127.0.0.1:9");
    EXPECT_EQ(versionCheckURL(), "http://127.0.0.1:9/versions/dorvellinuxvst2");
}

TEST(VersionCheck, OnlyAVersionTextWithStatus200IsAnAnswer) {
    TempFolder folder;
    std::filesystem::create_directories(folder.file("versions"));
    writeText(folder.file("versions/dorvellinuxvst2"), "0.9800");
    writeText(folder.file("versions/dorvel-long"), std::string(100, '1') + ".1");
    CatalogServer server(folder.str());
    if (!server.running()) GTEST_SKIP() << "python3 is needed for the test server";
    LogCapture log;

    EXPECT_EQ(runVersionCheck(server.url("versions/dorvellinuxvst2")),
              "Version Check\nNew version available : 0.9800");
    // An error page is no answer, whatever it holds.
    EXPECT_EQ(runVersionCheck(server.url("status/404/versions/dorvellinuxvst2")), "");
    EXPECT_EQ(runVersionCheck(server.url("status/500/x")), "");
    // A body beyond a version text's length is refused while it arrives.
    EXPECT_EQ(runVersionCheck(server.url("versions/dorvel-long")), "");
    // Nobody listening: only the log hears of it.
    EXPECT_EQ(runVersionCheck("http://127.0.0.1:1/versions/dorvellinuxvst2"), "");
    bool logged = false;
    for (const std::string& line : log.texts()) logged = logged || line.find("VersionCheck - CURLCode: 7") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace quorel::test
