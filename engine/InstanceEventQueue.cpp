/*
 * Implements a bounded ring in which each slot's sequence number says whose turn it is. Producers
 * compete for pushPosition by compare-and-swap, fill the slot they won and then publish it; the
 * one consumer follows with a plain popPosition.
 */
#include "engine/InstanceEventQueue.h"

#include <cstdint>

namespace quorel {

namespace {
size_t roundUpToPowerOfTwo(size_t n) {
    size_t result = 2;
    while (result < n) result <<= 1;
    return result;
}
}  // namespace

InstanceEventQueue::InstanceEventQueue(size_t capacity)
    : mask(roundUpToPowerOfTwo(capacity) - 1), slots(std::make_unique<Slot[]>(mask + 1)) {
    // A slot whose sequence equals a position is free for the push at that position.
    for (size_t i = 0; i <= mask; ++i) slots[i].sequence.store(i, std::memory_order_relaxed);
}

bool InstanceEventQueue::tryPush(const InstanceEvent& record) {
    size_t position = pushPosition.load(std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;) {
        slot = &slots[position & mask];
        const size_t sequence = slot->sequence.load(std::memory_order_acquire);
        // With 4 slots, position 4 looks at slot 0: sequence 4 means free, 1 means the record of
        // position 0 is still there (full), and 5 means another producer was faster, so the
        // position is read again.
        const intptr_t difference = static_cast<intptr_t>(sequence) - static_cast<intptr_t>(position);
        if (difference == 0) {
            if (pushPosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
        } else if (difference < 0) {
            return false;  // the slot still holds a record the consumer has not taken
        } else {
            position = pushPosition.load(std::memory_order_relaxed);
        }
    }
    slot->record = record;
    slot->sequence.store(position + 1, std::memory_order_release);
    return true;
}

bool InstanceEventQueue::tryPop(InstanceEvent& record) {
    Slot& slot = slots[popPosition & mask];
    if (slot.sequence.load(std::memory_order_acquire) != popPosition + 1) return false;
    record = slot.record;
    // Frees the slot for the next lap: popping position 0 of 4 slots stores 4.
    slot.sequence.store(popPosition + mask + 1, std::memory_order_release);
    ++popPosition;
    return true;
}

}  // namespace quorel
