#pragma once
// Turns the per-block clock into one tick per spectral hop for the modules that process
// spectral frames. The engine instance owns one, rebuilt on every DSP reset, as a post-clock
// listener of its clock.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/Mutex.h"
#include "core/ClockListener.h"

namespace quorel {

class FFTSyncListener {
public:
    virtual ~FFTSyncListener() = default;
    // Audio thread, with the synchroniser's list lock held: must not register or unregister.
    // cycleId: the cycle id of the block that ends.
    virtual void fftSyncTick(int64_t cycleId) = 0;
};

class FFTSync : public ClockListener {
public:
    // period = ceiling(fftSize / (blockSize x overlap)), at least 1 block.
    FFTSync(int32_t fftSize, int32_t overlap, int32_t blockSize);
    // Empties the list; the listeners are not deleted.
    ~FFTSync() override;
    FFTSync(const FFTSync&) = delete;
    FFTSync& operator=(const FFTSync&) = delete;

    // Audio thread, once per block. The list lock is only try-locked: when a registration holds
    // it, the due tick moves to the next block instead of waiting.
    void clockTick(int64_t cycleId, int32_t phase) override;

    // Main thread. Null is ignored; the same listener may be added twice.
    void addListener(FFTSyncListener* listener);
    // Erases the first occurrence; false for null (without locking) or a listener not there.
    bool removeListener(FFTSyncListener* listener);

    int32_t getPeriod() const { return period; }
    size_t listenerCount();

private:
    bool calledFromOwnTick(const char* operation) const;

    std::vector<FFTSyncListener*> listeners;  // not owned, in registration order
    std::atomic<size_t> listed{0};            // listeners.size(), for the tick to read without the lock
    int32_t counter = 0;                      // blocks since the last tick (audio thread only)
    int32_t period = 1;
    MutexOLD lock{"FFTS", false};  // guards listeners
    // The thread running the listeners, so a listener registering from its own tick gets an
    // error line instead of locking itself out.
    std::atomic<std::thread::id> ticker{};
};

}  // namespace quorel
