#pragma once
// What the creators and extractors share: the cap on messages a creator sends per block, the
// trigger rule, the 7-bit and 14-bit value conversions, and the walk of an extractor over the
// runs and events of a block.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/DorvelPorts.h"
#include "core/MIDIEvent.h"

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

// A discrete event's offset as a place in the block (the last sample for one beyond it).
inline int32_t offsetInBlock(uint32_t sampleOffset, uint32_t blockLength) {
    if (blockLength == 0) return 0;
    return static_cast<int32_t>(std::min(sampleOffset, blockLength - 1));
}

// The step's events of inputs 0 .. count - 1 become those inputs' last known events.
inline void latchInputs(const DiscreteTimeSlice& slice, const std::vector<std::vector<DiscreteEvent>>& inputs,
                        std::vector<DiscreteEvent>& latches, uint32_t count) {
    for (uint32_t port = 0; port < count && port < inputs.size() && port < latches.size(); ++port)
        if (slice.positions[port] >= 0 && static_cast<size_t>(slice.positions[port]) < inputs[port].size())
            latches[port] = inputs[port][static_cast<size_t>(slice.positions[port])];
}

// The value of the step's event of an input, or the fallback when it has none.
inline double stepValue(const DiscreteTimeSlice& slice, const std::vector<std::vector<DiscreteEvent>>& inputs,
                        uint32_t port, double fallback) {
    if (port >= inputs.size() || slice.positions[port] < 0) return fallback;
    const auto position = static_cast<size_t>(slice.positions[port]);
    return position < inputs[port].size() ? inputs[port][position].value : fallback;
}

// Walks a block of time-ordered events: onRun(start, length) for each run of samples between
// them, onEvent(event, index) for each event at its offset. An offset before the previous
// event's or beyond the block is taken as the nearest place inside that order, so that runs cover
// every sample of the block exactly once and no run reaches beyond it.
// MIDI and discrete events alike.
template <class Event, class OnEvent, class OnRun>
void walkBlock(const std::vector<Event>& events, uint32_t blockLength, OnEvent onEvent, OnRun onRun) {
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
