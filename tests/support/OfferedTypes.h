#pragma once
// The module types the registry offers, once each, for tests that run over every one of them,
// and a test name made from a type id.

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "registry/BasicDorvelsFactory.h"
#include "registry/Factory.h"
#include "registry/ModuleInfo.h"

namespace quorel::test {

inline std::vector<std::string> offeredTypeIds() {
    std::vector<ModuleInfo> infos;
    Factory::instance()->getBuiltInFactory()->getModuleInfos(infos);
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const ModuleInfo& info : infos)
        if (seen.insert(info.typeId).second) ids.push_back(info.typeId);
    return ids;
}

inline std::string testNameOf(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    if (name.rfind("com.quorel.", 0) == 0) name.erase(0, 11);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace quorel::test
