#pragma once
// An X server of the test binary's own (Xvfb, which picks a free display number itself), so that
// binaries which click and read pixels back can run side by side without taking each other's
// pointer, focus or pixels. The server ends with the process, also when the process dies.

#include <string>

namespace quorel::test {

// Starts Xvfb with a screen of the size and sets DISPLAY to it; false (DISPLAY unchanged) when
// Xvfb cannot be started.
bool startPrivateDisplay(const std::string& screen = "1600x1200x24");

}  // namespace quorel::test
