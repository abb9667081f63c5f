/*
 * Moves file requests from other threads to the GUI idle tick through two vectors. A push appends
 * to pending under the lock; the tick moves pending to working under the same lock, then hands
 * each event to the media pool with the lock released.
 */
#include "engine/MainDispatchQueue.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/PluginLog.h"
#include "core/IdleListenerList.h"
#include "engine/MediaPoolInterface.h"

namespace quorel {

bool DispatchEvent::setPath(std::string_view filePath) {
    // At most 2047 bytes fit, since the last byte is kept for the terminating zero.
    if (filePath.size() >= pathCapacity) {
        logError() << "MainDispatchQueue: path of " << filePath.size() << " bytes is too long, event has no path";
        path[0] = '\0';
        return false;
    }
    std::memcpy(path, filePath.data(), filePath.size());
    path[filePath.size()] = '\0';
    return true;
}

MainDispatchQueue::MainDispatchQueue() : addLock("MDQAddQ", false) {}

// The list holds a bare pointer to this queue, so it must still exist here if the queue was
// registered.
MainDispatchQueue::~MainDispatchQueue() {
    if (registeredList == nullptr) return;
    auto& listeners = registeredList->listeners;
    auto found = std::find(listeners.begin(), listeners.end(), static_cast<GuiIdleListener*>(this));
    if (found != listeners.end()) listeners.erase(found);
}

void MainDispatchQueue::registerWith(IdleListenerList& list) {
    list.listeners.push_back(this);
    registeredList = &list;
}

void MainDispatchQueue::push(const DispatchEvent& event) {
    ScopedLock guard(addLock);
    if (!guard.isLocked()) return;
    pending.push_back(event);
}

void MainDispatchQueue::onGuiIdle(double) {
    // The media pool may pump the event loop while it works: that nested tick does nothing.
    if (running) return;
    // Without this flag a nested tick would grow and clear working while the loop below iterates
    // over it.
    running = true;
    // If the lock is not obtained, pending stays as it is for a later tick.
    if (addLock.lock()) {
        working.insert(working.end(), pending.begin(), pending.end());
        pending.clear();
        addLock.unlock();
    }
    // Without the lock: a producer is never held up by a slow load.
    for (const DispatchEvent& event : working) run(event);
    working.clear();
    running = false;
}

void MainDispatchQueue::run(const DispatchEvent& event) {
    // Checked before the pool is asked for, so an unknown kind never causes the pool to be
    // created.
    if (event.kind != DispatchEvent::loadFile && event.kind != DispatchEvent::unloadFile) {
        logError() << "Unknown event! (" << event.kind << ")";
        return;
    }
    const std::string path(event.path, strnlen(event.path, DispatchEvent::pathCapacity));
    MediaPoolInterface* pool = ensureMediaPool();
    if (pool == nullptr) {
        logError() << "MainDispatchQueue: no media pool for " << path;
        return;
    }
    if (event.kind == DispatchEvent::loadFile)
        pool->load(path);
    else
        pool->unload(path);
}

}  // namespace quorel

// Supplies the one instantiation that the header's extern template declaration relies on.
template class quorel::Singleton<quorel::MainDispatchQueue>;
