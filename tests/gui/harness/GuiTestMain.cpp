// The main of every GUI test binary: a private HOME and XDG folders, GDK's X11 backend, and
// wxWidgets started on the display by the editor runtime when there is one, every test skipped
// when there is none. Toolkit log lines go to stderr and a failed toolkit assertion fails the
// running test.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/log.h>
#if defined(DORVEL_SANITIZE_ADDRESS)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/MessageBox.h"
#include "gui/widgets/GuiServices.h"
#include "platform/ui/toolkit/ToolkitRuntime.h"
#include "tests/gui/harness/GuiTestSupport.h"
#include "tests/gui/harness/PrivateDisplay.h"

namespace quorel::test {
bool g_hasDisplay = false;
bool hasDisplay() { return g_hasDisplay; }
}  // namespace quorel::test

namespace {

void failOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    ADD_FAILURE() << "wx assertion " << condition.utf8_string() << " (" << message.utf8_string() << ") in "
                  << function.utf8_string() << " at " << file.utf8_string() << ":" << line;
}

std::string makePrivateHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dorvel-gui-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    for (const char* sub : {"data", "config", "cache", "runtime"})
        std::filesystem::create_directories(pattern + "/" + sub);
    std::filesystem::permissions(pattern + "/runtime", std::filesystem::perms::owner_all);
    setenv("HOME", pattern.c_str(), 1);
    setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (pattern + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (pattern + "/runtime").c_str(), 1);
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const bool listing = GTEST_FLAG_GET(list_tests);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    const std::string home = listing ? std::string() : makePrivateHome();

    quorel::installGuiServices();
    quorel::setMessagePresenter([](const std::string& text, int) {
        quorel::test::shownMessages().push_back(text);
        return 0;
    });

    // With DORVEL_OWN_DISPLAY set the binary runs on an X server of its own, beside others.
    if (!listing && getenv("DORVEL_OWN_DISPLAY") != nullptr && !quorel::test::startPrivateDisplay())
        std::fprintf(stderr, "Xvfb did not start: the tests run on the shared display, if any\n");

    // The toolkit starts as the plug-in's editor runtime starts it, and like there stays up.
    const char* display = getenv("DISPLAY");
    if (!listing && display != nullptr && *display != '\0') {
        if (quorel::ui::toolkitRuntime().start()) {
            quorel::test::g_hasDisplay = true;
            delete wxLog::SetActiveTarget(new wxLogStderr);
            wxSetAssertHandler(failOnAssert);
        } else {
            std::fprintf(stderr, "wxWidgets did not start on DISPLAY=%s; GUI tests are skipped\n", display);
        }
    }

    // Without a display not one test runs: a test that does not ask for the display itself would
    // crash the whole binary inside the toolkit.
    if (!listing && !quorel::test::g_hasDisplay) {
        std::printf("%s (%d tests)\n", quorel::test::noDisplaySkip, testing::UnitTest::GetInstance()->total_test_count());
        GTEST_FLAG_SET(filter, "-*");
    }
    const int result = RUN_ALL_TESTS();

    if (!home.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
#if defined(DORVEL_SANITIZE_ADDRESS)
    // The toolkit stays up, as in a host: what it keeps is reachable now, and only becomes
    // unreachable when the libraries' static destructors drop their lists at exit.
    __lsan_do_leak_check();
#endif
    return result;
}
