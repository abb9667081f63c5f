/*
 * Drives a plug-in device made by the real factory and checks its pins, cables, saved attributes,
 * latency and host parameters against a recording host. makeDevice builds a fresh engine instance,
 * puts the device in its root group and points `engine` and root() at that instance. Channel tests
 * change the host counts on `engine`, then call dspInfoChanged before they look at the device.
 * Parameter tests push values in through setHostParameter or a relay, and read what comes back
 * from the gesture and automation lists of the host. Link tests also count the entries of the
 * parameter pool, which outlives each instance, so they compare with a count taken at the start.
 */
#include "plugin/PluginDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "plugin/ParameterRelay.h"
#include "tests/plugin/PluginDeviceTestSupport.h"

namespace quorel {
namespace {

class PluginDeviceTest : public test::PluginDeviceFixture {};

// Keeps the order of the ports, so comparing two lists checks the pin positions as well as the
// names.
std::vector<std::string> portNames(const std::vector<ChannelInfo>& ports) {
    std::vector<std::string> names;
    for (const ChannelInfo& port : ports) names.push_back(port.name);
    return names;
}

TEST_F(PluginDeviceTest, PinsAreTheHostChannelsAndOneMidiPortEachWay) {
    PluginDevice& device = makeDevice("PluginDuplex_0", 2);
    // Directions are seen from the patch: what the host feeds in leaves the device through its
    // output pins, and what the host receives arrives at its input pins. The MIDI pin comes after
    // the sample pins.
    EXPECT_EQ(portNames(device.getPorts(portOutput)),
              (std::vector<std::string>{"Sample Output Channel 1", "Sample Output Channel 2", "MIDI Output Port 1"}));
    EXPECT_EQ(portNames(device.getPorts(portInput)),
              (std::vector<std::string>{"Sample Input Channel 1", "Sample Input Channel 2", "MIDI Input Port 1"}));
    // The device derives from Dorvel as well as from this interface, and the two bases can sit at
    // different addresses, so the cast picks the interface pointer for the comparison.
    EXPECT_EQ(engine->pluginDeviceLink, static_cast<PluginDeviceInterface*>(&device));
    EXPECT_NE(device.getParameter(PluginDevice::idUserLatency), nullptr);
}

TEST_F(PluginDeviceTest, TheLatencyVariantNamesItsTwoExtraInputs) {
    PluginDevice& device = makeDevice("PluginDuplex_1", 2);
    const auto names = portNames(device.getPorts(portInput));
    // Two sample pins, the two extra inputs and the MIDI pin make five. This has to be an ASSERT
    // because the lines below index into the vector.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[2], "Latency time in samples");
    EXPECT_EQ(names[3], "Tail time in samples");
    EXPECT_EQ(device.getParameter(PluginDevice::idUserLatency), nullptr);
}

TEST_F(PluginDeviceTest, ChannelCountsBeyondTheCreatedOnesAreRefused) {
    PluginDevice& device = makeDevice("PluginDuplex_0", 2);
    EXPECT_FALSE(device.setNumInsOuts(4, 2));
    EXPECT_FALSE(device.setNumInsOuts(2, 3));
    // Going down to 0 inputs is accepted, and so is going back up to 2 afterwards: the limit is
    // the count the device was created with, not the one last set.
    EXPECT_TRUE(device.setNumInsOuts(0, 2));
    EXPECT_TRUE(device.setNumInsOuts(2, 2));
}

TEST_F(PluginDeviceTest, FewerHostChannelsShrinkThePinsAndKeepTheCablesThatStillFit) {
    PluginDevice& device = makeDevice("PluginDuplex_0", 4);
    test::TestModule& sink = addModule({.sampleIn = 4, .midiIn = 1});
    test::TestModule& source = addModule({.sampleOut = 4, .midiOut = 1});
    // With four sample pins, 0 to 3 on each side, the MIDI pin has index 4. The test modules have
    // the same layout, so equal indices join pins of the same kind.
    for (uint32_t c = 0; c < 4; ++c) {
        ASSERT_TRUE(root()->linkDorvels(test::cable(device, c, sink, c), false));
        ASSERT_TRUE(root()->linkDorvels(test::cable(source, c, device, c), false));
    }
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 4, sink, 4), false));  // MIDI out -> MIDI in
    ASSERT_TRUE(root()->linkDorvels(test::cable(source, 4, device, 4), false));

    // Different counts for the two directions show which one drives which side: 1 host input
    // leaves one sample output pin, 2 host outputs leave two sample input pins.
    engine->numHostInputs = 1;
    engine->numHostOutputs = 2;
    device.dspInfoChanged();
    device.rebuildPorts();

    EXPECT_EQ(device.getPorts(portOutput).size(), 2u);  // one sample pin and the MIDI pin
    EXPECT_EQ(device.getPorts(portInput).size(), 3u);
    std::vector<LinkInfo> kept;
    DorvelGroup::collectLinksOf(root()->getLinkList(), device.getUID(), kept);
    std::vector<std::string> cables;
    // Ten cables become five. Outputs 1 to 3 and inputs 2 and 3 lose their pins and their cables;
    // the MIDI cables move with their pin, from output 4 to 1 and from input 4 to 2.
    for (const LinkInfo& link : kept)
        cables.push_back(link.producerId == device.getUID() ? "out " + std::to_string(link.producerChannel)
                                                            : "in " + std::to_string(link.listenerChannel));
    std::sort(cables.begin(), cables.end());
    EXPECT_EQ(cables, (std::vector<std::string>{"in 0", "in 1", "in 2", "out 0", "out 1"}));
}

TEST_F(PluginDeviceTest, ItsOwnMidiLoopAndPassThroughMoveWithTheChannelCountBothWays) {
    PluginDevice& device = makeDevice("PluginDuplex_0", 4);
    // Each cable has the device at both ends, so a change of channel count has to renumber the
    // producer and the listener of the same link together.
    for (uint32_t c = 0; c < 4; ++c) ASSERT_TRUE(root()->linkDorvels(test::cable(device, c, device, c), false));
    ASSERT_TRUE(root()->linkDorvels(test::cable(device, 4, device, 4), false));  // MIDI out -> MIDI in

    // Collects the links afresh at each call, and sorts them so the comparison doesn't depend on
    // the order in which they are stored.
    auto cables = [&] {
        std::vector<LinkInfo> kept;
        DorvelGroup::collectLinksOf(root()->getLinkList(), device.getUID(), kept);
        std::vector<std::string> texts;
        for (const LinkInfo& link : kept)
            texts.push_back(std::to_string(link.producerChannel) + ">" + std::to_string(link.listenerChannel));
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    // The steps build on each other. At 2 channels "2>2" is the MIDI cable, moved down from 4>4,
    // while the sample cables 2>2 and 3>3 are gone. Back at 4 channels the MIDI cable returns to
    // 4>4, but the dropped sample cables are not restored.
    const struct {
        int32_t channels;
        std::vector<std::string> cables;
    } steps[] = {{2, {"0>0", "1>1", "2>2"}}, {4, {"0>0", "1>1", "4>4"}}};
    for (const auto& step : steps) {
        engine->numHostInputs = step.channels;
        engine->numHostOutputs = step.channels;
        device.dspInfoChanged();
        device.rebuildPorts();
        EXPECT_EQ(cables(), step.cables) << step.channels << " channels";
    }
}

TEST_F(PluginDeviceTest, ADeviceDeletedBeforeItsInitGivesBackTheInstancesDevice) {
    PluginDevice& device = makeDevice();
    // An instance takes one device at a time, so the first has to go before the factory can make
    // another. removeDorvel hands the object back and the caller deletes it; `device` dangles from
    // here on.
    delete root()->removeDorvel(device.getUID(), true, true);

    Dorvel* uninitialised = factory->newInstance(engine, "PluginDuplex_0");
    ASSERT_NE(uninitialised, nullptr);
    delete uninitialised;
    Dorvel* next = nullptr;
    // The factory throws while the instance still has a device, so getting one here shows that the
    // destructor released the claim even though init had not run.
    EXPECT_NO_THROW(next = factory->newInstance(engine, "PluginDuplex_0"));
    EXPECT_NE(next, nullptr);
    delete next;
}

TEST_F(PluginDeviceTest, PreSaveWritesThePinCountsInUse) {
    PluginDevice& device = makeDevice("PluginDuplex_0", 4);
    engine->numHostInputs = 2;
    engine->numHostOutputs = 2;
    device.dspInfoChanged();
    device.preSave();
    // Two sample pins plus one MIDI pin give 3, although the device was created with 4 channels.
    // The attributes follow the counts in use, and rebuildPorts isn't needed first.
    EXPECT_EQ(device.getAttribute("numInputs"), "3");
    EXPECT_EQ(device.getAttribute("numOutputs"), "3");
    EXPECT_EQ(device.getAttribute("numAudioInsToUse"), "2");
    EXPECT_EQ(device.getAttribute("numAudioOutsToUse"), "2");
    EXPECT_EQ(device.getAttribute("numMIDIOutChannels"), "1");
    EXPECT_EQ(device.getAttribute("numMIDIInChannels"), "1");
}

TEST_F(PluginDeviceTest, UserLatencyReachesTheHostInSamplesOrMilliseconds) {
    PluginDevice& device = makeDevice();
    Parameter* latency = device.getParameter(PluginDevice::idUserLatency);
    Parameter* unit = device.getParameter(PluginDevice::idInSamples);
    ASSERT_TRUE(latency && unit);
    device.setParameterValue(latency, 441.0);
    device.fireParameterUpdate(latency, true);
    // The unit switch is still off, so the number is taken as milliseconds and passed on
    // unchanged.
    EXPECT_DOUBLE_EQ(host.latencies.back(), 441.0);
    EXPECT_DOUBLE_EQ(device.getLatencyMs(), 441.0);

    device.setParameterValue(unit, true);
    device.fireParameterUpdate(unit, true);
    device.fireParameterUpdate(latency, true);
    // Now the same 441 counts as samples: at the fixture's 44100 Hz that is 441 * 1000 / 44100 =
    // 10 ms.
    EXPECT_DOUBLE_EQ(host.latencies.back(), 10.0);
    EXPECT_DOUBLE_EQ(device.getLatencyMs(), 10.0);
}

TEST_F(PluginDeviceTest, HostParametersAreSetAndReadWithoutEchoToTheHost) {
    PluginDevice& device = makeDevice();
    device.setHostParameter(3, 0.25f);
    EXPECT_FLOAT_EQ(device.getHostParameter(3), 0.25f);
    EXPECT_TRUE(host.gestures.empty());
    device.setHostParameter(512, 0.5f);  // no host parameter there
    // An index outside the bank reads as 0, and the write to 512 above it is ignored without a
    // report to the host.
    EXPECT_FLOAT_EQ(device.getHostParameter(-1), 0.0f);
    EXPECT_TRUE(host.gestures.empty());

    // The return bank forwards to the host.
    Parameter* back = device.getParameter(PluginDevice::returnParameterBase + 3);
    ASSERT_NE(back, nullptr);
    device.setParameterValue(back, 0.75);
    // Hands the device the change notice directly. The id is returnParameterBase + 3, and the host
    // gets the gesture under index 3, with the base taken off.
    device.parameterChanged(back->getId(), back);
    ASSERT_EQ(host.gestures.size(), 1u);
    EXPECT_EQ(host.gestures[0].first, 3);
    EXPECT_FLOAT_EQ(host.gestures[0].second, 0.75f);
    // The return value also replaces what the host reads at this index, which was 0.25 before.
    EXPECT_FLOAT_EQ(device.getHostParameter(3), 0.75f);
}

// A module with one plain double parameter (id 7) to link to the host parameters.
struct LinkedModule : test::TestModule {
    // Linear from 0 to 1, so the value and the host position are the same number: 0.6 reaches the
    // host as 0.6f.
    LinkedModule() {
        parameters[7] = new Parameter(this, 7, "x", 1, true, 0.0, 0.0, 1.0, 0.01, "", 3, Parameter::curveLinear, "");
    }
};

// A LinkedModule in the root group, its parameter 7 linked to the device's host parameter INDEX.
LinkedModule* linkedTo(PluginDevice& device, int32_t index) {
    // The device must already be in a group, since the module joins the same one. The link is made
    // on the device itself and not through the parameter pool, so the tests take it off again with
    // removeLinkTarget.
    auto* module = new LinkedModule();
    module->init(device.getContext(), device.getContext()->getDSPInfo());
    device.getParentGroup()->addDorvel(module);
    device.addLinkTarget(index, module->getParameter(7));
    return module;
}

TEST_F(PluginDeviceTest, LinkedModuleParametersFollowTheHostAndReportBackWithoutEcho) {
    PluginDevice& device = makeDevice();
    LinkedModule* module = linkedTo(device, 3);
    Parameter* x = module->getParameter(7);
    // Drops whatever the setup and the linking reported, so the counts below start from zero.
    host.gestures.clear();

    module->setParameterValue(x, 0.6);
    module->fireParameterUpdate(x, true);
    ASSERT_EQ(host.gestures.size(), 1u);
    EXPECT_EQ(host.gestures[0].first, 3);
    EXPECT_FLOAT_EQ(host.gestures[0].second, 0.6f);
    EXPECT_FLOAT_EQ(device.getHostParameter(3), 0.6f);

    device.setHostParameter(3, 0.2f);
    double value = 0.0;
    x->getValue(value);
    // The value passed through a float, and 0.2f widened to double is about 3e-9 away from 0.2,
    // hence the tolerance.
    EXPECT_NEAR(value, 0.2, 1e-6);
    EXPECT_EQ(host.gestures.size(), 1u);  // the host's own change is not sent back

    device.removeLinkTarget(3, x);
    module->setParameterValue(x, 0.9);
    // With the link removed, moving x to 0.9 adds no gesture and the count stays at 1.
    module->fireParameterUpdate(x, true);
    EXPECT_EQ(host.gestures.size(), 1u);
}

// A value the host sets is the host's, which it keeps and sends again itself: the patch it reaches
// is not marked modified (the editor's File > Open does not ask to save it) nor is it an edit the
// host is told of, set on the instance's thread or carried by a block on the host's audio thread.
// The same parameter moved inside the patch (its window, a link) is both.
TEST_F(PluginDeviceTest, AValueTheHostSetsMarksThePatchNeitherModifiedNorEdited) {
    PluginDevice& device = makeDevice();
    LinkedModule* module = linkedTo(device, 3);
    Parameter* x = module->getParameter(7);
    // play() contains an ASSERT, which by itself would leave just that helper; the wrapper makes
    // its failure stop this test too.
    ASSERT_NO_FATAL_FAILURE(play());
    // Adding the module and linking it may already count as changes, so the flag is cleared and
    // the edit count is taken as a baseline.
    engine->modified = 0;
    const uint32_t edits = engine->editCount();
    double value = 0.0;

    device.setHostParameter(3, 0.2f);
    x->getValue(value);
    EXPECT_NEAR(value, 0.2, 1e-6);
    EXPECT_EQ(engine->modified.load(), 0) << "set on the instance's thread";

    ParameterRelay relay;
    // Posted before the block runs, so the callback finds the value waiting. runBlockOnAudioThread
    // joins its thread, which makes it fine to read x straight afterwards.
    relay.post(3, 0.4f);
    device.setHostParameterRelay(&relay);
    test::HostBuffers<float> in(2, 512), out(2, 512);
    runBlockOnAudioThread(device, in, out);
    x->getValue(value);
    EXPECT_NEAR(value, 0.4, 1e-6) << "the block carried the value";
    EXPECT_EQ(engine->modified.load(), 0) << "carried by a block on the host's audio thread";
    EXPECT_EQ(engine->editCount(), edits);
    // The relay is a local of this test while the instance lives on until TearDown, so the device
    // must let go of the pointer first.
    device.setHostParameterRelay(nullptr);

    // The counter-check: the same parameter moved from inside the patch raises both counters, so
    // the unchanged values above mean something.
    module->setParameterValue(x, 0.6);
    module->fireParameterUpdate(x, true);
    EXPECT_EQ(engine->modified.load(), 1);
    EXPECT_GT(engine->editCount(), edits);
    device.removeLinkTarget(3, x);
}

// A module parameter shaped like the unlimited gain (decibel curve, hard range to 100000, user
// range to +15 dB) whose position above a linear 6165.95 is infinite.
struct GainModule : test::TestModule {
    GainModule() {
        parameters[7] = new Parameter(this, 7, "g", 1, true, 1.0, 0.0, 100000.0, 0.01, "", 2, Parameter::curveDecibel, "");
        // 15 dB as a linear factor is 10^(15/20) = 5.6234. The user range ends there, far below
        // the hard limit.
        parameters[7]->setUserMax(5.623413251903491);
    }
};

TEST_F(PluginDeviceTest, TheHostSeesOnlyPositionsInsideZeroToOne) {
    PluginDevice& device = makeDevice();
    auto* module = new GainModule();
    module->init(engine, engine->getDSPInfo());
    root()->addDorvel(module);
    Parameter* gain = module->getParameter(7);
    device.addLinkTarget(3, gain);
    host.gestures.clear();
    // Each value lies above the user maximum: 10 is +20 dB, 10000 is past the point where the
    // position turns infinite, and 100000 is the hard limit. All must arrive as exactly 1, hence
    // EXPECT_EQ on floats.
    for (double value : {10.0, 10000.0, 100000.0}) {
        module->setParameterValue(gain, value);
        module->fireParameterUpdate(gain, true);
        ASSERT_FALSE(host.gestures.empty());
        EXPECT_EQ(host.gestures.back().second, 1.0f) << value;
        EXPECT_EQ(device.getHostParameter(3), 1.0f);
    }
    device.removeLinkTarget(3, gain);

    // Whatever the bank itself holds, the host reads and is sent a position.
    struct Case {
        double held;
        float seen;
    };
    // NaN needs its own case because every ordered comparison with it is false, so a plain clamp
    // lets it through; it must read as 0. 0.375 is exact in binary, so it can be compared without
    // a tolerance.
    const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), 0.0f}, {-3.0, 0.0f}, {7.0, 1.0f},
                          {std::numeric_limits<double>::infinity(), 1.0f}, {0.375, 0.375f}};
    for (const Case& c : cases) {
        device.setParameterValue(device.getParameter(5), c.held);
        EXPECT_EQ(device.getHostParameter(5), c.seen) << c.held;
        host.automations.clear();
        // A notice that names no parameter makes the device send its bank through automate, not as
        // gestures. Index 5 is expected in the list unless its position is 0.
        device.parameterChanged(-1, nullptr);
        const auto sent = std::find_if(host.automations.begin(), host.automations.end(),
                                       [](const auto& a) { return a.first == 5; });
        if (c.seen == 0.0f) {
            EXPECT_EQ(sent, host.automations.end()) << c.held;
        } else {
            // Has to be an ASSERT, since the next line dereferences the iterator.
            ASSERT_NE(sent, host.automations.end()) << c.held;
            EXPECT_EQ(sent->second, c.seen);
        }
    }
}

// Links made the way the user and the layout reader make them, through the parameter pool:
// whichever end is deleted first takes both directions of the link with it, so neither the
// module nor the device is left pointing at the other, and the rest of the teardown is clean.
TEST_F(PluginDeviceTest, PoolLinksToTheHostGoWithWhicheverEndIsDeletedFirst) {
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_NE(pool, nullptr);
    const size_t linksBefore = pool->getLinkList().size();
    for (const bool moduleFirst : {true, false}) {
        SCOPED_TRACE(moduleFirst ? "module deleted first" : "device deleted first");
        // Each pass gets an instance of its own, and makeDevice moves `engine` and root() to it.
        PluginDevice& device = makeDevice();
        auto* module = new LinkedModule();
        module->init(engine, engine->getDSPInfo());
        root()->addDorvel(module);
        Parameter* x = module->getParameter(7);
        Parameter* hostParameter = device.getParameter(3);
        ASSERT_TRUE(pool->linkParameters(hostParameter, x, nullptr, true));
        // The other direction: a module parameter driving a host parameter.
        ASSERT_TRUE(pool->linkParameters(module->getParameter(Dorvel::idUseFades), device.getParameter(4), nullptr, true));
        std::vector<ParameterLink> backLinks;
        module->getLinks(7, backLinks);
        // The module is the target of this link, yet it can list it too: both ends keep a record,
        // and both records have to go when either end is deleted.
        ASSERT_EQ(backLinks.size(), 1u);

        if (moduleFirst) {
            Dorvel* removed = root()->removeDorvel(module->getUID(), true, true);
            ASSERT_EQ(removed, module);
            delete removed;
            std::vector<ParameterLink> left;
            device.getLinks(3, left);
            EXPECT_TRUE(left.empty());
            // The host's change reaches nobody now.
            device.setHostParameter(3, 0.25f);
            EXPECT_FLOAT_EQ(device.getHostParameter(3), 0.25f);
        } else {
            const std::string uid = device.getUID();
            Dorvel* removed = root()->removeDorvel(uid, true, true);
            ASSERT_EQ(removed, static_cast<Dorvel*>(&device));
            delete removed;
            std::vector<ParameterLink> left;
            module->getLinks(7, left);
            module->getLinks(Dorvel::idUseFades, left);
            EXPECT_TRUE(left.empty());
            // No expectation follows: the point is that the change goes through without touching
            // the deleted device.
            module->setParameterValue(x, 0.4);
            module->fireParameterUpdate(x, true);
        }
        // Both links of this pass, one in each direction, must have left the pool.
        EXPECT_EQ(pool->getLinkList().size(), linksBefore);
        // Ends this pass's instance. `engine` points at a deleted object until the next
        // makeDevice.
        instances.clear();
    }
}

// Both ends still there when the instance goes: the group deletes them in its own order, a
// sink before the device and the others by uid, before and after it.
TEST_F(PluginDeviceTest, AnInstanceClosesWithItsHostLinksInPlace) {
    ParameterPool* pool = ParameterPool::instance();
    ASSERT_NE(pool, nullptr);
    const size_t linksBefore = pool->getLinkList().size();
    PluginDevice& device = makeDevice();
    struct Linked {
        const char* uid;
        test::PortCounts counts;
    };
    // '0' sorts ahead of letters and '~' is the last printable ASCII character, which puts the two
    // sources at opposite ends of the uid order. "0_sink" has an input and no output.
    const Linked linked[] = {{"0_sink", {.sampleIn = 1}}, {"0_early", {.sampleOut = 1}}, {"~_late", {.sampleOut = 1}}};
    int32_t hostIndex = 1;
    for (const Linked& l : linked) {
        auto* module = new LinkedModule();
        module->setCounts(l.counts);
        // Set before the module joins the group, so that the group knows it under this uid from
        // the start.
        module->setUID(l.uid);
        module->init(engine, engine->getDSPInfo());
        root()->addDorvel(module);
        ASSERT_TRUE(pool->linkParameters(device.getParameter(hostIndex++), module->getParameter(7), nullptr, true));
    }
    // Host parameter 2 belongs to "0_early", so one link has carried a value before the instance
    // closes.
    device.setHostParameter(2, 0.5f);
    // Destroys the instance with everything in its root group; no link was taken off by hand
    // beforehand.
    instances.clear();
    EXPECT_EQ(pool->getLinkList().size(), linksBefore);
}

TEST_F(PluginDeviceTest, ASecondDeviceInOneInstanceIsRefused) {
    makeDevice();
    // `engine` still points at the instance makeDevice just filled, so this asks for a second
    // device in the same one.
    EXPECT_ANY_THROW(factory->newInstance(engine, "PluginDuplex_0"));
}

}  // namespace
}  // namespace quorel
