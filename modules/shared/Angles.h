#pragma once
// The angles the audio and control code share, in radians. Each is pi scaled by a power of two,
// so each is the correctly rounded double of its exact value.

#include <numbers>

namespace quorel::math {

inline constexpr double pi = std::numbers::pi;
inline constexpr double halfPi = pi / 2.0;
inline constexpr double quarterPi = pi / 4.0;
inline constexpr double twoPi = 2.0 * pi;

}  // namespace quorel::math
