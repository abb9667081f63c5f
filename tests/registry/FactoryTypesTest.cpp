#include "registry/Factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/registry/RegistryTestSupport.h"

namespace quorel {
namespace {

using test::FakeFactory;
using test::info;

// The fakes of one test; the registry owns the made ones, the singleton ones live here.
struct Fakes {
    FakeFactory midi{{info("MidiInput_0", "Keyboard")}, "midi"};
    FakeFactory group{{info("Group_A", "Group A")}, "group"};
    int legacyGeneration = 0;
};
Fakes* g_fakes = nullptr;

class FactoryTypesTest : public ::testing::Test {
protected:
    FactoryTypesTest() {
        g_fakes = &fakes;
        FactoryHooks& hooks = scope.hooks();
        hooks.makeVSTFactory = [] {
            return static_cast<DorvelFactory*>(new FakeFactory({info("vst.A", "A", "VST\tA"), info("vst.B", "B", "VST\tB")}, "vst"));
        };
        // Each copy names its generation, so a reload shows.
        hooks.vstLegacyIds = [](DorvelFactory& factory, LegacyTable& table) {
            table["vst.Old" + std::to_string(g_fakes->legacyGeneration)] = {"vst.A", &factory};
        };
        hooks.makeAUFactory = [] { return static_cast<DorvelFactory*>(new FakeFactory({info("au.A")}, "au")); };
        hooks.makeVST3Factory = [] { return static_cast<DorvelFactory*>(new FakeFactory({info("vst3.A")}, "vst3")); };
        hooks.takeMIDIDeviceFactory = [] { return static_cast<DorvelFactory*>(&g_fakes->midi); };
        hooks.takeGroupFactory = [] { return static_cast<DorvelFactory*>(&g_fakes->group); };
        hooks.makePluginFactory = [] { return static_cast<DorvelFactory*>(new FakeFactory({info("plugin.A")}, "plugins")); };
        hooks.makePluginDeviceFactory = [](const DeviceTypeTable&) {
            return static_cast<DorvelFactory*>(new FakeFactory({}, "plugindevice"));
        };
        registry().addListener(&listener);
    }
    ~FactoryTypesTest() override { g_fakes = nullptr; }

    Factory& registry() { return scope.registry(); }
    FakeFactory& factory(FactoryKind kind) {
        std::vector<DorvelFactory*> found;
        registry().getFactories(kind, found);
        return *static_cast<FakeFactory*>(found.at(0));
    }
    std::vector<std::string> listedIds() {
        std::vector<ModuleInfo> list;
        registry().getTypeIds(list);
        std::vector<std::string> ids;
        for (const ModuleInfo& type : list) ids.push_back(type.typeId + "|" + type.menuPath);
        return ids;
    }
    bool listed(const std::string& typeId, const std::string& menuPath) {
        auto ids = listedIds();
        return std::find(ids.begin(), ids.end(), typeId + "|" + menuPath) != ids.end();
    }

    Fakes fakes;
    test::RecordingListener listener;
    test::RegistryScope scope;
};

TEST_F(FactoryTypesTest, RegisterTypeServesTheIdFromNowOnAndTellsTheListeners) {
    FakeFactory& au = factory(FactoryKind::audioUnit);
    registry().registerType(&au, info("vst.A", "A by AU", "AU\tA"));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"added vst.A"});
    EXPECT_EQ(registry().findModuleInfo("vst.A")->displayName, "A by AU");
    // The other factory's descriptor is still listed.
    EXPECT_TRUE(listed("vst.A", "VST\tA"));
    EXPECT_TRUE(listed("vst.A", "AU\tA"));

    au.make = [](const std::string& typeId) -> Dorvel* { return new test::ProbeModule(typeId, "AU module"); };
    std::unique_ptr<Dorvel> module(registry().newInstance(nullptr, "vst.A", ""));
    EXPECT_EQ(au.requested, std::vector<std::string>{"vst.A"});
    EXPECT_TRUE(factory(FactoryKind::vst2).requested.empty());
}

TEST_F(FactoryTypesTest, UnregisterTypeTellsTheListenersEvenWhenNothingWasRegistered) {
    registry().unregisterType(info("nobody.X"));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"removed nobody.X"});

    registry().unregisterType(info("vst.B", "B", "VST\tB"));
    EXPECT_FALSE(registry().findModuleInfo("vst.B").has_value());
    EXPECT_FALSE(listed("vst.B", "VST\tB"));

    registry().unregisterType(std::string("vst.A"));  // by type id
    EXPECT_FALSE(registry().findModuleInfo("vst.A").has_value());
    registry().unregisterType(std::string("vst.A"));  // gone already: nothing to tell
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"removed nobody.X", "removed vst.B", "removed vst.A"}));
}

TEST_F(FactoryTypesTest, TypesAreListedInKeyOrderAfterWhatTheListHeld) {
    std::vector<ModuleInfo> list{info("already.there")};
    registry().getTypeIds(list);
    ASSERT_GT(list.size(), 1u);
    EXPECT_EQ(list[0].typeId, "already.there");
    for (size_t i = 2; i < list.size(); ++i) EXPECT_TRUE(ModuleInfo::lessThan(list[i - 1], list[i]));
}

TEST_F(FactoryTypesTest, AddFactoryTypesChangesOnlyWhatCameAndWent) {
    FakeFactory& vst = factory(FactoryKind::vst2);
    // A renamed plug-in with the same id and menu path counts as unchanged.
    registry().addFactoryTypes(&vst, {info("vst.A", "A", "VST\tA"), info("vst.B", "B", "VST\tB")},
                               {info("vst.A", "A renamed", "VST\tA"), info("vst.C", "C", "VST\tC")});
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"removed vst.B", "added vst.C"}));
    EXPECT_EQ(registry().findModuleInfo("vst.A")->displayName, "A");
    EXPECT_TRUE(registry().findModuleInfo("vst.C").has_value());
}

TEST_F(FactoryTypesTest, RemovingAndReaddingAFactorysTypesTellsOnceEach) {
    FakeFactory& vst = factory(FactoryKind::vst2);
    registry().removeFactoryTypes(&vst);
    EXPECT_FALSE(registry().findModuleInfo("vst.A").has_value());
    EXPECT_FALSE(listed("vst.B", "VST\tB"));
    vst.types = {info("vst.A", "A", "VST\tSorted\tA")};  // what rebuildList would give
    registry().readdFactoryTypes(&vst);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"removed vst.A vst.B", "added vst.A"}));
    EXPECT_EQ(registry().findModuleInfo("vst.A")->menuPath, "VST\tSorted\tA");
}

TEST_F(FactoryTypesTest, ListenersAreKeptOnceAndALeavingListenerIsNotToldAnyMore) {
    registry().addListener(&listener);
    registry().removeListener(nullptr);
    registry().registerType(&factory(FactoryKind::vst2), info("vst.D"));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"added vst.D"});

    // The first listener removes the second while being told.
    struct Remover : test::RecordingListener {
        FactoryListener* victim = nullptr;
        void typesAdded(const std::vector<ModuleInfo>& types) override {
            RecordingListener::typesAdded(types);
            Factory::instance()->removeListener(victim);
            Factory::instance()->removeListener(this);
        }
    } remover;
    test::RecordingListener victim;
    registry().removeListener(&listener);
    registry().addListener(&remover);
    registry().addListener(&victim);
    remover.victim = &victim;
    registry().registerType(&factory(FactoryKind::vst2), info("vst.E"));
    registry().registerType(&factory(FactoryKind::vst2), info("vst.F"));
    EXPECT_EQ(remover.calls, std::vector<std::string>{"added vst.E"});
    EXPECT_TRUE(victim.calls.empty());
}

TEST_F(FactoryTypesTest, PluginRescansScanEachPluginFactoryAndReloadTheirLegacyIds) {
    FakeFactory& vst = factory(FactoryKind::vst2);
    vst.nextTypes = {info("vst.A", "A", "VST\tA"), info("vst.New", "New", "VST\tNew")};
    ASSERT_EQ(registry().getLegacyTable().count("vst.Old0"), 1u);
    fakes.legacyGeneration = 1;

    registry().rescanPluginFactories();
    for (FactoryKind kind : {FactoryKind::vst2, FactoryKind::audioUnit, FactoryKind::vst3, FactoryKind::modulePlugin})
        EXPECT_EQ(factory(kind).rescans, 1);
    EXPECT_EQ(fakes.midi.rescans, 0);
    EXPECT_EQ(fakes.group.rescans, 0);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"removed vst.B", "added vst.New"}));
    EXPECT_EQ(registry().getLegacyTable().count("vst.Old0"), 0u);
    EXPECT_EQ(registry().getLegacyTable().count("vst.Old1"), 1u);
    EXPECT_EQ(registry().getLegacyTable().count("com.quorel.Mixer"), 1u);  // other factories' entries stay
}

TEST_F(FactoryTypesTest, GroupRescansAndUpdatesLeaveTheLegacyIdsAlone) {
    fakes.group.nextTypes = {info("Group_B", "Group B")};
    fakes.legacyGeneration = 1;
    registry().rescanGroupFactories();
    EXPECT_EQ(fakes.group.rescans, 1);
    EXPECT_EQ(factory(FactoryKind::vst2).rescans, 0);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"removed Group_A", "added Group_B"}));

    listener.calls.clear();
    factory(FactoryKind::vst3).nextTypes = {info("vst3.A"), info("vst3.B")};
    registry().updateFactories();
    for (FactoryKind kind :
         {FactoryKind::group, FactoryKind::vst2, FactoryKind::audioUnit, FactoryKind::vst3, FactoryKind::modulePlugin})
        EXPECT_EQ(factory(kind).updates, 1);
    EXPECT_EQ(fakes.midi.updates, 0);
    EXPECT_EQ(factory(FactoryKind::pluginDevice).updates, 0);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"added vst3.B"});
    EXPECT_EQ(registry().getLegacyTable().count("vst.Old0"), 1u);
}

}  // namespace
}  // namespace quorel
