#pragma once
// What the audio and control modules share about their ports: the texts of their names and the
// cable test of an input.

#include <cstdint>
#include <string>
#include <vector>

#include "core/DorvelPorts.h"

namespace quorel {

class DSPInfo;

// " [0, " + the value in the general format with six significant digits + "]", locale-free:
// the tail of a port name that shows a frequency range. 22050 gives " [0, 22050]", 5512.5 gives
// " [0, 5512.5]".
std::string frequencyRangeSuffix(double upperLimit);

// The translated base text followed by the Nyquist range of the settings (none without settings).
std::string frequencyPortName(const char* text, const DSPInfo* settings);

// True when sample input `index` (counted among the sample inputs) has at least one cable.
// Inline: processes ask it every block.
inline bool hasCable(const std::vector<ChannelInfo>& inputs, uint32_t index) {
    for (const ChannelInfo& port : inputs)
        if (port.kind == portSample && port.indexInKind == index) return port.connectionCount > 0;
    return false;
}

}  // namespace quorel
