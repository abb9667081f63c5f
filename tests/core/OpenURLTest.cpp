/*
 * Checks that openURL passes a URL unchanged to the desktop's handler and refuses text that is not
 * a URL. The fixture puts a small recording script ahead of the real handler on PATH, and the test
 * then waits for the file it writes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/OpenURL.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

bool waitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A stand-in URL handler found first on PATH, which records the URL it was given.
class FakeHandler : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        const std::string script = folder.file("xdg-open");
        // The script writes to a temporary name and then renames it, so waitForFile cannot see a
        // half-written URL. The stream is a temporary and is closed at the end of this statement,
        // before the script can be run.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << folder.file("url.tmp") << "'\nmv '"
                              << folder.file("url.tmp") << "' '" << folder.file("url") << "'\n";
        ASSERT_EQ(chmod(script.c_str(), 0755), 0);
        setenv("PATH", (folder.str() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    std::string openedURL() {
        if (!waitForFile(folder.file("url"))) return "(not opened)";
        std::ifstream in(folder.file("url"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TempFolder folder;
    std::string oldPath;
};

TEST_F(FakeHandler, HandsTheURLToTheDesktopHandlerLiterally) {
    test::LogCapture capture;
    // A shell would expand this text and create the file "injected"; ${IFS} supplies the space
    // that openURL would refuse. The missing file is checked after the handler has run, when any
    // expansion would have happened.
    const std::string url = "https://example.org/a?b=1&c=$(touch${IFS}" + folder.file("injected") + ")'\"";
    openURL(url);
    EXPECT_EQ(openedURL(), url);
    EXPECT_NE(access(folder.file("injected").c_str(), F_OK), 0);
    EXPECT_TRUE(capture.texts("E:").empty());
}

TEST(OpenURL, NonURLTextIsRefusedWithAnError) {
    test::LogCapture capture;
    openURL("");
    openURL("http://example.org/\xC3\xA9");
    openURL("http://example.org/a b");
    // A handler would take a leading dash as an option. Each of the four texts logs one error.
    openURL("--help");
    EXPECT_EQ(capture.texts("E:").size(), 4u);
}

}  // namespace
}  // namespace quorel
