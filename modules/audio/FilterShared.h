#pragma once
// What the filter modules share: the numeric constants and the cable test of an input.

#include <vector>

#include "core/Dorvel.h"

namespace quorel::filters {

inline constexpr double pi = 3.141592653589793;
inline constexpr double halfPi = 1.5707963267948966;
inline constexpr double twoPi = 6.283185307179586;

// True when sample input `index` of the port list has at least one cable.
bool hasCable(const std::vector<ChannelInfo>& inputs, uint32_t index);

}  // namespace quorel::filters
