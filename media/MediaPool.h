#pragma once
// The process-wide store of media files held in memory, identified by full path.
//
// Threads: load, unload, unique names, filters and path lists belong to the main side (GUI,
// dispatch queue, layout reader, idle callbacks), serialised by the "MPRF" lock. The audio thread
// may call addRef, removeRef and findFile: they never wait. They read a published table of the
// pooled files under a reader count; a file that leaves the pool is deleted only after that
// count has drained, so no lookup in progress can see a freed file.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Mutex.h"
#include "core/Singleton.h"
#include "engine/MediaPoolInterface.h"
#include "media/MediaFile.h"

namespace quorel {

class MediaPool : public Singleton<MediaPool> {
public:
    // Results of load.
    static constexpr int32_t loaded = 0;
    static constexpr int32_t cancelled = 1;  // or no memory for the samples
    static constexpr int32_t alreadyPooled = 2;
    static constexpr int32_t notFound = 3;
    static constexpr int32_t notAudio = 4;
    static constexpr int32_t loadFailed = 5;

    MediaPool();
    // Deletes every pooled file without telling the users.
    ~MediaPool() override;

    int32_t load(const std::string& path);
    // Removes and deletes a pooled file whose count is 0; the users hear of it after the file
    // has left every table, and it is deleted last.
    bool unload(const std::string& path);
    MediaKind getFileKind(const std::string& path) const;
    const std::string& getUniqueName(const std::string& path);
    std::string pathOfUniqueName(const std::string& name);
    void getAllFiles(std::vector<std::string>& out);
    // Paths a layout named that could not be loaded, kept to be saved again; a path leaves the
    // list when it is loaded.
    void keepOffline(const std::string& path);
    void getOfflineEntries(std::vector<std::string>& out);
    std::vector<std::string> getPaths(MediaKind kind);
    int32_t fileCount(MediaKind kind);

    // Any thread, never waiting. Only pooled paths have counts (load starts each at 0): addRef
    // of another path does nothing, removeRef of one logs and changes nothing. addRef answers
    // whether it counted: only then may the audio thread read the file through findFile.
    bool addRef(const std::string& path);
    void removeRef(const std::string& path);
    // The pooled file, or null. On the audio thread the caller holds a reference to the path.
    MediaFile* findFile(const std::string& path) const;
    int32_t refCount(const std::string& path) const;

    void buildFileFilters();
    void getAudioFilter(std::string& out, bool withAllFiles) const;
    void getMIDIFilter(std::string& out, bool withAllFiles) const;
    void getPVOCFilter(std::string& out, bool withAllFiles) const;
    void getAllFilter(std::string& out) const;

    void addUser(MediaKind kind, MediaPoolUser* user);
    void removeUser(MediaKind kind, MediaPoolUser* user);

private:
    struct Entry {
        std::string path;
        std::unique_ptr<MediaFile> file;
        std::atomic<int32_t> count{0};
    };
    // What the audio thread sees: the pooled files and counts kept for paths not (yet) pooled,
    // sorted by path. Replaced as a whole, never changed in place.
    struct Table {
        std::vector<Entry*> entries;
    };

    static Entry* find(const Table* table, const std::string& path);
    // Main side, under the lock: the table changes only there.
    Entry* lookUp(const std::string& path) const;
    template <typename F>
    auto withEntry(const std::string& path, F use) const;
    // Publishes a new table and waits until no reader can still see the old one.
    void publish(std::unique_ptr<Table> table);
    std::unique_ptr<Table> copyTable() const;
    const std::string& uniqueNameLocked(const std::string& path);
    void notify(MediaKind kind, const std::string& path, const std::string& name, bool added);

    mutable MutexOLD mutex;  // "MPRF": the main side only
    std::atomic<Table*> table;
    mutable std::atomic<int32_t> readers{0};
    std::vector<std::unique_ptr<Entry>> owned;  // every entry ever published and not yet retired
    std::vector<std::string> paths[3];
    std::vector<std::string> offline;
    std::vector<MediaPoolUser*> users[3];
    std::map<std::string, std::string> nameToPath;
    std::map<std::string, std::string> pathToName;
    std::vector<std::string> extensions[3];
    std::string filters[3];
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<MediaPool>;

// Installs the pool as the engine's media pool provider.
void installMediaPoolProvider();

}  // namespace quorel
