#pragma once
// What a module factory publishes about one module type it can create: the type id that
// layouts store, the name and palette place shown to the user, a text of the factory's own
// and whether the type is a group file.

#include <string>
#include <vector>

namespace quorel {

struct ModuleInfo {
    ModuleInfo() = default;
    ModuleInfo(std::string typeId, std::string displayName, std::string menuPath, std::string extraText,
               bool isGroup);

    // Descriptors are ordered by the type id followed directly by the menu path, compared as
    // unsigned bytes (a prefix first). The other fields take no part: descriptors with equal
    // keys are equivalent.
    static bool lessThan(const ModuleInfo& first, const ModuleInfo& second);

    // All five fields equal (equivalence under lessThan is weaker).
    bool operator==(const ModuleInfo& other) const = default;

    std::string typeId;
    std::string displayName;
    // Palette folders, each followed by a tab, then the entry's own label.
    std::string menuPath;
    std::string extraText;
    bool isGroup = false;
};

// The comparator of every ordered container keyed by descriptors.
struct ModuleInfoLess {
    bool operator()(const ModuleInfo& first, const ModuleInfo& second) const {
        return ModuleInfo::lessThan(first, second);
    }
};

using ModuleInfoList = std::vector<ModuleInfo>;

}  // namespace quorel
