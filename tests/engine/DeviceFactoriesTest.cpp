/*
 * Follows the MIDI, ReWire and plug-in device factories from a described device to a finished
 * module. For MIDI, a test adds endpoints to the driver, has the DeviceManager enumerate them,
 * reads the types the factory derived, and creates a module by type id or by name; the ReWire and
 * plug-in tests hand their factory a ready table of types and indices. The modules are stubs,
 * built by maker functions that the fixture installs as global state before a test and withdraws
 * afterwards. Creation returns a raw pointer that the caller owns, so the tests wrap it at once.
 * Refusals are checked by what comes back and by what is logged.
 */
#include "engine/DeviceFactories.h"

#include <gtest/gtest.h>

#include <map>

#include "core/Parameter.h"
#include "core/Preferences.h"
#include "engine/ReWireDeviceModule.h"
#include "registry/Factory.h"
#include "registry/InstantiationException.h"
#include "tests/engine/DeviceTestSupport.h"

namespace quorel {
namespace {

// ---- Device modules as their subsystems would make them -----------------------------------

class StubMIDIDevice : public Dorvel {
public:
    // Keeps the maker's arguments unchanged, so a test can tell which device id and direction the
    // factory passed on.
    StubMIDIDevice(const ModuleInfo& info, int32_t id, int32_t in, int32_t out, int32_t dir)
        : deviceId(id), isInput(in), isOutput(out), direction(dir) {
        // The type id is taken from the ModuleInfo the factory picked. A lookup by name can pick
        // another type than the one asked for, and this is where the tests see it.
        typeId = info.typeId;
        typeName = info.displayName;
    }
    void process() override {}
    int32_t deviceId, isInput, isOutput, direction;
};

// A plain function, so it can be handed to setMIDIDeviceMaker(). The new object travels out
// through newInstance(), and the test that called it must delete it.
Dorvel* makeStubMIDIDevice(const ModuleInfo& info, int32_t id, int32_t in, int32_t out, int32_t dir) {
    return new StubMIDIDevice(info, id, in, out, dir);
}

PluginDeviceModule* makeStubPluginDevice(const PluginDeviceSetup& setup) {
    return new test::StubPluginDevice(setup);
}

// Adds nothing to the base but read access: the accessors return the base members as they stand,
// so the tests see the values left there by construction.
class StubReWireDevice : public ReWireDeviceModule {
public:
    using ReWireDeviceModule::ReWireDeviceModule;
    void process() override {}
    uint32_t sampleOutputs() const { return numSampleOut; }
    uint32_t midiInputs() const { return numMidiIn; }
    uint32_t midiOutputs() const { return numMidiOut; }
    int32_t transportTempo() const { return tempo; }
    int32_t numerator() const { return signatureNumerator; }
};

ReWireDeviceModule* makeStubReWireDevice(int32_t slot, ReWireDeviceInfo* info) {
    return new StubReWireDevice(slot, info);
}

// An in-memory set of slots. A slot exists once a test assigns it in the map, and it counts as
// free until a module is bound to it.
struct FakeSlots : ReWireSlots {
    struct Slot {
        bool available = true;
        int32_t channels = 8;
        Dorvel* module = nullptr;
    };
    std::map<int32_t, Slot> slots;
    // count() has to come first: operator[] would insert a default Slot, whose available is true,
    // and an unknown index would then pass as a free slot.
    bool isSlotAvailable(int32_t slot) override { return slots.count(slot) != 0 && slots[slot].available; }
    int32_t getChannelCount(int32_t slot) override { return slots[slot].channels; }
    // The address of the Slot serves as the handle, and the test compares it as a pointer.
    // std::map does not move its elements on insertion, so the handle stays the same while other
    // slots are added.
    ReWireDeviceInfo* getDeviceInfo(int32_t slot) override {
        return reinterpret_cast<ReWireDeviceInfo*>(&slots[slot]);
    }
    // Binding also takes the slot, so the next creation for the same index is turned down. The
    // slot stays taken until a test assigns a fresh Slot.
    void bindModule(int32_t slot, Dorvel* module) override {
        slots[slot].module = module;
        slots[slot].available = false;
    }
};

// The provider is a function without arguments and cannot carry the fixture along, so it reaches
// the running test's slots through this pointer. It is null between tests.
FakeSlots* g_slots = nullptr;
ReWireSlots* fakeSlots() { return g_slots; }

// ---- Fixture ------------------------------------------------------------------------------

class DeviceFactoriesTest : public ::testing::Test, public test::DeviceFixture {
protected:
    void SetUp() override {
        // Must come before the install call, otherwise the saved copy would already hold the hooks
        // of this test and TearDown would restore those.
        savedHooks = factoryHooks();
        installDeviceFactoryHooks();
        setMIDIDeviceMaker(makeStubMIDIDevice);
        setPluginDeviceMaker(makeStubPluginDevice);
        setReWireDeviceMaker(makeStubReWireDevice);
        // Set before the provider is registered, so the provider has slots to return from the
        // moment it can be called.
        g_slots = &slots;
        setReWireSlotsProvider(fakeSlots);
        manager().addInstance(&instance);
    }
    // Takes things down in roughly the reverse order. The registry goes first, while the makers,
    // the slots and the hooks are still in place, and the saved hooks come back last.
    void TearDown() override {
        Factory::destroy();
        if (DeviceManager* existing = DeviceManager::existingInstance()) existing->removeInstance(&instance);
        // The provider is withdrawn before the pointer behind it is cleared, the mirror image of
        // SetUp.
        setReWireSlotsProvider(nullptr);
        g_slots = nullptr;
        setMIDIDeviceMaker(nullptr);
        setPluginDeviceMaker(nullptr);
        setReWireDeviceMaker(nullptr);
        factoryHooks() = savedHooks;
    }

    DeviceManager& manager() { return *DeviceManager::instance(); }
    MIDIDeviceFactory& midi() { return *MIDIDeviceFactory::instance(); }

    // Makes the endpoint known to the driver and no more: the manager learns of it through
    // enumerateDevices() or, later on, addMIDIDevice(). The returned id is what the manager and
    // the factory use for the device; in these tests ids start at 0 and follow the order of
    // adding.
    int32_t endpoint(const std::string& name, uint32_t in, uint32_t out, const std::string& kind = "CoreMIDI",
                     bool working = true) {
        return MIDIDriver::addEndpoint(kind, name, in, out, working);
    }

    // Returns a fresh snapshot, so a list fetched before a device change does not show that
    // change; call it again afterwards.
    std::vector<ModuleInfo> midiTypes() {
        std::vector<ModuleInfo> list;
        midi().getModuleInfos(list);
        return list;
    }

    // Takes ownership of the new module. A refused creation gives an empty pointer, which the
    // tests compare with nullptr.
    std::unique_ptr<Dorvel> create(DorvelFactory& factory, const std::string& typeId) {
        return std::unique_ptr<Dorvel>(factory.newInstance(&instance, typeId));
    }

    test::FakeInstance instance;
    FakeSlots slots;
    FactoryHooks savedHooks;
};

// ---- MIDI ---------------------------------------------------------------------------------

TEST_F(DeviceFactoriesTest, MIDITypesAreNumberedPerKindInIdOrder) {
    // The ids run over all endpoints while the type numbers restart for each kind: Synth is the
    // third endpoint, so its id is 2, yet it is the first output and becomes MidiOutput_0.
    endpoint("Keys", 1, 0);
    endpoint("Pads", 1, 0);
    endpoint("Synth", 0, 1);
    // The kind decides the prefix here: a virtual endpoint is numbered as MidiVirtual_ although it
    // is an output. Its direction still shows in the menu path and in the "(out)" suffix.
    endpoint("Dorvel VST  1", 0, 1, "virtual");
    endpoint("Broken", 1, 0, "CoreMIDI", false);
    manager().enumerateDevices();

    struct Expected {
        const char* typeId;
        const char* displayName;
        const char* menuPath;
        const char* extraText;
        int32_t deviceId;
    };
    // The rows stand in the order of the list, which sorts by type id: MidiInput_, MidiOutput_,
    // MidiVirtual_. With these endpoints that is also the order of the ids.
    const std::vector<Expected> expected = {
        {"MidiInput_0", "Keys", "MIDI Devices\tInput\tKeys", "Keys(in)", 0},
        {"MidiInput_1", "Pads", "MIDI Devices\tInput\tPads", "Pads(in)", 1},
        {"MidiOutput_0", "Synth", "MIDI Devices\tOutput\tSynth", "Synth(out)", 2},
        {"MidiVirtual_0", "Dorvel VST  1", "MIDI Devices\tOutput\tDorvel VST  1", "Dorvel VST  1(out)", 3},
    };
    auto list = midiTypes();
    ASSERT_EQ(list.size(), expected.size());  // the broken endpoint gets no type
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i].typeId, expected[i].typeId);
        EXPECT_EQ(list[i].displayName, expected[i].displayName);
        EXPECT_EQ(list[i].menuPath, expected[i].menuPath);
        EXPECT_EQ(list[i].extraText, expected[i].extraText);
        EXPECT_FALSE(list[i].isGroup);
        // Two ways lead to a device id: the types are keyed by the whole ModuleInfo, the alternate
        // names by the name with its direction suffix. Both must give the same id. at() throws for
        // a missing key, which fails the test.
        EXPECT_EQ(midi().getTypes().at(list[i]), expected[i].deviceId);
        EXPECT_EQ(midi().getAlternateNames().at(expected[i].extraText), expected[i].deviceId);
    }
    EXPECT_TRUE(logged("MIDIDeviceFactory - MidiInput_0 - Keys", "I:"));
    EXPECT_TRUE(logged("MIDIDeviceFactory - MidiVirtual_0 - Dorvel VST  1", "I:"));
}

TEST_F(DeviceFactoriesTest, TypesAreOrderedBytewiseByTypeId) {
    // Eleven is the smallest count that produces a two-digit number: i runs from 0 to 10, giving
    // MidiInput_0 to MidiInput_10.
    for (int i = 0; i < 11; ++i) endpoint("In " + std::to_string(i), 1, 0);
    manager().enumerateDevices();
    auto list = midiTypes();
    ASSERT_EQ(list.size(), 11u);
    // The menu path follows the type id directly: "MidiInput_10M..." sorts before "MidiInput_1M...".
    EXPECT_EQ(list[1].typeId, "MidiInput_10");
    // If the ids were compared on their own, "MidiInput_1" would come first, being a prefix of
    // "MidiInput_10". The menu path behind it turns this around, because '0' has a lower byte
    // value than 'M'.
    EXPECT_EQ(list[2].typeId, "MidiInput_1");
    EXPECT_EQ(list[3].typeId, "MidiInput_2");
}

TEST_F(DeviceFactoriesTest, CreatingAMIDIDeviceRecordsTheModuleAndRenamesItThroughTheInstance) {
    const int32_t id = endpoint("Keys", 1, 0);
    manager().enumerateDevices();
    auto module = create(midi(), "MidiInput_0");
    ASSERT_NE(module, nullptr);
    // The cast holds because SetUp installed makeStubMIDIDevice as the maker; with another maker
    // in place it would be undefined behaviour.
    auto* device = static_cast<StubMIDIDevice*>(module.get());
    EXPECT_EQ(device->deviceId, id);
    EXPECT_EQ(device->isInput, 1);
    EXPECT_EQ(device->isOutput, 0);
    EXPECT_EQ(device->direction, 0);
    EXPECT_EQ(module->getContext(), &instance);
    // Creation enters the module in the manager's device entry but does not yet hold the device.
    // That takes a separate acquireMIDIDevice() call, made further down.
    EXPECT_EQ(manager().getMIDIDevice(id)->module, module.get());
    // The device name reaches the module by way of a renameModule event sent to the instance. The
    // text is wrapped in a std::string so that characters are compared and not addresses.
    ASSERT_EQ(instance.count(InstanceEvent::renameModule), 1u);
    EXPECT_EQ(std::string(instance.events.back().record.payload.text), "Keys");
    EXPECT_EQ(create(midi(), "MidiInput_7"), nullptr);  // not listed

    // -1 is not among the expected results, so an output that the call left unwritten would show
    // up in the checks below.
    int32_t available = -1;
    int32_t direction = -1;
    ASSERT_TRUE(midi().getDeviceStatus("MidiInput_0", available, direction));
    EXPECT_EQ(available, 1);  // held only once the module acquires it
    EXPECT_EQ(direction, 0);
    EXPECT_FALSE(midi().getDeviceStatus("MidiInput_9", available, direction));

    // Held by a module: the next creation is refused.
    manager().acquireMIDIDevice(&instance, id);
    ASSERT_TRUE(midi().getDeviceStatus("MidiInput_0", available, direction));
    EXPECT_EQ(available, 0);
    EXPECT_EQ(create(midi(), "MidiInput_0"), nullptr);
    // Compares the full list of errors, which also shows that the unlisted MidiInput_7 and the
    // status query for MidiInput_9 logged no error.
    EXPECT_EQ(log.texts("E:"), std::vector<std::string>{"device not available, already there?"});
}

TEST_F(DeviceFactoriesTest, ALayoutFindsItsDeviceByNameUnderAnotherTypeId) {
    // Both devices may be called "Keys" because inputs and outputs are named separately. They
    // become MidiInput_0 with id 0 and MidiOutput_0 with id 1.
    endpoint("Keys", 1, 0);
    endpoint("Keys", 0, 1);
    manager().enumerateDevices();

    // Saved as MidiInput_3 with other hardware; the keyboard is the first input now.
    std::unique_ptr<Dorvel> byName(midi().newInstanceNamed(&instance, "Keys", "MidiInput_3"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->getTypeId(), "MidiInput_0");

    // Only the name with its suffix matches: the alternate names find the device.
    std::unique_ptr<Dorvel> bySuffix(midi().newInstanceNamed(&instance, "Keys(out)", "MidiOutput_5"));
    ASSERT_NE(bySuffix, nullptr);
    EXPECT_EQ(bySuffix->getTypeId(), "MidiOutput_0");

    // The message names the type without its number: "MidiInput_1" is cut to "MidiInput_". The
    // number depends on the order in which devices turned up, so a lookup by name cannot rely on
    // it.
    EXPECT_EQ(midi().newInstanceNamed(&instance, "Drums", "MidiInput_1"), nullptr);
    EXPECT_TRUE(logged("No MIDI device found for name: Drums and type: MidiInput_", "E:"));

    // Id 0 is the input. The output of the same name is still free but does not step in, since the
    // saved type asks for an input; the result is null and the log says why.
    manager().acquireMIDIDevice(&instance, 0);
    EXPECT_EQ(midi().newInstanceNamed(&instance, "Keys", "MidiInput_3"), nullptr);
    EXPECT_TRUE(logged("found MIDI Device with name: Keys but it is not available"));
}

TEST_F(DeviceFactoriesTest, ByNameAndDirectionSkipsDevicesOfTheOtherDirection) {
    endpoint("Keys", 0, 1);             // MidiOutput_0, first in type order
    endpoint("Keys", 1, 0, "virtual");  // MidiVirtual_0, an input
    manager().enumerateDevices();
    // "SavedType" matches no listed type, so name and direction alone decide. The last argument is
    // 1 for an input and 0 for an output, the opposite of the direction field in a device entry,
    // where 1 marks an output.
    std::unique_ptr<Dorvel> module(midi().newInstanceWithValue(&instance, "Keys", "SavedType", 1));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getTypeId(), "MidiVirtual_0");

    // The wanted device is held: nothing, and nothing logged.
    manager().acquireMIDIDevice(&instance, 1);
    // Counted after the acquire call, so that a line logged by acquiring could not be mistaken for
    // one from the lookup.
    const size_t lines = log.texts().size();
    EXPECT_EQ(midi().newInstanceWithValue(&instance, "Keys", "SavedType", 1), nullptr);
    EXPECT_EQ(log.texts().size(), lines);
    // Holding applies to one device and not to its name: the input "Keys" is taken, while the
    // output "Keys" with id 0 can still be created.
    std::unique_ptr<Dorvel> output(midi().newInstanceWithValue(&instance, "Keys", "SavedType", 0));
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->getTypeId(), "MidiOutput_0");
}

TEST_F(DeviceFactoriesTest, DeviceChangesReachTheRegistryWhenItExists) {
    endpoint("Keys", 1, 0);
    manager().enumerateDevices();
    // Created after the enumeration, so it starts with MidiInput_0. From here on the registry
    // exists, and device changes go straight to it without waiting in the pending lists.
    Factory& registry = *Factory::instance();
    ASSERT_TRUE(registry.findModuleInfo("MidiInput_0").has_value());

    // Plugging in takes two steps in this order: the driver has to know the endpoint before the
    // manager is told, because the manager asks the driver for its details.
    const int32_t pads = endpoint("Pads", 1, 0);
    manager().addMIDIDevice(pads);
    auto added = registry.findModuleInfo("MidiInput_1");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->displayName, "Pads");
    std::unique_ptr<Dorvel> module(registry.newInstance(&instance, "MidiInput_1", ""));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(static_cast<StubMIDIDevice*>(module.get())->deviceId, pads);

    // A rename keeps the type id, so anything that refers to MidiInput_1 still finds the device.
    // The display name and menu path follow the new name, the extra text keeps "Pads(in)", and the
    // manager's own entry changes to "Drums(in)".
    manager().renameMIDIDevice(pads, "Drums");
    auto renamed = registry.findModuleInfo("MidiInput_1");
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->displayName, "Drums");
    EXPECT_EQ(renamed->menuPath, "MIDI Devices\tInput\tDrums");
    EXPECT_EQ(renamed->extraText, "Pads(in)");
    EXPECT_EQ(manager().getMIDIDevice(pads)->displayName, "Drums(in)");

    // Removal takes the type out of the registry and out of the MIDI factory alike, leaving Keys
    // as the single type. Nothing is left pending, as both steps were applied at once.
    manager().removeMIDIDevice(pads);
    EXPECT_FALSE(registry.findModuleInfo("MidiInput_1").has_value());
    EXPECT_EQ(midiTypes().size(), 1u);
    EXPECT_TRUE(midi().getPendingAdded().empty());
    EXPECT_TRUE(midi().getPendingRemoved().empty());
}

TEST_F(DeviceFactoriesTest, ChangesBeforeTheRegistryExistsWaitForItAndSurviveARename) {
    endpoint("Keys", 1, 0);
    manager().enumerateDevices();
    // Called for its side effect: the MIDI factory now exists and can take note of changes while
    // there is no registry yet.
    midi();
    const int32_t pads = endpoint("Pads", 1, 0);
    const int32_t gone = endpoint("Gone", 0, 1);
    manager().addMIDIDevice(pads);
    manager().addMIDIDevice(gone);
    manager().renameMIDIDevice(pads, "Drums");
    manager().removeMIDIDevice(gone);
    // Two additions were queued. The rename altered the entry for Pads in place and the removal
    // cancelled the one for Gone, so one is left.
    EXPECT_EQ(midi().getPendingAdded().size(), 1u);

    // Creating the registry works off the queue: Pads arrives under its new name, Gone does not
    // appear, and both pending lists end up empty.
    Factory& registry = *Factory::instance();
    auto renamed = registry.findModuleInfo("MidiInput_1");
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->displayName, "Drums");
    EXPECT_TRUE(registry.findModuleInfo("MidiInput_0").has_value());
    EXPECT_FALSE(registry.findModuleInfo("MidiOutput_0").has_value());
    EXPECT_TRUE(midi().getPendingAdded().empty());
    EXPECT_TRUE(midi().getPendingRemoved().empty());
}

TEST_F(DeviceFactoriesTest, ClearEmptiesTheTypesButKeepsTheCounters) {
    endpoint("Keys", 1, 0);
    manager().enumerateDevices();
    // The counters go on after a clear, so Pads becomes MidiInput_1. If they restarted,
    // MidiInput_0 would be given out again for a different device.
    midi().clear();
    EXPECT_TRUE(midiTypes().empty());
    const int32_t pads = endpoint("Pads", 1, 0);
    manager().addMIDIDevice(pads);
    ASSERT_EQ(midiTypes().size(), 1u);
    EXPECT_EQ(midiTypes()[0].typeId, "MidiInput_1");
}

// ---- ReWire -------------------------------------------------------------------------------

ModuleInfo reWireType(const std::string& name) { return ModuleInfo(name, name, "ReWire Devices\t" + name, "", false); }

TEST_F(DeviceFactoriesTest, ReWireDevicesTakeTheirChannelCountsFromThePreferencesWithinLimits) {
    // One set of stored preferences and the module expected from it. For autoLaunch, too, -1 means
    // that the preference is absent.
    struct Case {
        int32_t audio;    // 0: preference absent
        int32_t midi;     // -1: preference absent
        int32_t autoLaunch;
        uint32_t expectedAudio;
        uint32_t expectedMIDI;
        bool expectedAutoLaunch;
    };
    // Audio counts 3 and 8 are kept; an absent one, -5 and 9 all end at 8. MIDI counts 0 and 256
    // are kept, an absent one gives 2, and both 300 and -7 give 0. Auto launch is on when absent
    // or 1, and off for 0 and 2.
    const std::vector<Case> cases = {
        {0, -1, -1, 8, 2, true},   {3, 256, 1, 3, 256, true}, {-5, 300, 0, 8, 0, false},
        {9, -7, 2, 8, 0, false},   {8, 0, 1, 8, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Preferences written in one round are still there in the next and are keyed by device
        // name. A new name per case keeps an absent preference really absent.
        const std::string name = "Device" + std::to_string(n);
        slots.slots[n] = FakeSlots::Slot{};
        // Built before the preferences are written, so the expected values can only come out if
        // the factory reads them when it creates the module.
        ReWireDeviceFactory factory({{reWireType(name), n}});
        const std::string key = "ReWireDevices." + name + ".";
        if (c.audio != 0) writeConfigInt(key + "AudioChannels", c.audio);
        if (c.midi != -1) writeConfigInt(key + "MIDIChannels", c.midi);
        if (c.autoLaunch != -1) writeConfigInt(key + "AutoLaunch", c.autoLaunch);
        auto module = create(factory, name);
        ASSERT_NE(module, nullptr) << n;
        auto* device = static_cast<StubReWireDevice*>(module.get());
        EXPECT_EQ(device->sampleOutputs(), c.expectedAudio) << n;
        EXPECT_EQ(device->midiInputs(), c.expectedMIDI) << n;
        EXPECT_EQ(device->midiOutputs(), c.expectedMIDI) << n;
        EXPECT_EQ(device->getAutoLaunch(), c.expectedAutoLaunch) << n;
        EXPECT_EQ(device->getSlotIndex(), n);
        EXPECT_EQ(slots.slots[n].module, module.get());
        EXPECT_FALSE(slots.slots[n].available);
        ++n;
    }
}

TEST_F(DeviceFactoriesTest, AReWireModuleIsASyncSourceWithItsInfoParameter) {
    // Slot 4 for the only type in the table shows that the stored number is the slot index and not
    // the position of the row.
    slots.slots[4] = FakeSlots::Slot{};
    ReWireDeviceFactory factory({{reWireType("Rack"), 4}});
    std::vector<ModuleInfo> list;
    factory.getModuleInfos(list);
    ASSERT_EQ(list.size(), 1u);
    auto module = create(factory, "Rack");
    ASSERT_NE(module, nullptr);
    auto* device = static_cast<StubReWireDevice*>(module.get());
    EXPECT_EQ(module->getTypeId(), "Rack");
    EXPECT_EQ(module->getTypeName(), "Rack");
    EXPECT_EQ(module->getFlags(), 3u);
    EXPECT_EQ(module->getContext(), &instance);
    EXPECT_EQ(device->getDeviceInfo(), slots.getDeviceInfo(4));
    EXPECT_EQ(device->transportTempo(), 120000);
    EXPECT_EQ(device->numerator(), 4);
    Parameter* info = module->getParameter(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getName(), "MIDI Info");
    EXPECT_EQ(info->getStringValue(), "No ReWire info from device yet!");
    EXPECT_EQ(info->getControlKind(), 5);
    EXPECT_FALSE(info->isListed());
    // The two kinds of listing are independent: this parameter is on the host's list but not on
    // the other one.
    EXPECT_TRUE(info->isHostListed());

    // The slot is in use now: nothing, and nothing logged.
    const size_t lines = log.texts().size();
    EXPECT_EQ(create(factory, "Rack"), nullptr);
    // A taken slot and an unknown type id look alike to the caller: null, without a log line.
    EXPECT_EQ(create(factory, "Unknown"), nullptr);
    EXPECT_EQ(log.texts().size(), lines);
}

// ---- The plug-in device -----------------------------------------------------------------

class PluginDeviceFactoryTest : public DeviceFactoriesTest {
protected:
    // The base SetUp runs first because it registers the instance and the makers. The enumeration
    // must come before the table is built: it makes the two descriptors whose names are read here
    // by index. The numbers 0 and 1 in the table are descriptor indices.
    void SetUp() override {
        DeviceFactoriesTest::SetUp();
        manager().enumerateDevices();
        const auto& descriptors = manager().getPluginDevices();
        factory = std::make_unique<PluginDeviceFactory>(DeviceTypeTable{
            {ModuleInfo("PluginDuplex_0", descriptors[0].name, "Plugin Device\t" + descriptors[0].name, "", false), 0},
            {ModuleInfo("PluginDuplex_1", descriptors[1].name, "Plugin Device\t" + descriptors[1].name, "", false), 1},
        });
    }
    // Takes the instance as an argument, so a test can also create a device for a second one. The
    // caller owns the result, and the cast relies on the stub maker set in the base SetUp.
    test::StubPluginDevice* createDevice(test::FakeInstance& in, const std::string& typeId) {
        return static_cast<test::StubPluginDevice*>(factory->newInstance(&in, typeId));
    }
    std::unique_ptr<PluginDeviceFactory> factory;
};

TEST_F(PluginDeviceFactoryTest, ThePlainDeviceHasTheHostPinsAndAllItsParameters) {
    std::unique_ptr<test::StubPluginDevice> device(createDevice(instance, "PluginDuplex_0"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeId(), "PluginDuplex_0");
    // The type name repeats the type id here and not the display name "Dorvel Plugin" from the
    // ModuleInfo.
    EXPECT_EQ(device->getTypeName(), "PluginDuplex_0");
    EXPECT_EQ(device->getDeviceName(), "Dorvel Plugin_0");
    EXPECT_FALSE(device->isLatencyVariant());
    EXPECT_EQ(device->getDescriptorIndex(), 0);
    EXPECT_EQ(device->getDescriptorKind(), 2);
    EXPECT_DOUBLE_EQ(device->getCPUOverloadThreshold(), manager().getCPUOverloadThreshold());
    EXPECT_EQ(device->portCount(portInput, portSample), 2u);
    EXPECT_EQ(device->portCount(portOutput, portSample), 2u);
    EXPECT_EQ(device->portCount(portInput, portMIDI), 1u);
    EXPECT_EQ(device->portCount(portOutput, portMIDI), 1u);
    EXPECT_TRUE(device->hasFlags(Dorvel::flagIsSyncSource));
    EXPECT_FALSE(device->hasFlags(Dorvel::flagModeParameters));
    EXPECT_FALSE(device->hasFlags(Dorvel::flagRandomizeParameters));
    EXPECT_FALSE(device->hasFlags(Dorvel::flagPresets));
    EXPECT_EQ(device->windowKind(), Dorvel::uiGeneric);
    EXPECT_EQ(device->getContext(), &instance);
    EXPECT_EQ(manager().getPluginDevice(&instance), device.get());
    EXPECT_TRUE(logged("PluginDeviceFactory new instance of device", "I:"));
    EXPECT_TRUE(logged("PluginDevice: PluginDuplex_0 id:0 main:1 ins:2 outs:2 allocated!", "I:"));

    // The numbered parameters fill ids 0 to 1023 without a gap, in two banks of 512. A name
    // carries the id plus one, so id 511 is "Parameter 512", and 1024 is the first id without a
    // parameter.
    for (int32_t id = 0; id < 1024; ++id) ASSERT_NE(device->getParameter(id), nullptr) << id;
    Parameter* first = device->getParameter(0);
    EXPECT_EQ(first->getName(), "Parameter   1");
    EXPECT_EQ(first->getControlKind(), 1);
    EXPECT_TRUE(first->isListed());
    EXPECT_TRUE(first->isHostListed());
    EXPECT_TRUE(first->isSaveable());
    EXPECT_EQ(device->getParameter(511)->getName(), "Parameter 512");
    // The second bank starts here. Its numbers are padded to four places where the first bank uses
    // three, hence the two spaces before 513. Its parameters are neither listed nor saved.
    Parameter* returnBank = device->getParameter(512);
    EXPECT_EQ(returnBank->getName(), "Parameter  513");
    EXPECT_EQ(device->getParameter(1023)->getName(), "Parameter 1024");
    EXPECT_FALSE(returnBank->isListed());
    EXPECT_FALSE(returnBank->isSaveable());
    EXPECT_EQ(returnBank->getControlKind(), 0);
    EXPECT_EQ(device->getParameter(1024), nullptr);

    // The latency and tail time settings sit at ids far above the numbered parameters, so the two
    // ranges cannot collide.
    Parameter* latency = device->getParameter(64000);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->getName(), "User-specified latency");
    EXPECT_EQ(latency->getControlKind(), 4);
    ASSERT_NE(device->getParameter(64001), nullptr);
    EXPECT_EQ(device->getParameter(64001)->getName(), "User-specified tail time");
    ASSERT_NE(device->getParameter(64002), nullptr);
    EXPECT_EQ(device->getParameter(64002)->getType(), Parameter::typeBool);
    EXPECT_TRUE(device->getParameter(64002)->isListed());
}

TEST_F(PluginDeviceFactoryTest, TheLatencyVariantHasTwoMoreInputsAndNoWindow) {
    // Set before creation, since the device takes its port counts from the host then. The variant
    // adds two inputs to the host's 16, giving 18, while the outputs stay at 16.
    instance.hostInputs = 16;
    instance.hostOutputs = 16;
    std::unique_ptr<test::StubPluginDevice> device(createDevice(instance, "PluginDuplex_1"));
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isLatencyVariant());
    EXPECT_EQ(device->getDeviceName(), "Dorvel Plugin (with latency and tail time inputs)_0");
    EXPECT_EQ(device->portCount(portInput, portSample), 18u);
    EXPECT_EQ(device->portCount(portOutput, portSample), 16u);
    EXPECT_EQ(device->windowKind(), Dorvel::uiNone);
    // The settings at 64000 and 64002, present on the plain device, are missing in this variant.
    // The numbered parameters still reach up to 1023.
    EXPECT_EQ(device->getParameter(64000), nullptr);
    EXPECT_EQ(device->getParameter(64002), nullptr);
    EXPECT_NE(device->getParameter(1023), nullptr);
    EXPECT_TRUE(logged("add latency and tail inputs", "I:"));
}

TEST_F(PluginDeviceFactoryTest, OneDevicePerInstance) {
    std::unique_ptr<test::StubPluginDevice> device(createDevice(instance, "PluginDuplex_0"));
    ASSERT_NE(device, nullptr);
    // Here the refusal is an exception and not a null pointer. The second request names the other
    // type, so the limit covers both types within an instance.
    try {
        std::unique_ptr<Dorvel> second(factory->newInstance(&instance, "PluginDuplex_1"));
        FAIL() << "a second device was created";
    } catch (const InstantiationException& refused) {
        EXPECT_STREQ(refused.what(), "Only one plugin/audio device on the patchbay at the same time");
    }

    test::FakeInstance other;
    manager().addInstance(&other);
    std::unique_ptr<test::StubPluginDevice> otherDevice(createDevice(other, "PluginDuplex_0"));
    ASSERT_NE(otherDevice, nullptr);
    EXPECT_EQ(otherDevice->getDeviceName(), "Dorvel Plugin_1");  // the factory counts its modules
    // The order matters: the device goes while its instance is still registered, and the instance
    // is removed before it leaves scope, so the manager does not keep a pointer to a dead object.
    otherDevice.reset();
    manager().removeInstance(&other);
    // The first instance still has its device, yet an unknown type id gives null and no exception,
    // so the type is looked up before the limit is checked.
    EXPECT_EQ(create(*factory, "PluginDuplex_7"), nullptr);
}

TEST_F(PluginDeviceFactoryTest, TheRegistryOffersBothPluginDeviceTypes) {
    // Uses the plug-in factory that the registry sets up for itself, not the fixture's. It relies
    // on the enumeration in SetUp, which has already made the descriptors.
    Factory& registry = *Factory::instance();
    auto plain = registry.findModuleInfo("PluginDuplex_0");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->menuPath, "Plugin Device\tDorvel Plugin");
    ASSERT_TRUE(registry.findModuleInfo("PluginDuplex_1").has_value());
    std::unique_ptr<Dorvel> device(registry.newInstance(&instance, "PluginDuplex_1", ""));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeId(), "PluginDuplex_1");
}

}  // namespace
}  // namespace quorel
