#include "engine/FFTSync.h"

#include <algorithm>
#include <cmath>

#include "base/PluginLog.h"

namespace quorel {

FFTSync::FFTSync(int32_t fftSize, int32_t overlap, int32_t blockSize) {
    const double quotient = static_cast<double>(fftSize) / (static_cast<double>(blockSize) * overlap);
    // A zero or negative product gives an infinite or meaningless quotient: keep one block.
    if (std::isfinite(quotient) && quotient > 1.0 && quotient < 2147483647.0)
        period = static_cast<int32_t>(std::ceil(quotient));
}

FFTSync::~FFTSync() {
    ScopedLock guard(lock);
    listeners.clear();
}

void FFTSync::clockTick(int64_t cycleId, int32_t phase) {
    (void)phase;
    if (counter < period) ++counter;
    if (counter < period) return;
    // No listener: the tick is due and has nothing to run (the lock is not worth its cost here).
    if (listed.load(std::memory_order_acquire) == 0) {
        counter = 0;
        return;
    }
    if (!lock.tryLock()) return;  // the list is being edited: tick on the next block
    ticker.store(std::this_thread::get_id(), std::memory_order_relaxed);
    for (FFTSyncListener* listener : listeners) listener->fftSyncTick(cycleId);
    ticker.store(std::thread::id{}, std::memory_order_relaxed);
    counter = 0;
    lock.unlock();
}

bool FFTSync::calledFromOwnTick(const char* operation) const {
    if (ticker.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
    logError() << "FFTSync::" << operation << " refused: called from inside an FFT sync tick";
    return true;
}

void FFTSync::addListener(FFTSyncListener* listener) {
    if (calledFromOwnTick("addListener")) return;
    ScopedLock guard(lock);
    if (listener != nullptr) listeners.push_back(listener);
    listed.store(listeners.size(), std::memory_order_release);
}

bool FFTSync::removeListener(FFTSyncListener* listener) {
    if (listener == nullptr) return false;
    if (calledFromOwnTick("removeListener")) return false;
    ScopedLock guard(lock);
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end()) return false;
    listeners.erase(found);
    listed.store(listeners.size(), std::memory_order_release);
    return true;
}

size_t FFTSync::listenerCount() {
    ScopedLock guard(lock);
    return listeners.size();
}

}  // namespace quorel
