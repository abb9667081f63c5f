/*
 * Keeps a format's palette of plug-ins sorted and without duplicates, and makes modules from it.
 * addSorted fills the palette, getModuleInfos copies it out, and newInstance looks up a type id
 * and numbers the new module's name.
 */
#include "hosting/PluginFormat.h"

#include <algorithm>

#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "hosting/HostedModuleName.h"

namespace quorel {

std::string ScanProblems::report(const std::string& found, const char* format) const {
    if (!any()) return found;
    return found + "\n\nThese " + format + " problems were encountered: \n\n" + withMessage + unknown + duplicates;
}

std::string PluginFormat::cutReport(const std::string& report) {
    return report.size() >= reportLimit ? report.substr(0, reportCut) + "... [more in dorvel.log file]" : report;
}

void PluginFormat::getModuleInfos(std::vector<ModuleInfo>& list) {
    if (sizeLabel != nullptr) logInfo() << sizeLabel << " size: " << palette.size();
    list.reserve(list.size() + palette.size());
    for (const PaletteEntry& entry : palette) list.push_back(entry.info);
}

Dorvel* PluginFormat::newInstance(DorvelContext* instance, const std::string& typeId) {
    // The count goes up even if no module results. The first request for an id gets "_0" and the
    // next "_1"; an alias is counted under both ids, and the name takes the number of the id that
    // was found.
    const int32_t count = instanceCounters[typeId]++;
    auto entry = std::find_if(palette.begin(), palette.end(),
                              [&](const PaletteEntry& candidate) { return candidate.info.typeId == typeId; });
    if (entry == palette.end()) {
        const std::optional<std::string> alias = aliasOf(typeId);
        // The comparison stops an id that is its own alias from recursing without end.
        return alias && *alias != typeId ? newInstance(instance, *alias) : nullptr;
    }
    Dorvel* module = create(*entry);
    if (module == nullptr) return nullptr;
    module->setContext(instance);
    module->setName(numberedModuleName(module->getName(), count));
    return module;
}

void PluginFormat::clear() {
    palette.clear();
    instanceCounters.clear();
}

PaletteEntry& PluginFormat::addSorted(const ModuleInfo& info, const std::string& path) {
    auto at = std::lower_bound(palette.begin(), palette.end(), info, [](const PaletteEntry& entry, const ModuleInfo& key) {
        return ModuleInfo::lessThan(entry.info, key);
    });
    // lower_bound gives the first entry not less than info; if info is not less than it either,
    // the two are equal and the existing entry keeps its path.
    if (at != palette.end() && !ModuleInfo::lessThan(info, at->info)) return *at;
    return *palette.insert(at, PaletteEntry{info, path});
}

}  // namespace quorel
