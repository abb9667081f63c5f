/*
 * Runs idle listeners under a non-recursive lock, with a busy flag and the notifying thread's id
 * kept beside it. These two let calls from inside a listener be recognised before they try to take
 * the lock again.
 */
#include "core/NonGuiIdleBroadcaster.h"

#include <algorithm>

#include "base/PluginLog.h"

namespace quorel {

NonGuiIdleBroadcaster::NonGuiIdleBroadcaster() : lock("NGIG", false) {}

bool NonGuiIdleBroadcaster::calledFromNotification(const char* operation) {
    // Only the notifying thread is refused; other threads go on to the lock and wait there until
    // the round ends.
    if (!busy.load(std::memory_order_acquire) || !pthread_equal(notifyingThread.load(), pthread_self())) return false;
    logError() << "NonGuiIdleBroadcaster::" << operation << " refused inside a notification of the same broadcaster";
    return true;
}

void NonGuiIdleBroadcaster::addListener(NonGuiIdleListener* listener) {
    if (calledFromNotification("addListener")) return;
    ScopedLock guard(lock);
    if (!guard.isLocked()) return;
    if (listener != nullptr) listeners.push_back(listener);
}

bool NonGuiIdleBroadcaster::removeListener(NonGuiIdleListener* listener) {
    if (listener == nullptr) return false;
    if (calledFromNotification("removeListener")) return false;
    ScopedLock guard(lock);
    if (!guard.isLocked()) return false;
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end()) return false;
    listeners.erase(found);
    return true;
}

size_t NonGuiIdleBroadcaster::listenerCount() {
    ScopedLock guard(lock);
    return listeners.size();
}

void NonGuiIdleBroadcaster::notifyAll() {
    if (busy.load(std::memory_order_acquire)) return;
    // Set before locking, so a nested call returns above instead of blocking on the lock its own
    // thread holds.
    busy.store(true, std::memory_order_release);
    if (!lock.lock()) {
        busy.store(false, std::memory_order_release);
        return;
    }
    notifyingThread.store(pthread_self());
    // Iterates without a copy: the held lock keeps other threads from changing the list.
    for (NonGuiIdleListener* listener : listeners) listener->onNonGuiIdle();
    notifyingThread.store(pthread_t{});
    busy.store(false, std::memory_order_release);
    lock.unlock();
}

}  // namespace quorel
