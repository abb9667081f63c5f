#pragma once
// What the log says of a hosted plug-in that hangs or crashes, read the same way for every
// hosting kind: the idle side's line during one block that hangs, and the entry lines in order.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hosting/HostedPluginWatch.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {

// How long a test plug-in is asked to hang in process: past the idle side's limit, not by much.
inline int hangMilliseconds() { return static_cast<int>(HostedPluginWatch::stuckProcessSeconds * 1000) + 700; }

inline std::string stuckLine(const std::string& name) {
    return "Plug-in \"" + name + "\" has not returned from process for 5 s";
}

inline size_t linesWith(const LogCapture& log, const std::string& text) {
    size_t count = 0;
    for (const std::string& line : log.texts()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

struct HangSeen {
    bool namedWhileHanging = false;  // the line was there before the block returned
    size_t lines = 0;                // how many such lines, a block and a beat after it included
};

// Runs one block that hangs on a thread standing in for the audio thread, while this thread
// beats the idle side every 20 ms, as the heartbeat does; then one block more and a beat.
inline HangSeen watchHangingBlock(const LogCapture& log, const std::string& name, const std::function<void()>& block,
                                  const std::function<void()>& idleBeat) {
    const std::string stuck = stuckLine(name);
    HangSeen seen;
    std::atomic<bool> returned{false};
    std::thread audio([&] {
        block();
        returned.store(true);
    });
    while (!returned.load()) {
        idleBeat();
        if (!seen.namedWhileHanging && linesWith(log, stuck) > 0) seen.namedWhileHanging = !returned.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    audio.join();
    idleBeat();
    block();
    idleBeat();
    seen.lines = linesWith(log, stuck);
    return seen;
}

// The calls of the entry lines for the name and path, in order, with "(answered)" where a line
// holding one of the answers (what the host logs once a call returned) came.
inline std::vector<std::string> enteredCalls(const LogCapture& log, const std::string& name, const std::string& path,
                                             const std::vector<std::string>& answers = {}) {
    const std::string entry = "Entering plug-in \"" + name + "\" (" + path + "): ";
    std::vector<std::string> calls;
    for (const std::string& line : log.texts()) {
        if (line.rfind(entry, 0) == 0) {
            calls.push_back(line.substr(entry.size()));
            continue;
        }
        for (const std::string& answer : answers)
            if (line.find(answer) != std::string::npos) {
                calls.push_back("(answered)");
                break;
            }
    }
    return calls;
}

}  // namespace quorel::test
