#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "base/PluginLog.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Threads that keep logging until stopped; `lines` counts the lines they have asked for.
class BusyWriters {
public:
    explicit BusyWriters(int count) {
        for (int t = 0; t < count; ++t)
            threads.emplace_back([this] {
                while (!stop.load()) {
                    logInfo() << "busy writer line";
                    lines.fetch_add(1);
                }
            });
    }
    ~BusyWriters() {
        stop.store(true);
        for (auto& thread : threads) thread.join();
    }
    // Waits (with a generous deadline) until `more` further lines have been attempted.
    bool waitForMore(long more) {
        const long target = lines.load() + more;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (lines.load() < target)
            if (std::chrono::steady_clock::now() > deadline) return false;
            else std::this_thread::yield();
        return true;
    }

private:
    std::atomic<bool> stop{false};
    std::atomic<long> lines{0};
    std::vector<std::thread> threads;
};

TEST(PluginLogClosing, ClosingLinesAreLastAndLaterLinesNeverReachAnotherFile) {
    test::TempFolder folder;
    const std::string path = folder.file("dorvelpluginVSTHost.log");
    const std::string other = folder.file("unrelated.txt");
    int otherFd = -1;
    {
        PluginLog log(path, "Host");
        BusyWriters writers(4);
        ASSERT_TRUE(writers.waitForMore(2000));
        log.close();
        // A file opened now most likely gets the log's old descriptor number.
        otherFd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(otherFd, 0);
        ASSERT_TRUE(writers.waitForMore(2000));
    }
    ::close(otherFd);

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GT(lines.size(), 8u);
    std::regex whole(R"(^I:\d+:\d+:.*$)");
    for (auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
    EXPECT_EQ(test::LogCapture::textOf(lines[lines.size() - 2]), std::string(78, '-'));
    EXPECT_EQ(test::LogCapture::textOf(lines.back()).rfind(path + " closed on: ", 0), 0u);
    // The header is whole: no writer's line got between its lines.
    EXPECT_EQ(test::LogCapture::textOf(lines[3]), "Host path: Host");
    EXPECT_EQ(test::LogCapture::textOf(lines[5]), std::string(79, '-'));

    struct stat status;
    ASSERT_EQ(::stat(other.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
}

}  // namespace
}  // namespace quorel
