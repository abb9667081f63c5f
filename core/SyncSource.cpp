#include "core/SyncSource.h"

#include <algorithm>

#include "base/PluginLog.h"

namespace quorel {

namespace {

std::atomic<int32_t> nextSerial{0};

template <typename T>
bool contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <typename T>
bool eraseFirst(std::vector<T*>& list, const T* item) {
    auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

}  // namespace

// The sources whose lists are being walked, top first. Kept on the stack: the walk runs on
// the audio thread, and a source met twice (a loop) would lock itself out.
struct SyncSource::Chain {
    const SyncSource* sources[maxChainDepth];
    int depth = 0;
    bool holds(const SyncSource* source) const {
        for (int i = 0; i < depth; ++i)
            if (sources[i] == source) return true;
        return false;
    }
};

// ---- SyncListener ----

SyncListener::~SyncListener() {
    if (SyncSource* source = followedSource.load(std::memory_order_acquire)) source->removeListener(this);
}

void SyncListener::setSyncSource(SyncSource* source) {
    SyncSource* previous = followedSource.load(std::memory_order_acquire);
    if (previous) previous->removeListener(this);
    followedSource.store(source, std::memory_order_release);
    // The new source hands out its record with its next broadcast; until then there is none,
    // rather than one of a source that may be about to go.
    if (previous != source) syncInfo.store(nullptr, std::memory_order_release);
}

SyncSource* SyncListener::getSyncSource() { return followedSource.load(std::memory_order_acquire); }

// ---- SyncSource ----

SyncSource::SyncSource() { transport.serial = nextSerial.fetch_add(1, std::memory_order_relaxed); }

SyncSource::~SyncSource() {
    ScopedLock held(lock);
    Chain chain;
    chain.sources[chain.depth++] = this;
    for (SyncListener* listener : listeners) {
        SyncSource* self = this;
        listener->followedSource.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
        // No listener anywhere below may keep pointing at the record that goes with this object.
        const TransportInfo* mine = &transport;
        listener->syncInfo.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
        if (SyncSource* below = listener->ownSyncSource) below->forget(&transport, chain);
    }
    listeners.clear();
    listenerCount.store(0, std::memory_order_release);
}

int32_t SyncSource::serialsIssued() { return nextSerial.load(std::memory_order_relaxed); }

void SyncSource::broadcastSyncInfo() {
    // The owner follows a source: the top of the chain hands its record down through here.
    if (owner && owner->getSyncSource()) return;
    Chain chain;
    handOut(&transport, chain);
}

void SyncSource::detachListeners() {
    Chain chain;
    handOut(nullptr, chain);
}

void SyncSource::handOut(const TransportInfo* record, Chain& chain) {
    if (chain.depth >= maxChainDepth || chain.holds(this)) return;
    if (listenerCount.load(std::memory_order_acquire) == 0) return;
    if (!lock.tryLock()) return;  // the main thread is editing the list: next block
    chain.sources[chain.depth++] = this;
    for (SyncListener* listener : listeners) {
        listener->syncInfo.store(record, std::memory_order_release);
        if (SyncSource* below = listener->ownSyncSource) below->handOut(record, chain);
    }
    --chain.depth;
    lock.unlock();
}

// Main thread: clears the pointers to a record that is going away, waiting for each list.
void SyncSource::forget(const TransportInfo* record, Chain& chain) {
    if (chain.depth >= maxChainDepth || chain.holds(this)) return;
    ScopedLock held(lock);
    chain.sources[chain.depth++] = this;
    for (SyncListener* listener : listeners) {
        const TransportInfo* expected = record;
        listener->syncInfo.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
        if (SyncSource* below = listener->ownSyncSource) below->forget(record, chain);
    }
    --chain.depth;
}

bool SyncSource::reaches(const SyncSource* target, int depth) {
    if (depth >= maxChainDepth) return false;
    std::vector<SyncSource*> below;
    {
        ScopedLock held(lock);
        for (SyncListener* listener : listeners)
            if (listener->ownSyncSource) below.push_back(listener->ownSyncSource);
    }
    for (SyncSource* source : below)
        if (source == target || source->reaches(target, depth + 1)) return true;
    return false;
}

bool SyncSource::addListener(SyncListener* listener) {
    if (!listener) return false;
    SyncSource* listenersOwn = listener->ownSyncSource;
    if (listenersOwn == this || (listenersOwn && listenersOwn->reaches(this, 0))) {
        logError() << "SyncSource::addListener: " << getSyncSourceUID()
                   << " cannot follow itself through its listeners, refused";
        return false;
    }
    ScopedLock held(lock);
    if (!contains(listeners, listener)) listeners.push_back(listener);
    listenerCount.store(listeners.size(), std::memory_order_release);
    return true;
}

void SyncSource::removeListener(SyncListener* listener) {
    ScopedLock held(lock);
    eraseFirst(listeners, listener);
    listenerCount.store(listeners.size(), std::memory_order_release);
}

std::vector<SyncListener*> SyncSource::getSyncListeners() {
    ScopedLock held(lock);
    return listeners;
}

// ---- SyncSourceManager ----

void SyncSourceManager::getSyncSources(std::vector<SyncSource*>& out) {
    ScopedLock held(lock);
    out.insert(out.end(), sources.begin(), sources.end());
}

void SyncSourceManager::addSyncSourceListener(SyncSourceListener* listener) {
    if (listener) listeners.push_back(listener);
}

void SyncSourceManager::removeSyncSourceListener(SyncSourceListener* listener) { eraseFirst(listeners, listener); }

void SyncSourceManager::addSyncSource(SyncSource* source) {
    if (!source) return;
    {
        ScopedLock held(lock);
        if (contains(sources, source)) return;
        sources.push_back(source);
        if (!contains(secondSources, source)) secondSources.push_back(source);
    }
    // Told outside the lock: a window that hears of the change reads the list straight away.
    for (SyncSourceListener* listener : std::vector<SyncSourceListener*>(listeners)) listener->syncSourceAdded(source);
}

void SyncSourceManager::removeSyncSource(SyncSource* source) {
    {
        ScopedLock held(lock);
        if (!eraseFirst(sources, source)) return;
        eraseFirst(secondSources, source);
    }
    for (SyncSourceListener* listener : std::vector<SyncSourceListener*>(listeners))
        listener->syncSourceRemoved(source);
}

void SyncSourceManager::getSecondSyncSources(std::vector<SyncSource*>& out) {
    ScopedLock held(lock);
    out.insert(out.end(), secondSources.begin(), secondSources.end());
}

void SyncSourceManager::addSecondSyncSource(SyncSource* source) {
    if (!source) return;
    ScopedLock held(lock);
    if (!contains(secondSources, source)) secondSources.push_back(source);
}

void SyncSourceManager::removeSecondSyncSource(SyncSource* source) {
    ScopedLock held(lock);
    eraseFirst(secondSources, source);
}

void SyncSourceManager::broadcastSyncSources() {
    if (!lock.tryLock()) return;
    for (SyncSource* source : sources) source->broadcastSyncInfo();
    lock.unlock();
}

}  // namespace quorel
