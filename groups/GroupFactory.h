#pragma once
// The module factory of group files: every ".dgrp" file below the group folders is a module
// type, created by loading the file. Two caches in the first user data folder spare reading every
// file at each start: "groups.cache" (the records, in the catalog file format) and
// "groupsfilelist.cache" (size and modification time of each file the records came from).
//
// One per process (instance()); the registry takes it through its hooks and destroys it at
// shutdown. Threads: no lock; the editing thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Singleton.h"
#include "groups/CatalogEntry.h"
#include "registry/DorvelFactory.h"
#include "registry/ModuleInfo.h"

namespace quorel {

// A group file's size and modification time, the decimal texts groupsfilelist.cache keeps.
struct GroupFileRecord {
    std::string path;
    std::string size;
    std::string time;
};

class GroupFactory : public DorvelFactory, public Singleton<GroupFactory> {
public:
    static constexpr const char* groupsCacheName = "groups.cache";
    static constexpr const char* fileListCacheName = "groupsfilelist.cache";

    // The group folders and caches of these user data folders (the application's when none are
    // given) and the "Application.baseDir" preference.
    explicit GroupFactory(const std::vector<std::string>& userDataFolders);
    GroupFactory();
    ~GroupFactory() override;

    // ---- The factory interface ---------------------------------------------------------------
    void getModuleInfos(std::vector<ModuleInfo>& list) override;
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) override;
    void rescan() override;
    void clear() override;
    bool internalUpdate() override;

    // ---- Group files written or deleted by others -----------------------------------------
    // Takes in a group file just written (downloaded, or saved from the patch canvas); result
    // receives the record read from it. False, nothing changed, when the file holds no group.
    bool addGroupFile(const std::string& path, CatalogEntry& result);
    // Forgets a group file just deleted.
    void removeGroupFile(const std::string& path);

    // ---- Inspection --------------------------------------------------------------------------
    const std::vector<CatalogEntry>& getEntries() const { return entries; }
    const std::vector<std::string>& getGroupFolders() const { return groupFolders; }
    const std::string& getGroupsCachePath() const { return groupsCachePath; }
    const std::string& getFileListCachePath() const { return fileListCachePath; }
    // In path order, each path once.
    const std::vector<GroupFileRecord>& getFileRecords() const { return fileRecords; }
    // The record of the file; null when there is none.
    const GroupFileRecord* findFileRecord(std::string_view path) const;
    // The folder downloads go to: "groups" in the first user data folder; empty when none.
    const std::string& getDownloadFolder() const { return downloadFolder; }

    // The descriptor a record is offered under.
    static ModuleInfo descriptorOf(const CatalogEntry& record);
    // One line of groupsfilelist.cache read back: the path may hold commas (the last two split).
    static bool parseFileListLine(std::string_view line, std::string_view& path, std::string_view& size,
                                  std::string_view& time);

    // Tests: the user data folders the default constructor takes (null: the application's).
    static void setUserDataFoldersForTesting(const std::vector<std::string>* folders);

private:
    void collectGroupFiles(std::set<std::string>& paths) const;
    // The rescan; the count of groups found is shown with announce, logged without.
    void scanAll(bool announce);
    void updateFromDisk();
    void rebuildDescriptors();
    void writeFileList();
    std::string fileListText() const;
    void writeGroupsCache();
    bool readFileList();
    // Records the file's size and time and appends its line; false when its status cannot be read.
    bool appendFileRecord(const std::string& path, std::FILE* out);
    void rescanAfterBadCache();

    std::vector<CatalogEntry> entries;
    std::map<std::string, uint32_t> instanceCounts;
    std::vector<std::string> groupFolders;
    // Each descriptor with the file it is created from, ordered by the descriptor (each key once).
    // Sorted vectors rather than maps: a start builds all of them at once.
    std::vector<std::pair<ModuleInfo, std::string>> descriptors;
    std::vector<GroupFileRecord> fileRecords;
    std::string groupsCachePath;
    std::string fileListCachePath;
    std::string downloadFolder;
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<GroupFactory>;

// Fills the registry's group-factory hooks.
void installGroupFactoryHooks();

}  // namespace quorel
