/*
 * Keeps loaded media files by path and counts their users. Lookups take no lock: they search a
 * table sorted by path inside a section counted in readers. load and unload change a copy of that
 * table under the mutex and swap it in through publish, which waits for the readers before
 * deleting the old one. The table holds plain pointers, while owned keeps the entries alive.
 * Listeners are told of changes after the mutex is released, and the engine reaches the pool
 * through the small service class at the end.
 */
#include "media/MediaPool.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/PluginLog.h"
#include "engine/FileSystem.h"
#include "media/MIDIFile.h"
#include "media/MediaPath.h"
#include "media/PVOCFile.h"
#include "media/QxAudioFile.h"
#include "platform/sndfile/SndfileLibrary.h"

namespace quorel {

namespace {

size_t kindIndex(MediaKind kind) { return static_cast<size_t>(kind); }

// A count that unload has claimed: the file is leaving, addRef no longer counts.
constexpr int32_t retiredCount = INT32_MIN;

}  // namespace

// Starting with an empty table means copyTable has something to copy for the first load.
MediaPool::MediaPool() : mutex("MPRF"), table(new Table()) {}

MediaPool::~MediaPool() {
    // The table goes before owned because its pointers refer to the entries there. Deleting the
    // table does not delete an entry.
    delete table.exchange(nullptr);
    owned.clear();
}

// Copies the pointers only, so old and new tables share the same entries. Call it with the mutex
// held, or another change could be lost when the copy is published.
std::unique_ptr<MediaPool::Table> MediaPool::copyTable() const {
    auto copy = std::make_unique<Table>();
    copy->entries = table.load()->entries;
    return copy;
}

// Must be called with the mutex held and never from inside a reader section, where the wait below
// would never end.
void MediaPool::publish(std::unique_ptr<Table> next) {
    Table* old = table.exchange(next.release());
    // Readers hold the count only for one lookup, so this wait is short and on the main side.
    while (readers.load() != 0) std::this_thread::yield();
    delete old;
}

// Needs the entries sorted by path, an order load keeps by inserting at the lower bound.
MediaPool::Entry* MediaPool::find(const Table* current, const std::string& path) {
    if (current == nullptr) return nullptr;
    auto at = std::lower_bound(current->entries.begin(), current->entries.end(), path,
                               [](const Entry* entry, const std::string& key) { return entry->path < key; });
    return at != current->entries.end() && (*at)->path == path ? *at : nullptr;
}

// Not counted in readers, so it may be used only with the mutex held: that stops publish from
// deleting the table during the search.
MediaPool::Entry* MediaPool::lookUp(const std::string& path) const { return find(table.load(), path); }

// The entry is used only inside the reader section: once it ends, unload may delete it.
template <typename F>
auto MediaPool::withEntry(const std::string& path, F use) const {
    // The count must rise before the table is loaded. publish swaps first and checks the count
    // afterwards, so a reader either is waited for or already sees the new table. The other order
    // would let the table be deleted between load and count.
    readers.fetch_add(1);
    auto result = use(find(table.load(), path));
    readers.fetch_sub(1);
    return result;
}

MediaKind MediaPool::getFileKind(const std::string& path) const {
    std::string extension;
    getLowercaseExtension(path, extension);
    auto has = [&](MediaKind kind) {
        const auto& list = extensions[kindIndex(kind)];
        return std::find(list.begin(), list.end(), extension) != list.end();
    };
    if (has(MediaKind::Audio)) return MediaKind::Audio;
    if (has(MediaKind::MIDI)) return MediaKind::MIDI;
    if (has(MediaKind::PVOC)) return MediaKind::PVOC;
    // An unknown extension is tried as audio, which leaves the decision to the audio reader.
    // Before buildFileFilters has filled the lists, every path ends here.
    return MediaKind::Audio;
}

int32_t MediaPool::load(const std::string& path) {
    logInfo() << "Mediapool load " << path;
    if (!pathExists(path)) return notFound;
    // An early exit that spares reading the file again. It proves nothing later, since the mutex
    // is not held; the check under the lock decides.
    if (withEntry(path, [](Entry* entry) { return entry != nullptr; })) return alreadyPooled;
    const MediaKind kind = getFileKind(path);

    // The file is read without the mutex, so a long read does not block other callers. Until
    // publish, the object is known to this call alone.
    std::unique_ptr<MediaFile> file;
    if (kind == MediaKind::Audio) {
        auto audio = std::make_unique<QxAudioFile>(path);
        switch (audio->read()) {
            case QxAudioFile::ReadResult::cannotOpen: return notAudio;
            case QxAudioFile::ReadResult::cancelled: return cancelled;
            case QxAudioFile::ReadResult::loaded: break;
        }
        file = std::move(audio);
    } else if (kind == MediaKind::MIDI) {
        auto midi = std::make_unique<MIDIFile>(path);
        if (!midi->readFile()) return loadFailed;
        // The merged list and the bars have to be ready before publish, since players read them
        // afterwards without a lock.
        midi->init();
        file = std::move(midi);
    } else {
        auto pvoc = std::make_unique<PVOCFile>(path);
        if (!pvoc->read()) return loadFailed;
        file = std::move(pvoc);
    }

    std::string name;
    {
        ScopedLock guard(mutex);
        if (lookUp(path) != nullptr) return alreadyPooled;  // another main-side caller was quicker
        auto entry = std::make_unique<Entry>();
        entry->path = path;
        entry->file = std::move(file);
        auto next = copyTable();
        auto at = std::lower_bound(next->entries.begin(), next->entries.end(), path,
                                   [](const Entry* e, const std::string& key) { return e->path < key; });
        next->entries.insert(at, entry.get());
        // The table took the raw pointer first, as entry is empty after this move.
        owned.push_back(std::move(entry));
        paths[kindIndex(kind)].push_back(path);
        // A path noted as offline is now present and leaves that list.
        offline.erase(std::remove(offline.begin(), offline.end(), path), offline.end());
        // The name is copied under the lock for use in notify, which runs after the lock is
        // released.
        name = uniqueNameLocked(path);
        publish(std::move(next));
    }
    notify(kind, path, name, true);
    return loaded;
}

bool MediaPool::unload(const std::string& path) {
    std::unique_ptr<Entry> leaving;
    MediaKind kind;
    std::string name;
    {
        ScopedLock guard(mutex);
        Entry* entry = lookUp(path);
        if (entry == nullptr) return false;
        int32_t idle = 0;
        // Claims the entry in one atomic step, and only from a count of 0. A competing addRef
        // either raises the count first, and unload fails, or finds the retired mark and is
        // refused. A separate test and store would leave a gap between the two.
        if (!entry->count.compare_exchange_strong(idle, retiredCount)) return false;
        kind = getFileKind(path);
        name = uniqueNameLocked(path);
        auto& list = paths[kindIndex(kind)];
        auto listed = std::find(list.begin(), list.end(), path);
        if (listed != list.end()) list.erase(listed);
        auto next = copyTable();
        next->entries.erase(std::find(next->entries.begin(), next->entries.end(), entry));
        // Once this returns, no lookup can still hold the entry, so it may be taken out of owned.
        publish(std::move(next));
        // Frees the name for a later file; the local copy still serves the listeners.
        nameToPath.erase(name);
        pathToName.erase(path);
        auto mine = std::find_if(owned.begin(), owned.end(), [&](const auto& e) { return e.get() == entry; });
        // Moved out, not destroyed, so that the file outlives the notifications and is deleted
        // without the mutex held.
        leaving = std::move(*mine);
        owned.erase(mine);
    }
    notify(kind, path, name, false);
    leaving.reset();  // the file itself goes last, when nothing can reach it
    return true;
}

void MediaPool::notify(MediaKind kind, const std::string& path, const std::string& name, bool added) {
    std::vector<MediaPoolUser*> listeners;
    {
        ScopedLock guard(mutex);
        // The list is copied so that callbacks run without the mutex and may add or remove users
        // without disturbing the loop.
        listeners = users[kindIndex(kind)];
    }
    for (MediaPoolUser* user : listeners) {
        if (added)
            user->fileAdded(path, name, static_cast<int32_t>(kind));
        else
            user->fileRemoved(path, name, static_cast<int32_t>(kind));
    }
}

// Call with the mutex held. A path keeps its first name until unload erases it. Three files called
// loop.wav in different folders become "loop.wav", "loop.wav_1" and "loop.wav_2".
const std::string& MediaPool::uniqueNameLocked(const std::string& path) {
    auto known = pathToName.find(path);
    if (known != pathToName.end()) return known->second;
    const std::string base = fileNameOfPath(path);
    std::string name = base;
    // Count up until free: a third loop.wav must not take over the second one's name.
    for (int32_t n = 1; nameToPath.count(name) != 0; ++n) {
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), "%s_%d", base.c_str(), n);
        name = buffer;
    }
    nameToPath[name] = path;
    return pathToName.emplace(path, name).first->second;
}

const std::string& MediaPool::getUniqueName(const std::string& path) {
    ScopedLock guard(mutex);
    return uniqueNameLocked(path);
}

std::string MediaPool::pathOfUniqueName(const std::string& name) {
    ScopedLock guard(mutex);
    auto known = nameToPath.find(name);
    return known != nameToPath.end() ? known->second : std::string();
}

void MediaPool::getAllFiles(std::vector<std::string>& out) {
    ScopedLock guard(mutex);
    // Appends to out without clearing it, grouped by kind: audio, MIDI, then PVOC, each in the
    // order loaded.
    for (const auto& list : paths) out.insert(out.end(), list.begin(), list.end());
}

void MediaPool::keepOffline(const std::string& path) {
    ScopedLock guard(mutex);
    // Pooled paths and repeats are ignored, so a path is listed here once at most and never while
    // it is in the pool.
    if (lookUp(path) == nullptr && std::find(offline.begin(), offline.end(), path) == offline.end())
        offline.push_back(path);
}

void MediaPool::getOfflineEntries(std::vector<std::string>& out) {
    ScopedLock guard(mutex);
    out.insert(out.end(), offline.begin(), offline.end());
}

std::vector<std::string> MediaPool::getPaths(MediaKind kind) {
    ScopedLock guard(mutex);
    return paths[kindIndex(kind)];
}

int32_t MediaPool::fileCount(MediaKind kind) {
    ScopedLock guard(mutex);
    return static_cast<int32_t>(paths[kindIndex(kind)].size());
}

bool MediaPool::addRef(const std::string& path) {
    return withEntry(path, [](Entry* entry) {
        if (entry == nullptr) return false;
        int32_t count = entry->count.load();
        // A failed exchange reloads count, so the loop retries with the current value and stops if
        // unload has retired the entry meanwhile. A plain increment could raise the mark and hide
        // it.
        while (count != retiredCount && !entry->count.compare_exchange_weak(count, count + 1)) {
        }
        return count != retiredCount;
    });
}

void MediaPool::removeRef(const std::string& path) {
    const bool found = withEntry(path, [](Entry* entry) {
        if (entry == nullptr) return false;
        int32_t count = entry->count.load();
        // A retired count is left alone, or the mark that refuses new references would change.
        while (count != retiredCount && !entry->count.compare_exchange_weak(count, count - 1)) {
        }
        return true;
    });
    if (!found) logError() << "MediaPool::removeRef - can't find ref for: " << path;
}

MediaFile* MediaPool::findFile(const std::string& path) const {
    // A file on its way out is not handed out any more.
    return withEntry(path, [](Entry* entry) -> MediaFile* {
        // The pointer outlives the reader section. Only a reference taken with addRef keeps unload
        // from deleting the file while it is used.
        return entry != nullptr && entry->count.load() != retiredCount ? entry->file.get() : nullptr;
    });
}

int32_t MediaPool::refCount(const std::string& path) const {
    // 0 stands for an idle file as well as for a path that is not pooled.
    return withEntry(path, [](Entry* entry) { return entry != nullptr ? entry->count.load() : 0; });
}

void MediaPool::buildFileFilters() {
    ScopedLock guard(mutex);
    // Clearing first lets the lists be built again without duplicates.
    for (auto& list : extensions) list.clear();
    logInfo() << "Libsndfile supports these file types:";
    std::string& audio = filters[kindIndex(MediaKind::Audio)];
    audio.clear();
    const SndfileEntryPoints& sf = SndfileLibrary::entryPoints();
    auto& audioExtensions = extensions[kindIndex(MediaKind::Audio)];
    if (sf.command != nullptr) {
        int count = 0;
        sf.command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof(count));
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO format;
            std::memset(&format, 0, sizeof(format));
            // On the way in this field is the index to ask about; libsndfile overwrites it with
            // the format code and fills in name and extension.
            format.format = i;
            if (sf.command(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof(format)) != 0) continue;
            const std::string name = format.name ? format.name : "";
            const std::string extension = format.extension ? format.extension : "";
            logInfo() << name << " " << " (extension: " << extension << ")";
            audioExtensions.push_back(extension);
            if (!audio.empty()) audio += "|";
            // A filter is a description and a pattern split by "|", and filters are joined by "|"
            // too: "AIFF (*.aif)|*.aif".
            audio += name + " (*." + extension + ")|*." + extension;
        }
    }
    // Makes sure "aif" is accepted even if the library lists another spelling or its command
    // function is absent.
    if (std::find(audioExtensions.begin(), audioExtensions.end(), "aif") == audioExtensions.end()) {
        audioExtensions.push_back("aif");
        if (!audio.empty()) audio += "|";
        audio += "AIFF (*.aif)|*.aif";
    }
    extensions[kindIndex(MediaKind::MIDI)] = {"mid", "midi"};
    filters[kindIndex(MediaKind::MIDI)] = "MIDI files (*.mid)|*.mid|MIDI files (*.midi)|*.midi";
    extensions[kindIndex(MediaKind::PVOC)] = {"pv"};
    filters[kindIndex(MediaKind::PVOC)] = "PVOC files (*.pv)|*.pv";
}

void MediaPool::getAudioFilter(std::string& out, bool withAllFiles) const {
    const std::string& audio = filters[kindIndex(MediaKind::Audio)];
    if (!withAllFiles)
        out = audio;
    else
        out = audio.empty() ? "All Files|*.*" : "All Files|*.*|" + audio;
}

void MediaPool::getMIDIFilter(std::string& out, bool withAllFiles) const {
    const std::string& midi = filters[kindIndex(MediaKind::MIDI)];
    out = withAllFiles ? "All Files|*.*|" + midi : midi;
}

void MediaPool::getPVOCFilter(std::string& out, bool withAllFiles) const {
    const std::string& pvoc = filters[kindIndex(MediaKind::PVOC)];
    out = withAllFiles ? "All Files|*.*|" + pvoc : pvoc;
}

void MediaPool::getAllFilter(std::string& out) const {
    out = "All Files|*.*|" + filters[0] + "|" + filters[1] + "|" + filters[2];
}

void MediaPool::addUser(MediaKind kind, MediaPoolUser* user) {
    ScopedLock guard(mutex);
    auto& list = users[kindIndex(kind)];
    // A repeated registration is ignored, so a user gets one call per change. The pool stores the
    // bare pointer and does not own it, so a user must be removed before it is destroyed.
    if (user != nullptr && std::find(list.begin(), list.end(), user) == list.end()) list.push_back(user);
}

void MediaPool::removeUser(MediaKind kind, MediaPoolUser* user) {
    ScopedLock guard(mutex);
    auto& list = users[kindIndex(kind)];
    list.erase(std::remove(list.begin(), list.end(), user), list.end());
}

namespace {

// The engine's view of the pool.
class PoolService : public MediaPoolInterface {
public:
    bool load(const std::string& path) override {
        MediaPool* pool = MediaPool::instance();
        // Results up to alreadyPooled count as success, so loading a pooled file again returns
        // true.
        return pool != nullptr && pool->load(path) <= MediaPool::alreadyPooled;
    }
    bool unload(const std::string& path) override {
        MediaPool* pool = MediaPool::instance();
        return pool != nullptr && pool->unload(path);
    }
    void addUser(int32_t kind, MediaPoolUser* user) override {
        if (MediaPool* pool = validKind(kind) ? MediaPool::instance() : nullptr)
            pool->addUser(static_cast<MediaKind>(kind), user);
    }
    void removeUser(int32_t kind, MediaPoolUser* user) override {
        if (MediaPool* pool = validKind(kind) ? MediaPool::existingInstance() : nullptr)
            pool->removeUser(static_cast<MediaKind>(kind), user);
    }
    void getAllFiles(std::vector<std::string>& out) const override {
        if (MediaPool* pool = MediaPool::instance()) pool->getAllFiles(out);
    }
    void keepOffline(const std::string& path) override {
        if (MediaPool* pool = MediaPool::instance()) pool->keepOffline(path);
    }
    void getOfflineEntries(std::vector<std::string>& out) const override {
        if (MediaPool* pool = MediaPool::existingInstance()) pool->getOfflineEntries(out);
    }
    int32_t fileCount(int32_t kind) const override {
        MediaPool* pool = validKind(kind) ? MediaPool::instance() : nullptr;
        return pool != nullptr ? pool->fileCount(static_cast<MediaKind>(kind)) : 0;
    }

private:
    // Kinds arrive as plain integers and end up as array indexes, so the range is checked before
    // the cast.
    static bool validKind(int32_t kind) { return kind >= 0 && kind < MediaPoolUser::kindCount; }
};

MediaPoolInterface* poolService() {
    // Built on the first call and kept until the program ends, so the returned pointer stays
    // usable.
    static PoolService service;
    return &service;
}

}  // namespace

void installMediaPoolProvider() { setMediaPoolProvider(&poolService); }

}  // namespace quorel

// Generates the singleton's code for the pool in this translation unit.
template class quorel::Singleton<quorel::MediaPool>;
