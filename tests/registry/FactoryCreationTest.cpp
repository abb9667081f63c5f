/*
 * Follows a creation request through the registry, by type id, legacy id or device name, to a real
 * module, a placeholder, null or an exception. The fakes decide what each id yields, the recording
 * listener shows which creations are announced, and the captured log shows which path ended in a
 * placeholder. Hooks are set before the first scope.registry() call, which builds the registry
 * from them. Returned modules belong to the caller, so the tests put them in unique_ptr at once.
 */
#include "registry/Factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/UnknownDorvel.h"
#include "tests/registry/RegistryTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using test::FakeFactory;
using test::FakeInstance;
using test::info;
using test::ProbeModule;

// Modules the VST fake makes: "com.test.Offline" may not be created offline, "com.test.Null"
// gives nothing, "com.test.Throws" refuses with an exception.
Dorvel* makeHostedModule(const std::string& typeId) {
    if (typeId == "com.test.Null") return nullptr;
    if (typeId == "com.test.Throws") throw InstantiationException("refused by the factory");
    // The VST fake does not list this id, so it is reached only through the legacy entry
    // com.test.OldGone.
    if (typeId == "com.test.Gone") return nullptr;
    // The third argument says whether the module may be created offline; it is false for
    // com.test.Offline alone.
    return new ProbeModule(typeId, "Hosted", typeId != "com.test.Offline");
}

// The plug-in device of the latency variant may not be created offline either.
Dorvel* makePluginDevice(const std::string& typeId) {
    return new ProbeModule(typeId, "Dorvel Plugin", typeId != "PluginDuplex_1");
}

// Without the plug-in device both of its hooks stay unset, so audio output ids have no device to
// turn into.
void installHooks(FactoryHooks& hooks, bool withPluginDevice) {
    hooks.makeVSTFactory = [] {
        auto* vst = new FakeFactory({info("com.test.Probe"), info("com.test.Offline"), info("com.test.Null"),
                                     info("com.test.Throws")},
                                    "vst");
        vst->make = makeHostedModule;
        return static_cast<DorvelFactory*>(vst);
    };
    hooks.vstLegacyIds = [](DorvelFactory& factory, LegacyTable& table) {
        table["com.test.OldProbe"] = {"com.test.Probe", &factory};
        table["com.test.OldOffline"] = {"com.test.Offline", &factory};
        table["com.test.OldGone"] = {"com.test.Gone", &factory};
    };
    if (withPluginDevice) {
        hooks.makePluginDeviceFactory = [](const DeviceTypeTable&) {
            // The fake ignores the table it is handed and fixes its ids itself. They have to agree
            // with the two duplex entries listed below, which are numbered 0 and 1.
            auto* device = new FakeFactory({info("PluginDuplex_0"), info("PluginDuplex_1")}, "plugindevice");
            device->make = makePluginDevice;
            return static_cast<DorvelFactory*>(device);
        };
        hooks.listPluginDevices = [](std::vector<PluginDeviceEntry>& devices) {
            devices = {{2, "Dorvel Plugin"}, {2, "Dorvel Plugin (with latency and tail time inputs)"}};
        };
    }
}

class FactoryCreationTest : public ::testing::Test {
protected:
    FactoryCreationTest() {
        // The hooks go in first because scope.registry() on the next line builds the registry from
        // them.
        installHooks(scope.hooks(), true);
        scope.registry().addListener(&listener);
    }

    std::unique_ptr<Dorvel> create(const std::string& typeId, const std::string& uid = "") {
        return std::unique_ptr<Dorvel>(scope.registry().newInstance(&instance, typeId, uid));
    }
    // Null means either no module at all or a real one, so a test that expects a real module has
    // to check the module pointer as well.
    static const UnknownDorvel* placeholder(const std::unique_ptr<Dorvel>& module) {
        return dynamic_cast<const UnknownDorvel*>(module.get());
    }

    test::LogCapture log;
    FakeInstance instance;
    test::RecordingListener listener;
    // Destroyed before the listener and the instance, which the registry may still refer to until
    // then.
    test::RegistryScope scope;
};

TEST_F(FactoryCreationTest, ARegisteredTypeIsCreatedAnnouncedAndGivenTheUid) {
    auto module = create("com.test.Probe", "UID_424242");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getTypeId(), "com.test.Probe");
    EXPECT_EQ(module->getUID(), "UID_424242");
    // The requested uid is free, so the module takes it and can also be found under it.
    EXPECT_EQ(Dorvel::findByUID("UID_424242"), module.get());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"created com.test.Probe"});
}

TEST_F(FactoryCreationTest, ATakenUidIsReplacedAndAnEmptyOneLeavesTheConstructorsUid) {
    // The holder stays alive through the test, which keeps its uid taken; the new module must get
    // another one and leave the holder's entry alone.
    ProbeModule holder;
    auto module = create("com.test.Probe", holder.getUID());
    EXPECT_NE(module->getUID(), holder.getUID());
    EXPECT_EQ(module->getUID().rfind("UID_", 0), 0u);
    EXPECT_EQ(Dorvel::findByUID(holder.getUID()), &holder);

    auto unnamed = create("com.test.Probe");
    EXPECT_EQ(unnamed->getUID().rfind("UID_", 0), 0u);
    EXPECT_EQ(Dorvel::findByUID(unnamed->getUID()), unnamed.get());
}

TEST_F(FactoryCreationTest, AFactoryThatGivesNothingOrThrowsGivesNoPlaceholder) {
    // The type is registered and its factory was asked, so null is passed on as it is. Only an id
    // the registry cannot resolve leads to a placeholder.
    EXPECT_EQ(create("com.test.Null"), nullptr);
    // The factory's exception reaches the caller unchanged, and like the null result it is not
    // announced.
    EXPECT_THROW(create("com.test.Throws"), InstantiationException);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(FactoryCreationTest, AnUnknownTypeGivesAPlaceholderThatKeepsTheTypeId) {
    auto module = create("com.vendor.NotInstalled", "UID_777001");
    const UnknownDorvel* unknown = placeholder(module);
    ASSERT_NE(unknown, nullptr);
    // The placeholder has a type id of its own; the id that was asked for is kept separately, so
    // it is not lost.
    EXPECT_EQ(unknown->getTypeId(), "com.quorel.UnknownDorvel");
    EXPECT_EQ(unknown->getUnknownTypeId(), "com.vendor.NotInstalled");
    EXPECT_EQ(unknown->getContext(), &instance);
    EXPECT_EQ(unknown->getUID(), "UID_777001");
    EXPECT_TRUE(listener.calls.empty());
    // The leading 1 marks the path where the type id is not registered. The path with a registered
    // id but no descriptor logs 2.
    EXPECT_EQ(log.texts("E:"),
              std::vector<std::string>{"1-newInstance nothing found for type: com.vendor.NotInstalled returning unknown"});
}

TEST_F(FactoryCreationTest, AudioOutputAndDuplexIdsBecomeTheFirstPluginDevice) {
    // The number at the end is not carried over: AudioOutput_2 still gives PluginDuplex_0. The x
    // in the second id shows that the match does not depend on the start of the id.
    for (const char* typeId : {"AudioOutput_2", "xAudioDuplex_0"}) {
        // Each round expects exactly one announcement, so the one from the round before must go.
        listener.calls.clear();
        auto module = create(typeId, "");
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->getTypeId(), "PluginDuplex_0") << typeId;
        EXPECT_EQ(listener.calls, std::vector<std::string>{"created PluginDuplex_0"});
    }
}

TEST_F(FactoryCreationTest, LegacyIdsAreServedByTheirCurrentIdWithoutOfflineTestOrAnnouncement) {
    // Offline mode is what gives this test its meaning: com.test.Offline is refused when asked for
    // directly, yet comes through under its legacy id.
    instance.setOffline(true);
    auto slave = create("SlaveDuplex_1");  // the latency variant may not be created offline
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(slave->getTypeId(), "PluginDuplex_1");
    auto old = create("com.test.OldOffline", "UID_777002");
    EXPECT_EQ(old->getTypeId(), "com.test.Offline");
    EXPECT_EQ(old->getUID(), "UID_777002");
    EXPECT_TRUE(listener.calls.empty());

    // A legacy entry whose factory gives nothing stands in as the requested id.
    auto gone = create("com.test.OldGone");
    ASSERT_NE(placeholder(gone), nullptr);
    // The placeholder keeps the requested id com.test.OldGone, not the current id com.test.Gone
    // that the table leads to.
    EXPECT_EQ(placeholder(gone)->getUnknownTypeId(), "com.test.OldGone");
    EXPECT_TRUE(log.texts("E:").empty());
}

TEST_F(FactoryCreationTest, TheBuiltInLegacyIdsAreServedByTheirCurrentTypeOrStandInAsPlaceholders) {
    for (const char* legacyId : {"com.quorel.Mixer", "com.quorel.GraphicalEnvelope_4"}) {
        // at() throws if the entry is missing, so this also requires both ids to be in the legacy
        // table.
        const std::string currentId = scope.registry().getLegacyTable().at(legacyId).first;
        auto module = create(legacyId);
        ASSERT_NE(module, nullptr) << legacyId;
        // Either outcome is accepted, depending on whether the current type is registered, so the
        // test holds whether or not the catalogue offers it.
        if (scope.registry().findModuleInfo(currentId)) {
            EXPECT_EQ(module->getTypeId(), currentId);
        } else {  // the type is not offered yet: the module's data is kept under the saved id
            ASSERT_NE(placeholder(module), nullptr) << legacyId;
            EXPECT_EQ(placeholder(module)->getUnknownTypeId(), legacyId);
        }
    }
}

TEST_F(FactoryCreationTest, OfflineARegisteredTypeWithoutTheCapabilityIsRefused) {
    instance.setOffline(true);
    // The capability is tested on a finished module, so a refused one exists for a moment. An
    // unchanged count proves that it does not leak.
    const int before = test::liveProbes();
    try {
        create("com.test.Offline");
        // FAIL also leaves the test function; without it a creation that is not refused would pass
        // unnoticed.
        FAIL() << "no refusal";
    } catch (const InstantiationException& refusal) {
        EXPECT_STREQ(refusal.what(), "This dorvel cannot be used in offline mode");
    }
    EXPECT_EQ(test::liveProbes(), before);  // the refused module was deleted
    EXPECT_TRUE(listener.calls.empty());

    EXPECT_NE(create("com.test.Probe"), nullptr);  // capable types are created offline
    // The same id now succeeds, so the refusal depends on the context at the time of the call and
    // leaves nothing behind in the registry.
    instance.setOffline(false);
    EXPECT_NE(create("com.test.Offline"), nullptr);
}

TEST_F(FactoryCreationTest, TheLayoutCreationKeepsARefusedModuleAsAPlaceholder) {
    instance.setOffline(true);
    bool refused = false;
    std::unique_ptr<Dorvel> module(
        scope.registry().newInstanceOrPlaceholder(&instance, "com.test.Offline", "UID_777003", refused));
    // Where newInstance throws, this call reports the refusal through the flag and the log, and
    // returns a placeholder with the requested uid and context.
    EXPECT_TRUE(refused);
    ASSERT_NE(placeholder(module), nullptr);
    EXPECT_EQ(placeholder(module)->getUnknownTypeId(), "com.test.Offline");
    EXPECT_EQ(module->getUID(), "UID_777003");
    EXPECT_EQ(module->getContext(), &instance);
    auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("com.test.Offline cannot be used in offline mode"), std::string::npos);

    // The flag is still true from the refused call, so the false afterwards shows that the
    // function resets it itself.
    std::unique_ptr<Dorvel> capable(scope.registry().newInstanceOrPlaceholder(&instance, "com.test.Probe", "", refused));
    EXPECT_FALSE(refused);
    EXPECT_EQ(capable->getTypeId(), "com.test.Probe");
    // Only the real module is announced; the placeholder for the refused one is not.
    EXPECT_EQ(listener.calls, std::vector<std::string>{"created com.test.Probe"});
}

TEST_F(FactoryCreationTest, ATypeWhoseDescriptorIsGoneGivesAnAnnouncedPlaceholder) {
    Factory& registry = scope.registry();
    FakeFactory other({info("ab", "AB", "c")}, "other");
    // The key joins type id and menu path without a separator: "ab" + "c" and "a" + "bc" both give
    // "abc". Removing the shadow's type therefore removes this descriptor too.
    registry.registerType(&other, info("ab", "AB", "c"));
    // An equivalent descriptor of another id (same key "abc") takes the descriptor away.
    FakeFactory shadow({info("a", "A", "bc")}, "shadow");
    registry.removeFactoryTypes(&shadow);
    // Lookup by id still succeeds, so creation gets past the check for unregistered types and
    // fails only when it needs the descriptor.
    ASSERT_TRUE(registry.findModuleInfo("ab").has_value());

    instance.setOffline(true);  // the placeholder may be created offline
    listener.calls.clear();
    auto module = create("ab");
    ASSERT_NE(placeholder(module), nullptr);
    EXPECT_EQ(placeholder(module)->getUnknownTypeId(), "ab");
    // This placeholder goes the normal way of a created module, so it is announced, under its own
    // type id and not under "ab".
    EXPECT_EQ(listener.calls, std::vector<std::string>{"created com.quorel.UnknownDorvel"});
    EXPECT_EQ(log.texts("E:"), std::vector<std::string>{"2-newInstance nothing found for type: ab returning unknown"});
}

TEST(FactoryCreationWithoutDeviceTest, AnAudioOutputIdEndsAsAPlaceholderForThePluginDevice) {
    test::LogCapture log;
    test::RegistryScope scope;
    installHooks(scope.hooks(), false);
    std::unique_ptr<Dorvel> module(scope.registry().newInstance(nullptr, "AudioOutput_0", ""));
    auto* unknown = dynamic_cast<UnknownDorvel*>(module.get());
    ASSERT_NE(unknown, nullptr);
    // The id is rewritten before the lookup, so the placeholder and the log name PluginDuplex_0
    // and not the AudioOutput_0 that was requested.
    EXPECT_EQ(unknown->getUnknownTypeId(), "PluginDuplex_0");
    EXPECT_EQ(log.texts("E:"), std::vector<std::string>{"1-newInstance nothing found for type: PluginDuplex_0 returning unknown"});
}

// ---- Creation by device name ------------------------------------------------------------------

class FactoryNamedCreationTest : public ::testing::Test {
protected:
    FactoryNamedCreationTest() {
        // Must be set before scope.registry() below, which runs the hook that returns this
        // pointer.
        g_midi = &midi;
        scope.hooks().takeMIDIDeviceFactory = [] { return static_cast<DorvelFactory*>(g_midi); };
        midi.namedResult = [](DorvelContext*, const std::string& name, const std::string&, const int32_t*) -> Dorvel* {
            // Every accepted name gives a MidiInput_0 probe, even the synth output. "Pads" is left
            // out on purpose, so that a display name can match and still produce nothing.
            if (name == "Keyboard" || name == "Synth (out)" || name == "Pads (in)") return new ProbeModule("MidiInput_0");
            return nullptr;
        };
        scope.registry().addListener(&listener);
    }
    ~FactoryNamedCreationTest() override { g_midi = nullptr; }

    static inline FakeFactory* g_midi = nullptr;
    // The fourth argument is the extra text, the second name a device can be found by.
    FakeFactory midi{{info("MidiInput_0", "Keyboard", "", "Keyboard (in)"), info("MidiInput_1", "Pads", "", "Pads (in)"),
                      info("MidiOutput_0", "Synth", "", "Synth (out)")},
                     "midi"};
    test::RecordingListener listener;
    test::RegistryScope scope;
};

TEST_F(FactoryNamedCreationTest, FindsTheDeviceByDisplayNameThenByExtraText) {
    Factory& registry = scope.registry();
    // MidiInput_3 is not a listed type; the device is found by its name, and the id is merely
    // passed on to the factory.
    std::unique_ptr<Dorvel> byName(registry.newInstanceNamed(nullptr, "Keyboard", "MidiInput_3", "UID_778001"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->getUID(), "UID_778001");
    std::unique_ptr<Dorvel> byAlternate(registry.newInstanceNamed(nullptr, "Synth (out)", "MidiOutput_2", ""));
    ASSERT_NE(byAlternate, nullptr);
    // "Pads" matches a display name, but the factory gives nothing for it; the extra text walk
    // then finds nothing either.
    EXPECT_EQ(registry.newInstanceNamed(nullptr, "Pads", "MidiInput_1", ""), nullptr);
    // The name matches no device, so the factory is not asked at all, and the list of calls below
    // has three entries for four requests.
    EXPECT_EQ(registry.newInstanceNamed(nullptr, "Nobody", "MidiInput_0", ""), nullptr);

    EXPECT_EQ(midi.namedCalls, (std::vector<std::string>{"Keyboard|MidiInput_3", "Synth (out)|MidiOutput_2",
                                                          "Pads|MidiInput_1"}));
    // The announcement carries the type id of the module that was made, which is why the synth
    // request also reads MidiInput_0.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"created MidiInput_0", "created MidiInput_0"}));
}

TEST_F(FactoryNamedCreationTest, AFailedDisplayNameMatchFallsBackToTheExtraText) {
    std::unique_ptr<Dorvel> module(scope.registry().newInstanceWithValue(nullptr, "Pads (in)", "MidiVirtual_0", "", 2));
    ASSERT_NE(module, nullptr);
    // One call is enough: "Pads (in)" equals no display name, so only the extra text leads to the
    // factory. The value 2 arrives as the last field.
    EXPECT_EQ(midi.namedCalls, std::vector<std::string>{"Pads (in)|MidiVirtual_0|2"});
}

TEST(FactoryUnknownInstanceTest, NeedsNoRegistryAndTellsNobody) {
    test::RegistryScope scope;
    ProbeModule holder;
    FakeInstance instance;
    test::LogCapture log;
    std::unique_ptr<Dorvel> module(Factory::newUnknownInstance(&instance, "MidiInput_4", holder.getUID()));
    // The scope is there, but its registry was never asked for; the static call must not build one
    // as a side effect.
    EXPECT_FALSE(Factory::isCreated());
    auto* unknown = dynamic_cast<UnknownDorvel*>(module.get());
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->getUnknownTypeId(), "MidiInput_4");
    EXPECT_EQ(unknown->getContext(), &instance);
    // The uid is held by another module, so it is replaced here too, just as in a creation through
    // the registry.
    EXPECT_NE(unknown->getUID(), holder.getUID());
    // Any captured line is a failure, and each is reported with its text.
    for (const std::string& text : log.texts()) ADD_FAILURE() << text;
}

}  // namespace
}  // namespace quorel
