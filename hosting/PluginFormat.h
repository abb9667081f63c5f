#pragma once
// What every hosted plug-in format is to the registry, as one adapter per format: it scans its
// sources (rescan: everything again; internalUpdate: what is new, changed or gone) into its scan
// cache, describes what the scans found as a palette, and creates a module of one palette entry.
// The palette, its lookup by type id and the running number in a new module's name are the
// same for every format and live here. Main thread only, no lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "registry/DorvelFactory.h"
#include "registry/ModuleInfo.h"

namespace quorel {

struct PaletteEntry {
    ModuleInfo info;
    std::string path;  // what the format's module loads: a library or bundle path ("" when none)
};

// The troubles one scan of plug-in files meets, each kind a text of lines, in the order a report lists them.
struct ScanProblems {
    std::string withMessage;  // what a plug-in's exception said
    std::string unknown;      // exceptions without a text
    std::string duplicates;   // records whose type id another file has already
    bool any() const { return !withMessage.empty() || !unknown.empty() || !duplicates.empty(); }
    // The found line, then the problems under a line naming the format (say "VST").
    std::string report(const std::string& found, const char* format) const;
};

class PluginFormat : public DorvelFactory {
public:
    // A scan report this long or longer is cut to its first reportCut bytes and a pointer to the log.
    static constexpr size_t reportLimit = 256;
    static constexpr size_t reportCut = 225;
    static std::string cutReport(const std::string& report);

    // Appends the palette, in its order.
    void getModuleInfos(std::vector<ModuleInfo>& list) override;
    // The format's module of the first palette entry of the type id, named "<name>_<n>" where n
    // counts the requests for that id (a failed one too); null when the id is not listed.
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) final;
    void rebuildList() override { describe(); }
    // Forgets the palette and the counts; formats forget their records too.
    void clear() override;

    const std::vector<PaletteEntry>& getPalette() const { return palette; }

protected:
    // sizeLabel names the format in the log line that getModuleInfos writes (none when null).
    explicit PluginFormat(const char* sizeLabel = nullptr) : sizeLabel(sizeLabel) {}

    // Builds the palette again from what the scans found.
    virtual void describe() = 0;
    // A module of one entry, before it is given its instance and name.
    virtual Dorvel* create(const PaletteEntry& entry) = 0;
    // The type id another one stands for, asked when the palette does not list it.
    virtual std::optional<std::string> aliasOf(const std::string&) const { return std::nullopt; }

    // Inserts in ModuleInfo order; an entry of an equivalent info already there is kept and answered.
    PaletteEntry& addSorted(const ModuleInfo& info, const std::string& path);
    // Appends, in the order the format describes.
    void addInOrder(const ModuleInfo& info, const std::string& path) { palette.push_back({info, path}); }
    void clearPalette() { palette.clear(); }

private:
    std::vector<PaletteEntry> palette;
    std::map<std::string, int32_t> instanceCounters;
    const char* sizeLabel;
};

}  // namespace quorel
