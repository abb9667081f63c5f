/*
 * Tests the file helpers against a real file system, with the files and folders made in a
 * temporary folder per test. Environment variables that steer the standard folders are swapped for
 * the length of a scope and put back afterwards. Many cases look at failure as closely as at
 * success: an output string is preset to "unchanged" or a result set to "kept", to show whether a
 * refused call left it alone. Symbolic links, names that are not UTF-8 and overlong paths appear
 * because Linux allows them and the helpers have to settle on an answer.
 */
#include "engine/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Sets an environment variable (or unsets it with nullopt) for one test.
class ScopedEnvironment {
public:
    // The old value is copied into a string before the change, because the pointer from getenv may
    // no longer be valid after setenv. If the variable was not set, previous stays empty and the
    // destructor unsets the variable again.
    ScopedEnvironment(const char* name, std::optional<std::string> value) : variable(name) {
        if (const char* old = std::getenv(name)) previous = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (previous)
            setenv(variable, previous->c_str(), 1);
        else
            unsetenv(variable);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* variable;
    std::optional<std::string> previous;
};

void touch(const std::string& path) { std::ofstream(path) << "x"; }

// Uses lstat, so a link reports its own mode and not its target's. The mask keeps the permission
// bits, with setuid, setgid and sticky, and drops the file type. A missing path gives 0, which
// matches none of the modes expected below.
mode_t modeOf(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Existence is judged through links, so a link to a missing target counts as absent. In the last
// check the length 5 is passed explicitly, since a plain C string would end at the leading NUL and
// the suffix would be lost.
TEST(PathExists, FilesFoldersAndOddNames) {
    test::TempFolder folder;
    touch(folder.file("plain.txt"));
    const std::string latin1 = folder.file("Caf\xE9.mid");  // not UTF-8, a valid Linux name
    touch(latin1);
    ASSERT_EQ(::symlink(folder.file("nowhere").c_str(), folder.file("dangling").c_str()), 0);

    EXPECT_TRUE(pathExists(folder.file("plain.txt")));
    EXPECT_TRUE(pathExists(folder.str()));
    EXPECT_TRUE(pathExists(latin1));
    EXPECT_FALSE(pathExists(folder.file("missing")));
    EXPECT_FALSE(pathExists(folder.file("dangling")));
    EXPECT_FALSE(pathExists(""));
    // The bytes after a NUL would be ignored by the system: such a path names nothing.
    EXPECT_FALSE(pathExists(folder.file("plain.txt") + std::string("\0.bak", 5)));
}

TEST(GetStandardFolder, KindsAndDomains) {
    test::TempFolder folder;
    // The variable ends in a slash but the expected folder does not: the trailing slash is taken
    // off.
    ScopedEnvironment data("XDG_DATA_HOME", folder.file("data") + "/");
    struct Case {
        int32_t which;
        int32_t domain;
        bool found;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, true, folder.file("data")},
        {1, 0, true, folder.file("data")},
        {0, 7, true, folder.file("data")},  // unknown domains are the user's
        {0, -1, true, folder.file("data")},
        {0, 1, true, "/usr/local/share"},
        {1, 2, true, "/usr/share"},
        {0, 3, false, ""},  // no network domain
        {2, 0, false, ""},
        {-1, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "which " << c.which << " domain " << c.domain);
        std::string out = "unchanged";
        EXPECT_EQ(getStandardFolder(c.which, c.domain, out), c.found);
        // A refused request must leave the output as it was, not empty it.
        EXPECT_EQ(out, c.found ? c.expected : "unchanged");
    }
}

TEST(GetStandardFolder, UserFolderFollowsTheXdgRules) {
    test::TempFolder folder;
    ScopedEnvironment home("HOME", folder.str());
    std::string out;
    {
        // Each block restores the variable at its closing brace, so the next case starts from the
        // same state.
        ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
        ASSERT_TRUE(getStandardFolder(0, 0, out));
        EXPECT_EQ(out, folder.str() + "/.local/share");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "relative/data");  // ignored: not absolute
        ASSERT_TRUE(getStandardFolder(0, 0, out));
        EXPECT_EQ(out, folder.str() + "/.local/share");
    }
    {
        // Absolute, so not ignored like the relative one, but at 1101 characters too long: the
        // call fails and does not fall back to the folder under HOME.
        ScopedEnvironment data("XDG_DATA_HOME", "/" + std::string(1100, 'd'));
        out = "unchanged";
        EXPECT_FALSE(getStandardFolder(0, 0, out));
        EXPECT_EQ(out, "unchanged");
    }
}

TEST(CreateFolder, PathsAndFileURLs) {
    test::TempFolder folder;
    const std::string fresh = folder.file("fresh");
    EXPECT_TRUE(createFolder(fresh, false));
    EXPECT_TRUE(pathExists(fresh));
    EXPECT_FALSE(createFolder(fresh, false));  // existed already
    EXPECT_TRUE(createFolder(fresh, true));    // with intermediates an existing folder is fine

    // Without intermediates a missing parent is an error, and the check after it makes sure that
    // no part of the path was left behind.
    EXPECT_FALSE(createFolder(folder.file("a/b/c"), false));
    EXPECT_FALSE(pathExists(folder.file("a")));
    EXPECT_TRUE(createFolder(folder.file("a/b/c"), true));
    EXPECT_TRUE(pathExists(folder.file("a/b/c")));

    // File URLs are percent-decoded, and the host may be empty or localhost. Further down, another
    // host, another scheme and a broken escape such as %zz are refused.
    EXPECT_TRUE(createFolder("file://" + folder.file("with%20blank"), false));
    EXPECT_TRUE(pathExists(folder.file("with blank")));
    EXPECT_TRUE(createFolder("file://localhost" + folder.file("local"), false));
    EXPECT_TRUE(pathExists(folder.file("local")));

    touch(folder.file("file"));
    EXPECT_FALSE(createFolder(folder.file("file"), true));  // a file is no folder
    EXPECT_FALSE(createFolder(folder.file("file/below"), true));
    EXPECT_FALSE(createFolder("file://elsewhere" + folder.file("remote"), true));
    EXPECT_FALSE(createFolder("http://example.com/folder", true));
    EXPECT_FALSE(createFolder("file://" + folder.file("bad%zzescape"), true));
    EXPECT_FALSE(createFolder("", true));
}

TEST(CopyOwnerAndPermissions, ChildTakesTheParentsModeAndGroup) {
    test::TempFolder folder;
    const std::string parent = folder.file("parent");
    ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
    // Set by chmod because the mode given to mkdir is cut by the umask; with 022, for instance,
    // 0751 would still pass but 0771 would not. The child starts at 0700, so a copied mode shows.
    ASSERT_EQ(::chmod(parent.c_str(), 0751), 0);
    const std::string child = parent + "/child";
    ASSERT_EQ(::mkdir(child.c_str(), 0700), 0);

    copyOwnerAndPermissions(parent, "child");
    EXPECT_EQ(modeOf(child), 0751u);
    struct stat parentInfo, childInfo;
    ASSERT_EQ(::stat(parent.c_str(), &parentInfo), 0);
    ASSERT_EQ(::stat(child.c_str(), &childInfo), 0);
    EXPECT_EQ(childInfo.st_gid, parentInfo.st_gid);

    // A link in the child's place is not followed to whatever it points at.
    const std::string target = folder.file("target");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), (parent + "/link").c_str()), 0);
    copyOwnerAndPermissions(parent, "link");
    EXPECT_EQ(modeOf(target), 0700u);

    copyOwnerAndPermissions(folder.file("missing"), "child");  // quietly nothing
    copyOwnerAndPermissions(parent, "missing");
}

TEST(GetLowercaseExtension, Cases) {
    struct Case {
        std::string path;
        std::string expected;
    };
    // Only the last dot of the last path component counts, so folder.d adds nothing, and a leading
    // dot, as in .profile, starts a name and not an extension. A trailing slash is skipped, and
    // lowercasing goes beyond ASCII.
    const Case cases[] = {
        {"/Users/x/Song.MID", "mid"},
        {"/Users/x/README", ""},
        {"/folder.d/README", ""},
        {"archive.tar.GZ", "gz"},
        {"/home/x/.profile", ""},
        {"/a/Plugin.VST3/", "vst3"},
        {"name.", ""},
        {"Klang.\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},  // ÄÖÜ
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out = "unchanged";
        getLowercaseExtension(c.path, out);
        EXPECT_EQ(out, c.expected);
    }
    // No extension empties the output, as in the table, whereas a path that is not UTF-8 leaves it
    // untouched. A caller that reuses its string has to tell the two apart.
    std::string out = "unchanged";
    getLowercaseExtension("Caf\xE9.MID", out);  // not UTF-8
    EXPECT_EQ(out, "unchanged");
}

// Builds one tree for the search tests: a bundle folder with a file deep inside, names that differ
// in case or only look like a match, a file whose name contains a star, and a link that points
// back to the top.
class FindFiles : public testing::Test {
protected:
    void SetUp() override {
        makeFolder("First.vst3/Contents/x86_64-linux");
        touch(root("First.vst3/Contents/x86_64-linux/First.so"));
        makeFolder("sub/Second.VST3");
        touch(root("sub/deeper.vst3"));
        makeFolder("Skins/default");
        touch(root("Skins/default/skin"));
        touch(root("skin.txt"));
        touch(root("star.*."));
        // A link back up the tree: entered, the walk would never end.
        ASSERT_EQ(::symlink(folder.str().c_str(), root("sub/loop.vst3").c_str()), 0);
    }
    std::string root(const std::string& relative) const { return folder.file(relative); }
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper:
    // the caller carries on, with the failure recorded.
    void makeFolder(const std::string& relative) const { ASSERT_TRUE(createFolder(root(relative), true)); }

    test::TempFolder folder;
};

TEST_F(FindFiles, ExtensionPatternIsExactAndCaseSensitive) {
    std::set<std::string> found;
    findFilesInDirectory(folder.str(), "*.vst3", found, false);
    // Folders match as well as files, and the link is listed by its name but not entered.
    // Second.VST3 is missing because of its upper-case extension.
    EXPECT_EQ(found, (std::set<std::string>{root("First.vst3"), root("sub/deeper.vst3"), root("sub/loop.vst3")}));

    found.clear();
    findFilesInDirectory(folder.str() + "/", "*.so", found, false);  // package contents are searched
    EXPECT_EQ(found, std::set<std::string>{root("First.vst3/Contents/x86_64-linux/First.so")});
}

TEST_F(FindFiles, WholeNamesAndShortPatterns) {
    std::set<std::string> found;
    // A pattern without a star has to equal the whole name, so neither skin.txt nor the folder
    // Skins is found.
    findFilesInDirectory(folder.str(), "skin", found, true);
    EXPECT_EQ(found, std::set<std::string>{root("Skins/default/skin")});

    // "*." is too short to mean an extension: it is compared as it stands.
    found.clear();
    findFilesInDirectory(folder.str(), "*.", found, false);
    EXPECT_TRUE(found.empty());
    findFilesInDirectory(folder.str(), "star.*.", found, true);
    EXPECT_EQ(found, std::set<std::string>{root("star.*.")});
}

TEST_F(FindFiles, OverlappingSearchesAddEachPathOnce) {
    std::set<std::string> found;
    findFilesInDirectory(folder.str(), "*.vst3", found, false);
    // The second search meets deeper.vst3 and loop.vst3 again. Their paths are spelled exactly as
    // in the first search, so the set merges them and stays at 3.
    findFilesInDirectory(root("sub"), "*.vst3", found, false);
    EXPECT_EQ(found.size(), 3u);
    EXPECT_EQ(found.count(root("sub/deeper.vst3")), 1u);
}

TEST_F(FindFiles, MissingFolderAddsNothing) {
    // Starts with an entry to show that a search neither clears the set nor adds to it when its
    // start is missing, a plain file or an empty path.
    std::set<std::string> found{"kept"};
    findFilesInDirectory(root("missing"), "*.vst3", found, false);
    findFilesInDirectory(root("skin.txt"), "*.vst3", found, false);
    findFilesInDirectory("", "*.vst3", found, false);
    EXPECT_EQ(found, std::set<std::string>{"kept"});
}

TEST_F(FindFiles, PathsLongerThan2047BytesAreSkipped) {
    // Nested folders of 200-byte names: the match at the bottom lies more than 2047 bytes deep.
    std::string relative = "long";
    // Eleven levels of 201 bytes, slash included, make 2211 bytes, so the limit is passed whatever
    // the length of the temporary folder's path. The match one level down stays below it and must
    // still be found.
    for (int i = 0; i < 11; ++i) relative += "/" + std::string(200, 'n');
    makeFolder(relative);
    touch(root(relative + "/deep.vst3"));
    const std::string shallow = "long/" + std::string(200, 'n') + "/shallow.vst3";
    touch(root(shallow));
    ASSERT_GT(root(relative + "/deep.vst3").size(), 2047u);

    std::set<std::string> found;
    findFilesInDirectory(root("long"), "*.vst3", found, false);
    EXPECT_EQ(found, std::set<std::string>{root(shallow)});
}

// A cache written again with what it holds stays the same file (its inode: nothing renamed over
// it); any other text, shorter, longer or new, replaces it.
TEST(WriteFileIfChanged, KeepsAFileThatHoldsTheTextAndReplacesAnyOther) {
    test::TempFolder folder;
    struct Case {
        const char* what;
        const char* before;  // null: no file
        const char* text;
        bool kept;
    };
    // The shorter and the longer file agree with the text as far as both reach, so comparing only
    // the common length would wrongly keep them.
    const Case cases[] = {
        {"the same text", "a,1,2\n", "a,1,2\n", true}, {"the same empty text", "", "", true},
        {"other text", "a,1,2\n", "b,1,2\n", false},  {"a shorter file", "a,1", "a,1,2\n", false},
        {"a longer file", "a,1,2\nb", "a,1,2\n", false}, {"no file", nullptr, "a,1,2\n", false},
    };
    for (const Case& c : cases) {
        const std::string path = folder.str() + "/cache";
        ::unlink(path.c_str());
        // Zeroed, so that in the case without a file the inode compared at the end is 0 and
        // differs from that of the new file.
        struct stat before {};
        if (c.before != nullptr) {
            // The temporary stream closes at the end of the statement, so the text is in the file
            // before stat and the call under test look at it.
            std::ofstream(path, std::ios::binary) << c.before;
            ASSERT_EQ(::stat(path.c_str(), &before), 0) << c.what;
        }
        std::string reason;
        ASSERT_TRUE(writeFileIfChanged(path, c.text, reason)) << c.what << ": " << reason;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.text) << c.what;
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0) << c.what;
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept) << c.what;
    }
}

}  // namespace
}  // namespace quorel
