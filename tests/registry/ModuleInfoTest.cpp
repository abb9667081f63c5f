#include "registry/ModuleInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace quorel {
namespace {

ModuleInfo key(const std::string& typeId, const std::string& menuPath) {
    return ModuleInfo(typeId, "name", menuPath, "", false);
}

TEST(ModuleInfoTest, ConstructorKeepsTheFiveFieldsInOrder) {
    ModuleInfo info("com.quorel.DelayLine", "Delay Line", "Building Blocks\tDelay Line", "vendor", true);
    EXPECT_EQ(info.typeId, "com.quorel.DelayLine");
    EXPECT_EQ(info.displayName, "Delay Line");
    EXPECT_EQ(info.menuPath, "Building Blocks\tDelay Line");
    EXPECT_EQ(info.extraText, "vendor");
    EXPECT_TRUE(info.isGroup);
}

TEST(ModuleInfoTest, OrderComparesTypeIdAndMenuPathAsOneByteString) {
    struct Case {
        ModuleInfo smaller, larger;
        const char* why;
    };
    const Case cases[] = {
        // abca < abz although the type id abc is longer than ab.
        {key("abc", "a"), key("ab", "z"), "the key decides, not the type id alone"},
        {key("xZ", ""), key("xa", ""), "upper case before lower case"},
        {key("ab", ""), key("ab", "c"), "a prefix comes first"},
        {key("a", ""), key("a\xE9", ""), "bytes compare unsigned (0xE9 after ASCII)"},
        {key("a", "\x7F"), key("a", "\x80"), "no sign extension"},
        {key("", "ab"), key("a", "c"), "an empty type id: the menu path alone"},
        {key("ab", "cd"), key("abc", "e"), "the pieces split at different places"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ModuleInfo::lessThan(c.smaller, c.larger)) << c.why;
        EXPECT_FALSE(ModuleInfo::lessThan(c.larger, c.smaller)) << c.why;
    }
}

TEST(ModuleInfoTest, NameExtraTextAndGroupFlagTakeNoPartAndAContainerKeepsTheFirst) {
    ModuleInfo first("id", "First", "Menu\tX", "", false);
    ModuleInfo second("id", "Second", "Menu\tX", "vendor", true);
    ModuleInfo shifted("idM", "Shifted", "enu\tX", "", false);  // same key "idMenu\tX"
    EXPECT_FALSE(ModuleInfo::lessThan(first, second));
    EXPECT_FALSE(ModuleInfo::lessThan(second, first));
    EXPECT_FALSE(ModuleInfo::lessThan(first, shifted));
    EXPECT_FALSE(ModuleInfo::lessThan(shifted, first));

    std::set<ModuleInfo, ModuleInfoLess> set{first, second, shifted};
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->displayName, "First");

    std::map<ModuleInfo, int, ModuleInfoLess> map;
    map.emplace(first, 1);
    map.emplace(second, 2);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second, 1);
}

}  // namespace
}  // namespace quorel
