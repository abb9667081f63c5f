#pragma once
// What the filter modules share: the cable test of an input.

#include <vector>

#include "core/Dorvel.h"

namespace quorel::filters {

// True when sample input `index` of the port list has at least one cable.
bool hasCable(const std::vector<ChannelInfo>& inputs, uint32_t index);

}  // namespace quorel::filters
