// Every GUI test binary of the build, started without a display and with a display that cannot be
// reached: it skips all its tests with the harness's line and ends cleanly, whether or not each
// test asks for the display itself.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gui/harness/GuiTestSupport.h"

namespace quorel::test {
namespace {

namespace fs = std::filesystem;

// The GUI test binaries beside this one.
std::vector<fs::path> guiTestBinaries() {
    std::error_code error;
    const fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    std::vector<fs::path> binaries;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind("test_gui_", 0) == 0 && entry.is_regular_file() &&
            ::access(entry.path().c_str(), X_OK) == 0)
            binaries.push_back(entry.path());
    return binaries;
}

// What the command prints (both streams) and its exit status, -1 when it did not exit.
int run(const std::string& command, std::string& text) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[1024];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WithoutADisplay, EveryGuiTestBinarySkipsAllItsTestsAndEndsCleanly) {
    REQUIRE_DISPLAY();  // as it is run by the suite, so that the binaries it starts do not start it again
    const std::vector<fs::path> binaries = guiTestBinaries();
    ASSERT_GE(binaries.size(), 2u) << "no GUI test binaries beside this one";
    // :4711 has no server here (xvfb-run picks numbers from 99 up).
    for (const char* environment : {"-u DISPLAY", "DISPLAY=:4711"})
        for (const fs::path& binary : binaries) {
            std::string text;
            const int status = run("env -u DORVEL_OWN_DISPLAY " + std::string(environment) + " '" + binary.string() + "'", text);
            const std::string what = binary.filename().string() + " with " + environment + ", ending in:\n" +
                                     text.substr(text.size() - std::min<size_t>(text.size(), 1500));
            EXPECT_EQ(status, 0) << what;
            EXPECT_NE(text.find(noDisplaySkip), std::string::npos) << what;
            EXPECT_EQ(text.find("[ RUN      ]"), std::string::npos) << "a test ran: " << what;
        }
}

}  // namespace
}  // namespace quorel::test
