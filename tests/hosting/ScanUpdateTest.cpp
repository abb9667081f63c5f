// What an update of a folder-scanned format probes and drops, over real files, and the search
// paths read from the environment.

#include <gtest/gtest.h>

#include <fstream>

#include "hosting/ScanCache.h"
#include "tests/hosting/VST3TestSupport.h"

namespace quorel::test {
namespace {

TEST(ScanUpdate, ProbesWhatIsNewOrChangedAndDropsWhatChangedOrWent) {
    TempFolder folder;
    const std::string same = folder.file("same.so"), changed = folder.file("changed.so"), added = folder.file("added.so");
    for (const std::string& path : {same, changed, added}) std::ofstream(path) << "code";
    const std::string gone = folder.file("gone.so"), unstamped = folder.file("unstamped.so");
    FileList listed;
    ASSERT_TRUE(stampOf(same, listed[same]));
    ASSERT_TRUE(stampOf(changed, listed[changed]));
    listed[changed].size = "1";
    listed[gone] = {"4", "5"};
    // Found by the walk but gone before its stamps are read: listed, it is left alone.
    listed[unstamped] = {"4", "5"};

    const std::set<std::string> found = {same, changed, added, unstamped};
    const UpdatePlan plan = planUpdate(found, listed, false);
    EXPECT_EQ(plan.toProbe, (std::set<std::string>{added, changed}));
    EXPECT_EQ(plan.toRemove, (std::set<std::string>{changed, gone}));

    // A new path without stamps is probed only where the format asks for it.
    listed.erase(unstamped);
    EXPECT_EQ(planUpdate(found, listed, false).toProbe.count(unstamped), 0u);
    EXPECT_EQ(planUpdate(found, listed, true).toProbe.count(unstamped), 1u);
    listed = {{same, listed[same]}};
    EXPECT_TRUE(planUpdate({same}, listed, true).empty());
}

TEST(ScanUpdate, SearchPathsKeepTheirNonEmptyEntriesInOrder) {
    struct Case {
        const char* value;
        std::optional<std::vector<std::string>> folders;
    } cases[] = {
        {"", std::nullopt},
        {"/a", std::vector<std::string>{"/a"}},
        {":/a::/b:", std::vector<std::string>{"/a", "/b"}},
        {"/a:/a", std::vector<std::string>{"/a", "/a"}},
        // Set to nothing but separators: no folder, and no fall-back to the default folders either.
        {":", std::vector<std::string>{}},
    };
    for (const Case& c : cases) {
        ScopedEnvironment variable("DORVEL_TEST_SEARCH_PATH", c.value);
        EXPECT_EQ(searchPathOf("DORVEL_TEST_SEARCH_PATH"), c.folders) << c.value;
    }
    EXPECT_EQ(searchPathOf("DORVEL_TEST_SEARCH_PATH_UNSET"), std::nullopt);
}

}  // namespace
}  // namespace quorel::test
