#pragma once
// The queue of instance events pushed from threads other than the instance's own: any number
// of producers (audio callback, device and network threads), one consumer (the idle side).
// A push is one claimed slot and one record copy: no lock, no allocation, so the audio thread
// may push. Records come out in the order their slots were claimed.

#include <atomic>
#include <cstddef>
#include <memory>

#include "core/InstanceEvent.h"

namespace quorel {

class InstanceEventQueue {
public:
    // capacity is rounded up to a power of two (at least 2).
    explicit InstanceEventQueue(size_t capacity);
    InstanceEventQueue(const InstanceEventQueue&) = delete;
    InstanceEventQueue& operator=(const InstanceEventQueue&) = delete;

    // Any thread. False, with nothing stored, when every slot is taken.
    bool tryPush(const InstanceEvent& record);
    // Consumer thread only. False when the next record is not there yet.
    bool tryPop(InstanceEvent& record);
    // Consumer thread only. True when every claimed slot has been taken: nothing is queued and
    // no push is half done.
    bool isDrained() const { return popPosition == pushPosition.load(std::memory_order_acquire); }

    size_t capacity() const { return mask + 1; }

private:
    struct Slot {
        std::atomic<size_t> sequence{0};
        InstanceEvent record;
    };

    size_t mask;
    std::unique_ptr<Slot[]> slots;
    alignas(64) std::atomic<size_t> pushPosition{0};
    alignas(64) size_t popPosition = 0;  // consumer only
};

}  // namespace quorel
