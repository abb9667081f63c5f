#pragma once
// The name a hosting factory gives a new module (and a palette entry that collides with another):
// the text, "_" and a number, cut to 127 characters.

#include <cstdio>
#include <string>

namespace quorel {

inline std::string numberedModuleName(const std::string& displayName, int count) {
    char buffer[128];
    std::snprintf(buffer, sizeof(buffer), "%s_%d", displayName.c_str(), count);
    return buffer;
}

}  // namespace quorel
