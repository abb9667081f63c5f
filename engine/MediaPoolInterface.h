#pragma once
// What the engine needs of the media pool: load a file into it and unload one. The media
// subsystem owns the pool (its own singleton, created on first use) and installs a provider
// here; until a provider is installed there is no pool.

#include <cstdint>
#include <string>
#include <vector>

namespace quorel {

// Told when the pool has loaded a file of the kind it listens to, or unloaded one (after the
// file left the pool). On the thread that changed the pool, never the audio thread.
class MediaPoolUser {
public:
    // File kinds.
    static constexpr int32_t kindAudio = 0;
    static constexpr int32_t kindMIDI = 1;
    static constexpr int32_t kindPhaseVocoder = 2;
    static constexpr int32_t kindCount = 3;

    virtual ~MediaPoolUser() = default;
    virtual void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) = 0;
    virtual void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) = 0;
};

class MediaPoolInterface {
public:
    virtual ~MediaPoolInterface() = default;
    // Loads the file (its kind from the extension) and tells that kind's listeners.
    virtual bool load(const std::string& path) = 0;
    // Removes a pooled file nothing uses any more; false while it is in use.
    virtual bool unload(const std::string& path) = 0;
    // The users of one kind's files: a user already listed is not added again. A pool that
    // tells nobody keeps these empty.
    virtual void addUser(int32_t kind, MediaPoolUser* user) {
        (void)kind;
        (void)user;
    }
    virtual void removeUser(int32_t kind, MediaPoolUser* user) {
        (void)kind;
        (void)user;
    }
    // Appends the full path of every pooled file: audio, then MIDI, then phase-vocoder files,
    // each kind in the order it was loaded.
    virtual void getAllFiles(std::vector<std::string>& out) const { (void)out; }
    // Entries a layout named that could not be loaded (a folder not mounted, a project from
    // another machine): kept as they were read and saved again with the pool, until a load of
    // the same path succeeds.
    virtual void keepOffline(const std::string& path) { (void)path; }
    // Appends the offline entries in the order they were kept.
    virtual void getOfflineEntries(std::vector<std::string>& out) const { (void)out; }
    // How many files of the kind the pool holds.
    virtual int32_t fileCount(int32_t kind) const {
        (void)kind;
        return 0;
    }
};

// Returns the process-wide pool, creating it on its first call.
using MediaPoolProvider = MediaPoolInterface* (*)();

// Installs (or, with null, removes) the provider.
void setMediaPoolProvider(MediaPoolProvider provider);

// Makes sure the pool exists and returns it; null when no provider is installed.
MediaPoolInterface* ensureMediaPool();

}  // namespace quorel
