/*
 * Checks the log through what it leaves behind: a test opens a PluginLog, writes with the global
 * logInfo and logError, then reads the result back line by line. Where the outcome depends on
 * which process opens the file, the test forks children, waits for their exit and compares the
 * message lines in the files. Tests of single lines use a LogCapture instead of a file of their
 * own. The message box tests belong here because error messages also go to the log.
 */
#include "base/PluginLog.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "base/MessageBox.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// A file that cannot be opened gives an empty vector, just as an empty file does, so callers check
// the number of lines or their texts.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> result;
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

TEST(PluginLog, PathRules) {
    // The first folder is taken and the second plays no part in the result.
    EXPECT_EQ(PluginLog::choosePath({"/data/user", "/data/local"}, "Host"), "/data/user/dorvelpluginVSTHost.log");
    EXPECT_EQ(PluginLog::choosePath({"/data/user"}, ""), "/data/user/dorvelpluginVST.log");
    // Capturing starts only here, so the output of the two calls above is not part of the check.
    testing::internal::CaptureStdout();
    EXPECT_EQ(PluginLog::choosePath({}, "Host"), "dorvelplugin.log");
    EXPECT_EQ(PluginLog::choosePath({""}, "Host"), "dorvelplugin.log");
    // Two calls give two notices: the fallback is reported on every call, not once per process.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "log location fallback\nlog location fallback\n");
}

TEST(PluginLog, HeaderLinesAndClosing) {
    test::TempFolder folder;
    std::string path = PluginLog::choosePath({folder.str()}, "Host");
    {
        PluginLog log(path, "Host");
        // The pieces streamed in one statement, the number included, end up in a single line,
        // checked as text(6) below.
        logError() << "something " << 42 << " failed";
        log.close();
        logInfo() << "after close";  // dropped
    }
    auto lines = readLines(path);
    // Six header lines, one message and two closing lines make nine; a line written after close()
    // would make ten.
    ASSERT_EQ(lines.size(), 9u);
    std::regex format(R"(^[IE]:\d+:\d+:.*$)");
    for (auto& line : lines) EXPECT_TRUE(std::regex_match(line, format)) << line;
    auto text = [&](size_t i) { return test::LogCapture::textOf(lines[i]); };
    EXPECT_TRUE(std::regex_match(text(0), std::regex(R"(g_pluginStream:0x[0-9a-f]+)"))) << text(0);
    // rfind with position 0 looks at the start of the text alone, so this is a starts-with test
    // that leaves the time after the prefix open.
    EXPECT_EQ(text(1).rfind(path + " opened on: ", 0), 0u);
    EXPECT_EQ(text(2), std::string(79, '-'));
    EXPECT_EQ(text(3), "Host path: Host");
    EXPECT_TRUE(std::regex_match(text(4), std::regex(R"(Quorel Dorvel 0\.9767 \( built: [A-Z][a-z]{2} \d{1,2} \d{4} \) log file)")))
        << text(4);
    EXPECT_EQ(text(5), std::string(79, '-'));
    // The level letter is read from the raw line because text() gives only what follows the level
    // and the two numbers.
    EXPECT_EQ(lines[6].substr(0, 2), "E:");
    EXPECT_EQ(text(6), "something 42 failed");
    // The closing rule has 78 dashes while the header's rules have 79, which tells the two apart.
    EXPECT_EQ(text(7), std::string(78, '-'));
    EXPECT_EQ(text(8).rfind(path + " closed on: ", 0), 0u);
}

TEST(PluginLog, NoHostNameMeansNoHostLineAndReopeningInTheProcessKeepsTheLines) {
    test::TempFolder folder;
    std::string path = PluginLog::choosePath({folder.str()}, "");
    {
        // A start-up that failed: its reason, then the exit handler's closing.
        PluginLog first(path, "");
        logError() << "first run failed";
        // Closes the log while its object still lives, so the destructor then meets a log that is
        // already closed and must not add a second pair of closing lines.
        closeLogFile(&first);
    }
    {
        PluginLog second(path, "");
        logInfo() << "second run";
    }
    auto lines = readLines(path);
    // The first log leaves five header lines, one message and two closing lines, so 8. The second
    // adds five header lines and one message, so 14. It is never closed explicitly, and the count
    // shows that its destructor writes no closing lines.
    ASSERT_EQ(lines.size(), 14u);
    for (auto& line : lines) EXPECT_EQ(line.find("Host path: "), std::string::npos);
    auto text = [&](size_t i) { return test::LogCapture::textOf(lines[i]); };
    EXPECT_EQ(text(5), "first run failed");
    // Index 8 is the first line after the first log's eight, where the second header has to begin.
    EXPECT_EQ(text(8).rfind("g_pluginStream:", 0), 0u);
    EXPECT_EQ(text(13), "second run");
}

// Runs body in a process of its own that holds none of this process's descriptors but `keep` (as
// a host process started afresh would); answers the process id.
pid_t logInFreshProcess(const std::function<void()>& body, int keep = -1) {
    // Descriptors inherited through fork would make the child look like a part of this process to
    // anything that depends on who holds the file, hence the closing below.
    const pid_t child = ::fork();
    if (child != 0) return child;
    // The two calls close everything from 3 up except keep: with keep 7 they close 3 to 6 and then
    // 8 upwards. With keep at 3 or below the first range would be empty and is left out.
    // Descriptors 0 to 2 stay open.
    if (keep > 3) ::close_range(3, static_cast<unsigned>(keep) - 1, 0);
    ::close_range(static_cast<unsigned>(std::max(keep, 2)) + 1, ~0u, 0);
    // The child leaves through _exit afterwards, so it never returns into the test runner and
    // skips the exit handlers and static destructors it inherited.
    body();
    ::_exit(0);
}

// Blocks until the child has ended and collects it. A child killed by a signal fails the WIFEXITED
// test and gives false.
bool exitedWell(pid_t child) {
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The texts of the lines of the test's runs in the file, in order.
std::vector<std::string> runTexts(const std::string& path) {
    std::vector<std::string> result;
    // Header and closing lines are passed over by looking for " run", so a message must contain
    // that word with a space before it to be seen here.
    for (const std::string& line : readLines(path))
        if (line.find(" run") != std::string::npos) result.push_back(test::LogCapture::textOf(line));
    return result;
}

TEST(PluginLog, ANewProcessEmptiesTheFileOnlyWhenNoOtherProcessHoldsIt) {
    test::TempFolder folder;
    const std::string path = PluginLog::choosePath({folder.str()}, "Host");
    auto run = [&](const char* text) {
        // The returned lambda holds path by reference but copies the text pointer, since text is a
        // parameter that is gone once the outer lambda returns.
        return [&path, text] {
            PluginLog log(path, "Host");
            logInfo() << text;
            log.close();
        };
    };
    auto texts = [&] { return runTexts(path); };
    // One after the other: the later process begins the file afresh.
    ASSERT_TRUE(exitedWell(logInFreshProcess(run("early run"))));
    ASSERT_TRUE(exitedWell(logInFreshProcess(run("later run"))));
    EXPECT_EQ(texts(), std::vector<std::string>{"later run"});

    // At the same time: the second process writes on after the first's lines, and the first's
    // lines after the second's start keep coming.
    int pipeEnds[2];
    // The pipe keeps the holder's log open for as long as the test wants: the holder blocks in
    // read until the parent writes a byte.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Only the read end is kept in the child. Its copy of the write end is closed, so the read
    // also returns if the parent goes away.
    const pid_t holder = logInFreshProcess([&] {
        PluginLog log(path, "Host");
        logInfo() << "holder's first run";
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(pipeEnds[0], &byte, 1);
        logInfo() << "holder's last run";
        log.close();
    }, pipeEnds[0]);
    // The holder has begun its log once its first line is there.
    auto holderBegan = [&] { return texts() == std::vector<std::string>{"holder's first run"}; };
    // Polls up to 5000 times with a pause of a millisecond, so a holder that never starts fails
    // the test after some seconds instead of hanging it.
    for (int i = 0; i < 5000 && !holderBegan(); ++i) ::usleep(1000);
    ASSERT_TRUE(holderBegan());
    ASSERT_TRUE(exitedWell(logInFreshProcess(run("second run"))));
    // The holder is released only after the second process has ended, which fixes the order of the
    // three lines expected below.
    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    ASSERT_TRUE(exitedWell(holder));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // The holder's last line follows the second process's line, so it was added at the current end
    // of the file and not at the place where the holder had stopped writing.
    EXPECT_EQ(texts(), (std::vector<std::string>{"holder's first run", "second run", "holder's last run"}));
}

TEST(PluginLog, ANewSessionKeepsTheLastSessionsLogOnceBesideItsOwn) {
    test::TempFolder folder;
    const std::string path = PluginLog::choosePath({folder.str()}, "Host");
    const std::string kept = PluginLog::keptPath(path);
    EXPECT_EQ(kept, folder.file("dorvelpluginVSTHost.previous.log"));
    EXPECT_EQ(PluginLog::keptPath("dorvelplugin.log"), "dorvelplugin.previous.log");
    auto session = [&](const char* text, bool crash) {
        return [&path, text, crash] {
            PluginLog log(path, "Host");
            logInfo() << text;
            if (crash) ::_exit(0);  // no closing lines, as a host that crashed leaves its log
            log.close();
        };
    };
    // The crashing session also leaves with status 0, so exitedWell holds for it; the crash is
    // played only by the skipped close().
    ASSERT_TRUE(exitedWell(logInFreshProcess(session("crashed run", true))));
    ASSERT_TRUE(exitedWell(logInFreshProcess(session("next run", false))));
    EXPECT_EQ(runTexts(kept), std::vector<std::string>{"crashed run"});
    ASSERT_FALSE(readLines(kept).empty());
    EXPECT_EQ(test::LogCapture::textOf(readLines(kept).front()).rfind("g_pluginStream:", 0), 0u)
        << "the kept file begins with the crashed session's header";
    EXPECT_EQ(runTexts(path), std::vector<std::string>{"next run"});

    // One file is kept: the session before the last replaces it.
    ASSERT_TRUE(exitedWell(logInFreshProcess(session("third run", false))));
    // The crashed session's text is gone from the kept file, so sessions do not pile up in it.
    EXPECT_EQ(runTexts(kept), std::vector<std::string>{"next run"});
    EXPECT_EQ(runTexts(path), std::vector<std::string>{"third run"});
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.str()))
        files.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no particular order, so the names are sorted before the
    // comparison. The exact list also rules out further copies.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"dorvelpluginVSTHost.log", "dorvelpluginVSTHost.previous.log"}));
}

TEST(PluginLog, UnopenableFileDropsLinesSilently) {
    // The log cannot create its file here, yet construction must not throw, and writing and
    // closing must pass without effect.
    PluginLog log("/nonexistent-folder/x/dorvelplugin.log", "Host");
    EXPECT_FALSE(log.isOpen());
    logError() << "dropped";
    log.close();
}

TEST(PluginLog, ThreadIdAndConcurrentLinesStayWhole) {
    test::LogCapture capture;
    constexpr int threads = 4, perThread = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) logInfo() << "writer " << t << " line " << i << " end";
        });
    for (auto& w : writers) w.join();
    auto texts = capture.texts("I:");
    // Four threads with 200 lines each give 800; a lost, split or merged line would change the
    // count or fail the pattern below.
    ASSERT_EQ(texts.size(), static_cast<size_t>(threads * perThread));
    std::regex whole(R"(writer \d line \d+ end)");
    for (auto& t : texts) ASSERT_TRUE(std::regex_match(t, whole)) << t;

    logInfo() << "mine";
    auto last = capture.lines().back();
    // The id starts at offset 2, after the level letter and its colon, and runs to the next colon:
    // in "I:1234:5:mine" that colon is at 6, so 4 characters are taken.
    EXPECT_EQ(last.substr(2, last.find(':', 2) - 2), std::to_string(static_cast<unsigned long long>(pthread_self())));
}

TEST(PluginLog, OverlongLineIsCutNotOverrun) {
    test::LogCapture capture;
    logInfo() << std::string(10000, 'x');
    auto texts = capture.texts();
    // One line must come out: the excess is dropped, not carried over into a second line. The
    // bounds below leave the exact limit open.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_GT(texts[0].size(), 1000u);
    EXPECT_LT(texts[0].size(), 2048u);
}

TEST(MessageBox, ErrorsAreLoggedAndPresented) {
    test::LogCapture capture;
    std::vector<std::pair<std::string, int>> shown;
    setMessagePresenter([&](const std::string& text, int level) {
        shown.emplace_back(text, level);
        return 5;
    });
    // The 5 is the presenter's own answer, handed through to the caller of showMessage.
    EXPECT_EQ(showMessage("bad link", MessageError), 5);
    EXPECT_EQ(showMessage("just so you know", MessageInformation), 5);
    // Without a presenter showMessage answers 0, but an error still reaches the log.
    setMessagePresenter(nullptr);
    EXPECT_EQ(showMessage("nobody shows this", MessageError), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].second, MessageInformation);
    // Errors are logged with or without a presenter, while the information message was presented
    // and left no line at either level.
    EXPECT_EQ(capture.texts("E:"), (std::vector<std::string>{"bad link", "nobody shows this"}));
    EXPECT_TRUE(capture.texts("I:").empty());
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

// A line break becomes a space, so one logged message stays one line and readers that split the
// file by lines do not meet a line without its prefix.
TEST(PluginLog, LineBreaksInsideATextStayOneLine) {
    test::LogCapture capture;
    logError() << "Circular link detected\nWill not link parameters";
    EXPECT_EQ(capture.texts("E:"), std::vector<std::string>{"Circular link detected Will not link parameters"});
}

}  // namespace
}  // namespace quorel
