/*
 * Turns a block length and a list of timestamped events into a flat item list that alternates
 * stretches of samples with the events between them. Both public functions feed one shared
 * template and differ in how an event's offset becomes a position. A running position carries the
 * end of the last cut, so events have to arrive in ascending order. With length 64 and events at
 * 10, 10 and 30, the result is run 10, event, event, run 20, event, run 34.
 */
#include "core/BlockSplitting.h"

#include "base/PluginLog.h"

namespace quorel {

namespace {

template <typename Item>
Item runItem(int64_t length) {
    Item item;
    item.kind = blockItemRun;
    item.runLength = static_cast<int32_t>(length);
    return item;
}

template <typename Item>
void emitRuns(std::vector<Item>& items, int64_t length) {
    // A zero length adds nothing, so events sharing a position sit side by side with no empty run
    // between them.
    while (length > maxBlockRunLength) {
        items.push_back(runItem<Item>(maxBlockRunLength));
        length -= maxBlockRunLength;
    }
    if (length > 0) items.push_back(runItem<Item>(length));
}

// The split shared by both event kinds; quantise maps an event to its position in the block.
template <typename Item, typename Event, typename Quantise>
void splitBlock(const std::vector<Event>& events, std::vector<Item>& items, uint32_t blockLength,
                const char* what, Quantise quantise) {
    items.clear();
    const int64_t length = blockLength;
    if (events.empty()) {
        // An empty block still gets one (empty) run.
        if (length < maxBlockRunLength)
            items.push_back(runItem<Item>(length));
        else
            emitRuns(items, length);
        return;
    }

    int64_t position = 0;
    for (const Event& event : events) {
        int64_t offset = quantise(event);
        if (offset < position) {
            logError() << "badly sorted " << what << " Events case #1 from " << position << " to " << offset;
            return;
        }
        // An offset equal to the length is accepted: its event follows the last run, and the
        // closing call then adds nothing.
        if (offset > length) {
            // A consumer walks the runs over its block buffers: cover the block, drop the event.
            emitRuns(items, length - position);
            logError() << "badly sorted " << what << " Events case #2 bs " << length << " at " << offset;
            return;
        }
        emitRuns(items, offset - position);
        position = offset;

        Item item;
        item.kind = blockItemEvent;
        item.event = event;
        // The copy carries the quantised position, not the original offset: at granularity 4, an
        // event at 7 is stored with 4.
        item.event.sampleOffset = static_cast<decltype(item.event.sampleOffset)>(position);
        items.push_back(item);
    }
    emitRuns(items, length - position);
}

int64_t floorToMultiple(int64_t offset, int64_t granularity) {
    int64_t remainder = offset % granularity;
    // The % operator truncates toward zero, so a negative remainder is shifted up to keep rounding
    // downward: -3 with granularity 5 gives remainder 2 and result -5.
    if (remainder < 0) remainder += granularity;
    return offset - remainder;
}

}  // namespace

void splitBlockAtMIDIEvents(const std::vector<MIDIEvent>& events, std::vector<MIDIBlockItem>& items,
                            uint32_t blockLength, int32_t granularity) {
    if (granularity < 1) {
        logError() << "splitBlockAtMIDIEvents: granularity " << granularity << " is not positive, using 1";
        granularity = 1;
    }
    splitBlock(events, items, blockLength, "MIDI", [granularity](const MIDIEvent& event) -> int64_t {
        switch (granularity) {
        case 1: return event.sampleOffset;
        // Clearing the low bits rounds down for powers of two, negative offsets included, without
        // a division.
        case 2: return event.sampleOffset & ~int32_t{1};
        case 4: return event.sampleOffset & ~int32_t{3};
        default: return floorToMultiple(event.sampleOffset, granularity);
        }
    });
}

void splitBlockAtDiscreteEvents(const std::vector<DiscreteEvent>& events, std::vector<DiscreteBlockItem>& items,
                                uint32_t blockLength) {
    splitBlock(events, items, blockLength, "Discrete",
               [](const DiscreteEvent& event) -> int64_t { return event.sampleOffset; });
}

}  // namespace quorel
