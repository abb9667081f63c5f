/*
 * Matches a port by its index within the sample kind; no such port means no cable.
 */
#include "modules/audio/FilterShared.h"

namespace quorel::filters {

bool hasCable(const std::vector<ChannelInfo>& inputs, uint32_t index) {
    for (const ChannelInfo& port : inputs)
        if (port.kind == portSample && port.indexInKind == index) return port.connectionCount > 0;
    return false;
}

}  // namespace quorel::filters
