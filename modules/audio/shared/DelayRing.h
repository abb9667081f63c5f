#pragma once
// A power-of-two ring of doubles written downwards: after a sample is stored at w the write
// index becomes (w - 1) & mask, so the sample written k steps earlier sits at (w + k) & mask.
// Shared by the delay modules, with the locking rule they share: the audio thread only
// try-locks; every other thread polls the try-lock with 10 ms sleeps.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "base/Mutex.h"

namespace quorel {

struct DelayRing {
    std::unique_ptr<double[]> data;
    uint32_t writeIndex = 0;
    uint32_t mask = 0;
    uint32_t size = 0;
    // Slots written since the ring was last all zero (at most size): they sit just above the
    // write index, so a clear on the audio thread zeroes only those instead of the whole ring.
    uint32_t written = 0;

    // A zeroed ring of the size (a power of two); false, ring unchanged, when memory is short.
    // Never on the audio thread.
    bool allocate(uint32_t newSize) {
        std::unique_ptr<double[]> fresh(new (std::nothrow) double[newSize]());
        if (fresh == nullptr) return false;
        adopt(std::move(fresh), newSize);
        return true;
    }
    // Takes over a zeroed array of newSize slots; the old array is handed back for freeing.
    std::unique_ptr<double[]> adopt(std::unique_ptr<double[]> fresh, uint32_t newSize) {
        std::swap(data, fresh);
        size = newSize;
        mask = newSize - 1;
        writeIndex = mask;
        written = 0;
        return fresh;
    }
    // Stores the newest sample; returns the slot it went to.
    uint32_t write(double value) {
        const uint32_t w = writeIndex;
        data[w] = value;
        writeIndex = (w - 1) & mask;
        if (written < size) ++written;
        return w;
    }
    void clear() {
        if (!data) return;
        if (written >= size) {
            std::fill(data.get(), data.get() + size, 0.0);
        } else {
            for (uint32_t k = 1; k <= written; ++k) data[(writeIndex + k) & mask] = 0.0;
        }
        written = 0;
    }
    void release() {
        data.reset();
        size = mask = writeIndex = written = 0;
    }
};

// The smallest power of two strictly greater than t.
constexpr uint64_t powerOfTwoAbove(uint64_t t) {
    uint64_t size = 1;
    while (size <= t) size <<= 1;
    return size;
}

// Off the audio thread only: waits for a mutex the audio thread may hold for a block.
inline void lockPolling(MutexOLD& mutex) {
    while (!mutex.tryLock()) usleep(10000);
}

}  // namespace quorel
