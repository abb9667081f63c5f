#pragma once
// The module factory of hosted VST2 plug-ins. Its constructor only reads the scan caches and
// builds one palette entry per cached record; plug-ins are probed only when the user asks
// (rescan: everything again; internalUpdate: what is new, changed or gone since the file list
// was written). Main thread only, no lock.
//
// On Linux a plug-in is a "*.so" file at any depth below a plug-in folder: "VST.path" when set,
// else the entries of VST_PATH, else ~/.vst, /usr/local/lib/vst and /usr/lib/vst.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "hosting/PluginFormat.h"
#include "hosting/vst2/VSTScanCache.h"

namespace quorel {

using VSTModuleEntry = PaletteEntry;

struct VSTIOEntry {
    ModuleInfo info;
    int32_t numInputs = -1;  // -1: the plug-in's default
    int32_t numOutputs = -1;
};

struct VSTEntryLess {
    template <class Entry>
    bool operator()(const Entry& a, const Entry& b) const {
        return ModuleInfo::lessThan(a.info, b.info);
    }
};

class VSTFactory : public PluginFormat {
public:
    // cacheFolder: where the three cache files live (the user's data folder when empty).
    explicit VSTFactory(const std::string& cacheFolder = std::string());
    ~VSTFactory() override;

    void rescan() override;
    void clear() override;
    bool internalUpdate() override;

    // Alias text -> (type id, this factory): every id text, then the fixed aliases.
    LegacyTable buildAliasMap();

    // The folders searched, in order, each once.
    std::vector<std::string> pluginFolders() const;
    std::string getConfiguredPluginFolder() const;

    // Probe each plug-in in a child process (the default) or in this one.
    void setContainedProbing(bool on) { containedProbing = on; }
    void setProbeTimeout(int milliseconds) { probeTimeout = milliseconds; }

    const VSTScanIndexes& getIndexes() const { return indexes; }
    const VSTScanCaches& getCaches() const { return caches; }
    // The text of the last scan's report (what the message box showed).
    const std::string& getLastReport() const { return lastReport; }

private:
    void describe() override;
    Dorvel* create(const PaletteEntry& entry) override;
    // A plug-in's id text stands for its type id.
    std::optional<std::string> aliasOf(const std::string& typeId) const override;
    // Paths of every plug-in file below the folders, bytewise ordered, with the folder each was found in.
    std::map<std::string, std::string> collectBundles() const;
    void updateCache(const std::map<std::string, std::string>& toProbe);

    std::set<VSTIOEntry, VSTEntryLess> ioEntries;
    VSTScanIndexes indexes;
    std::set<std::string> menuPaths;
    VSTScanCaches caches;
    std::string pluginFolder;
    bool containedProbing = true;
    int probeTimeout = 30000;
    std::string lastReport;
};

// Fills the registry's VST2 hooks and the bundle cache's close hook.
void installVST2Hooks();

}  // namespace quorel
