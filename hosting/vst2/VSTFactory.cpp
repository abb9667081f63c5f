/*
 * Finds VST2 plug-ins in the configured folders, probes them and offers them as palette entries.
 * The probed records live in indexes and are mirrored in cache files, so a start only reads them
 * back. Both internalUpdate and rescan collect the bundles on disk, hand those to be probed to
 * updateCache and then call describe. The palette, ioEntries and menuPaths are derived from the
 * records by describe, so it has to run after the records change. A chosen palette entry becomes a
 * module in create.
 */
#include "hosting/vst2/VSTFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/MessageBox.h"
#include "base/PluginLog.h"
#include "base/ProgressReport.h"
#include "base/ServiceHooks.h"
#include "base/Translation.h"
#include "core/Preferences.h"
#include "engine/FileSystem.h"
#include "hosting/HostedModuleName.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/VSTDLLCache.h"
#include "hosting/vst2/VSTProbe.h"
#include "registry/FactoryHooks.h"

namespace quorel {

namespace {

// The pattern must take exactly two strings. The result is cut at 127 characters, so long menu
// paths can come out equal; describe therefore checks the result again before using it.
std::string bounded(const char* pattern, const std::string& a, const std::string& b) {
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), pattern, a.c_str(), b.c_str());
    return buffer;
}

// Folders "/a" and "/b" give "/a, /b". Only used for the log text.
std::string joinedFolders(const std::vector<std::string>& folders) {
    std::string text;
    for (const std::string& folder : folders) text += (text.empty() ? "" : ", ") + folder;
    return text.empty() ? std::string("(no folder)") : text;
}

}  // namespace

VSTFactory::VSTFactory(const std::string& cacheFolder) : PluginFormat("VSTFactory"), caches(scanCacheFolder(cacheFolder)) {
    logInfo() << "VSTFactory init";
    if (readPreference(pref::vstDebug) == 1) {
        logInfo() << "VST Plugin debugging turned on, THIS MIGHT slow down Dorvel!";
        DorvelVST::setDebugFlag(true);
    }
    pluginFolder = getConfiguredPluginFolder();
    // Starting never scans (probing loads every plug-in): without caches the user starts it.
    if (!caches.read(indexes))
        logInfo() << "VSTFactory: no VST scan cache yet, so no VST plug-in is offered and a layout's VST plug-ins stay "
                     "placeholders; choose \"Scan plugins\" (or \"Update plugins and groups\") in the editor's Edit menu "
                     "to look for them in "
                  << joinedFolders(pluginFolders());
    // Runs whether or not the caches could be read.
    describe();
}

VSTFactory::~VSTFactory() { clear(); }

// The preference wins, then .vst under HOME. With HOME unset or empty the result is empty, which
// pluginFolders leaves out.
std::string VSTFactory::getConfiguredPluginFolder() const {
    std::string configured;
    readConfigString(pref::vstPath.name, &configured);
    if (!configured.empty()) return configured;
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != 0 ? std::string(home) + "/.vst" : std::string();
}

// The sources replace each other instead of adding up: a configured folder stands alone, then
// VST_PATH if it is set, and only without both the home and system folders. Folders keep their
// order, and a repeated one is dropped by exact text.
std::vector<std::string> VSTFactory::pluginFolders() const {
    std::vector<std::string> folders;
    std::string configured;
    readConfigString(pref::vstPath.name, &configured);
    auto add = [&](const std::string& folder) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    if (!configured.empty()) {
        add(configured);
        return folders;
    }
    if (const auto listed = searchPathOf("VST_PATH")) {
        for (const std::string& folder : *listed) add(folder);
        return folders;
    }
    add(getConfiguredPluginFolder());
    add("/usr/local/lib/vst");
    add("/usr/lib/vst");
    return folders;
}

// Maps the path of each shared object to the search folder it was found under.
std::map<std::string, std::string> VSTFactory::collectBundles() const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> found;
    for (const std::string& folder : pluginFolders()) {
        std::error_code error;
        // Errors are returned, not thrown: a folder that does not exist is skipped, and an error
        // during the walk ends only that folder's walk.
        fs::recursive_directory_iterator walk(
            folder, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied,
            error);
        for (fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
            // A symbolic link loop would walk for ever.
            if (walk.depth() > 16) {
                walk.disable_recursion_pending();
                continue;
            }
            std::error_code ignored;
            const std::string path = walk->path().string();
            // Links to regular files count too, as the test follows them. A file that cannot be
            // examined is passed over.
            if (path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0 && walk->is_regular_file(ignored))
                found.emplace(path, folder);
        }
    }
    return found;
}

Dorvel* VSTFactory::create(const PaletteEntry& entry) {
    auto* module = new DorvelVST(entry.info.typeId, entry.info.displayName, entry.info.extraText, entry.path);
    auto io = ioEntries.find(VSTIOEntry{entry.info, -1, -1});
    // A fixed configuration is requested only when both counts are known. A record probed with
    // default counts, or without any configuration, takes the other branch.
    if (io != ioEntries.end() && io->numInputs != -1 && io->numOutputs != -1)
        module->setRequestedIOConfig(true, io->numInputs, io->numOutputs);
    else
        module->setRequestedIOConfig(false, 0, 0);
    return module;
}

std::optional<std::string> VSTFactory::aliasOf(const std::string& typeId) const {
    auto alias = indexes.idTextIndex.find(typeId);
    if (alias == indexes.idTextIndex.end()) return std::nullopt;
    return alias->second;
}

void VSTFactory::clear() {
    PluginFormat::clear();
    ioEntries.clear();
    indexes.clear();
    menuPaths.clear();
}

// Everything derived is emptied first. With old menuPaths left in place, a second run would find
// its own paths taken and rename the entries.
void VSTFactory::describe() {
    clearPalette();
    ioEntries.clear();
    menuPaths.clear();
    // Sorting by vendor takes precedence; the sub folder is used as category only without it.
    const bool byVendor = readPreference(pref::vstSortCompanyNames) > 0;
    const bool byEffectName = readPreference(pref::vstSortInternalNames) > 0;
    for (const auto& [path, record] : indexes.records) {
        std::string name = byEffectName && !record.effName.empty() ? record.effName : record.fileName;
        std::string category;
        if (byVendor) {
            category = record.vendor + "\t";
        } else if (!record.subFolder.empty()) {
            category = record.subFolder;
            // Tabs separate the menu levels, so the sub folder "pads/warm" becomes two nested
            // levels, pads and warm.
            for (char& c : category)
                if (c == '/') c = '\t';
            category += "\t";
        }
        std::string menu = std::string(record.isSynth ? "VST Instruments\t" : "VST\t") + category + name;
        if (record.hasIOConfig) {
            char configuration[64];
            // The configuration becomes a further menu level and also part of the name, so
            // variants of one plug-in stay apart: "Glow" with 2 inputs and 4 outputs is named
            // "Glow 2 ins 4 outs".
            if (record.numInputs == -1 && record.numOutputs == -1)
                std::snprintf(configuration, sizeof(configuration), "default ins default outs");
            else
                std::snprintf(configuration, sizeof(configuration), "%d ins %d outs", record.numInputs,
                              record.numOutputs);
            menu += std::string("\t") + configuration;
            name += std::string(" ") + configuration;
        }
        // A taken path first gets the file name in brackets. If that is taken as well, numbers
        // from 1 are tried on the original path, not on the bracketed one, until one is free. Only
        // the menu path is tested for uniqueness; the name follows along.
        if (menuPaths.count(menu) != 0) {
            std::string candidateMenu = bounded("%s (%s)", menu, record.fileName);
            std::string candidateName = bounded("%s (%s)", name, record.fileName);
            for (int counter = 1; menuPaths.count(candidateMenu) != 0; ++counter) {
                candidateMenu = numberedModuleName(menu, counter);
                candidateName = numberedModuleName(name, counter);
            }
            menu = candidateMenu;
            name = candidateName;
        }
        ModuleInfo info(record.typeId, name, menu, record.vendor, false);
        menuPaths.insert(menu);
        addSorted(info, record.dll);
        // Keyed by the same ModuleInfo as the palette entry, which is how create finds the counts
        // again.
        if (record.hasIOConfig) ioEntries.insert(VSTIOEntry{info, record.numInputs, record.numOutputs});
    }
}

LegacyTable VSTFactory::buildAliasMap() {
    LegacyTable table;
    for (const auto& [idText, typeId] : indexes.idTextIndex) table[idText] = {typeId, this};
    // Adds fixed aliases, such as "1886151033_0_2" for "1886151033_2_2". They are written after
    // the indexed ones and so replace an indexed alias of the same text.
    for (int n : {1, 2, 4, 6, 8, 10, 12, 14, 16, 18}) {
        const std::string counts = std::to_string(n);
        const std::string alias = "1886151033_0_" + (n == 1 ? std::string("1") : counts);
        table[alias] = {"1886151033_" + counts + "_" + counts, this};
    }
    return table;
}

// Returns false, leaving the records and the palette untouched, when the files on disk call for no
// change.
bool VSTFactory::internalUpdate() {
    const std::map<std::string, std::string> bundles = collectBundles();
    std::set<std::string> found;
    for (const auto& [path, folder] : bundles) found.insert(path);
    const UpdatePlan plan = planUpdate(found, indexes.fileList, true);
    if (plan.empty()) return false;
    for (const std::string& path : plan.toRemove) {
        // One file can hold several records. The search starts anew each time because erasing
        // invalidates the iterator, and the type index goes first as its key is read from the
        // record.
        for (auto record = indexes.records.find(path); record != indexes.records.end();
             record = indexes.records.find(path)) {
            indexes.typeIndex.erase(record->second.typeId);
            indexes.records.erase(record);
        }
        indexes.fileList.erase(path);
    }
    std::map<std::string, std::string> toProbe;
    for (const std::string& path : plan.toProbe) toProbe.emplace(path, bundles.at(path));
    // Written out before probing because updateCache only appends to the files, or returns at once
    // with nothing to probe; the removed entries would otherwise remain on disk.
    caches.saveCache(indexes);
    caches.saveFileListCache(indexes);
    updateCache(toProbe);
    describe();
    return true;
}

// Starts from nothing: the lists are emptied and saved empty, so that the records appended during
// probing do not follow old ones, and then every bundle found is probed.
void VSTFactory::rescan() {
    pluginFolder = getConfiguredPluginFolder();
    clearPalette();
    ioEntries.clear();
    menuPaths.clear();
    indexes.records.clear();
    indexes.fileList.clear();
    indexes.typeIndex.clear();
    caches.saveFileListCache(indexes);
    caches.saveCache(indexes);
    updateCache(collectBundles());
    describe();
}

void VSTFactory::updateCache(const std::map<std::string, std::string>& toProbe) {
    lastReport.clear();
    if (toProbe.empty()) return;
    // Only additions follow, so the difference at the end is the number of new records: 10 before
    // and 13 after report 3 found.
    const size_t before = indexes.records.size();
    DorvelVST::setLoadingPlugin(0, std::string());
    logInfo() << "Updating VST cache .. in " << caches.cachePath() << " with " << toProbe.size() << " new entries.";
    logInfo() << "dll,longId,uniqueID,vendor,effname,product,numParams,numInputs,numOutputs,isSynth,canReceiveMidi,"
                 "canSendMidi,canSendVstTimeInfo,canReceiveVstTimeInfo,canReplace";
    ScanProblems problems;
    bool anyRecords = false;
    const std::unique_ptr<ProgressReport> dialog =
        openScanProgress("Updating VST plugins cache", translate("Processing : "), static_cast<int>(toProbe.size()));
    int index = 0;
    for (const auto& [path, folder] : toProbe) {
        if (dialog) dialog->update(index, translate("Processing : ") + path);
        ++index;
        // On disk before the probe: a plug-in that takes the process down is not probed again.
        VSTFileStamp stamp;
        // A file whose stamp cannot be taken is still probed, but is not entered in the file list.
        if (stampOf(path, stamp)) {
            indexes.fileList[path] = stamp;
            caches.appendFileList(path, stamp);
        }
        const ProbeOutcome outcome =
            containedProbing ? probeContained(path, folder, probeTimeout) : probeInProcess(path, folder);
        // Relayed before the failure checks, so the log of a failed probe is kept too.
        for (const ProbeOutcome::LogLine& line : outcome.log) {
            if (line.error)
                logError() << line.text;
            else
                logInfo() << line.text;
        }
        if (outcome.failure == ProbeOutcome::Failure::withMessage) {
            problems.withMessage += outcome.message + " in: " + path + "\n";
            continue;
        }
        if (outcome.failure == ProbeOutcome::Failure::unknown) {
            problems.unknown += "Unknown exception while querying " + path + ". It will not be used.\n";
            continue;
        }
        // Duplicates count here as well: a probe that yields only known IDs still leads to the
        // message below.
        if (!outcome.records.empty()) anyRecords = true;
        for (const VSTPluginRecord& record : outcome.records) {
            // The record already held stays and the newcomer is dropped. Paths are probed in
            // sorted order, so of two new files with the same ID the one with the lower path wins.
            if (indexes.typeIndex.count(record.typeId) != 0) {
                problems.duplicates += "Duplicate ID: " + record.typeId + " ( " + path + " )\n";
                continue;
            }
            indexes.addRecord(record);
            caches.appendRecord(record);
        }
    }
    std::string report = problems.report(std::to_string(indexes.records.size() - before) + " VST plugin(s) found", "VST");
    if (problems.any()) {
        logInfo() << report;
        // The log has the full text by now; only the message and lastReport get the cut one.
        report = cutReport(report);
    }
    lastReport = report;
    if (anyRecords) showMessage(report, MessageInformation);
}

void installVST2Hooks() {
    FactoryHooks& hooks = factoryHooks();
    hooks.makeVSTFactory = []() -> DorvelFactory* { return new VSTFactory(); };
    hooks.vstLegacyIds = [](DorvelFactory& factory, LegacyTable& table) {
        // Replaces the whole table rather than merging into it; for a factory of another type the
        // table is left as it was.
        if (auto* vst = dynamic_cast<VSTFactory*>(&factory)) table = vst->buildAliasMap();
    };
    serviceHooks().closeVSTDLLCache = [] { VSTDLLCache::destroy(); };
}

}  // namespace quorel
