#pragma once
// The parameter pool's view of modules: it cannot include the module base, which is built on
// top of it. The first module constructed installs this unless another hook is installed.

#include "core/ParameterPool.h"

namespace quorel {

class DorvelPoolModules : public ParameterPoolModules {
public:
    ParameterSource* findModule(const std::string& uid) override;
    OSCCallback* getCommands(ParameterSource* source, std::vector<std::string>& names) override;
    // The module base knows no group: false. The group layer installs a hook derived from this one.
    bool getGroupMembers(ParameterSource* source, bool& hasParentGroup, std::vector<std::string>& uids) override;
};

}  // namespace quorel
