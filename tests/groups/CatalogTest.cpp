// The catalog file byte for byte, its reading rules, records built from real group files, the
// offer rule, where entries are fetched from, and fetching over a real local HTTP server: the
// catalog, error statuses, a cut transfer, redirects, the size cap and the proxy line.

#include "groups/CatalogSerializer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/Preferences.h"
#include "groups/HTTPTransfer.h"
#include "tests/groups/CatalogServer.h"
#include "tests/groups/GroupFileSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

CatalogEntry entry(const std::string& type, uint32_t major, uint32_t minor, const std::string& name = "G") {
    CatalogEntry made;
    made.type = type;
    made.name = name;
    made.versionMajor = major;
    made.versionMinor = minor;
    return made;
}

TEST(CatalogFile, IsWrittenByteForByte) {
    CatalogEntry record;
    record.type = "com.quorel.groups.Pad";
    record.name = "Pad & <Strings>";
    record.displayPath = "Groups\\tSynths";
    record.author = "Ann \"Keys\" O'Neil";
    record.url = "pad.dgrp";
    record.email = "ann@example.org";
    record.description = "Warm > cold";
    record.versionMajor = 2;
    record.versionMinor = 10;
    record.dorvelVersionMajor = 1;
    record.dorvelVersionMinor = 0;
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<Catalog xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:noNamespaceSchemaLocation='Catalog.xsd'>\n"
        "\t<CatalogEntry type=\"com.quorel.groups.Pad\" name=\"Pad &amp; &lt;Strings&gt;\" displayPath=\"Groups\\tSynths\" "
        "author=\"Ann &quot;Keys&quot; O'Neil\" url=\"pad.dgrp\" email=\"ann@example.org\" version=\"2.10\" "
        "dorvelVersion=\"1.0\">Warm &gt; cold</CatalogEntry>\n"
        "</Catalog>\n";
    EXPECT_EQ(CatalogSerializer::writeText({record}), expected);

    std::vector<CatalogEntry> back;
    ASSERT_TRUE(CatalogSerializer::parse(expected, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], record);

    // Bytes beyond ASCII come back as they were written.
    record.name = "Caf\xe9 \xfc";
    std::vector<CatalogEntry> latin;
    ASSERT_TRUE(CatalogSerializer::parse(CatalogSerializer::writeText({record}), latin));
    ASSERT_EQ(latin.size(), 1u);
    EXPECT_EQ(latin[0].name, record.name);

    // Control characters XML cannot carry are left out; a NUL once ended the written text early.
    record.description = std::string("a\0b\x01" "c d", 7);
    std::vector<CatalogEntry> control;
    ASSERT_TRUE(CatalogSerializer::parse(CatalogSerializer::writeText({record}), control));
    ASSERT_EQ(control.size(), 1u);
    EXPECT_EQ(control[0].description, "abc d");
}

TEST(CatalogFile, ReadingRules) {
    const std::string text =
        "<?xml version=\"1.0\"?>\n<Other>\n"
        "<CatalogEntry type=\"a\" version=\"2\"/>\n"
        "<CatalogEntry type=\"b\" version=\"1.10\" dorvelVersion=\"1.5\">text &amp; more</CatalogEntry>\n"
        "<Skipped><CatalogEntry type=\"nested\"/></Skipped>\n"
        "<CatalogEntry type=\"c\" version=\"1.2.3\"/>\n"
        "<CatalogEntry type=\"d\" version=\"x.y\"/>\n"
        "<CatalogEntry/>\n"
        "</Other>\n";
    std::vector<CatalogEntry> records{entry("kept", 1, 0)};
    ASSERT_TRUE(CatalogSerializer::parse(text, records));
    ASSERT_EQ(records.size(), 6u) << "appended, nested entries ignored";
    EXPECT_EQ(records[0].type, "kept");
    const struct {
        const char* type;
        uint32_t major, minor, dorvelMajor, dorvelMinor;
        const char* description;
    } expected[] = {{"a", 1, 0, 0, 9, ""}, {"b", 1, 10, 1, 5, "text & more"}, {"c", 1, 2, 0, 9, ""},
                    {"d", 0, 0, 0, 9, ""}, {"", 1, 0, 0, 9, ""}};
    for (size_t i = 0; i < 5; ++i) {
        const CatalogEntry& r = records[i + 1];
        SCOPED_TRACE(expected[i].type);
        EXPECT_EQ(r.type, expected[i].type);
        EXPECT_EQ(r.versionMajor, expected[i].major);
        EXPECT_EQ(r.versionMinor, expected[i].minor);
        EXPECT_EQ(r.dorvelVersionMajor, expected[i].dorvelMajor);
        EXPECT_EQ(r.dorvelVersionMinor, expected[i].dorvelMinor);
        EXPECT_EQ(r.description, expected[i].description);
        EXPECT_TRUE(r.name.empty() && r.url.empty() && r.email.empty());
    }
    // Not XML, empty, or nested absurdly deep: nothing, and no crash.
    std::vector<CatalogEntry> none;
    EXPECT_FALSE(CatalogSerializer::parse("<Catalog><CatalogEntry", none));
    EXPECT_FALSE(CatalogSerializer::parse("", none));
    EXPECT_FALSE(CatalogSerializer::parse(std::string(100000, '<').append("x"), none));
    std::string deep;
    for (int i = 0; i < 5000; ++i) deep += "<a>";
    EXPECT_FALSE(CatalogSerializer::parse(deep, none));
    EXPECT_TRUE(none.empty());
}

TEST(CatalogFile, LocalFilesLoadAndUnreadableOnesGiveNothing) {
    TempFolder folder;
    const std::string path = folder.file("groups.cache");
    ASSERT_TRUE(CatalogSerializer::write({entry("x", 3, 4), entry("y", 1, 0)}, path));
    std::vector<CatalogEntry> records;
    CatalogSerializer::load(path, records, false);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].versionMinor, 4u);
    std::vector<CatalogEntry> none;
    EXPECT_NO_THROW(CatalogSerializer::load(folder.file("missing.xml"), none, false));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(CatalogSerializer::write(records, folder.file("no/such/folder.xml")));
}

TEST(CatalogFile, RecordsFromGroupFiles) {
    TempFolder folder;
    const std::string named = folder.file("Pad.dgrp");
    const std::string bare = folder.file("Bare Lead.dgrp");
    const std::string notGroup = folder.file("notes.dgrp");
    ASSERT_TRUE(writeGroupFile(named, {"Warm Pad", "com.example.Pad", "Ann", "Groups\\tSynths", 3, 7}));
    ASSERT_TRUE(writeGroupFile(bare, {"", "", "", "", 1, 0}));
    writeText(notGroup, "<BoardLayout><Dorvel/></BoardLayout>");
    std::vector<CatalogEntry> records{entry("old", 1, 0)};
    CatalogSerializer::buildFromFiles(records, {named, bare, notGroup, folder.file("gone.dgrp")}, false, false);
    ASSERT_EQ(records.size(), 2u);
    // Set order: "Bare Lead.dgrp" before "Pad.dgrp".
    EXPECT_EQ(records[0].name, "Bare Lead");
    EXPECT_EQ(records[0].type, "com.quorel.groups.Bare Lead");
    EXPECT_EQ(records[0].url, bare);
    EXPECT_EQ(records[1].name, "Warm Pad");
    EXPECT_EQ(records[1].type, "com.example.Pad");
    EXPECT_EQ(records[1].author, "Ann");
    EXPECT_EQ(records[1].displayPath, "Groups\\tSynths");
    EXPECT_EQ(records[1].versionMajor, 3u);
    EXPECT_EQ(records[1].versionMinor, 7u);
    EXPECT_EQ(records[1].dorvelVersionMajor, 1u);
    EXPECT_EQ(records[1].dorvelVersionMinor, 0u);
    EXPECT_TRUE(records[1].description.empty() && records[1].email.empty());
}

TEST(CatalogOffers, UpdatesAndNewGroupsByTypeAndVersion) {
    const std::vector<CatalogEntry> installed = {entry("a", 1, 9), entry("b", 2, 0), entry("c", 1, 0, "Same name")};
    const std::vector<CatalogEntry> remote = {entry("a", 1, 10), entry("b", 2, 0), entry("b", 1, 5),
                                              entry("d", 1, 0, "Same name"), entry("a", 2, 0), entry("", 1, 0)};
    std::vector<CatalogEntry> updates{entry("kept", 0, 0)};
    std::vector<CatalogEntry> fresh;
    compareCatalogs(installed, remote, updates, fresh);
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[1].versionMinor, 10u);
    EXPECT_EQ(updates[2].versionMajor, 2u);
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].type, "d");
    EXPECT_EQ(fresh[1].type, "");
}

TEST(CatalogOffers, WhereEntriesAreFetchedFrom) {
    ScopedPreferences prefs;
    EXPECT_EQ(catalogURL(), defaultCatalogURL());
    EXPECT_EQ(defaultCatalogURL().rfind("https://", 0), 0u);
    EXPECT_NE(defaultCatalogURL().find(".invalid/catalog/0.9767/catalog.xml"), std::string::npos);
    EXPECT_EQ(downloadBase(defaultCatalogURL()).substr(downloadBase(defaultCatalogURL()).size() - 16), "/catalog/0.9767/");
    writeConfigString("Catalog.URL", "http://127.0.0.1:1/shared/list.xml");
    EXPECT_EQ(catalogURL(), "http://127.0.0.1:1/shared/list.xml");
    writeConfigString("Catalog.URL", "");
    EXPECT_EQ(catalogURL(), defaultCatalogURL());
    EXPECT_EQ(downloadBase("nowhere"), "nowhere/");

    const std::string base = "http://host/c/";
    const struct {
        const char* url;
        const char* resolved;
    } cases[] = {
        {"pad.dgrp", "http://host/c/pad.dgrp"},
        {"sub/lead.dgrp", "http://host/c/sub/lead.dgrp"},
        {"https://other/x.dgrp", "https://other/x.dgrp"},
        {"HTTP://other/y.dgrp", "HTTP://other/y.dgrp"},
        {"file:///etc/passwd?http://x", ""},
        {"ftp://other/z.dgrp", ""},
        {"gopher://h/http://x.dgrp", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveEntryURL(base, c.url), c.resolved) << c.url;
}

TEST(HTTPProxy, FromTheStandardVariables) {
    NoProxyEnvironment clean;
    EXPECT_EQ(getSystemHTTPProxy("http://a/"), "");
    setenv("http_proxy", "http://user:secret@proxy.local:3128/", 1);
    setenv("HTTPS_PROXY", "secure.local:8443", 1);
    EXPECT_EQ(getSystemHTTPProxy("http://a/"), "proxy.local:3128");
    EXPECT_EQ(getSystemHTTPProxy("https://a/"), "secure.local:8443");
    EXPECT_EQ(userAgentText(), "Linux 0.9767");
}

class CatalogFetch : public testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<CatalogServer>(folder.str());
        if (!server->running()) GTEST_SKIP() << "python3 is not available: no local HTTP server for the catalog tests";
        CatalogSerializer::write({entry("com.example.Pad", 1, 2, "Pad"), entry("com.example.Lead", 1, 0, "Lead")},
                                 folder.file("catalog.xml"));
    }
    NoProxyEnvironment environment;
    TempFolder folder;
    std::unique_ptr<CatalogServer> server;
};

TEST_F(CatalogFetch, TheCatalogComesOverHTTP) {
    std::vector<CatalogEntry> records;
    CatalogSerializer::load(server->url("catalog.xml"), records, true);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Pad");
    EXPECT_EQ(records[0].versionMinor, 2u);
    // A redirect within http is followed.
    std::vector<CatalogEntry> again;
    CatalogSerializer::load(server->url("redirect/catalog.xml"), again, true);
    EXPECT_EQ(again.size(), 2u);
    // An answer that is not a catalog is an empty catalog.
    writeText(folder.file("junk.xml"), "this is no XML");
    std::vector<CatalogEntry> none;
    EXPECT_NO_THROW(CatalogSerializer::load(server->url("junk.xml"), none, true));
    EXPECT_TRUE(none.empty());
}

TEST_F(CatalogFetch, FailuresRaiseWithTheirReason) {
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {"status/404", "404"},
        {"status/500", "500"},
        {"missing.xml", "404"},
        {"cut/catalog.xml", ""},
        {"redirect-file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<CatalogEntry> records;
        try {
            CatalogSerializer::load(server->url(c.path), records, true);
            ADD_FAILURE() << "no exception";
        } catch (const CatalogException& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
            EXPECT_FALSE(std::string(error.what()).empty());
        }
        EXPECT_TRUE(records.empty());
    }
    // Nothing listens on port 1; other schemes are not fetched at all.
    std::vector<CatalogEntry> records;
    EXPECT_THROW(CatalogSerializer::load("http://127.0.0.1:1/catalog.xml", records, true), CatalogException);
    EXPECT_THROW(CatalogSerializer::load("file://" + folder.file("catalog.xml"), records, true), CatalogException);
    EXPECT_TRUE(records.empty());
}

TEST_F(CatalogFetch, AnAnswerBeyondTheCapIsRefused) {
    writeText(folder.file("huge.xml"), std::string(CatalogSerializer::maxCatalogBytes + 1000, ' '));
    std::vector<CatalogEntry> records;
    try {
        CatalogSerializer::load(server->url("huge.xml"), records, true);
        ADD_FAILURE() << "no exception";
    } catch (const CatalogException& error) {
        EXPECT_NE(std::string(error.what()).find("larger than"), std::string::npos) << error.what();
    }
}

TEST_F(CatalogFetch, AProxyIsLoggedAndLoopbackBypassesIt) {
    LogCapture log;
    std::vector<CatalogEntry> records;
    CatalogSerializer::load(server->url("catalog.xml"), records, true);
    EXPECT_FALSE(logged(log, "Proxy detected"));
    setenv("http_proxy", "http://127.0.0.1:9/", 1);
    CatalogSerializer::load(server->url("catalog.xml"), records, true);
    EXPECT_TRUE(logged(log, "Proxy detected: 127.0.0.1:9"));
    EXPECT_EQ(records.size(), 4u) << "NO_PROXY keeps loopback away from the proxy";
}

}  // namespace
}  // namespace quorel::test
