#pragma once
// The module factory of plug-in bundles built on the module interface: every "*.so" in the
// "plugins" folder of the program folder ("Application.baseDir", else the plug-in's resource
// folder) is loaded at start-up and asked for its module types, which the palette then lists;
// a module of one of them is a DorvelPlug. Called by the factory registry only; no lock.

#include <cstdint>
#include <map>
#include <string>

#include "hosting/PluginFormat.h"

namespace quorel {

class PluginFactory : public PluginFormat {
public:
    // Scans the folder of the current preferences; an empty folder text means the resource folder.
    PluginFactory();
    // Scans <folder>/plugins (tests); an empty text scans nothing.
    explicit PluginFactory(const std::string& programFolder);
    ~PluginFactory() override;

    // Empty the type table (the counters stay) and scan again.
    void rescan() override;
    bool internalUpdate() override;

private:
    // The palette is the type table the scan fills: there is nothing to build again.
    void describe() override {}
    // A DorvelPlug of the entry's bundle.
    Dorvel* create(const PaletteEntry& entry) override;
    void loadPlugins();

    std::string folder;  // the "plugins" folder, empty when none
};

// Fills the registry's hook for this factory.
void installModulePluginHooks();

}  // namespace quorel
