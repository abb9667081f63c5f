#pragma once
// The interface of every module factory. The registry (Factory) owns the factories, asks
// each for its module types and asks the one that serves a type id to create a module.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "registry/ModuleInfo.h"

namespace quorel {

class Dorvel;
class DorvelContext;

class DorvelFactory {
public:
    DorvelFactory() = default;
    DorvelFactory(const DorvelFactory&) = delete;
    DorvelFactory& operator=(const DorvelFactory&) = delete;

    // ---- Virtual operations, in the order of the factory's virtual table ---------------------
    virtual ~DorvelFactory();
    // Fills list with the factory's current descriptors.
    virtual void getModuleInfos(std::vector<ModuleInfo>& list) = 0;
    // A new module of a published type id for the engine instance, owned by the caller; null
    // when the factory cannot create it. May throw InstantiationException.
    virtual Dorvel* newInstance(DorvelContext* instance, const std::string& typeId) = 0;
    // Device modules by the device name a layout saved (value: the saved MIDI output count).
    // The defaults create nothing.
    virtual Dorvel* newInstanceNamed(DorvelContext* instance, const std::string& name, const std::string& typeId);
    virtual Dorvel* newInstanceWithValue(DorvelContext* instance, const std::string& name,
                                         const std::string& typeId, int32_t value);
    // Scans the factory's sources again (plug-in folders, units, group folders).
    virtual void rescan();
    // Forgets every type.
    virtual void clear() = 0;
    // Rebuilds the descriptor list from what was scanned already, without scanning.
    virtual void rebuildList();
    // Brings the type list up to date with what changed in the sources.
    virtual bool internalUpdate();
    // ---- end of the factory's virtual table --------------------------------------------------
};

// Type ids that old layouts contain: legacy id -> (the id that serves it now, its factory).
using LegacyTable = std::map<std::string, std::pair<std::string, DorvelFactory*>>;

}  // namespace quorel
