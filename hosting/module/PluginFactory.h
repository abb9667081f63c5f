#pragma once
// The module factory of plug-in bundles built on the module interface: every "*.so" in the
// "plugins" folder of the program folder ("Application.baseDir", else the plug-in's resource
// folder) is loaded at start-up and asked for its module types, which the palette then lists;
// a module of one of them is a DorvelPlug. Called by the factory registry only; no lock.

#include <cstdint>
#include <map>
#include <string>

#include "registry/DorvelFactory.h"
#include "registry/ModuleInfo.h"

namespace quorel {

class PluginFactory : public DorvelFactory {
public:
    // Scans the folder of the current preferences; an empty folder text means the resource folder.
    PluginFactory();
    // Scans <folder>/plugins (tests); an empty text scans nothing.
    explicit PluginFactory(const std::string& programFolder);
    ~PluginFactory() override;

    // Every type found, in table order.
    void getModuleInfos(std::vector<ModuleInfo>& list) override;
    // A DorvelPlug of a listed type named "<display name>_<count>", or null; a failed request
    // counts too.
    Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) override;
    // Empty the type table (the counters stay) and scan again.
    void rescan() override;
    bool internalUpdate() override;
    // Empties the type table and the counters.
    void clear() override;

    // The bundle path of each type.
    const std::map<ModuleInfo, std::string, ModuleInfoLess>& getTypes() const { return types; }

private:
    void loadPlugins();

    std::string folder;  // the "plugins" folder, empty when none
    std::map<ModuleInfo, std::string, ModuleInfoLess> types;
    std::map<std::string, int32_t> instanceCounters;
};

// Fills the registry's hook for this factory.
void installModulePluginHooks();

}  // namespace quorel
