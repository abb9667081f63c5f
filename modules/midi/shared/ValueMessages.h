#pragma once
// What the creators and extractors share: the cap on messages a creator sends per block, the
// trigger rule, the 7-bit and 14-bit value conversions, and the walk of an extractor over the
// runs and events of a block.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/MIDIEvent.h"
#include "engine/DSPInfo.h"

namespace quorel::midi {

// At most 1042 messages a second, counted per block: the messages per block rounded up, at
// least one (13 at 44100 Hz with 512-sample blocks, 2 at 48000 Hz with 64, 1 at 96000 Hz with 32).
inline int32_t messageCap(const DSPInfo* settings) {
    if (settings == nullptr || !(settings->sampleRate > 0.0) || settings->blockSize == 0) return 1;
    const double cap = std::ceil(1042.0 / (settings->sampleRate / static_cast<double>(settings->blockSize)));
    if (!(cap >= 1.0)) return 1;
    return cap > 1048576.0 ? 1048576 : static_cast<int32_t>(cap);
}

// A trigger fires when its value truncated toward zero is 1: from 1.0 up to, not including, 2.0.
inline bool triggerFires(double x) { return x >= 1.0 && x < 2.0; }

// 127 x + 0.5 truncated, held to 0..127; false for not a number.
inline bool sevenBitClamped(double x, int32_t& v) {
    const double scaled = 127.0 * x + 0.5;
    if (std::isnan(scaled)) return false;
    v = scaled <= 0.0 ? 0 : scaled >= 127.0 ? 127 : static_cast<int32_t>(scaled);
    return true;
}

// 127 x + 0.5 truncated when the result lies in 0..127.
inline bool sevenBitWithin(double x, int32_t& v) {
    const double scaled = 127.0 * x + 0.5;
    if (!(scaled > -1.0 && scaled < 128.0)) return false;
    v = static_cast<int32_t>(scaled);
    return v >= 0 && v <= 127;
}

// 16383 x + 0.5 truncated when the result lies in 0..16383.
inline bool fourteenBitWithin(double x, int32_t& v) {
    const double scaled = 16383.0 * x + 0.5;
    if (!(scaled > -1.0 && scaled < 16384.0)) return false;
    v = static_cast<int32_t>(scaled);
    return v >= 0 && v <= 16383;
}

// Walks a block of time-ordered events: onRun(start, length) for each run of samples between
// them, onEvent(event, index) for each event at its offset. An offset before the previous
// event's or beyond the block is taken as the nearest place inside that order, so that runs cover
// every sample of the block exactly once and no run reaches beyond it.
template <class OnEvent, class OnRun>
void walkBlock(const std::vector<MIDIEvent>& events, uint32_t blockLength, OnEvent onEvent, OnRun onRun) {
    uint32_t position = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const int64_t offset = events[i].sampleOffset;
        const uint32_t at = offset <= position ? position : offset >= blockLength ? blockLength
                                                                                     : static_cast<uint32_t>(offset);
        if (at > position) onRun(position, at - position);
        position = at;
        onEvent(events[i], i);
    }
    if (position < blockLength) onRun(position, blockLength - position);
}

}  // namespace quorel::midi
