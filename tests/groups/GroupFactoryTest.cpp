// The group factory on real group files in real folders: the first start's rescan, starts that
// trust both caches, files edited, deleted and added while the program was not running, the cache
// formats (a path with commas included), damaged caches, descriptors and menu paths, the files the
// catalog window and the canvas hand over, and modules created from group types by the registry.

#include "groups/GroupFactory.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "core/DorvelGroup.h"
#include "core/InstanceEvent.h"
#include "groups/CatalogSerializer.h"
#include "registry/Factory.h"
#include "registry/FactoryHooks.h"
#include "tests/groups/GroupFileSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

class RecordingListener : public FactoryListener {
public:
    std::vector<std::string> added;
    std::vector<std::string> removed;
    void typesAdded(const std::vector<ModuleInfo>& types) override {
        for (const ModuleInfo& info : types) added.push_back(info.typeId);
    }
    void typesRemoved(const std::vector<ModuleInfo>& types) override {
        for (const ModuleInfo& info : types) removed.push_back(info.typeId);
    }
    void dorvelCreated(const std::string&) override {}
};

// Applies rename requests at once, as the engine instance does on its own thread.
class RenamingInstance : public layout::Instance {
public:
    void pushEvent(int32_t kind, const InstanceEvent* record) override {
        if (kind != InstanceEvent::renameModule || record == nullptr) return;
        if (Dorvel* module = Dorvel::findByUID(record->uid)) module->applyName(record->payload.text);
    }
};

std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

class GroupFactoryTest : public testing::Test {
protected:
    ScopedPreferences prefs;
    TempFolder user;
    TempFolder local;
    std::vector<std::string> folders{user.str(), local.str(), ""};

    void SetUp() override {
        std::filesystem::create_directories(user.file("groups/Synths"));
        std::filesystem::create_directories(local.file("groups"));
        setMessagePresenter([this](const std::string& text, int) {
            messages.push_back(text);
            return 0;
        });
    }
    void TearDown() override { setMessagePresenter(nullptr); }

    std::string group(const std::string& relative, const GroupFileHeader& header, TempFolder* where = nullptr) {
        const std::string path = (where ? *where : user).file("groups/" + relative);
        EXPECT_TRUE(writeGroupFile(path, header));
        return path;
    }
    std::unique_ptr<GroupFactory> start() { return std::make_unique<GroupFactory>(folders); }
    static std::vector<std::string> names(const GroupFactory& factory) {
        std::vector<std::string> list;
        for (const CatalogEntry& entry : factory.getEntries()) list.push_back(entry.name);
        return list;
    }
    static void setTime(const std::string& path, time_t when) {
        struct utimbuf times {when, when};
        utime(path.c_str(), &times);
    }
    std::vector<std::string> messages;
};

TEST_F(GroupFactoryTest, TheFirstStartReadsEveryGroupFolder) {
    group("Pad.dgrp", {"Pad", "com.example.Pad", "", "", 1, 0});
    group("Synths/Lead.dgrp", {"Lead", "", "", "Groups\\tSynths\\tLead", 1, 0});
    group("Bass.dgrp", {"Bass", "com.example.Bass", "", "", 1, 0}, &local);
    writeText(user.file("groups/readme.txt"), "not a group");
    LogCapture log;
    auto factory = start();
    EXPECT_EQ(sorted(names(*factory)), (std::vector<std::string>{"Bass", "Lead", "Pad"}));
    EXPECT_EQ(factory->getGroupFolders(), (std::vector<std::string>{user.file("groups"), local.file("groups")}));
    EXPECT_TRUE(messages.empty()) << "no editor to show it in yet";
    EXPECT_TRUE(logged(log, "3 groups found"));
    factory->rescan();
    EXPECT_EQ(messages, (std::vector<std::string>{"3 groups found"})) << "the rescan command shows it";
    EXPECT_TRUE(exists(factory->getFileListCachePath()));
    EXPECT_FALSE(exists(factory->getGroupsCachePath())) << "written only at the next write event";
    EXPECT_EQ(factory->getFileRecords().size(), 3u);

    std::vector<ModuleInfo> infos;
    factory->getModuleInfos(infos);
    ASSERT_EQ(infos.size(), 3u);
    for (const ModuleInfo& info : infos) {
        EXPECT_TRUE(info.isGroup);
        if (info.displayName == "Lead") {
            EXPECT_EQ(info.typeId, "com.quorel.groups.Lead");
            EXPECT_EQ(info.menuPath, "Groups\tSynths\tLead");
        }
        if (info.displayName == "Pad") {
            EXPECT_EQ(info.menuPath, "Groups\tPad");
        }
    }
}

TEST_F(GroupFactoryTest, AStartWithBothCachesReadsNoUnchangedFile) {
    const std::string pad = group("Pad.dgrp", {"Pad", "com.example.Pad", "", "", 1, 0});
    start().reset();  // the destructor writes groups.cache
    ASSERT_TRUE(exists(user.file("groups.cache")));
    // Same size, same time, unreadable content: only the caches can still name it.
    struct stat before {};
    stat(pad.c_str(), &before);
    writeText(pad, std::string(static_cast<size_t>(before.st_size), 'x'));
    setTime(pad, before.st_mtim.tv_sec);
    messages.clear();
    auto factory = start();
    EXPECT_EQ(names(*factory), (std::vector<std::string>{"Pad"}));
    EXPECT_TRUE(messages.empty()) << "no rescan";
}

TEST_F(GroupFactoryTest, FilesChangedWhileNotRunningAreReadAgainOrForgotten) {
    const std::string pad = group("Pad.dgrp", {"Pad", "com.example.Pad", "", "", 1, 0});
    const std::string lead = group("Lead.dgrp", {"Lead", "com.example.Lead", "", "", 1, 0});
    const std::string bass = group("Bass.dgrp", {"Bass", "com.example.Bass", "", "", 1, 0});
    start().reset();
    // Bass edited in place (newer version, another time), Lead deleted, Keys added.
    group("Bass.dgrp", {"Bass", "com.example.Bass", "", "", 2, 5});
    setTime(bass, 1000);
    std::filesystem::remove(lead);
    group("Keys.dgrp", {"Keys", "com.example.Keys", "", "", 1, 0});
    auto factory = start();
    EXPECT_EQ(names(*factory), (std::vector<std::string>{"Pad", "Bass", "Keys"})) << "a re-read record goes last";
    EXPECT_EQ(factory->getEntries()[1].versionMajor, 2u);
    EXPECT_EQ(factory->findFileRecord(lead), nullptr);
    std::vector<CatalogEntry> cached;
    ASSERT_TRUE(CatalogSerializer::loadFile(user.file("groups.cache"), cached));
    EXPECT_EQ(cached.size(), 3u);
    const std::string list = readText(user.file("groupsfilelist.cache"));
    EXPECT_EQ(list.find("Lead.dgrp"), std::string::npos);
    EXPECT_NE(list.find(pad + ","), std::string::npos);
}

TEST_F(GroupFactoryTest, ThePathsOfTheFileListMayHoldCommas) {
    std::filesystem::create_directories(user.file("groups/a,b"));
    group("a,b/Pad, warm.dgrp", {"Pad", "com.example.Pad", "", "", 1, 0});
    start().reset();
    for (int run = 0; run < 3; ++run) start().reset();
    auto factory = start();
    EXPECT_EQ(names(*factory), (std::vector<std::string>{"Pad"})) << "never duplicated";

    const struct {
        const char* line;
        bool ok;
        const char* path;
    } cases[] = {{"/g/a,b/x.dgrp,12,345", true, "/g/a,b/x.dgrp"}, {"/g/x.dgrp,12", false, ""}, {"", false, ""}};
    for (const auto& c : cases) {
        std::string_view path, size, time;
        EXPECT_EQ(GroupFactory::parseFileListLine(c.line, path, size, time), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(path, c.path);
        }
    }
}

TEST_F(GroupFactoryTest, TheFirstLineOfAPathInTheFileListCounts) {
    const std::string pad = group("Pad.dgrp", {"Pad", "com.example.Pad", "", "", 1, 0});
    const std::string bass = group("Bass.dgrp", {"Bass", "com.example.Bass", "", "", 1, 0});
    start().reset();
    std::string lines[2];
    int index = 0;
    for (const std::string& path : {pad, bass}) {
        struct stat status {};
        stat(path.c_str(), &status);
        lines[index++] = path + "," + std::to_string(status.st_size) + "," + std::to_string(status.st_mtim.tv_sec);
        // Same size, same time, unreadable content: only the records can still name it.
        writeText(path, std::string(static_cast<size_t>(status.st_size), 'x'));
        setTime(path, status.st_mtim.tv_sec);
    }
    // Out of path order, both kinds of line end, Pad again with another size and time.
    writeText(user.file("groupsfilelist.cache"), lines[0] + "\r\n" + lines[1] + "\r" + pad + ",1,2\n");
    auto factory = start();
    EXPECT_EQ(sorted(names(*factory)), (std::vector<std::string>{"Bass", "Pad"})) << "neither file read again";
    ASSERT_EQ(factory->getFileRecords().size(), 2u);
    EXPECT_EQ(factory->getFileRecords()[0].path, bass) << "in path order";
    EXPECT_NE(factory->findFileRecord(pad)->size, "1");
}

TEST_F(GroupFactoryTest, RecordsOfOneTypeAndMenuPathGiveOneDescriptorWithTheLastFile) {
    group("Z.dgrp", {"Other", "com.example.Other", "", "", 1, 0});
    group("A.dgrp", {"First", "com.example.Same", "", "Synths\\tSame", 1, 0});
    const std::string second = group("B.dgrp", {"Second", "com.example.Same", "", "Synths\\tSame", 1, 0});
    start().reset();
    auto factory = start();
    std::vector<ModuleInfo> infos;
    factory->getModuleInfos(infos);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].typeId, "com.example.Other") << "in descriptor order";
    EXPECT_EQ(infos[1].displayName, "First");
    // The descriptor goes with its file, the later one.
    factory->removeGroupFile(second);
    infos.clear();
    factory->getModuleInfos(infos);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].typeId, "com.example.Other");
}

TEST_F(GroupFactoryTest, ADamagedGroupsCacheMakesARescan) {
    group("Pad.dgrp", {"Pad", "com.example.Pad", "", "", 1, 0});
    start().reset();
    for (const std::string& damage : {std::string("<Catalog><CatalogEntry"), std::string("\0\1\2", 3)}) {
        writeText(user.file("groups.cache"), damage);
        auto factory = start();
        EXPECT_EQ(names(*factory), (std::vector<std::string>{"Pad"}));
        std::vector<CatalogEntry> cached;
        EXPECT_TRUE(CatalogSerializer::loadFile(user.file("groups.cache"), cached)) << "written again";
    }
    // A damaged file list only costs re-reading the files.
    writeText(user.file("groupsfilelist.cache"), "garbage\r\nmore,garbage\n,,\n");
    auto factory = start();
    EXPECT_EQ(names(*factory), (std::vector<std::string>{"Pad"}));
}

TEST_F(GroupFactoryTest, ACachedRecordWithoutTypeIsOfferedAsUnknown) {
    CatalogEntry record;
    record.name = "Odd";
    record.url = user.file("groups/Odd.dgrp");
    EXPECT_EQ(GroupFactory::descriptorOf(record).typeId, "group.unknown.Odd");
    EXPECT_EQ(GroupFactory::descriptorOf(record).menuPath, "Groups\tOdd");
    record.displayPath = "A\\tB\\\\t\\x";
    EXPECT_EQ(GroupFactory::descriptorOf(record).menuPath, "A\tB\\\t\\x");
}

TEST_F(GroupFactoryTest, FilesHandedOverByTheCanvasAndTheCatalogWindow) {
    group("Pad.dgrp", {"Pad", "com.example.Pad", "", "", 1, 0});
    auto factory = start();
    const std::string newer = group("Pad2.dgrp", {"Pad v2", "com.example.Pad", "", "", 2, 0});
    const std::string other = group("Keys.dgrp", {"Keys", "com.example.Keys", "", "", 1, 0});
    CatalogEntry result;
    ASSERT_TRUE(factory->addGroupFile(newer, result));
    EXPECT_EQ(result.name, "Pad v2");
    ASSERT_TRUE(factory->addGroupFile(other, result));
    EXPECT_EQ(names(*factory), (std::vector<std::string>{"Pad v2", "Keys"})) << "one entry per type, the new one last";

    const std::string junk = user.file("groups/junk.dgrp");
    writeText(junk, "<html>404</html>");
    CatalogEntry untouched;
    untouched.name = "kept";
    EXPECT_FALSE(factory->addGroupFile(junk, untouched));
    EXPECT_EQ(untouched.name, "kept");
    EXPECT_EQ(factory->getEntries().size(), 2u);

    std::filesystem::remove(other);
    factory->removeGroupFile(other);
    EXPECT_EQ(names(*factory), (std::vector<std::string>{"Pad v2"}));
    std::vector<CatalogEntry> cached;
    ASSERT_TRUE(CatalogSerializer::loadFile(user.file("groups.cache"), cached));
    EXPECT_EQ(cached.size(), 1u);
    EXPECT_EQ(readText(user.file("groupsfilelist.cache")).find("Keys.dgrp"), std::string::npos);
}

TEST_F(GroupFactoryTest, WithoutUserDataFolderNoCacheIsEverReadOrWritten) {
    LogCapture log;
    group("Pad.dgrp", {"Pad", "com.example.Pad", "", "", 1, 0}, &local);
    folders = {"", local.str(), ""};
    auto factory = start();
    EXPECT_EQ(names(*factory), (std::vector<std::string>{"Pad"}));
    EXPECT_TRUE(factory->getGroupsCachePath().empty());
    EXPECT_TRUE(factory->getDownloadFolder().empty());
    EXPECT_TRUE(logged(log, "Groups caches location fallback"));
    factory.reset();
    EXPECT_FALSE(exists(local.file("groups.cache")));
}

// The registry with the group factory behind its hooks.
class GroupRegistryTest : public GroupFactoryTest {
protected:
    void SetUp() override {
        GroupFactoryTest::SetUp();
        Factory::destroy();
        factoryHooks() = FactoryHooks();
        GroupFactory::setUserDataFoldersForTesting(&folders);
        installGroupFactoryHooks();
    }
    void TearDown() override {
        Factory::destroy();
        factoryHooks() = FactoryHooks();
        GroupFactory::setUserDataFoldersForTesting(nullptr);
        GroupFactoryTest::TearDown();
    }
};

TEST_F(GroupRegistryTest, GroupTypesAreCreatedByTypeIdAndNamedPerType) {
    group("Pad.dgrp", {"Warm Pad", "com.example.Pad", "", "", 1, 0});
    Factory* registry = Factory::instance();
    ASSERT_TRUE(registry->findModuleInfo("com.example.Pad").has_value());
    RenamingInstance context;
    const std::string names[] = {"Warm Pad_0", "Warm Pad_1"};
    for (const std::string& expected : names) {
        std::unique_ptr<Dorvel> made(registry->newInstance(&context, "com.example.Pad", ""));
        auto* created = dynamic_cast<DorvelGroup*>(made.get());
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->getTypeId(), "com.example.Pad");
        EXPECT_EQ(created->getName(), expected);
        EXPECT_EQ(created->getTypeName(), "Warm Pad");
        EXPECT_EQ(created->getPortCount(portOutput, portSample), 2u);
    }
    // A missing file still uses up a number.
    std::filesystem::rename(user.file("groups/Pad.dgrp"), user.file("groups/Pad.moved"));
    GroupFactory* factory = GroupFactory::existingInstance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->newInstance(&context, "com.example.Pad"), nullptr);
    std::filesystem::rename(user.file("groups/Pad.moved"), user.file("groups/Pad.dgrp"));
    std::unique_ptr<Dorvel> third(factory->newInstance(&context, "com.example.Pad"));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->getName(), "Warm Pad_3");
    EXPECT_EQ(factory->newInstance(&context, "com.example.Nothing"), nullptr);

    // Saved in a layout and read back, the module is the group with its type.
    DorvelGroup top(nullptr);
    top.init(&context, context.getDSPInfo());
    top.addDorvel(third.release());
    const std::string text = layout::layoutText(top);
    EXPECT_NE(text.find("type=\"com.example.Pad\""), std::string::npos);
    writeText(user.file("patch.dorvel"), text);
    XMLSerializer reader;
    std::unique_ptr<DorvelGroup> loaded(reader.load(user.file("patch.dorvel"), &context, nullptr));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getMembers().size(), 1u);
    EXPECT_EQ(loaded->getMembers().begin()->second->getTypeId(), "com.example.Pad");
}

TEST_F(GroupRegistryTest, AddedAndRemovedGroupFilesReachTheRegistrysListeners) {
    Factory* registry = Factory::instance();
    RecordingListener listener;
    registry->addListener(&listener);
    const std::string path = group("Lead.dgrp", {"Lead", "com.example.Lead", "", "", 1, 0});
    CatalogEntry result;
    ASSERT_TRUE(GroupFactory::instance()->addGroupFile(path, result));
    EXPECT_EQ(listener.added, (std::vector<std::string>{"com.example.Lead"}));
    EXPECT_TRUE(registry->findModuleInfo("com.example.Lead").has_value());
    std::filesystem::remove(path);
    GroupFactory::instance()->removeGroupFile(path);
    EXPECT_EQ(listener.removed, (std::vector<std::string>{"com.example.Lead"}));
    EXPECT_FALSE(registry->findModuleInfo("com.example.Lead").has_value());
    // A rescan through the registry finds a file dropped into a folder meanwhile.
    group("Bass.dgrp", {"Bass", "com.example.Bass", "", "", 1, 0}, &local);
    registry->rescanGroupFactories();
    EXPECT_TRUE(registry->findModuleInfo("com.example.Bass").has_value());
    registry->removeListener(&listener);
}

}  // namespace
}  // namespace quorel::test
