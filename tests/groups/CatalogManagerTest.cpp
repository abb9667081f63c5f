// The group manager's rules against a real local HTTP server and a real group factory: fetching
// and the offers, downloads from relative and absolute addresses, the overwrite question, error
// pages and cut transfers that must leave the old file alone, unsafe addresses, removals by path.

#include "groups/CatalogManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "core/Preferences.h"
#include "groups/CatalogSerializer.h"
#include "groups/GroupFactory.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"
#include "tests/groups/CatalogServer.h"
#include "tests/groups/GroupFileSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// Builds a catalog record in which only the type, name, address and version vary. The address is
// stored as given, so a relative one stays relative until the manager resolves it.
CatalogEntry offer(const std::string& type, const std::string& name, const std::string& url, uint32_t major,
                   uint32_t minor) {
    CatalogEntry made;
    made.type = type;
    made.name = name;
    made.url = url;
    made.author = "Ann";
    made.email = "ann@example.org";
    made.description = "About " + name;
    made.versionMajor = major;
    made.versionMinor = minor;
    return made;
}

class CatalogManagerTest : public testing::Test {
protected:
    NoProxyEnvironment environment;
    ScopedPreferences prefs;
    TempFolder site;  // what the server serves
    TempFolder user;  // the user data folder
    // Declared after site and therefore destroyed before it, so the server does not outlive the
    // folder object it serves.
    std::unique_ptr<CatalogServer> server;
    std::unique_ptr<GroupFactory> factory;
    // Texts that would have gone to a message box; empty means that the user was shown nothing.
    std::vector<std::string> messages;

    void SetUp() override {
        setMessagePresenter([this](const std::string& text, int) {
            messages.push_back(text);
            return 0;
        });
        server = std::make_unique<CatalogServer>(site.str());
        // Skipping in SetUp keeps the test body from running, so the bodies may rely on server and
        // factory being set.
        if (!server->running()) GTEST_SKIP() << "python3 is not available: no local HTTP server for the catalog tests";
        std::filesystem::create_directories(site.file("catalog/0.9767/files"));
        std::filesystem::create_directories(user.file("groups"));
        writeGroupFile(site.file("catalog/0.9767/Pad.dgrp"), {"Pad", "com.example.Pad", "Ann", "", 1, 3});
        writeGroupFile(site.file("catalog/0.9767/files/Lead.dgrp"), {"Lead", "com.example.Lead", "", "", 1, 0});
        writeGroupFile(user.file("groups/Pad.dgrp"), {"Pad", "com.example.Pad", "Ann", "", 1, 1});
        writeConfigString("Catalog.URL", server->url("catalog/0.9767/catalog.xml"));
        // Created after the installed Pad file has been written, so that the group is there to be
        // found.
        factory = std::make_unique<GroupFactory>(std::vector<std::string>{user.str(), "", ""});
        // Drops whatever the set-up reported, so that a test counts only its own messages.
        messages.clear();
    }
    // The presenter captures this, so it has to be taken away before the fixture dies. The test
    // framework calls TearDown after a skipped SetUp too.
    void TearDown() override { setMessagePresenter(nullptr); }

    // Has to be called before fetch, which reads this file through the server.
    void publish(const std::vector<CatalogEntry>& records) {
        ASSERT_TRUE(CatalogSerializer::write(records, site.file("catalog/0.9767/catalog.xml")));
    }
    // Agrees to every overwrite question, for tests in which the question is not the point.
    static bool yes(const std::string&, const std::string&) { return true; }
};

TEST_F(CatalogManagerTest, FetchOffersUpdatesFirstThenNewGroups) {
    // The update stands between the two new groups, so a row order copied from the catalog would
    // fail the checks below.
    publish({offer("com.example.Lead", "Lead", "files/Lead.dgrp", 1, 0), offer("com.example.Pad", "Pad", "Pad.dgrp", 1, 3),
             offer("com.example.Old", "Old", "Old.dgrp", 1, 0)});
    CatalogManager manager(factory.get());
    std::string error;
    ASSERT_TRUE(manager.fetch(error)) << error;
    EXPECT_EQ(manager.getStatus(), "Remote catalog fetched");
    // The base is the catalog address without its last part; relative addresses such as
    // files/Lead.dgrp are resolved against it.
    EXPECT_EQ(manager.getDownloadBase(), server->url("catalog/0.9767/"));
    const std::vector<CatalogRow> rows = manager.remoteRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Pad");
    EXPECT_EQ(rows[0].version, "1.3");
    // The data number carries both kind and position: new groups count from 0 and updates from
    // updateRowBase. This lets offerOf find the entry from the number alone, and a number that
    // belongs to no row gives null.
    EXPECT_TRUE(CatalogManager::isUpdateRow(rows[0].data));
    EXPECT_EQ(rows[1].name, "Lead");
    EXPECT_EQ(rows[1].data, 0);
    EXPECT_EQ(manager.offerOf(rows[2].data)->name, "Old");
    EXPECT_EQ(manager.offerOf(12345), nullptr);
    EXPECT_EQ(CatalogManager::descriptionOf(*manager.offerOf(rows[0].data)),
              "Pad\nBy Ann <ann@example.org>\n\nAbout Pad");
    const std::vector<CatalogRow> local = manager.localRows();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].author, "Ann");
    EXPECT_EQ(local[0].path, user.file("groups/Pad.dgrp"));
}

TEST_F(CatalogManagerTest, AFailedFetchReportsItsReason) {
    CatalogManager manager(factory.get());
    std::string error;
    writeConfigString("Catalog.URL", "");
    EXPECT_FALSE(manager.fetch(error));
    EXPECT_NE(error.find("No catalog server is set"), std::string::npos) << error;
    writeConfigString("Catalog.URL", server->url("status/500"));
    EXPECT_FALSE(manager.fetch(error));
    EXPECT_NE(error.find("500"), std::string::npos);
    // A failed fetch must leave neither rows nor a status, since either would look like a fetched
    // catalog.
    EXPECT_TRUE(manager.remoteRows().empty());
    EXPECT_TRUE(manager.getStatus().empty());
}

TEST_F(CatalogManagerTest, DownloadsFromRelativeAndAbsoluteAddresses) {
    // Lead has a relative address and Pad a complete one, so both ways of reaching a file are
    // covered by one catalog.
    publish({offer("com.example.Lead", "Lead", "files/Lead.dgrp", 1, 0),
             offer("com.example.Pad", "Pad", server->url("catalog/0.9767/Pad.dgrp"), 1, 3)});
    CatalogManager manager(factory.get());
    std::string error;
    ASSERT_TRUE(manager.fetch(error));
    std::vector<int32_t> percents;
    ASSERT_TRUE(manager.download(*manager.offerOf(0), yes, [&](int32_t p) {
        percents.push_back(p);
        return true;
    }));
    EXPECT_EQ(manager.getStatus(), "Group downloaded");
    EXPECT_TRUE(exists(user.file("groups/Lead.dgrp")));
    // Checks only that progress was reported at all; how many calls come depends on the transfer.
    EXPECT_FALSE(percents.empty());
    // The update asks before it replaces the installed file.
    int asked = 0;
    // The first update row is Pad 1.3 over the installed 1.1. The null argument shows that a
    // progress callback is optional.
    ASSERT_TRUE(manager.download(*manager.offerOf(updateRowBase), [&](const std::string& text, const std::string& caption) {
        ++asked;
        EXPECT_EQ(text, user.file("groups/Pad.dgrp") + " exists, Overwrite?");
        EXPECT_EQ(caption, "Question");
        return true;
    }, nullptr));
    EXPECT_EQ(asked, 1);
    // Compares the fetched offers afresh with what is installed by now: Lead 1.0 and Pad 1.3 are
    // both present in the offered version, so no row remains.
    manager.compare();
    EXPECT_TRUE(manager.remoteRows().empty()) << "nothing newer or new is offered any more";
    // Two entries and not three, because the downloaded Pad takes the place of the old one. It
    // stands last since it was added last.
    ASSERT_EQ(factory->getEntries().size(), 2u);
    EXPECT_EQ(factory->getEntries().back().versionMinor, 3u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CatalogManagerTest, ARefusedOverwriteAndFailedTransfersLeaveTheOldFile) {
    const std::string installed = user.file("groups/Pad.dgrp");
    const std::string before = readText(installed);
    // The server delivers this file like any other, so the transfer itself succeeds and only a
    // look at the content can refuse it.
    writeText(site.file("catalog/0.9767/notagroup.dgrp"), "<html><body>Sorry</body></html>");
    const struct {
        const char* what;
        std::string url;
        bool answer;
        // Whether a message is expected: the user's own refusal is no error and stays silent,
        // while the failed transfers report once each.
        bool shown;
    } cases[] = {
        {"cancelled overwrite", "Pad.dgrp", false, false},
        {"error page", server->url("status/404/Pad.dgrp"), true, true},
        {"server error", server->url("status/500/Pad.dgrp"), true, true},
        {"cut transfer", server->url("cut/Pad.dgrp"), true, true},
        {"an answer without a group", server->url("catalog/0.9767/notagroup.dgrp"), true, true},
    };
    writeGroupFile(site.file("Pad.dgrp"), {"Pad", "com.example.Pad", "", "", 9, 9});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // A new manager for each case keeps offers and status from carrying over.
        CatalogManager manager(factory.get());
        std::string error;
        // Version 2.0 is newer than the installed 1.1, so each case gets an update row and only
        // the address and the answer decide the outcome.
        publish({offer("com.example.Pad", "Pad", c.url, 2, 0)});
        ASSERT_TRUE(manager.fetch(error));
        // The cut and refused answers are named Pad.dgrp too, so they would replace the file.
        EXPECT_FALSE(manager.download(*manager.offerOf(updateRowBase), [&](const std::string&, const std::string&) {
            return c.answer;
        }, nullptr));
        EXPECT_EQ(readText(installed), before);
        EXPECT_EQ(messages.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; the text after the first line differs from case to case.
            EXPECT_EQ(messages[0].rfind("Unable to download group\n", 0), 0u) << messages[0];
        }
        EXPECT_EQ(factory->getEntries().size(), 1u);
        EXPECT_EQ(factory->getEntries()[0].versionMinor, 1u);
    }
    // No temporary file is left behind.
    size_t files = 0;
    // Counting every entry finds a leftover whatever its name; the single one expected is the
    // installed Pad.dgrp.
    for (const auto& item : std::filesystem::directory_iterator(user.file("groups"))) {
        (void)item;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(CatalogManagerTest, UnsafeAddressesAndNamesAreNeverFetched) {
    CatalogManager manager(factory.get());
    std::string error;
    // Among these are a file address with an http one inside it, an address that ends in two dots,
    // and one that ends in a slash and so names no file.
    publish({offer("a", "A", "file:///etc/hostname?http://x/a.dgrp", 1, 0), offer("b", "B", server->url("redirect-file"), 1, 0),
             offer("c", "C", server->url(".."), 1, 0), offer("d", "D", "sub/", 1, 0)});
    ASSERT_TRUE(manager.fetch(error));
    // All four types are new to the user, so their rows run from 0 to 3.
    for (int32_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(manager.download(*manager.offerOf(row), yes, nullptr));
    }
    EXPECT_EQ(factory->getEntries().size(), 1u);
    const struct {
        const char* url;
        bool ok;
        const char* name;
    } names[] = {{"http://h/a/b.dgrp", true, "b.dgrp"}, {"http://h/a/..", false, ""}, {"http://h/a/.", false, ""},
                 {"http://h/a/", false, ""},           {"nothing", false, ""},        {"http://h/a\\b", false, ""}};
    for (const auto& n : names) {
        std::string name;
        EXPECT_EQ(CatalogManager::fileNameOf(n.url, name), n.ok) << n.url;
        // The name is compared only on success; after a refusal its content has no meaning.
        if (n.ok) {
            EXPECT_EQ(name, n.name);
        }
    }
}

TEST_F(CatalogManagerTest, RemovalGoesByTheFileAndReportsWhatCannotBeDeleted) {
    writeGroupFile(user.file("groups/Keys.dgrp"), {"Keys", "com.example.Keys", "", "", 1, 0});
    CatalogEntry added;
    // Added by hand, because the file was written after the factory had been created.
    ASSERT_TRUE(factory->addGroupFile(user.file("groups/Keys.dgrp"), added));
    CatalogManager manager(factory.get());
    const std::vector<CatalogRow> rows = manager.localRows();
    ASSERT_EQ(rows.size(), 2u);
    // A row whose file is gone already: reported, nothing else removed.
    EXPECT_FALSE(manager.remove(user.file("groups/Missing.dgrp")));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(manager.localRows().size(), 2u);
    // The path identifies the group to remove. The rows were copied earlier and still fit, since
    // the failed removal changed nothing.
    ASSERT_TRUE(manager.remove(rows[1].path));
    ASSERT_EQ(manager.localRows().size(), 1u);
    EXPECT_EQ(manager.localRows()[0].name, "Pad");
    // Removal deletes the file itself and not just the entry.
    EXPECT_FALSE(exists(user.file("groups/Keys.dgrp")));
}

TEST_F(CatalogManagerTest, DownloadedAndRemovedGroupsComeAndGoInTheRegistrysTypes) {
    // Passed by address below, so it has to stay alive until the override is taken back at the end
    // of the test.
    const std::vector<std::string> folders{user.str(), "", ""};
    // The old registry and hooks are cleared, and the folders and new hooks set, before
    // Factory::instance is called, so that the registry is built from this test's folders.
    Factory::destroy();
    factoryHooks() = FactoryHooks();
    GroupFactory::setUserDataFoldersForTesting(&folders);
    installGroupFactoryHooks();
    Factory* registry = Factory::instance();
    EXPECT_TRUE(registry->findModuleInfo("com.example.Pad").has_value());
    EXPECT_FALSE(registry->findModuleInfo("com.example.Lead").has_value());

    publish({offer("com.example.Lead", "Lead", "files/Lead.dgrp", 1, 0)});
    // Works on the shared instance and not on the fixture's own factory, so that its changes can
    // reach the registry.
    CatalogManager manager(GroupFactory::instance());
    std::string error;
    ASSERT_TRUE(manager.fetch(error)) << error;
    ASSERT_TRUE(manager.download(*manager.offerOf(0), yes, nullptr));
    // The registry pointer dates from before the download and nothing was rebuilt in between, so
    // the new type has to appear in the living registry.
    EXPECT_TRUE(registry->findModuleInfo("com.example.Lead").has_value());
    ASSERT_TRUE(manager.remove(user.file("groups/Lead.dgrp")));
    EXPECT_FALSE(registry->findModuleInfo("com.example.Lead").has_value());

    // Takes back the registry, the hooks and the folder override, which belong to the whole
    // process and would otherwise carry over into later tests.
    Factory::destroy();
    factoryHooks() = FactoryHooks();
    GroupFactory::setUserDataFoldersForTesting(nullptr);
}

}  // namespace
}  // namespace quorel::test
