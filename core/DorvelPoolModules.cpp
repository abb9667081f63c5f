/*
 * Answers the parameter pool's questions about modules through the module base: a uid becomes a
 * source, and a source that is a Dorvel adds its command names and serves as their callback.
 */
#include "core/DorvelPoolModules.h"

#include "core/Dorvel.h"

namespace quorel {

ParameterSource* DorvelPoolModules::findModule(const std::string& uid) { return Dorvel::findByUID(uid); }

OSCCallback* DorvelPoolModules::getCommands(ParameterSource* source, std::vector<std::string>& names) {
    auto* module = dynamic_cast<Dorvel*>(source);
    if (module == nullptr) return nullptr;
    module->getCommands(names);
    return module;
}

bool DorvelPoolModules::getGroupMembers(ParameterSource* source, bool& hasParentGroup,
                                        std::vector<std::string>& uids) {
    (void)source;
    (void)hasParentGroup;
    (void)uids;
    return false;
}

}  // namespace quorel
