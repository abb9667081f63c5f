/*
 * Tests getTempFolder(), which finds or makes a private folder below the user's data folder and
 * remembers it. Each case prepares what stands at that path (nothing, an open folder, a link, a
 * file, a folder of another owner) and then checks the returned path, the folder's mode and the
 * error lines. The data folder comes from XDG_DATA_HOME, which belongs to the whole process, so
 * the fixture saves it and restores it. An empty string is the failure result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "engine/FileSystem.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// Each test gets its own user data folder and a temporary folder not yet looked for.
class TempFolderTest : public testing::Test {
protected:
    void SetUp() override {
        // An optional keeps an unset variable apart from an empty one, so that TearDown() can
        // restore either.
        if (const char* old = std::getenv("XDG_DATA_HOME")) previous = old;
        useDataFolder(folder.file("data"));
    }
    void TearDown() override {
        if (previous)
            setenv("XDG_DATA_HOME", previous->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        forgetTempFolderForTesting();
    }
    void useDataFolder(const std::string& path) {
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        // Without this a path found earlier would be returned again and the new variable would
        // have no effect.
        forgetTempFolderForTesting();
    }
    std::string expected() const { return folder.file("data") + "/Quorel/Dorvel/Temp"; }

    static bool isPrivateFolderOfOurs(const std::string& path) {
        struct stat info;
        // lstat() does not follow links, so a symbolic link to a suitable folder fails the S_ISDIR
        // test. The mode must be exactly 0700.
        return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
               (info.st_mode & 0777) == 0700;
    }

    test::TempFolder folder;
    std::optional<std::string> previous;
};

TEST_F(TempFolderTest, MissingFolderIsMadePrivateAndKept) {
    test::LogCapture capture;
    EXPECT_EQ(getTempFolder(), expected());
    EXPECT_TRUE(isPrivateFolderOfOurs(expected()));
    // Found once: a later change of the data folder does not move it.
    setenv("XDG_DATA_HOME", folder.file("other").c_str(), 1);
    EXPECT_EQ(getTempFolder(), expected());
    EXPECT_TRUE(capture.texts("E:").empty());
}

TEST_F(TempFolderTest, FolderRemovedLaterIsMadeAgain) {
    ASSERT_EQ(getTempFolder(), expected());
    // The path is still remembered at this point, so the next call has to notice that the folder
    // itself is gone.
    ASSERT_EQ(::rmdir(expected().c_str()), 0);
    EXPECT_EQ(getTempFolder(), expected());
    EXPECT_TRUE(isPrivateFolderOfOurs(expected()));
}

TEST_F(TempFolderTest, FolderOpenToOthersIsClosed) {
    // The start-up makes "Temp" like any other user folder, readable by all.
    ASSERT_TRUE(createFolder(expected(), true));
    ASSERT_EQ(::chmod(expected().c_str(), 0777), 0);
    EXPECT_EQ(getTempFolder(), expected());
    EXPECT_TRUE(isPrivateFolderOfOurs(expected()));
}

TEST_F(TempFolderTest, SymbolicLinkIsReplacedAndItsTargetLeftAlone) {
    test::LogCapture capture;
    const std::string planted = folder.file("planted");
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    // mkdir() applies the umask, which could turn 0777 into 0755. The explicit chmod() fixes the
    // starting mode, so the check below can prove that the target's mode was not changed.
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
    // Only the parent is made, which leaves the name "Temp" free for the link.
    ASSERT_TRUE(createFolder(folder.file("data/Quorel/Dorvel"), true));
    ASSERT_EQ(::symlink(planted.c_str(), expected().c_str()), 0);

    EXPECT_EQ(getTempFolder(), expected());
    EXPECT_TRUE(isPrivateFolderOfOurs(expected()));
    struct stat info;
    ASSERT_EQ(::stat(planted.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u);
    // Replacing the link succeeds, yet it is still reported with one error line.
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

TEST_F(TempFolderTest, FileInThePlaceOfTheFolderGivesAnEmptyResult) {
    test::LogCapture capture;
    ASSERT_TRUE(createFolder(folder.file("data/Quorel/Dorvel"), true));
    std::ofstream(expected()) << "not a folder";
    // Unlike a link, a regular file is not replaced: the call fails, and the file is still there
    // for the unlink() below.
    EXPECT_EQ(getTempFolder(), "");
    ASSERT_EQ(capture.texts("E:").size(), 1u);
    EXPECT_NE(capture.texts("E:")[0].find(expected()), std::string::npos);

    // Nothing was kept: once the way is clear the folder is found.
    ASSERT_EQ(::unlink(expected().c_str()), 0);
    EXPECT_EQ(getTempFolder(), expected());
}

TEST_F(TempFolderTest, UncreatableFolderGivesAnEmptyResultNeverTheRoot) {
    test::LogCapture capture;
    std::ofstream(folder.file("blocker")) << "x";
    // The data folder is now a regular file, so no folder can be made beneath it.
    useDataFolder(folder.file("blocker"));
    EXPECT_EQ(getTempFolder(), "");
    EXPECT_EQ(capture.texts("E:").size(), 1u);

    useDataFolder(folder.file("data"));
    EXPECT_EQ(getTempFolder(), expected());
}

TEST_F(TempFolderTest, FolderOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the super-user to give a folder away";
    test::LogCapture capture;
    ASSERT_TRUE(createFolder(expected(), true));
    // The mode is already right, which leaves the owner as the only reason for the refusal.
    ASSERT_EQ(::chmod(expected().c_str(), 0700), 0);
    ASSERT_EQ(::chown(expected().c_str(), 65534, 65534), 0);
    EXPECT_EQ(getTempFolder(), "");
    const auto errors = capture.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("another user"), std::string::npos);
}

}  // namespace
}  // namespace quorel
