#pragma once
// A named snapshot of a module's parameter values, user settings and attributes.

#include <cstdint>
#include <map>
#include <string>

#include "core/Parameter.h"

namespace quorel {

struct ModulePreset {
    std::string name;
    std::map<int32_t, ParameterBasic> values;  // by parameter id
    std::map<std::string, std::string> attributes;
    bool readonly = false;  // a static preset: storing the current state never writes into it
};

}  // namespace quorel
