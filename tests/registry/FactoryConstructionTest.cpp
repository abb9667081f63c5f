/*
 * Builds a registry out of hooks that hand out fake factories, then checks the order, the tables
 * and the teardown that result. The hooks must be installed, and any flag in Fakes set, before the
 * first scope.registry() call, because that call runs them. They reach the fixture's data through
 * g_fakes, and what they were given or saw is stored there for the test to inspect afterwards.
 * Destruction is followed through the journal shared by the fake factories and the destroy hooks.
 */
#include "registry/Factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "registry/BasicDorvelsFactory.h"
#include "tests/registry/RegistryTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using test::FakeFactory;
using test::info;

// The factories the hooks hand out. The singleton ones live here; the registry owns the others.
struct Fakes {
    // The hooks give out the addresses of midi and group, so nobody may delete them; their destroy
    // hooks only write a journal line.
    FakeFactory midi{{info("MidiInput_0", "Keyboard"), info("MidiOutput_0", "Synth")}, "midi"};
    FakeFactory group{{info("Group_Delay", "Delay Group")}, "group"};
    DeviceTypeTable reWireTable;
    DeviceTypeTable pluginTable;
    bool reWireAllowed = true;
    bool reWireListed = false;
    // Both flags start as true, the opposite of what the test expects, so a false afterwards also
    // proves that the VST hook ran.
    bool registryVisibleWhileBuilding = true;
    bool aliveWhileBuilding = true;
};
// Set only while a FactoryConstructionTest exists; hooks that read it must not run outside that
// time.
Fakes* g_fakes = nullptr;

void installAllHooks(FactoryHooks& hooks) {
    hooks.makeVSTFactory = [] {
        // These must be sampled here, in the middle of construction; once scope.registry() has
        // returned, the answers are different.
        g_fakes->registryVisibleWhileBuilding = Factory::instance() != nullptr;
        g_fakes->aliveWhileBuilding = Factory::isAlive();
        return static_cast<DorvelFactory*>(
            new FakeFactory({info("vst.Reverb"), info("dup.id", "Dup (VST)", "VST\tDup")}, "vst"));
    };
    // An entry maps an old id to the current id and the factory that serves it. OldReverb is
    // written here first and again by the AU hook, which makes the overwriting visible.
    hooks.vstLegacyIds = [](DorvelFactory& factory, LegacyTable& table) { table["OldReverb"] = {"vst.Reverb", &factory}; };
    hooks.makeAUFactory = [] {
        return static_cast<DorvelFactory*>(new FakeFactory({info("au.Delay"), info("dup.id", "Dup (AU)", "AU\tDup")}, "au"));
    };
    hooks.auLegacyIds = [](DorvelFactory& factory, LegacyTable& table) {
        table["OldDelay"] = {"au.Delay", &factory};
        table["OldReverb"] = {"au.Delay", &factory};  // a later copy replaces the entry
    };
    hooks.makeVST3Factory = [] { return static_cast<DorvelFactory*>(new FakeFactory({info("vst3.Synth")}, "vst3")); };
    hooks.takeMIDIDeviceFactory = [] { return static_cast<DorvelFactory*>(&g_fakes->midi); };
    hooks.takeMIDIPendingTypes = [](std::vector<ModuleInfo>& added, std::vector<ModuleInfo>& removed) {
        // MidiOutput_0 is also in the midi fake's own list and MidiInput_1 is not, so both the
        // removal and the addition show up in the finished registry.
        added = {info("MidiInput_1", "Pads")};
        removed = {info("MidiOutput_0", "Synth")};
    };
    hooks.destroyMIDIDeviceFactory = [] { test::factoryJournal().push_back("destroy midi"); };
    hooks.reWireAllowed = [] { return g_fakes->reWireAllowed; };
    hooks.listReWireDevices = [](std::vector<ReWireDeviceEntry>& devices) {
        // Records that the device list was requested at all, which must not happen when ReWire is
        // not allowed.
        g_fakes->reWireListed = true;
        // The unusable device sits in the middle on purpose: Drums must keep position 2 of this
        // list, not become 1 after the filtering.
        devices = {{"Rack", true}, {"Dorvel", false}, {"Drums", true}};
    };
    hooks.makeReWireDeviceFactory = [](const DeviceTypeTable& types) {
        // The table is copied for the test, and the fake then offers exactly the types in it, so
        // the ids the registry registers are the ones it built itself.
        g_fakes->reWireTable = types;
        std::vector<ModuleInfo> infos;
        for (const auto& entry : types) infos.push_back(entry.first);
        return static_cast<DorvelFactory*>(new FakeFactory(infos, "rewire"));
    };
    hooks.listPluginDevices = [](std::vector<PluginDeviceEntry>& devices) {
        // Kind 2 marks the duplex entries, here at positions 1 and 3. They become PluginDuplex_0
        // and PluginDuplex_1, while the table's second value keeps the positions 1 and 3.
        devices = {{0, "MIDI"}, {2, "Dorvel Plugin"}, {1, "Output"}, {2, "Dorvel Plugin (with latency and tail time inputs)"}};
    };
    hooks.makePluginDeviceFactory = [](const DeviceTypeTable& types) {
        g_fakes->pluginTable = types;
        std::vector<ModuleInfo> infos;
        for (const auto& entry : types) infos.push_back(entry.first);
        return static_cast<DorvelFactory*>(new FakeFactory(infos, "plugindevice"));
    };
    hooks.takeGroupFactory = [] { return static_cast<DorvelFactory*>(&g_fakes->group); };
    hooks.destroyGroupFactory = [] { test::factoryJournal().push_back("destroy group"); };
    hooks.makePluginFactory = [] { return static_cast<DorvelFactory*>(new FakeFactory({info("plugin.Formula")}, "plugins")); };
}

class FactoryConstructionTest : public ::testing::Test {
protected:
    FactoryConstructionTest() {
        g_fakes = &fakes;
        // The journal outlives a single test, so lines left by an earlier one have to go first.
        test::factoryJournal().clear();
        installAllHooks(scope.hooks());
    }
    // This body runs before the members are destroyed, so g_fakes is already null when scope goes.
    // The destroy hooks can still run then because they touch only the journal.
    ~FactoryConstructionTest() override { g_fakes = nullptr; }

    test::LogCapture log;
    Fakes fakes;
    // Declared last so that it is destroyed first, while the midi and group fakes that the
    // registry points to still exist.
    test::RegistryScope scope;
};

TEST_F(FactoryConstructionTest, CreatesTheFactoriesInTheirFixedOrder) {
    Factory& registry = scope.registry();
    std::vector<FactoryKind> kinds;
    for (DorvelFactory* factory : registry.getFactories()) kinds.push_back(registry.getFactoryKind(factory));
    EXPECT_EQ(kinds, (std::vector<FactoryKind>{FactoryKind::builtIn, FactoryKind::vst2, FactoryKind::audioUnit,
                                               FactoryKind::vst3, FactoryKind::midiDevice, FactoryKind::reWireDevice,
                                               FactoryKind::pluginDevice, FactoryKind::group, FactoryKind::modulePlugin}));
    EXPECT_EQ(registry.getFactories()[0], registry.getBuiltInFactory());
    // The same addresses come back, so the registry uses the singleton factories themselves and
    // not copies.
    EXPECT_EQ(registry.getFactories()[4], &fakes.midi);
    EXPECT_EQ(registry.getFactories()[7], &fakes.group);

    std::vector<std::string> steps;
    // rfind with position 0 can match only at the start of the text, so this is a prefix test;
    // other info lines are ignored.
    for (const std::string& text : log.texts("I:"))
        if (text.rfind("Factory init", 0) == 0 || text.rfind("contents size: ", 0) == 0) steps.push_back(text);
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "Factory init", "Factory init VSTFactory", "Factory init AUFactory", "Factory init VST3Factory",
                         "Factory init MIDIDeviceFactory", "Factory init RewireDeviceFactory",
                         "Factory init PluginDeviceFactory", "Factory init GroupFactory1", "Factory init GroupFactory2",
                         "Factory init PluginFactory", "contents size: " + std::to_string(registry.getTypeCount()),
                         "Factory init out"}));
}

TEST_F(FactoryConstructionTest, NoRegistryIsVisibleWhileItIsBeingBuilt) {
    scope.registry();
    EXPECT_FALSE(fakes.registryVisibleWhileBuilding);
    EXPECT_FALSE(fakes.aliveWhileBuilding);
    EXPECT_TRUE(Factory::isAlive());
}

TEST_F(FactoryConstructionTest, DeviceTablesComeFromTheDeviceLists) {
    Factory& registry = scope.registry();
    ASSERT_EQ(fakes.reWireTable.size(), 2u);  // the unusable device is left out
    EXPECT_EQ(fakes.reWireTable[0].first, ModuleInfo("Rack", "Rack", "ReWire Devices\tRack", "", false));
    EXPECT_EQ(fakes.reWireTable[0].second, 0);
    EXPECT_EQ(fakes.reWireTable[1].first.typeId, "Drums");
    EXPECT_EQ(fakes.reWireTable[1].second, 2);

    ASSERT_EQ(fakes.pluginTable.size(), 2u);  // duplex entries only, numbered among themselves
    EXPECT_EQ(fakes.pluginTable[0].first,
              ModuleInfo("PluginDuplex_0", "Dorvel Plugin", "Plugin Device\tDorvel Plugin", "", false));
    EXPECT_EQ(fakes.pluginTable[0].second, 1);
    EXPECT_EQ(fakes.pluginTable[1].first.typeId, "PluginDuplex_1");
    EXPECT_EQ(fakes.pluginTable[1].first.menuPath, "Plugin Device\tDorvel Plugin (with latency and tail time inputs)");
    EXPECT_EQ(fakes.pluginTable[1].second, 3);

    std::vector<DorvelFactory*> pluginDevices;
    registry.getFactories(FactoryKind::pluginDevice, pluginDevices);
    ASSERT_EQ(pluginDevices.size(), 1u);
    const LegacyTable& legacy = registry.getLegacyTable();
    // The old SlaveDuplex ids take the same numbers as the PluginDuplex ids, and each entry points
    // to the one plug-in device factory.
    EXPECT_EQ(legacy.at("SlaveDuplex_0"), std::make_pair(std::string("PluginDuplex_0"), pluginDevices[0]));
    EXPECT_EQ(legacy.at("SlaveDuplex_1"), std::make_pair(std::string("PluginDuplex_1"), pluginDevices[0]));
}

TEST_F(FactoryConstructionTest, WithoutReWireThereIsNoReWireFactory) {
    // Has to precede scope.registry(), since the hook reads the flag during construction.
    fakes.reWireAllowed = false;
    std::vector<DorvelFactory*> reWire;
    scope.registry().getFactories(FactoryKind::reWireDevice, reWire);
    EXPECT_TRUE(reWire.empty());
    EXPECT_FALSE(fakes.reWireListed);
}

TEST_F(FactoryConstructionTest, LegacyTablesAreCopiedInAndTheLatestCopyWins) {
    Factory& registry = scope.registry();
    const LegacyTable& legacy = registry.getLegacyTable();
    // This entry comes from none of the hooks; it belongs to the built-in factory.
    EXPECT_EQ(legacy.at("com.quorel.Mixer").first, "com.quorel.MonoMixer8");
    EXPECT_EQ(legacy.at("com.quorel.Mixer").second, registry.getBuiltInFactory());
    EXPECT_EQ(legacy.at("OldDelay").first, "au.Delay");
    EXPECT_EQ(legacy.at("OldReverb").first, "au.Delay");
    // The later copy replaces the factory along with the id; an entry with the AU id and the VST
    // factory would ask the wrong one.
    EXPECT_EQ(registry.getFactoryKind(legacy.at("OldReverb").second), FactoryKind::audioUnit);
}

TEST_F(FactoryConstructionTest, TheFirstFactoryCreatedServesATypeIdBothRegister) {
    Factory& registry = scope.registry();
    // The VST and AU fakes both offer dup.id with different display names, which tells whose entry
    // was found. VST is created earlier, so it wins.
    auto served = registry.findModuleInfo("dup.id");
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->displayName, "Dup (VST)");
    std::vector<ModuleInfo> listed;
    registry.getTypeIds(listed);
    size_t both = 0;
    // The comparison counts as 0 or 1, so the sum is the number of listed entries with this id.
    for (const ModuleInfo& type : listed) both += type.typeId == "dup.id";
    EXPECT_EQ(both, 2u);  // both menu paths are listed

    std::unique_ptr<Dorvel> module(registry.newInstance(nullptr, "dup.id", ""));
    std::vector<DorvelFactory*> vst;
    registry.getFactories(FactoryKind::vst2, vst);
    // The cast holds because the VST hook makes a FakeFactory. Its list of requested ids shows
    // that creation goes to the same factory as the lookup.
    EXPECT_EQ(static_cast<FakeFactory*>(vst[0])->requested, std::vector<std::string>{"dup.id"});
}

TEST_F(FactoryConstructionTest, PendingMIDITypesAreAppliedAtTheEnd) {
    Factory& registry = scope.registry();
    EXPECT_TRUE(registry.findModuleInfo("MidiInput_0").has_value());
    EXPECT_TRUE(registry.findModuleInfo("MidiInput_1").has_value());
    // The fake's own list registers this type, so it is absent only if the pending removal comes
    // after that registration.
    EXPECT_FALSE(registry.findModuleInfo("MidiOutput_0").has_value());
}

TEST_F(FactoryConstructionTest, DestructionEmptiesAndDeletesTheFactoriesAndResetsTheSingleton) {
    scope.registry();
    // Drops what construction may have written, leaving the lines of the destruction alone.
    test::factoryJournal().clear();
    Factory::destroy();
    // Factories go in creation order, and an owned one is emptied before it is deleted. The midi
    // and group singletons get only their destroy hook, with no clear line from the registry.
    EXPECT_EQ(test::factoryJournal(),
              (std::vector<std::string>{"clear vst", "delete vst", "clear au", "delete au", "clear vst3", "delete vst3",
                                        "destroy midi", "clear rewire", "delete rewire", "clear plugindevice",
                                        "delete plugindevice", "destroy group", "clear plugins", "delete plugins"}));
    EXPECT_FALSE(Factory::isCreated());
    EXPECT_FALSE(Factory::isAlive());
    EXPECT_NE(Factory::instance(), nullptr);  // a later access builds a new registry
}

// Uses a bare scope instead of the fixture, so no hook is set and every optional factory is
// skipped.
TEST(FactoryWithoutHooksTest, HoldsTheBuiltInFactoryAlone) {
    test::RegistryScope scope;
    Factory& registry = scope.registry();
    ASSERT_EQ(registry.getFactories().size(), 1u);
    EXPECT_EQ(registry.getFactoryKind(registry.getFactories()[0]), FactoryKind::builtIn);
    // The SlaveDuplex entries come with the plug-in device factory and are missing without it,
    // whereas the built-in legacy ids are there regardless.
    EXPECT_EQ(registry.getLegacyTable().count("SlaveDuplex_0"), 0u);
    EXPECT_EQ(registry.getLegacyTable().count("com.quorel.GraphicalEnvelope_4"), 1u);
    EXPECT_EQ(registry.getTypeCount(), builtinCatalogue().size());
}

}  // namespace
}  // namespace quorel
