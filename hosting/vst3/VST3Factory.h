#pragma once
// The module factory of VST3 plug-ins. At construction it reads its two caches and builds one
// palette entry per cached audio class; bundles are probed only on request: an update probes the
// bundles that are new or whose stamps changed, a rescan all of them. Probing loads a bundle and
// reads its factory's class descriptions; no plug-in object is created. A bundle is entered in
// the file list before it is probed, so one that takes the process down is not probed again
// until it changes. Main thread only.
//
// Bundles are looked for in VST3_PATH (colon-separated) when it is set, else in ~/.vst3,
// /usr/local/lib/vst3 and /usr/lib/vst3.

#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hosting/PluginFormat.h"
#include "hosting/vst3/VST3ScanCache.h"

namespace quorel {

class VST3LoadingException : public std::exception {
public:
    explicit VST3LoadingException(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

class VST3Factory : public PluginFormat {
public:
    static constexpr const char* classCacheName = "vst3_x64.cache";
    static constexpr const char* fileListName = "vst3filelist_x64.cache";

    // cacheFolder: where the caches live (the user's data folder when empty).
    explicit VST3Factory(const std::string& cacheFolder = std::string());
    ~VST3Factory() override;

    void rescan() override;
    void clear() override;
    bool internalUpdate() override;

    // The folders searched, in order.
    static std::vector<std::string> pluginFolders();
    void updateCache(const std::set<std::string>& bundles);
    void saveCache();
    void saveFileListCache();

    const std::multimap<std::string, VST3ClassRecord>& getClasses() const { return classes; }
    const FileList& getFileList() const { return fileList; }
    const std::string& getLastReport() const { return lastReport; }
    const std::string& classCachePath() const { return classCache.path(); }
    const std::string& fileListPath() const { return fileListFile.path(); }

private:
    void describe() override;
    Dorvel* create(const PaletteEntry& entry) override;
    std::set<std::string> findBundles() const;
    void readCaches();
    void addRecord(const VST3ClassRecord& record);
    void removeBundle(const std::string& path);
    // The records of one bundle; throws what the bundle's code throws.
    std::vector<VST3ClassRecord> probe(const std::string& path);

    std::multimap<std::string, VST3ClassRecord> classes;
    std::map<std::string, std::string> classIdIndex;
    FileList fileList;
    std::set<std::string> usedPalettePaths;
    RecordFile<VST3ClassCoder> classCache;
    FileListFile fileListFile{std::string(), ':'};
    std::string lastReport;
};

// Fills makeVST3Factory of the registry's hooks.
void installVST3Hooks();

}  // namespace quorel
