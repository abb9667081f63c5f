/*
 * Runs prepareUserDataFolder against a temporary tree and checks which folders it makes, with
 * which permissions, and which path it leaves in the entry of each domain: 0 for the user, 1 for
 * local, 2 for the network. The real lookup of data folders is replaced by one that reads the
 * fixture's path members, so a test shapes its case by changing those members before it calls
 * prepareAll. The last test stands apart and checks where the history configuration keeps its
 * file.
 */
#include "plugin/UserDataFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/FileSystem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel {
namespace {

namespace fs = std::filesystem;

// Stands the three domains' data folders in with folders of a temporary tree; a domain mapped
// to "" has no data folder.
class UserDataFoldersTest : public testing::Test {
protected:
    void SetUp() override {
        user = root.file("user");
        local = root.file("local");
        fs::create_directories(user);
        fs::create_directories(local);
        // The lambda reads user, local and network through this at each call, not when it is
        // installed, so a test may still change them after SetUp. It refuses any folder kind but
        // application support, so asking for the wrong kind shows up as an empty entry.
        setDataFolderLookupForTesting([this](int32_t which, int32_t domain, std::string& out) {
            if (which != standardFolderApplicationSupport) return false;
            const std::string& path = domain == folderDomainUser ? user : domain == folderDomainLocal ? local : network;
            if (path.empty()) return false;
            out = path;
            return true;
        });
    }
    // The installed lambda holds the fixture's this pointer, so it must be gone before the fixture
    // is destroyed.
    void TearDown() override { setDataFolderLookupForTesting(nullptr); }

    // The indices -1 and 3 lie just outside the three entries; calls with them must leave the
    // vector at its size of three.
    std::vector<std::string> prepareAll() {
        std::vector<std::string> folders(3);
        for (int32_t i = -1; i <= 3; ++i) prepareUserDataFolder(folders, i);
        return folders;
    }

    test::TempFolder root;
    std::string user, local, network;
};

TEST_F(UserDataFoldersTest, FreshUserGetsEveryFolderAndOnlyTheUserGetsTemp) {
    auto folders = prepareAll();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], user + "/Quorel/Dorvel");
    EXPECT_EQ(folders[1], local + "/Quorel/Dorvel");
    EXPECT_EQ(folders[2], "");  // no network domain
    for (const char* name : {"Skins", "groups", "presets", "presets/default", "Temp"})
        EXPECT_TRUE(fs::is_directory(folders[0] + "/" + name)) << name;
    for (const char* name : {"Skins", "groups", "presets", "presets/default"})
        EXPECT_TRUE(fs::is_directory(folders[1] + "/" + name)) << name;
    EXPECT_FALSE(fs::exists(folders[1] + "/Temp"));
    // Private as it is made, whatever the process's umask lets a new folder have.
    struct stat temp {};
    ASSERT_EQ(::stat((folders[0] + "/Temp").c_str(), &temp), 0);
    EXPECT_EQ(temp.st_mode & 0777, 0700u);
}

TEST_F(UserDataFoldersTest, FreshAccountWithoutItsDataFolderStillGetsTheUserFolder) {
    // Unlike the folders SetUp made, neither of these paths exists yet, and the user's has several
    // levels missing.
    user = root.file("home/.local/share");
    local = root.file("usr/local/share");  // shared folders are never made here
    auto folders = prepareAll();
    EXPECT_EQ(folders[0], user + "/Quorel/Dorvel");
    EXPECT_TRUE(fs::is_directory(folders[0] + "/Temp"));
    EXPECT_EQ(folders[1], "");
    EXPECT_FALSE(fs::exists(local));
}

TEST_F(UserDataFoldersTest, ExistingPresetsWithoutDefaultStaysAsItIs) {
    fs::create_directories(user + "/Quorel/Dorvel/presets");
    auto folders = prepareAll();
    EXPECT_TRUE(fs::is_directory(folders[0] + "/Skins"));
    EXPECT_FALSE(fs::exists(folders[0] + "/presets/default"));
}

TEST_F(UserDataFoldersTest, SharedDomainsInheritOwnerGroupAndPermissionsUserDomainDoesNot) {
    ::chmod(local.c_str(), 0750);
    ::chmod(user.c_str(), 0750);
    auto folders = prepareAll();
    // A path that cannot be read gives 0, so in the loop below a folder that was not made fails
    // the comparison with 0750 as well.
    auto mode = [](const std::string& path) {
        struct stat s;
        return ::stat(path.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0u;
    };
    for (const char* name : {"/Quorel", "/Quorel/Dorvel", "/Quorel/Dorvel/Skins", "/Quorel/Dorvel/presets/default"})
        EXPECT_EQ(mode(local + name), 0750u) << name;
    EXPECT_NE(mode(user + "/Quorel"), 0750u);
}

TEST_F(UserDataFoldersTest, UnusableDomainsLeaveEmptyEntriesSilently) {
    test::LogCapture capture;
    // An empty user makes the lookup itself fail, while local below is found but cannot be used;
    // network is empty from the start.
    user.clear();
    local = root.file("missing/local");  // its parent does not exist: no folder can be made
    auto folders = prepareAll();
    EXPECT_EQ(folders, (std::vector<std::string>{"", "", ""}));
    EXPECT_TRUE(capture.texts().empty());
}

TEST(HistoryConfiguration, LivesInThePreferencesFolder) {
    test::ScopedPreferences prefs;
    auto history = createHistoryConfiguration();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->getPath(), prefs.root() + "/com.quorel.dorvel/com.quorel.dorvelwx");
}

}  // namespace
}  // namespace quorel
