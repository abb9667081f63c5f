#pragma once
// Calls every registered non-GUI idle listener on each notification (main thread).
// Registration may come from any thread; the list lock is held for the whole notification.

#include <atomic>
#include <vector>

#include <pthread.h>

#include "base/Mutex.h"
#include "core/NonGuiIdleListener.h"

namespace quorel {

class NonGuiIdleBroadcaster {
public:
    NonGuiIdleBroadcaster();
    NonGuiIdleBroadcaster(const NonGuiIdleBroadcaster&) = delete;
    NonGuiIdleBroadcaster& operator=(const NonGuiIdleBroadcaster&) = delete;

    // Null is ignored; duplicates are kept and notified once per occurrence.
    void addListener(NonGuiIdleListener* listener);
    // Erases the first occurrence; false for null or a listener that is not there.
    bool removeListener(NonGuiIdleListener* listener);
    // A notification reached again from inside a listener does nothing.
    void notifyAll();

    size_t listenerCount();  // for diagnostics and tests

private:
    // The lock is not recursive: a listener changing the list from inside its own
    // notification would deadlock, so that call is refused instead.
    bool calledFromNotification(const char* operation);

    std::vector<NonGuiIdleListener*> listeners;
    MutexOLD lock;
    std::atomic<bool> busy{false};
    std::atomic<pthread_t> notifyingThread{pthread_t{}};
};

}  // namespace quorel
