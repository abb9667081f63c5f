#pragma once
// What the tests of a thread's first touch during another thread's library load wait with.

#include <fcntl.h>
#include <errno.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace quorel::test {

// Waits for the condition for up to 20 s (a loaded machine may be slow to run a new thread).
template <class Condition>
bool within20s(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets a library waiting in its load for one byte from the FIFO go on; true when one waited. The
// library marks that it holds the load before it opens the FIFO, so where the mark was seen its
// reader may come a moment later and is waited for (20 s at most). Without a reader nothing is
// written and nothing waits.
inline bool letTheLoadGoOn(const std::string& fifo, bool marked) {
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0 && marked)
        within20s([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0 || errno != ENXIO; });
    if (writer < 0) return false;
    const char byte = 1;
    const bool written = write(writer, &byte, 1) == 1;
    close(writer);
    return written;
}

}  // namespace quorel::test
