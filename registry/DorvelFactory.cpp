/*
 * Gives the factory interface its optional behaviour: a factory that overrides none of it creates
 * nothing by name, ignores rescan and rebuild requests and answers true to internalUpdate. Callers
 * of both named variants must accept null.
 */
#include "registry/DorvelFactory.h"

namespace quorel {

DorvelFactory::~DorvelFactory() = default;

Dorvel* DorvelFactory::newInstanceNamed(DorvelContext* instance, const std::string& name, const std::string& typeId) {
    (void)instance;
    (void)name;
    (void)typeId;
    return nullptr;
}

Dorvel* DorvelFactory::newInstanceWithValue(DorvelContext* instance, const std::string& name,
                                            const std::string& typeId, int32_t value) {
    (void)instance;
    (void)name;
    (void)typeId;
    (void)value;
    return nullptr;
}

void DorvelFactory::rescan() {}

void DorvelFactory::rebuildList() {}

bool DorvelFactory::internalUpdate() { return true; }

}  // namespace quorel
