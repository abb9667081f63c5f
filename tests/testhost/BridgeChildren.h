#pragma once
// The bridge's tests: whether this process runs the builds bridged, the bridge's children as /proc
// shows them, and the stereo effect build loaded bridged.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/bridge/ProcessLink.h"
#include "tests/support/FileText.h"
#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace quorel::test {

inline bool bridgeForced() {
    const char* forced = std::getenv("DORVEL_BRIDGE");
    return forced != nullptr && std::strcmp(forced, "1") == 0;
}

#define DORVEL_REQUIRE_BRIDGE()                                                                         \
    do {                                                                                                \
        DORVEL_REQUIRE_PLUGIN_BUILDS();                                                                 \
        if (!quorel::test::bridgeForced()) GTEST_SKIP() << "runs with DORVEL_BRIDGE=1 set (ctest runs it as Bridged.*)"; \
    } while (false)

// The processes whose parent is `parent`, from /proc.
inline std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string text = readFile((entry.path() / "stat").string());
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// This process's bridge children (their program is dorvel-bridge).
inline std::vector<pid_t> bridgeChildren(pid_t parent = ::getpid()) {
    std::vector<pid_t> found;
    for (pid_t pid : childrenOf(parent)) {
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (!error && program.filename() == "dorvel-bridge") found.push_back(pid);
    }
    return found;
}

// A process's threads as /proc shows them: each one's kernel id and name ("dorvel-audio"); none
// once the process is gone.
inline std::vector<std::pair<pid_t, std::string>> processThreads(pid_t pid) {
    std::vector<std::pair<pid_t, std::string>> threads;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string name = readFile((task.path() / "comm").string());
        if (!name.empty() && name.back() == '\n') name.pop_back();
        threads.emplace_back(static_cast<pid_t>(std::stol(task.path().filename().string())), name);
    }
    return threads;
}

// The state letter of a process as /proc shows it ('T' stopped), 0 once it is gone.
using quorel::bridge::processState;

// The stereo effect build loaded into `host`, bridged: its one process is `child`.
inline void loadBridgedEffect(TestHost& host, pid_t& child) {
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    const std::vector<pid_t> children = bridgeChildren();
    ASSERT_EQ(children.size(), 1u) << "the build did not start its own process";
    child = children[0];
}

}  // namespace quorel::test
