#pragma once
// The local date and time that names files which must not overwrite others,
// "%Y-%m-%d_%H-%M-%S", from a clock that tests replace.

#include <ctime>
#include <string>

namespace quorel::datestamp {

using WallClock = std::time_t (*)();

// Null puts the system clock back.
void setWallClock(WallClock clock);
std::string now();

}  // namespace quorel::datestamp
