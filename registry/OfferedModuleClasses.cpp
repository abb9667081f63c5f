// The module classes that exist. A module class offers its catalogue rows with one line in
// the list below, `offer<DelayLine>("DelayLine"),`, and its header included here.

#include <vector>

#include "registry/CatalogueCreators.h"

namespace quorel {

std::span<const ModuleClassEntry> offeredModuleClasses() {
    static const std::vector<ModuleClassEntry> classes = {
    };
    return classes;
}

}  // namespace quorel
