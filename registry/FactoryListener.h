#pragma once
// Objects that show the list of module types (palette, canvas menus, group catalog) hear
// from the registry when types come and go and when it has created a module. Calls run on
// the thread of the operation that caused them, inside it.

#include <string>
#include <vector>

#include "registry/ModuleInfo.h"

namespace quorel {

class FactoryListener {
public:
    virtual ~FactoryListener() = default;
    virtual void typesAdded(const std::vector<ModuleInfo>& types) = 0;
    virtual void typesRemoved(const std::vector<ModuleInfo>& types) = 0;
    // The registry created a module of this type id.
    virtual void dorvelCreated(const std::string& typeId) = 0;
};

}  // namespace quorel
