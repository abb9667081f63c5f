/*
 * Formats local time read through a clock function that may be swapped atomically between calls.
 */
#include "modules/files/DateStamp.h"

#include <atomic>

namespace quorel::datestamp {

namespace {
std::atomic<WallClock> clock{nullptr};
}

void setWallClock(WallClock c) { clock.store(c); }

std::string now() {
    // A single load keeps the null test and the call on the same pointer.
    const WallClock c = clock.load();
    const std::time_t t = c != nullptr ? c() : std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    return stamp;
}

}  // namespace quorel::datestamp
