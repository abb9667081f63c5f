#include "core/Skin.h"

namespace quorel {

void Skin::listNames(std::vector<std::string>& names) const {
    if (names.capacity() < skinFolders.size()) names.reserve(skinFolders.size());
    for (const auto& entry : skinFolders) names.push_back(entry.first);
}

void Skin::addSkin(const std::string& name, int32_t folder) { skinFolders[name] = folder; }

}  // namespace quorel
