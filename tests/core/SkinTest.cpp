// The skin: the skin list, the skin file rules, colours, stipples, spacings, texts and fonts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/Skin.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first because ofstream won't make them. Binary mode keeps CR and LF
// bytes as given, and the temporary stream closes at the end of the statement, so the file is
// complete on return. An existing file is replaced.
void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A resource folder with a default skin and user data folders, as the application has them.
struct SkinFolders {
    TempFolder root;
    SkinRoots roots;
    // This text has no author, no connector.out.spacing and no stipples. ChosenSkinOverTheDefault
    // relies on the first two gaps to see the values used for keys that neither file gives.
    SkinFolders(const std::string& defaultSkin = "name = Default\ncable.midi.color = 10,20,30,40\n"
                                                 "dorvel.window.background.color = 1,2,3,4\n"
                                                 "application.window.background.color = 5,6,7,8\n"
                                                 "connector.in.spacing = 12\n") {
        roots.resources = root.file("resources");
        roots.userDataFolders = {root.file("user"), root.file("local"), ""};
        writeFile(roots.resources + "/Skins/default/skin", defaultSkin);
    }
    // The folder number indexes userDataFolders without a range check. Add skins before building
    // the Skin: its list is already filled straight after construction.
    void addUserSkin(int folder, const std::string& name, const std::string& text) {
        writeFile(roots.userDataFolders[folder] + "/Skins/" + name + "/skin", text);
    }
};

// Parses from memory instead of a file. The result is a map, so repeated keys collapse into one
// entry and the order of the lines is lost.
std::map<std::string, std::string> entriesOf(const std::string& text, bool skipBackgrounds = false) {
    std::istringstream in(text);
    std::map<std::string, std::string> entries;
    Skin::readEntries(in, entries, "test", skipBackgrounds);
    return entries;
}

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
    // Six addSkin calls give five distinct names, and an empty vector grows to exactly that.
    EXPECT_EQ(names.capacity(), 5u) << "raised to exactly the number of skins";

    // What the vector held stays in front; the skin itself is unchanged.
    std::vector<std::string> more{"first"};
    // With room for 100, the one name held plus five more need no new allocation, and the larger
    // capacity must not be shrunk.
    more.reserve(100);
    skin.listNames(more);
    EXPECT_EQ(more.size(), 6u);
    EXPECT_EQ(more.front(), "first");
    EXPECT_EQ(more.capacity(), 100u);
    std::vector<std::string> again;
    // A second listing with the same result shows that listNames does not use up or reorder the
    // skin's own list.
    skin.listNames(again);
    EXPECT_EQ(again, names);
}

TEST(SkinTest, NoSkinsLeavesTheVectorAlone) {
    Skin skin;
    std::vector<std::string> names{"kept"};
    skin.listNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST(SkinFileTest, LineRules) {
    // CR, LF and CR LF all end lines; the last line needs no end.
    const auto entries = entriesOf(
        "# comment = skipped\r\n"
        "\n"
        "  # blank first = not a comment\r"
        "no equals sign\n"
        " cable.midi.color \t= 255,0,0 \n"
        "a = b = c\n"
        "Name = case counts\n"
        "twice = first\n"
        "twice = second");
    // Only the first equals sign splits a line, so "a = b = c" gives the key "a" and the value "b
    // = c". Blanks around key and value are dropped, a later duplicate replaces an earlier one,
    // and "#" marks a comment only as the very first byte.
    const std::map<std::string, std::string> expected{{"# blank first", "not a comment"},
                                                      {"cable.midi.color", "255,0,0"},
                                                      {"a", "b = c"},
                                                      {"Name", "case counts"},
                                                      {"twice", "second"}};
    EXPECT_EQ(entries, expected);
}

TEST(SkinFileTest, HostileLinesAreSkippedWithALogLine) {
    LogCapture log;
    std::string text = "name = ok\n";
    // The seven bytes of "long = " push this line just past maximumLineBytes, although the value
    // alone would still fit.
    text += "long = " + std::string(Skin::maximumLineBytes, 'x') + "\n";
    text += std::string("bin\0ary = 1\n", 13);
    text += "author = \x01\x02\n";
    text += "description = caf\xc3\xa9\n";  // UTF-8 is text, not binary
    const auto entries = entriesOf(text);
    EXPECT_EQ(entries, (std::map<std::string, std::string>{{"name", "ok"}, {"description", "caf\xc3\xa9"}}));
    // One error for each dropped line: the overlong one, the one with a zero byte and the one with
    // control bytes. The lines around them are still read.
    EXPECT_EQ(log.texts("E:").size(), 3u);
}

TEST(SkinFileTest, ColourComponents) {
    struct Case {
        const char* text;
        float red, green, blue, alpha;  // as file numbers 0..255
    };
    // Parsing does not clamp: 300 and -20 go through as they are, and colourBytes clamps later. A
    // number too large for 32 bits keeps its low 32 bits, so 99999999999 becomes 1215752191.
    // Missing components repeat the last one given, and numbers after the fourth are ignored.
    const Case cases[] = {
        {"255,0,0,255", 255, 0, 0, 255},
        {"255,0,0", 255, 0, 0, 0},          // the missing fourth repeats the third
        {"255,128", 255, 128, 128, 128},
        {" 12 , x, -3,7 trailing", 12, 0, -3, 7},  // strtol reading: blanks, no digits, sign
        {"1,2,3,4,5,6", 1, 2, 3, 4},
        {"", 0, 0, 0, 0},
        {"300,-20,99999999999,1", 300, -20, static_cast<float>(static_cast<int32_t>(99999999999LL)), 1},
    };
    for (const Case& c : cases) {
        const SkinColour colour = Skin::parseColour(c.text);
        // Multiplying by the reciprocal can differ in the last bit from dividing by 255, so
        // expected values that were divided could fail an exact comparison.
        constexpr float scale = 1.0f / 255.0f;
        EXPECT_EQ(colour, (SkinColour{c.red * scale, c.green * scale, c.blue * scale, c.alpha * scale})) << c.text;
    }
}

// The words are matched with their case. Anything else, the empty text included, gives 0xFFFF,
// where all 16 bits are set.
TEST(SkinFileTest, StippleWords) {
    EXPECT_EQ(Skin::parseStipple("DOTTED"), 0x0101);
    EXPECT_EQ(Skin::parseStipple("DASHED"), 0x00FF);
    EXPECT_EQ(Skin::parseStipple("DASH_DOT_DASH"), 0x1C47);
    EXPECT_EQ(Skin::parseStipple("dotted"), 0xFFFF);
    EXPECT_EQ(Skin::parseStipple(""), 0xFFFF);
}

TEST(SkinTest, ConstructionValues) {
    Skin skin(SkinRoots{});
    for (uint32_t n = 0; n < 43; ++n) {
        // The two background numbers are left out because they don't read as an empty colour:
        // without a skin background the window's number gives fallbackColour.
        if (n == Skin::windowBackgroundColour || n == Skin::applicationBackgroundColour) continue;
        EXPECT_EQ(skin.colour(n), SkinColour{}) << n;
    }
    EXPECT_EQ(skin.colour(Skin::windowBackgroundColour), Skin::fallbackColour) << "no skin background before a load";
    EXPECT_FALSE(skin.hasWindowBackground());
    EXPECT_EQ(skin.colour(43), (SkinColour{0.1f, 0.5f, 0.1f, 1.0f}));
    EXPECT_EQ(skin.colour(47), (SkinColour{0.1f, 0.8f, 0.1f, 1.0f}));
    EXPECT_EQ(skin.colour(48), (SkinColour{0.5f, 0.6f, 0.1f, 1.0f}));
    // A number without a colour of its own gives fallbackColour instead of failing, even one as
    // far out as 1000.
    EXPECT_EQ(skin.colour(49), Skin::fallbackColour);
    EXPECT_EQ(skin.colour(1000), Skin::fallbackColour);
    for (int32_t stipple : skin.m_stipples) EXPECT_EQ(stipple, 0xFFFF);
    EXPECT_EQ(skin.m_connectorInSpacing, 0);
}

// Each byte value must survive the trip from text to float and back. Cutting off the fraction
// could turn a product just below a whole number into the next lower byte, so the loop tries all
// 256 values.
TEST(SkinTest, ColourBytesAreExactAndClamped) {
    Skin skin(SkinRoots{});
    for (int c = 0; c <= 255; ++c) {
        std::ostringstream text;
        text << c << "," << c << "," << c << ",0";
        // Colour number 0 is set by cable.sample.color. parseEntries works without any skin folder
        // or earlier load.
        skin.parseEntries({{"cable.sample.color", text.str()}});
        EXPECT_EQ(skin.colourBytes(0), (SkinColourBytes{uint8_t(c), uint8_t(c), uint8_t(c)})) << c;
    }
    // Clamping happens here, on the way to bytes: 300 becomes 255 and -5 becomes 0.
    skin.parseEntries({{"cable.sample.color", "300,-5,128,7"}});
    EXPECT_EQ(skin.colourBytes(0), (SkinColourBytes{255, 0, 128}));
    EXPECT_EQ(skin.colourBytes(49), (SkinColourBytes{255, 255, 255}));
}

TEST(SkinTest, SkinListFromEveryRoot) {
    SkinFolders folders;
    folders.addUserSkin(0, "Mine", "name = mine\n");
    folders.addUserSkin(1, "Mine", "name = shared\n");
    folders.addUserSkin(1, "Shared.skin", "name = shared\n");
    folders.addUserSkin(0, "default", "name = not this one\n");
    // The skin is named after the folder that holds the "skin" file, however deep it lies, so this
    // one is "Nested" and not "deep".
    writeFile(folders.roots.userDataFolders[1] + "/Skins/deep/er/Nested/skin", "name = nested\n");
    Skin skin(folders.roots);
    // Values 0 and 1 index userDataFolders, and -1 stands for the resource folder. "Mine" is in
    // both user folders and the earlier one wins; a user skin called "default" does not displace
    // the one in the resources.
    const std::map<std::string, int32_t> expected{{"Mine", 0}, {"Nested", 1}, {"Shared.skin", 1}, {"default", -1}};
    EXPECT_EQ(skin.skins(), expected);
    EXPECT_EQ(skin.m_defaultSkin, folders.roots.resources + "/Skins/default/skin");
    EXPECT_EQ(skin.m_defaultPath, folders.roots.resources + "/Skins/default");
}

TEST(SkinTest, ChosenSkinOverTheDefault) {
    SkinFolders folders;
    folders.addUserSkin(0, "Only name", "name=Mine");
    Skin skin(folders.roots);
    ASSERT_TRUE(skin.load("Only name"));
    // The list and load use the folder's name, "Only name", while m_name comes from the name entry
    // inside the file.
    EXPECT_EQ(skin.m_name, "Mine");
    EXPECT_EQ(skin.m_author, "Unknown Skinner");
    EXPECT_EQ(skin.m_description, "No description provided");
    EXPECT_EQ(skin.m_authorURL, "");
    // Colour number 1 is cable.midi.color. The chosen file lacks it, so the value read from the
    // default skin shows through.
    EXPECT_EQ(skin.colour(1), Skin::parseColour("10,20,30,40")) << "the default skin's colour";
    EXPECT_EQ(skin.m_connectorInSpacing, 12);
    EXPECT_EQ(skin.m_connectorOutSpacing, 8) << "absent in both files";
    EXPECT_EQ(skin.m_skinFolder, folders.roots.userDataFolders[0] + "/Skins/Only name");
    // The default skin's window backgrounds are never carried into another skin.
    EXPECT_EQ(skin.colour(Skin::windowBackgroundColour), Skin::fallbackColour);
    EXPECT_EQ(skin.colour(Skin::applicationBackgroundColour), Skin::fallbackColour);
    EXPECT_FALSE(skin.hasWindowBackground());
}

TEST(SkinTest, DefaultSkinTakesItsBackgroundsAndMissingKeysResetWhereTheTableSaysSo) {
    SkinFolders folders;
    // The hover delta is cut to 16 bits: 65537 is 65536 + 1, which leaves 1.
    folders.addUserSkin(0, "Spaced", "connector.in.spacing = 3\nconnector.hover.delta = 65537\n"
                                     "cable.sample.stipple = DASHED\ncable.midi.color = 1,1,1,1\n");
    Skin skin(folders.roots);
    ASSERT_TRUE(skin.load("default"));
    // The default skin's own backgrounds count when it is the skin asked for, in contrast to
    // ChosenSkinOverTheDefault.
    EXPECT_EQ(skin.colour(Skin::windowBackgroundColour), Skin::parseColour("1,2,3,4"));
    EXPECT_TRUE(skin.hasWindowBackground());
    ASSERT_TRUE(skin.load("Spaced"));
    EXPECT_EQ(skin.m_connectorInSpacing, 3);
    EXPECT_EQ(skin.m_connectorHoverDelta, 1) << "16 bits";
    EXPECT_EQ(skin.m_stipples[0], 0x00FF);
    // One Skin object is loaded three times, so this load shows what the "Spaced" skin leaves
    // behind. Spacing and colour return to the default file's values and the hover delta, absent
    // there, drops to 0, but the stipple set by "Spaced" stays.
    ASSERT_TRUE(skin.load("default"));
    EXPECT_EQ(skin.m_connectorInSpacing, 12);
    EXPECT_EQ(skin.m_connectorHoverDelta, 0);
    EXPECT_EQ(skin.m_stipples[0], 0x00FF) << "stipples are kept when absent";
    EXPECT_EQ(skin.colour(1), Skin::parseColour("10,20,30,40"));
}

TEST(SkinTest, UnknownOrMissingSkinsLoadTheDefault) {
    SkinFolders folders;
    folders.addUserSkin(0, "Gone", "name = gone\n");
    Skin skin(folders.roots);
    // Removed after the constructor has listed it, so "Gone" is still a known name whose file has
    // vanished. The other name below was never in the list. Both loads return true because the
    // default skin loads in their place.
    fs::remove_all(folders.roots.userDataFolders[0] + "/Skins/Gone");
    LogCapture log;
    EXPECT_TRUE(skin.load("Gone"));
    EXPECT_EQ(skin.m_name, "Default");
    EXPECT_TRUE(skin.load("never heard of"));
    EXPECT_EQ(skin.m_name, "Default");
    const auto errors = log.texts("E:");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "Skin::load file doesn't exists, reverting to default");
}

TEST(SkinTest, UnreadableFilesApplyNothing) {
    SkinFolders folders;
    Skin skin(folders.roots);
    ASSERT_TRUE(skin.load("default"));
    // One byte over the limit is enough for the file to be refused. It replaces the file the first
    // load read, so the second load has to go back to the disk to notice.
    writeFile(folders.roots.resources + "/Skins/default/skin", std::string(Skin::maximumFileBytes + 1, '#'));
    LogCapture log;
    EXPECT_FALSE(skin.load("default"));
    EXPECT_EQ(skin.m_name, "Default");
    fs::remove(folders.roots.resources + "/Skins/default/skin");
    // With the default skin itself missing there is nothing to revert to, so load reports failure.
    EXPECT_FALSE(skin.load("default"));
    EXPECT_FALSE(log.texts("E:").empty());
}

// The built-in look is the default skin's file whole: every colour, pattern, spacing, text and
// image name as loading the file gives them.
TEST(SkinTest, TheBuiltInLookIsTheDefaultSkinsFile) {
    Skin fromFile(SkinRoots{std::string(DORVEL_SOURCE_ROOT) + "/plugin/resources", {}});
    ASSERT_TRUE(fromFile.load("default"));
    Skin builtIn(SkinRoots{});
    LogCapture log;
    // Without roots the load must fail, and only loadBuiltIn then supplies the values compared
    // below.
    EXPECT_FALSE(builtIn.load("default"));
    builtIn.loadBuiltIn();
    // Every colour number is compared, so changing a colour in the default skin's file without
    // changing the built-in look, or the reverse, fails here.
    for (uint32_t number = 0; number < Skin::colourCount; ++number)
        EXPECT_EQ(builtIn.colour(number), fromFile.colour(number)) << "colour " << number;
    EXPECT_EQ(builtIn.m_stipples, fromFile.m_stipples);
    EXPECT_EQ(builtIn.m_connectorInSpacing, fromFile.m_connectorInSpacing);
    EXPECT_EQ(builtIn.m_connectorOutSpacing, fromFile.m_connectorOutSpacing);
    EXPECT_EQ(builtIn.m_connectorHoverDelta, fromFile.m_connectorHoverDelta);
    EXPECT_EQ(builtIn.m_name, "Dorvel Default");
    EXPECT_EQ(builtIn.m_description, fromFile.m_description);
    EXPECT_EQ(builtIn.m_muteImage, "mute.png");
    EXPECT_EQ(builtIn.m_passthroughImage, "passthrough.png");
    EXPECT_FALSE(builtIn.m_normalFont.empty());
    // The failed load and loadBuiltIn together add just one to the count.
    EXPECT_EQ(builtIn.loadCount, 1u);
}

// An install without its skins, or with an empty "Skins" folder (or one without the default skin
// every load reads first): the folder is named once, and no skin or image file is looked for.
TEST(SkinTest, AResourceFolderWithoutSkinsIsNamedOnceAndNoFileIsLookedFor) {
    const struct {
        const char* what;
        std::vector<std::string> folders;  // made under the resources
        const char* line;                  // before the folder's path
        const char* notice;
    } cases[] = {
        {"no Skins folder", {}, "No Skins folder at ", Skin::skinsMissingNotice},
        {"an empty Skins folder", {"Skins"}, "No default skin in ", Skin::defaultSkinMissingNotice},
        {"an empty default skin folder", {"Skins/default"}, "No default skin in ", Skin::defaultSkinMissingNotice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the folders made for one case from being found in the
        // next.
        TempFolder resources;
        for (const std::string& folder : c.folders) fs::create_directories(resources.file(folder));
        Skin skin(SkinRoots{resources.str(), {}});
        LogCapture log;
        EXPECT_FALSE(skin.load("default"));
        skin.loadBuiltIn();
        EXPECT_FALSE(skin.load("default")) << "a later load, from the preferences";
        // The captured log covers both failed loads and loadBuiltIn, yet must hold exactly one
        // error, so the second load has to stay silent.
        EXPECT_EQ(log.texts("E:"),
                  std::vector<std::string>{c.line + resources.file("Skins") + ": the built-in look is used"});
        EXPECT_STREQ(skin.missingSkinsNotice(), c.notice);
        // The second failed load must leave the built-in look in place.
        EXPECT_EQ(skin.m_name, "Dorvel Default");
        EXPECT_TRUE(skin.m_buttonUpImagePath.empty());
        EXPECT_TRUE(skin.m_buttonDownImagePath.empty());
    }
}

TEST(SkinTest, FontsFallBackToTheSystemsMatch) {
    SkinFolders folders;
    // The content is no real font, so the lookup must go by the file's existence and not try to
    // open it as a font.
    writeFile(folders.roots.resources + "/images/DIXON1.TTF", "font");
    folders.addUserSkin(0, "Fonts", "font.body.normal.mac = Own.ttf\nfont.body.groups.mac = Missing.ttf\n");
    writeFile(folders.roots.userDataFolders[0] + "/Skins/Fonts/Own.ttf", "font");
    Skin skin(folders.roots);
    ASSERT_TRUE(skin.load("Fonts"));
    // Own.ttf is found in the skin's own folder. Missing.ttf is not, so the groups font comes from
    // the images folder of the resources.
    EXPECT_EQ(skin.m_normalFont, folders.roots.userDataFolders[0] + "/Skins/Fonts/Own.ttf");
    EXPECT_EQ(skin.m_groupsFont, folders.roots.resources + "/images/DIXON1.TTF");
    // "Helvetica" and the rest are not on this system: the font matching substitutes a font.
    EXPECT_FALSE(skin.m_stateFont.empty());
    // Which font the system offers depends on the machine, so only the existence of the file is
    // checked and not its name.
    EXPECT_TRUE(fs::is_regular_file(skin.m_stateFont)) << skin.m_stateFont;
    EXPECT_FALSE(skin.m_hudFont.empty());
}

TEST(SkinTest, FindFontOrder) {
    TempFolder folder;
    writeFile(folder.file("b.ttf"), "font");
    // "a.ttf" is in no folder, so the search moves on to the next name instead of giving up.
    EXPECT_EQ(findFont({"a.ttf", "b.ttf"}, {folder.str()}), folder.file("b.ttf"));
    EXPECT_FALSE(findFont({"DejaVu Sans.ttf"}, {folder.str()}).empty());
    // Even without names or folders a font is found, which needs a machine with at least one font
    // installed.
    EXPECT_FALSE(findFont({}, {}).empty()) << "sans-serif, or any font";
}

}  // namespace
}  // namespace quorel::test
