#include "registry/ModuleInfo.h"

#include <cstddef>
#include <utility>

namespace quorel {

namespace {

// The byte at position i of the key typeId + menuPath, taken without building the key.
unsigned char keyByte(const ModuleInfo& info, size_t i) {
    const size_t idLength = info.typeId.size();
    return static_cast<unsigned char>(i < idLength ? info.typeId[i] : info.menuPath[i - idLength]);
}

}  // namespace

ModuleInfo::ModuleInfo(std::string typeId_, std::string displayName_, std::string menuPath_,
                       std::string extraText_, bool isGroup_)
    : typeId(std::move(typeId_)),
      displayName(std::move(displayName_)),
      menuPath(std::move(menuPath_)),
      extraText(std::move(extraText_)),
      isGroup(isGroup_) {}

bool ModuleInfo::lessThan(const ModuleInfo& first, const ModuleInfo& second) {
    const size_t firstLength = first.typeId.size() + first.menuPath.size();
    const size_t secondLength = second.typeId.size() + second.menuPath.size();
    const size_t common = firstLength < secondLength ? firstLength : secondLength;
    for (size_t i = 0; i < common; ++i) {
        const unsigned char a = keyByte(first, i);
        const unsigned char b = keyByte(second, i);
        if (a != b) return a < b;
    }
    return firstLength < secondLength;
}

}  // namespace quorel
