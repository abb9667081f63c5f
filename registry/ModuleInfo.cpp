#include "registry/ModuleInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace quorel {

namespace {

// The key typeId + menuPath read from the front in its two pieces, without building it.
struct KeyCursor {
    std::string_view piece;
    std::string_view rest;
    // Moves on to the menu path once the type id is used up; false at the end of the key.
    bool ready() {
        if (piece.empty()) {
            piece = rest;
            rest = {};
        }
        return !piece.empty();
    }
};

}  // namespace

ModuleInfo::ModuleInfo(std::string typeId_, std::string displayName_, std::string menuPath_,
                       std::string extraText_, bool isGroup_)
    : typeId(std::move(typeId_)),
      displayName(std::move(displayName_)),
      menuPath(std::move(menuPath_)),
      extraText(std::move(extraText_)),
      isGroup(isGroup_) {}

bool ModuleInfo::lessThan(const ModuleInfo& first, const ModuleInfo& second) {
    KeyCursor a{first.typeId, first.menuPath};
    KeyCursor b{second.typeId, second.menuPath};
    while (a.ready() && b.ready()) {
        const size_t common = std::min(a.piece.size(), b.piece.size());
        // memcmp compares as unsigned bytes.
        const int order = std::memcmp(a.piece.data(), b.piece.data(), common);
        if (order != 0) return order < 0;
        a.piece.remove_prefix(common);
        b.piece.remove_prefix(common);
    }
    // One key is the start of the other: the shorter comes first.
    return !a.ready() && b.ready();
}

}  // namespace quorel
