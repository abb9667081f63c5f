// The skin name list offered by the preferences.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Skin.h"

namespace quorel::test {
namespace {

TEST(SkinTest, ListNamesAppendsEachNameOnceInByteOrder) {
    Skin skin;
    skin.addSkin("default", 0);
    skin.addSkin("Dark", 1);
    skin.addSkin("dark", 2);
    skin.addSkin("defaults", 1);
    skin.addSkin("\xc3\x89t\xc3\xa9", 0);  // bytes above 0x7f sort last
    skin.addSkin("default", 2);             // once, whatever folder holds it

    std::vector<std::string> names;
    skin.listNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Dark", "dark", "default", "defaults", "\xc3\x89t\xc3\xa9"}));
    EXPECT_EQ(names.capacity(), 5u) << "raised to exactly the number of skins";

    // What the vector held stays in front; the skin itself is unchanged.
    std::vector<std::string> more{"first"};
    more.reserve(100);
    skin.listNames(more);
    EXPECT_EQ(more.size(), 6u);
    EXPECT_EQ(more.front(), "first");
    EXPECT_EQ(more.capacity(), 100u);
    std::vector<std::string> again;
    skin.listNames(again);
    EXPECT_EQ(again, names);
}

TEST(SkinTest, NoSkinsLeavesTheVectorAlone) {
    Skin skin;
    std::vector<std::string> names{"kept"};
    skin.listNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace quorel::test
