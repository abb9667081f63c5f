/*
 * Finds group files in a few folders, describes each as a module type and builds instances from
 * them. Three lists work together: entries (the records saved in the groups cache), fileRecords
 * (path, size and time, in path order, saved in the file list) and descriptors (type and file,
 * sorted, derived from entries). The constructor sets up the folders, then either loads both
 * caches and lets updateFromDisk read what changed, or scans everything. addGroupFile and
 * removeGroupFile change all three lists and tell the registry when there is one. newInstance
 * looks only at descriptors, so a change to entries shows there only once it is carried over.
 */
#include "groups/GroupFactory.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "base/Translation.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "engine/FileSystem.h"
#include "groups/CatalogSerializer.h"
#include "persistence/XMLSerializer.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"

namespace quorel {

namespace {

// Not owned: the vector must live as long as it is set here. Null means the folders come from the
// service hook.
const std::vector<std::string>* g_testFolders = nullptr;

std::vector<std::string> applicationFolders() {
    if (g_testFolders != nullptr) return *g_testFolders;
    const auto folders = serviceHooks().userDataFolders;
    // Without a hook the list is empty, and the constructor then runs without cache files or a
    // download folder.
    return folders != nullptr ? folders() : std::vector<std::string>();
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Size and modification time as the decimal texts the file list keeps.
bool fileStatus(const std::string& path, std::string& size, std::string& time) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0) return false;
    size = std::to_string(static_cast<long long>(status.st_size));
    time = std::to_string(static_cast<long long>(status.st_mtim.tv_sec));
    return true;
}

// A group file found on disk, with its size and time when its status could be read. Its path is
// a piece of one text holding all paths found (one allocation rather than one a file).
struct FoundFile {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool known = false;
    long long size = 0;
    long long time = 0;
};

// The number equals the decimal text the file list keeps.
bool sameNumber(long long value, const std::string& text) {
    // Room for the longest value: a long long needs at most 20 characters with its sign, so
    // to_chars cannot run out of space.
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    // Texts are compared, not values: 120 matches "120" but not "0120" or an empty text. A damaged
    // number in the list thus only causes its file to be read again.
    return std::string_view(digits, static_cast<size_t>(written.ptr - digits)) == text;
}

// One line of groupsfilelist.cache: path, size, time.
std::string fileListLine(const GroupFileRecord& record) {
    return record.path + "," + record.size + "," + record.time + "\n";
}

// Compares a record with a bare path, so that lower_bound can search the sorted records without
// building a record to search for.
bool pathBefore(const GroupFileRecord& record, std::string_view path) { return record.path < path; }

// Only the ModuleInfo counts, not the file path. Two pairs are equivalent when neither comes
// before the other, which is how the code below recognises the same key.
bool descriptorBefore(const std::pair<ModuleInfo, std::string>& first, const std::pair<ModuleInfo, std::string>& second) {
    return ModuleInfo::lessThan(first.first, second.first);
}

std::string menuPathOf(const CatalogEntry& record) {
    if (record.displayPath.empty()) return "Groups\t" + record.name;
    std::string path;
    path.reserve(record.displayPath.size());
    for (size_t i = 0; i < record.displayPath.size(); ++i) {
        // A backslash followed by "t" in the record stands for a real tab, the separator also used
        // for the "Groups" default above. The length check keeps a backslash at the very end as it
        // is; one before any other character is copied too.
        if (record.displayPath[i] == '\\' && i + 1 < record.displayPath.size() && record.displayPath[i + 1] == 't') {
            path += '\t';
            ++i;
        } else {
            path += record.displayPath[i];
        }
    }
    return path;
}

}  // namespace

// Takes effect only for factories built afterwards, as the default constructor reads the folders
// once.
void GroupFactory::setUserDataFoldersForTesting(const std::vector<std::string>* folders) { g_testFolders = folders; }

GroupFactory::GroupFactory() : GroupFactory(applicationFolders()) {}

GroupFactory::GroupFactory(const std::vector<std::string>& userDataFolders) {
    std::string baseDir;
    readConfigString(pref::applicationBaseDir.name, &baseDir);
    // The base folder is listed first, and only when its "groups" folder exists at this moment.
    // The user folders below are added without that check.
    if (!baseDir.empty() && isFolder(baseDir + "/groups")) groupFolders.push_back(baseDir + "/groups");
    if (!userDataFolders.empty() && !userDataFolders[0].empty()) {
        groupFolders.push_back(userDataFolders[0] + "/groups");
        downloadFolder = userDataFolders[0] + "/groups";
        groupsCachePath = userDataFolders[0] + "/" + groupsCacheName;
        fileListCachePath = userDataFolders[0] + "/" + fileListCacheName;
    } else {
        // The cache paths stay empty from here on. isFile refuses an empty path, so the scan below
        // runs, and writeFileList and CatalogSerializer::write return without writing.
        logInfo() << "Groups caches location fallback";
        logError() << "Groups caches location fallback";
    }
    if (userDataFolders.size() >= 2 && !userDataFolders[1].empty()) groupFolders.push_back(userDataFolders[1] + "/groups");

    // Both caches are needed, as the records say what the groups are and the list says which file
    // states they came from. With either missing, everything is scanned.
    if (isFile(groupsCachePath) && isFile(fileListCachePath)) {
        bool cacheRead = false;
        try {
            cacheRead = CatalogSerializer::loadFile(groupsCachePath, entries);
        } catch (const CatalogException& error) {
            logError() << "Unable to load groups cache";
            showMessage(translate("Unable to load groups cache") + "\n" + error.what(), MessageError);
        }
        if (!cacheRead) {
            rescanAfterBadCache();
            return;
        }
        // The list must be read first: updateFromDisk compares the disk with fileRecords, and with
        // no records it would treat each file as new. The result can be ignored, since a list that
        // fails to load only costs reading the files again.
        readFileList();
        // Rebuilds the descriptors as well.
        updateFromDisk();
    } else {
        // The registry is being built: no editor is there to show the count yet, so it is logged.
        scanAll(false);
        writeFileList();
    }
}

// A cache that cannot be read would hide its groups until the next rescan: rescan now and write
// both caches again.
void GroupFactory::rescanAfterBadCache() {
    logError() << "GroupFactory: " << groupsCachePath << " is unreadable or malformed; the group folders are read again";
    entries.clear();
    fileRecords.clear();
    scanAll(false);
    writeFileList();
    writeGroupsCache();
}

GroupFactory::~GroupFactory() { clear(); }

void GroupFactory::collectGroupFiles(std::set<std::string>& paths) const {
    // The set drops a file reached through two overlapping folders and puts the paths in order,
    // which is also the order of the records built from them.
    for (const std::string& folder : groupFolders) findFilesInDirectory(folder, "*.dgrp", paths, false);
}

bool GroupFactory::parseFileListLine(std::string_view line, std::string_view& path, std::string_view& size,
                                     std::string_view& time) {
    // Split from the right, because a path may hold commas itself: "/g/A,B.dgrp,120,99" gives
    // "/g/A,B.dgrp", "120" and "99". A comma at position 0 is refused before last - 1 could wrap
    // around. The three views point into the line and must be copied to outlive it.
    const size_t last = line.rfind(',');
    if (last == std::string_view::npos || last == 0) return false;
    const size_t before = line.rfind(',', last - 1);
    if (before == std::string_view::npos) return false;
    path = line.substr(0, before);
    size = line.substr(before + 1, last - before - 1);
    time = line.substr(last + 1);
    return true;
}

bool GroupFactory::readFileList() {
    std::string text;
    if (!CatalogSerializer::readWholeFile(fileListCachePath, text)) return false;
    const std::string_view all = text;
    size_t start = 0;
    while (start < all.size()) {
        // A line ends at a line feed, a carriage return or both.
        const void* feed = std::memchr(all.data() + start, '\n', all.size() - start);
        size_t end = feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - all.data()) : all.size();
        // The search for a carriage return stops at the line feed found above. In "a\r\nb" the
        // feed is at 2 and the return at 1, so the line is "a", and the step below skips both
        // characters to start at "b".
        if (const void* ret = std::memchr(all.data() + start, '\r', end - start))
            end = static_cast<size_t>(static_cast<const char*>(ret) - all.data());
        const std::string_view line = all.substr(start, end - start);
        start = end + 1;
        if (end < all.size() && all[end] == '\r' && start < all.size() && all[start] == '\n') ++start;
        std::string_view path, size, time;
        // Empty and broken lines are dropped. A file that loses its record this way is found by
        // updateFromDisk as not recorded and is read again.
        if (!parseFileListLine(line, path, size, time)) continue;
        fileRecords.push_back({std::string(path), std::string(size), std::string(time)});
    }
    // The list is written in path order, later additions appended: mostly nothing to sort. The
    // first line of a path counts.
    const auto before = [](const GroupFileRecord& a, const GroupFileRecord& b) { return a.path < b.path; };
    // True for equal neighbours as well, so a list with a repeated path does not pass as sorted
    // and goes through the clean-up below.
    const auto notBefore = [&before](const GroupFileRecord& a, const GroupFileRecord& b) { return !before(a, b); };
    if (std::adjacent_find(fileRecords.begin(), fileRecords.end(), notBefore) == fileRecords.end()) return true;
    // The sort must be stable: unique keeps the first of equal paths, and only a stable sort
    // leaves that one the earliest line in the file.
    std::stable_sort(fileRecords.begin(), fileRecords.end(), before);
    fileRecords.erase(std::unique(fileRecords.begin(), fileRecords.end(),
                                  [](const GroupFileRecord& a, const GroupFileRecord& b) { return a.path == b.path; }),
                      fileRecords.end());
    return true;
}

const GroupFileRecord* GroupFactory::findFileRecord(std::string_view path) const {
    // A binary search, valid only while fileRecords is in path order. The pointer returned holds
    // until the list is next changed.
    const auto at = std::lower_bound(fileRecords.begin(), fileRecords.end(), path, pathBefore);
    return at != fileRecords.end() && at->path == path ? &*at : nullptr;
}

bool GroupFactory::appendFileRecord(const std::string& path, std::FILE* out) {
    std::string size, time;
    // A file whose status cannot be read gets no record, and one it already has stays as it was.
    if (!fileStatus(path, size, time)) return false;
    // Inserting at the lower bound keeps the path order that the searches and updateFromDisk
    // depend on. A known path is updated in place, so no path appears twice.
    auto at = std::lower_bound(fileRecords.begin(), fileRecords.end(), path, pathBefore);
    if (at == fileRecords.end() || at->path != path) at = fileRecords.insert(at, {path, {}, {}});
    at->size = std::move(size);
    at->time = std::move(time);
    // With an open file the line is added at its end, out of path order; readFileList sorts such
    // lines in when it loads. Null changes the memory only.
    if (out != nullptr) std::fputs(fileListLine(*at).c_str(), out);
    return true;
}

std::string GroupFactory::fileListText() const {
    std::string text;
    for (const GroupFileRecord& record : fileRecords) text += fileListLine(record);
    return text;
}

void GroupFactory::writeFileList() {
    if (fileListCachePath.empty()) return;
    std::string reason;
    writeFileIfChanged(fileListCachePath, fileListText(), reason);
}

void GroupFactory::writeGroupsCache() { CatalogSerializer::write(entries, groupsCachePath); }

void GroupFactory::rescan() { scanAll(true); }

void GroupFactory::scanAll(bool announce) {
    std::set<std::string> paths;
    collectGroupFiles(paths);
    // Files without a group get a record as well, so updateFromDisk does not read them again until
    // their size or time changes.
    for (const std::string& path : paths) appendFileRecord(path, nullptr);
    // Every file found, whatever records were there before (writeFileList would keep old ones).
    if (!fileListCachePath.empty()) {
        std::string text;
        for (const std::string& path : paths) {
            if (const GroupFileRecord* record = findFileRecord(path)) text += fileListLine(*record);
        }
        std::string reason;
        writeFileIfChanged(fileListCachePath, text, reason);
    }
    // Replaces entries as a whole, as buildFromFiles empties its result first. The descriptors
    // hold copies and must be rebuilt after it.
    CatalogSerializer::buildFromFiles(entries, paths, true, announce);
    rebuildDescriptors();
}

void GroupFactory::updateFromDisk() {
    // Each file's status is taken while its folder is open (no walk down the whole path again).
    std::vector<FoundFile> found;
    found.reserve(fileRecords.size());
    std::string foundPaths;
    foundPaths.reserve(fileRecords.size() * 64);
    for (const std::string& folder : groupFolders) {
        visitFilesInDirectory(folder, "*.dgrp", false, [&](std::string_view path, int folderDescriptor, const char* name) {
            FoundFile& file = found.emplace_back();
            // An offset rather than a view, because foundPaths may move to new memory while it
            // grows. Views are made only after the last path is in.
            file.offset = static_cast<uint32_t>(foundPaths.size());
            file.length = static_cast<uint32_t>(path.size());
            foundPaths.append(path);
            struct stat status {};
            // Flag 0 follows symbolic links, as stat does in fileStatus. Both must look at the
            // same target, or a linked file would seem changed on each update.
            file.known = ::fstatat(folderDescriptor, name, &status, 0) == 0;
            file.size = static_cast<long long>(status.st_size);
            file.time = static_cast<long long>(status.st_mtim.tv_sec);
        });
    }
    const std::string_view allPaths = foundPaths;
    const auto pathOf = [allPaths](const FoundFile& file) { return allPaths.substr(file.offset, file.length); };
    // The paths mostly share their folder: they are ordered by what follows the start they all share.
    size_t shared = 0;
    if (!found.empty()) {
        const std::string_view first = pathOf(found.front());
        // Starts with the folder of the first path and shrinks whenever another path differs
        // earlier. With "/u/groups/A.dgrp" and "/v/groups/B.dgrp" it goes from 10 to 1. Without a
        // slash, npos + 1 wraps to 0 and nothing is skipped.
        shared = first.rfind('/') + 1;
        for (const FoundFile& file : found) {
            const std::string_view path = pathOf(file);
            if (path.size() >= shared && std::memcmp(path.data(), first.data(), shared) == 0) continue;
            const auto end = first.begin() + static_cast<std::ptrdiff_t>(std::min(shared, path.size()));
            shared = static_cast<size_t>(std::mismatch(first.begin(), end, path.begin()).first - first.begin());
        }
    }
    // Leaving out a start common to all paths does not change their order, so the result still
    // matches the order of fileRecords that the walk below needs.
    std::sort(found.begin(), found.end(), [&pathOf, shared](const FoundFile& a, const FoundFile& b) {
        return pathOf(a).substr(shared) < pathOf(b).substr(shared);
    });
    // Folders may overlap: each path once.
    found.erase(std::unique(found.begin(), found.end(),
                            [&pathOf](const FoundFile& a, const FoundFile& b) { return pathOf(a) == pathOf(b); }),
                found.end());
    std::set<std::string> toAdd;
    std::set<std::string> toRemove;
    // The files found and the files recorded, both in path order, walked side by side: a file not
    // recorded is read, a record without its file goes, a file whose size or time changed is read
    // again.
    auto record = fileRecords.begin();
    for (const FoundFile& file : found) {
        const std::string_view path = pathOf(file);
        int order = 0;
        // Records that sort before the current file have no file any more. The loop stops at the
        // first record that is equal or later. With records A, B, D and files B, C: A is removed,
        // B is compared, C is added, and D is removed after the loop.
        while (record != fileRecords.end() && (order = std::string_view(record->path).compare(path)) < 0)
            toRemove.insert(toRemove.end(), (record++)->path);
        if (record == fileRecords.end() || order != 0) {
            toAdd.emplace_hint(toAdd.end(), path);
            continue;
        }
        // A file whose status could not be read keeps its record and is not read again, since
        // nothing shows that it changed.
        if (file.known && (!sameNumber(file.size, record->size) || !sameNumber(file.time, record->time))) {
            toRemove.emplace_hint(toRemove.end(), path);
            // In both sets: the old record and entry go first, then the file is read like a new
            // one. If it no longer holds a group, only the removal remains.
            toAdd.emplace_hint(toAdd.end(), path);
        }
        ++record;
    }
    for (; record != fileRecords.end(); ++record) toRemove.insert(toRemove.end(), record->path);
    if (!toAdd.empty() || !toRemove.empty()) {
        for (const std::string& path : toRemove) {
            for (auto at = entries.begin(); at != entries.end(); ++at) {
                if (at->url == path) {
                    entries.erase(at);
                    break;
                }
            }
        }
        std::erase_if(fileRecords, [&toRemove](const GroupFileRecord& file) { return toRemove.count(file.path) != 0; });
        // A file read again replaces whatever record named it (a lost file list line included).
        std::erase_if(entries, [&toAdd](const CatalogEntry& entry) { return toAdd.count(entry.url) != 0; });
        // Written before the new files are read, so the file holds just the records that stay. The
        // lines of the added files are then appended to it.
        writeFileList();
        if (!toAdd.empty()) {
            std::vector<CatalogEntry> added;
            CatalogSerializer::buildFromFiles(added, toAdd, false, false);
            std::FILE* out = fileListCachePath.empty() ? nullptr : std::fopen(fileListCachePath.c_str(), "ab");
            for (CatalogEntry& record : added) {
                // The record goes in before the entry is moved, because the path is taken from
                // record.url. Only files that held a group come here; the others stay unrecorded
                // and are tried again at the next update.
                appendFileRecord(record.url, out);
                entries.push_back(std::move(record));
            }
            if (out != nullptr) std::fclose(out);
        }
        writeGroupsCache();
    }
    rebuildDescriptors();
}

ModuleInfo GroupFactory::descriptorOf(const CatalogEntry& record) {
    std::string type = record.type.empty() ? "group.unknown." + record.name : record.type;
    return ModuleInfo(std::move(type), record.name, menuPathOf(record), std::string(), true);
}

void GroupFactory::rebuildDescriptors() {
    descriptors.clear();
    descriptors.reserve(entries.size());
    for (const CatalogEntry& record : entries) descriptors.emplace_back(descriptorOf(record), record.url);
    if (std::is_sorted(descriptors.begin(), descriptors.end(), descriptorBefore)) return;
    // Positions are sorted rather than the descriptors, which are costly to move; the order is
    // then applied in place, one cycle at a time (no second list of descriptors).
    std::vector<uint32_t> order(descriptors.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // order[i] tells which descriptor belongs at position i. Equal keys must stay in the order of
    // entries, since the step at the end relies on which came first and which last.
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t a, uint32_t b) { return descriptorBefore(descriptors[a], descriptors[b]); });
    for (uint32_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        // Follows one cycle with a single descriptor held aside. For C, A, B the order is 1, 2, 0:
        // C is held, A moves to 0, B to 1, and C lands at 2. Each position done is marked with its
        // own index, so the outer loop skips it later.
        std::pair<ModuleInfo, std::string> held = std::move(descriptors[start]);
        uint32_t at = start;
        while (order[at] != start) {
            const uint32_t from = order[at];
            descriptors[at] = std::move(descriptors[from]);
            order[at] = at;
            at = from;
        }
        descriptors[at] = std::move(held);
        order[at] = at;
    }
    // The first record of a key gives the descriptor, the last its file.
    auto kept = descriptors.begin();
    // At least two descriptors exist here, as a shorter list counts as sorted and has returned
    // above, so begin() + 1 is valid. kept marks the end of the finished part; the test against at
    // avoids moving a descriptor onto itself.
    for (auto at = descriptors.begin() + 1; at != descriptors.end(); ++at) {
        if (!descriptorBefore(*kept, *at))
            kept->second = std::move(at->second);
        else if (++kept != at)
            *kept = std::move(*at);
    }
    descriptors.erase(kept + 1, descriptors.end());
}

void GroupFactory::getModuleInfos(std::vector<ModuleInfo>& list) {
    list.reserve(list.size() + descriptors.size());
    logInfo() << "GroupFactory size: " << descriptors.size();
    for (const auto& entry : descriptors) list.push_back(entry.first);
}

Dorvel* GroupFactory::newInstance(DorvelContext* instance, const std::string& typeId) {
    // Counted before the file is looked up, so a failed attempt uses up a number too. A type not
    // seen before starts at 0.
    const uint32_t number = instanceCounts[typeId]++;
    const std::pair<ModuleInfo, std::string>* chosen = nullptr;
    for (const auto& entry : descriptors) {
        if (entry.first.typeId == typeId) {
            chosen = &entry;
            break;
        }
    }
    // The file is checked again at this point, because it may have been removed since the
    // descriptors were built.
    if (chosen == nullptr || !isFile(chosen->second)) return nullptr;

    std::vector<Dorvel*> windows;
    XMLSerializer reader;
    // A group dropped into a patch leaves the instance's offline state as it is.
    reader.applyOffline = false;
    DorvelGroup* group = reader.load(chosen->second, instance, &windows);
    if (group == nullptr) return nullptr;
    for (Dorvel* module : windows) {
        // Modules without this parameter are passed over. Setting the value and announcing it are
        // separate calls, and both are made for each module the reader listed.
        if (Parameter* openUI = module->getParameter(Dorvel::idOpenUI)) {
            module->setParameterValue(openUI, true);
            module->fireParameterUpdate(openUI, true);
        }
    }
    group->setTypeId(typeId);
    group->completeLoad();
    char name[127];
    // The first instance of a group called Lead becomes "Lead_0", the next "Lead_1". The buffer
    // limits the whole name to 126 characters.
    std::snprintf(name, sizeof name, "%s_%d", group->getName().c_str(), static_cast<int>(number));
    group->setTypeName(chosen->first.displayName);
    group->setName(name);
    return group;
}

bool GroupFactory::addGroupFile(const std::string& path, CatalogEntry& result) {
    std::vector<CatalogEntry> read;
    CatalogSerializer::buildFromFiles(read, {path}, false, false);
    // Returns before anything is changed, so a file without a group leaves the lists, the caches
    // and result as they were.
    if (read.empty()) return false;
    CatalogEntry record = read.front();
    if (!record.type.empty()) {
        // A type belongs to one entry: the new file takes the place of a group of the same type,
        // even one that came from another path.
        std::erase_if(entries, [&](const CatalogEntry& other) { return other.type == record.type; });
    }
    entries.push_back(record);
    writeGroupsCache();
    result = record;
    // Kept as its own copy, since the pair made from it may be moved into the list while
    // registerType below still needs it.
    const ModuleInfo descriptor = descriptorOf(record);
    // An equivalent descriptor already there stays, with this file.
    std::pair<ModuleInfo, std::string> created(descriptor, record.url);
    // Relies on descriptors being sorted by descriptorBefore, and the insertion at this position
    // keeps them so.
    const auto at = std::lower_bound(descriptors.begin(), descriptors.end(), created, descriptorBefore);
    if (at != descriptors.end() && !descriptorBefore(created, *at))
        at->second = record.url;
    else
        descriptors.insert(at, std::move(created));
    std::FILE* out = fileListCachePath.empty() ? nullptr : std::fopen(fileListCachePath.c_str(), "ab");
    // Records the size and time now, so the next updateFromDisk finds the file unchanged and does
    // not read it again.
    appendFileRecord(path, out);
    if (out != nullptr) std::fclose(out);
    if (Factory* registry = Factory::existingInstance()) registry->registerType(this, descriptor);
    return true;
}

void GroupFactory::removeGroupFile(const std::string& path) {
    std::string type;
    for (auto at = descriptors.begin(); at != descriptors.end(); ++at) {
        if (at->second != path) continue;
        // Copied before the erase, which destroys the original; unregisterType and the search in
        // entries still need it.
        const ModuleInfo descriptor = at->first;
        type = descriptor.typeId;
        descriptors.erase(at);
        if (Factory* registry = Factory::existingInstance()) registry->unregisterType(descriptor);
        break;
    }
    // The entry goes by its file: an entry without a type still names its file.
    for (auto at = entries.begin(); at != entries.end(); ++at) {
        if (at->url == path || (!type.empty() && at->type == type)) {
            entries.erase(at);
            break;
        }
    }
    // Only the lists change; the file itself is left alone. If it stays in one of the folders, the
    // next updateFromDisk finds it without a record and adds it again.
    const auto file = std::lower_bound(fileRecords.begin(), fileRecords.end(), path, pathBefore);
    if (file != fileRecords.end() && file->path == path) {
        fileRecords.erase(file);
        writeFileList();
    }
    writeGroupsCache();
}

void GroupFactory::clear() {
    // Numbering starts over, so the next instance of a type ends in "_0" again.
    instanceCounts.clear();
    descriptors.clear();
    // A second clear (the destructor after the registry's) must not empty the cache.
    if (!entries.empty()) writeGroupsCache();
    fileRecords.clear();
    entries.clear();
}

bool GroupFactory::internalUpdate() {
    updateFromDisk();
    rebuildDescriptors();
    return true;
}

// Installing creates nothing: the factory is fetched only when takeGroupFactory is called.
void installGroupFactoryHooks() {
    FactoryHooks& hooks = factoryHooks();
    hooks.takeGroupFactory = []() -> DorvelFactory* { return GroupFactory::instance(); };
    hooks.destroyGroupFactory = []() { GroupFactory::destroy(); };
}

}  // namespace quorel

// Generates the Singleton members for GroupFactory in this translation unit. It stands outside the
// namespace, hence the full names.
template class quorel::Singleton<quorel::GroupFactory>;
