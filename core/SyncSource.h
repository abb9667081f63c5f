#pragma once
// Tempo and transport reach modules through sync sources. A source owns one transport record;
// each module (a sync listener) follows at most one source and reads that source's record in
// place, through a pointer the source sets when it broadcasts. A source may itself follow
// another source (a group); then its listeners read the record at the top of the chain.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Contextual.h"
#include "core/NamedObject.h"
#include "core/TransportInfo.h"

namespace quorel {

class SyncSource;

// The first base of every module.
class SyncListener : public virtual Contextual {
public:
    SyncListener() = default;
    // Leaves the followed source's listener list.
    ~SyncListener() override;
    SyncListener(const SyncListener&) = delete;
    SyncListener& operator=(const SyncListener&) = delete;

    // Leaves the current source's list, then follows the given one (may be null). The caller
    // joins the new source's list with its addListener.
    virtual void setSyncSource(SyncSource* source);
    virtual SyncSource* getSyncSource();

    // The record to read this block; null until a source has broadcast to this listener.
    // Read only while getSyncSource() is not null.
    const TransportInfo* getSyncInfo() const { return syncInfo.load(std::memory_order_acquire); }

    // The module's own sync-source part, when the module is a source too.
    SyncSource* getOwnSyncSource() const { return ownSyncSource; }
    void setOwnSyncSource(SyncSource* source) { ownSyncSource = source; }

private:
    friend class SyncSource;

    std::atomic<SyncSource*> followedSource{nullptr};    // written on the main thread, read in the block
    std::atomic<const TransportInfo*> syncInfo{nullptr};  // set by the sources
    SyncSource* ownSyncSource = nullptr;
};

class SyncSource : public virtual NamedObject, public virtual Contextual {
public:
    // Record at its defaults, numbered with the next process-wide serial.
    SyncSource();
    // Every listener stops following this source, and no listener down the chain keeps a
    // pointer to this record.
    ~SyncSource() override;
    SyncSource(const SyncSource&) = delete;
    SyncSource& operator=(const SyncSource&) = delete;

    // Audio thread: hands this record to every listener, and through listeners that are
    // sources to theirs. Does nothing while the owner follows a source of its own. Only
    // try-locks: a list being edited on the main thread skips this block's hand-out.
    virtual void broadcastSyncInfo();
    // The uid of the module that is this source, as shown to the user.
    virtual std::string getSyncSourceUID() = 0;
    // Clears the record pointer of every listener, down the chain (try-locks, as above).
    virtual void detachListeners();

    // Main thread. Appends unless already there; refuses (with a log line) a listener whose
    // own source would close a loop back to this source. Does not change the listener.
    bool addListener(SyncListener* listener);
    // Main thread. Erases the first occurrence.
    void removeListener(SyncListener* listener);
    std::vector<SyncListener*> getSyncListeners();

    TransportInfo& getTransportInfo() { return transport; }
    const TransportInfo& getTransportInfo() const { return transport; }

    // The module that is this source, when that module can itself follow another source.
    SyncListener* getSyncOwner() const { return owner; }
    void setSyncOwner(SyncListener* listener) { owner = listener; }

    // Serials handed out so far in this process (the next source gets this number).
    static int32_t serialsIssued();

    // Chains deeper than this are not walked further (a guard, never reached by real patches).
    static constexpr int maxChainDepth = 32;

private:
    struct Chain;
    void handOut(const TransportInfo* record, Chain& chain);
    void forget(const TransportInfo* record, Chain& chain);
    bool reaches(const SyncSource* target, int depth);

    std::vector<SyncListener*> listeners;  // not owned
    // The list's length, written under the lock: a source nobody follows hands out without it.
    std::atomic<size_t> listenerCount{0};
    TransportInfo transport;
    MutexOLD lock{"SS", false};  // guards listeners
    SyncListener* owner = nullptr;
};

// Told when sources come and go (module windows keep their "Sync Source" choice current).
class SyncSourceListener {
public:
    virtual ~SyncSourceListener() = default;
    virtual void syncSourceAdded(SyncSource* source) = 0;
    virtual void syncSourceRemoved(SyncSource* source) = 0;
};

// The sync sources of one engine instance.
class SyncSourceManager {
public:
    SyncSourceManager() = default;
    SyncSourceManager(const SyncSourceManager&) = delete;
    SyncSourceManager& operator=(const SyncSourceManager&) = delete;

    void getSyncSources(std::vector<SyncSource*>& out);

    // Main thread only, no lock. Null is ignored.
    void addSyncSourceListener(SyncSourceListener* listener);
    void removeSyncSourceListener(SyncSourceListener* listener);

    // Main thread. No duplicates; the listeners hear of real changes only.
    void addSyncSource(SyncSource* source);
    void removeSyncSource(SyncSource* source);

    // The second list, changed also by the change-group command.
    void getSecondSyncSources(std::vector<SyncSource*>& out);
    void addSecondSyncSource(SyncSource* source);
    void removeSecondSyncSource(SyncSource* source);

    // Audio thread, at the start of every block: broadcastSyncInfo on every source in order.
    // Skipped for this block when the main thread holds the list.
    void broadcastSyncSources();

private:
    std::vector<SyncSource*> sources;        // not owned, in the order added
    std::vector<SyncSource*> secondSources;  // not owned
    std::vector<SyncSourceListener*> listeners;
    MutexOLD lock{"SSMSrcs", false};  // guards sources and secondSources
};

}  // namespace quorel
