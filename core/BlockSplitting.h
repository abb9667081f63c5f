#pragma once
// Cutting a block into runs of samples between timestamped events, so that a module can
// process sample-accurately: walk the items in order, process each run, apply each event.

#include <cstdint>
#include <vector>

#include "core/DiscreteEvent.h"
#include "core/MIDIEvent.h"

namespace quorel {

constexpr int32_t blockItemRun = 0;
constexpr int32_t blockItemEvent = 1;
// Longer stretches are cut into items of this length followed by the remainder.
constexpr int32_t maxBlockRunLength = 999999999;

struct MIDIBlockItem {
    int32_t kind = blockItemRun;
    MIDIEvent event;        // all zero in a run item
    int32_t runLength = 0;  // 0 in an event item
};

struct DiscreteBlockItem {
    int32_t kind = blockItemRun;
    DiscreteEvent event = DiscreteEvent::makeNoEvent();  // as it stands in a run item
    int32_t runLength = 0;  // 0 in an event item
};

static_assert(sizeof(MIDIBlockItem) == 56);
static_assert(sizeof(DiscreteBlockItem) == 176);

// The events must be in ascending offset order. Offsets are quantised down to a multiple of
// the granularity (1 keeps them). The item list is emptied first; reserve it off the audio
// thread. A badly sorted list or an event beyond the block logs an error and ends the split;
// no run ever reaches beyond the block length.
void splitBlockAtMIDIEvents(const std::vector<MIDIEvent>& events, std::vector<MIDIBlockItem>& items,
                            uint32_t blockLength, int32_t granularity);

void splitBlockAtDiscreteEvents(const std::vector<DiscreteEvent>& events, std::vector<DiscreteBlockItem>& items,
                                uint32_t blockLength);

}  // namespace quorel
