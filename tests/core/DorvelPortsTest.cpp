// Ports of a module: descriptors and names, buffers sized from the DSP settings, cable entries
// and connection counts.

#include <gtest/gtest.h>

#include <memory>

#include "tests/core/DorvelTestModules.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

// These tests drive TestModule through its port interface and compare port descriptors, buffers,
// cable entries and logged errors with fixed expectations. Modules take the fixture's settings and
// context by address at init, and the tests hold those modules as locals, so both members outlive
// them. Where a refusal is expected, a test opens a LogCapture just before the bad call and then
// checks that the module's state is unchanged.
class DorvelPortsTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    DSPInfo settings{44100, 128, 512, 2, 0, false};
    FakeContext context;

    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions need a void function.
    // A failed init is therefore recorded, but the module is still returned.
    std::unique_ptr<TestModule> make(const PortCounts& counts) {
        auto module = std::make_unique<TestModule>(counts);
        EXPECT_TRUE(module->init(&context, &settings));
        return module;
    }
};

TEST_F(DorvelPortsTest, PortsAreNumberedKindByKindInEachDirection) {
    auto module = make({.sampleIn = 2, .sampleOut = 1, .midiIn = 1, .magIn = 1, .magOut = 1, .freqIn = 1,
                        .discreteOut = 1});
    struct Row {
        uint32_t channelId;
        int32_t kind;
        uint32_t indexInKind;
        const char* name;
    };
    // Ids run on across the kinds while indexInKind restarts at 0 for each. Two sample inputs take
    // 0 and 1, MIDI takes 2, and frequency takes 3 ahead of magnitude at 4, although the counts
    // above name magnitude first.
    const Row inputs[] = {
        {0, portSample, 0, "Sample Input Channel 1"},    {1, portSample, 1, "Sample Input Channel 2"},
        {2, portMIDI, 0, "MIDI Input Port 1"},           {3, portFrequency, 0, "Frequency Input Channel 1"},
        {4, portMagnitude, 0, "Magnitude Input Channel 1"},
    };
    // Kinds without ports use up no id: with no MIDI or frequency outputs, magnitude follows the
    // single sample output directly as 1.
    const Row outputs[] = {
        {0, portSample, 0, "Sample Output Channel 1"},
        {1, portMagnitude, 0, "Magnitude Output Port 1"},
        {2, portDiscrete, 0, "Discrete Output Port 1"},
    };
    // The fatal size check returns from the lambda before the loop could index past a shorter
    // list. The length is passed separately because the two tables differ in size.
    auto check = [](const std::vector<ChannelInfo>& ports, const Row* rows, size_t count) {
        ASSERT_EQ(ports.size(), count);
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(ports[i].channelId, rows[i].channelId);
            EXPECT_EQ(ports[i].kind, rows[i].kind);
            EXPECT_EQ(ports[i].indexInKind, rows[i].indexInKind);
            EXPECT_EQ(ports[i].name, rows[i].name);
            EXPECT_EQ(ports[i].connectionCount, 0);
        }
    };
    check(module->getPorts(portInput), inputs, std::size(inputs));
    check(module->getPorts(portOutput), outputs, std::size(outputs));
    // An unknown direction falls back to the very same input list here, while getPortNames and
    // getPort below answer it with an empty list and null.
    EXPECT_EQ(&module->getPorts(2), &module->getPorts(portInput));

    std::vector<ChannelInfo> names;
    module->getPortNames(2, portSample, names);
    EXPECT_TRUE(names.empty());
    module->getPortNames(portInput, portSample, names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].name, "Sample Input Channel 2");
    EXPECT_EQ(module->getPort(portInput, 4)->kind, portMagnitude);
    EXPECT_EQ(module->getPort(portInput, 5), nullptr);
    EXPECT_EQ(module->getPort(7, 0), nullptr);
    // The pass-through count is the smaller of both directions: two sample inputs against one
    // output give 1, one MIDI input against no output gives 0.
    EXPECT_EQ(module->getPassThroughCount(portSample), 1u);
    EXPECT_EQ(module->getPassThroughCount(portMIDI), 0u);
}

TEST_F(DorvelPortsTest, BuffersFollowTheSettingsAndStartSilent) {
    auto module = make({.sampleIn = 2, .sampleOut = 2, .magIn = 1, .magOut = 1, .discreteIn = 2});
    EXPECT_TRUE(module->hasBuffers());
    EXPECT_EQ(module->blockSize(), 128u);
    // An input without a cable hands out the silent block of the settings, not the module's own
    // input buffer.
    EXPECT_EQ(module->in(0), settings.silentBlock);
    EXPECT_EQ(module->magIn(0)[0], settings.silentFrame);
    EXPECT_EQ(module->ownIn(1) - module->ownIn(0), 128);  // one allocation per direction
    for (uint32_t k = 0; k < 128; ++k) ASSERT_EQ(module->out(1)[k], 0.0);
    ASSERT_EQ(module->latches().size(), 2u);
    EXPECT_EQ(module->latches()[1].kind, DiscreteEvent::noEventKind);
    // Room for events is reserved ahead. The check is a lower bound because a vector may reserve
    // more than it was asked for.
    EXPECT_GE(module->discreteIn(0).capacity(), 32u);

    // New settings: every buffer re-made with the new size, connection counts kept.
    auto source = make({.sampleOut = 1});
    // This raises the count of input 1, and the next call raises output 0 by hand. Input 0 stays
    // unconnected, so the checks after the resize can tell kept counts from reset ones.
    link(*source, 0, *module, 1);
    module->channelConnectionOperation(portOutput, 0, 0);
    DSPInfo larger{48000, 512, 1024, 2, 0, false};
    EXPECT_TRUE(module->setDSPInfo(&larger));
    EXPECT_EQ(module->blockSize(), 512u);
    EXPECT_EQ(module->getPorts(portInput)[1].connectionCount, 1);
    EXPECT_EQ(module->getPorts(portOutput)[0].connectionCount, 1);
    EXPECT_EQ(module->getPorts(portInput)[0].connectionCount, 0);
    EXPECT_EQ(module->in(0), larger.silentBlock);
    EXPECT_EQ(module->ownIn(1) - module->ownIn(0), 512);

    LogCapture log;
    // Null settings are refused with an error and the module stays on the larger ones.
    EXPECT_FALSE(module->setDSPInfo(nullptr));
    EXPECT_EQ(module->getDSPInfo(), &larger);
    EXPECT_FALSE(log.texts("E:").empty());
}

TEST_F(DorvelPortsTest, AbsurdPortCountsAreRefusedInsteadOfExhaustingMemory) {
    LogCapture log;
    // Built directly instead of through make(), which would report the expected init failure as a
    // test failure.
    TestModule module({.sampleIn = 100000, .sampleOut = 1});
    EXPECT_FALSE(module.init(&context, &settings));
    EXPECT_FALSE(module.hasBuffers());
    EXPECT_TRUE(module.getPorts(portInput).empty());
    // The refusal covers the whole module: the one reasonable output is not created either.
    EXPECT_TRUE(module.getPorts(portOutput).empty());
    EXPECT_FALSE(log.texts("E:").empty());

    // Evaluation of a module without buffers hands out nothing and computes nothing.
    const double* samples = nullptr;
    ChannelInfo port;
    module.getSampleOutput(&port, 0, samples);
    EXPECT_EQ(module.processCalls, 0);
    // With buffers, one processCycle raises processCalls to 1, as the next test shows, so a count
    // of zero means that the cycle was skipped.
    module.processCycle(0);
    module.processAsSink(0, true);
    EXPECT_EQ(module.processCalls, 0);
}

TEST_F(DorvelPortsTest, AModuleWithoutPortsAndOneWithHugeBlocksWork) {
    auto none = make({});
    // hasBuffers tells that init succeeded, not that there is any port. That is what separates
    // this module from the refused one above.
    EXPECT_TRUE(none->hasBuffers());
    none->processCycle(0);
    EXPECT_EQ(none->processCalls, 1);

    DSPInfo huge{44100, 65536, 512, 2, 0, false};
    TestModule big({.sampleIn = 2, .sampleOut = 2, .magIn = 1, .magOut = 1});
    ASSERT_TRUE(big.init(&context, &huge));
    // Index 65535 is the last sample of the last output, so a clear that stops short in samples or
    // in channels leaves the 1.0 behind.
    big.out(1)[65535] = 1.0;
    big.clearChannels(true, portAllKinds);
    EXPECT_EQ(big.out(1)[65535], 0.0);
}

TEST_F(DorvelPortsTest, ConnectionCountsZeroOwnBuffersAndCallTheHook) {
    auto module = make({.sampleIn = 1, .freqIn = 1});
    module->ownIn(0)[5] = 3.0;
    // The last argument is the operation: 0 connects and raises the count, 1 disconnects and
    // lowers it.
    module->channelConnectionOperation(portInput, 0, 0);
    EXPECT_EQ(module->ownIn(0)[5], 3.0);  // one cable: the own buffer is not used
    module->ownIn(0)[5] = 3.0;
    module->channelConnectionOperation(portInput, 0, 0);
    EXPECT_EQ(module->ownIn(0)[5], 0.0);  // a second cable: summing starts from silence
    EXPECT_EQ(module->getPorts(portInput)[0].connectionCount, 2);
    module->channelConnectionOperation(portInput, 0, 1);
    EXPECT_EQ(module->getPorts(portInput)[0].connectionCount, 1);
    module->channelConnectionOperation(portInput, 0, 1);
    EXPECT_EQ(module->getPorts(portInput)[0].connectionCount, 0);
    EXPECT_EQ(module->in(0), settings.silentBlock);
    // The count went 0, 1, 2, 1, 0, yet only one connect and one disconnect were recorded, so the
    // hook must not fire on every change.
    const std::vector<std::vector<int32_t>> hooks = {{0, 0, 0}, {0, 0, 1}};
    EXPECT_EQ(module->connectionChanges, hooks);

    LogCapture log;
    // Five bad calls, four errors. The first three are a disconnect at count zero, an output of a
    // module that has none, and input 7 of 2. The unknown operation and the unknown direction add
    // one message between them.
    module->channelConnectionOperation(portInput, 1, 1);
    module->channelConnectionOperation(portOutput, 0, 1);
    module->channelConnectionOperation(portInput, 7, 0);
    module->channelConnectionOperation(portInput, 0, 5);
    module->channelConnectionOperation(3, 0, 0);
    const auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "disconnect?!?!?");
    // rfind with position 0 tests for a prefix, which leaves open what the message puts between it
    // and the module name.
    EXPECT_EQ(errors[1].rfind("channelConnectionOperation.output ChannelId out of bounds! for ", 0), 0u);
    EXPECT_NE(errors[1].find(" - com.quorel.TestModule : 0 but 0"), std::string::npos);
    EXPECT_EQ(errors[2].rfind("channelConnectionOperation.input ChannelId out of bounds! for ", 0), 0u);
    EXPECT_NE(errors[2].find(": 7 but 2"), std::string::npos);
    EXPECT_EQ(module->getPorts(portInput)[1].connectionCount, 0);

    auto source = make({.sampleOut = 1});
    LogCapture outputLog;
    source->channelConnectionOperation(portOutput, 0, 1);
    EXPECT_EQ(outputLog.texts("E:"), (std::vector<std::string>{"output disconnect?!?!?"}));
    EXPECT_EQ(source->getPorts(portOutput)[0].connectionCount, 0);
}

TEST_F(DorvelPortsTest, CableEntriesAreAddedCheckedAndRemovedByRecord) {
    auto source = make({.sampleOut = 1, .midiOut = 1});
    // Input ids are 0 and 1 for samples and 2 for MIDI, which makes the cable to channel 2 below a
    // mismatch of kinds.
    auto destination = make({.sampleIn = 2, .midiIn = 1});
    destination->addCable(source.get(), cable(*source, 0, *destination, 1));
    ASSERT_EQ(destination->getCableEntries().size(), 1u);
    EXPECT_EQ(destination->getCableEntries()[0].source, source.get());
    EXPECT_EQ(destination->getCableEntries()[0].destinationChannel, 1u);
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), 1u);

    LogCapture log;
    destination->addCable(source.get(), cable(*source, 0, *destination, 2));  // sample into MIDI
    destination->addCable(source.get(), cable(*source, 5, *destination, 0));  // no such output
    destination->addCable(nullptr, cable(*source, 0, *destination, 0));
    EXPECT_EQ(log.texts("E:").size(), 3u);
    EXPECT_EQ(destination->getCableEntries().size(), 1u);

    // Same source and output but another destination channel: the record does not match, so the
    // entry stays.
    destination->removeCable(cable(*source, 0, *destination, 0));
    EXPECT_EQ(destination->getCableEntries().size(), 1u);
    // The three refused cables added no mark, but a removal that matches nothing still does: 1 + 0
    // + 1 = 2.
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), 2u);
    destination->removeCable(cable(*source, 0, *destination, 1));
    EXPECT_TRUE(destination->getCableEntries().empty());
    EXPECT_EQ(context.count(InstanceEvent::modifiedMark), 3u);
}

TEST_F(DorvelPortsTest, ClearAndBypassByKind) {
    auto module = make({.sampleIn = 1, .sampleOut = 2, .midiIn = 1, .midiOut = 1, .discreteIn = 1, .discreteOut = 1});
    auto source = make({.sampleOut = 1});
    source->fillOutput(0, 0.5);
    link(*source, 0, *module, 0);
    module->processAsSink(1, true);  // fills the inputs without processing
    // Events are pushed after the inputs were filled, so that step cannot disturb them before the
    // bypass.
    module->midiIn(0).push_back(noteOn(3, 60, 100));
    module->discreteIn(0).push_back(DiscreteEvent::makeValue(2, 7.0));
    // One sample input against two outputs passes only channel 0 through. The 9.0 shows that
    // bypassing silences channel 1 instead of leaving old samples in it.
    module->fillOutput(1, 9.0);

    module->bypassChannels(portAllKinds);
    EXPECT_EQ(module->out(0)[127], 0.5);
    EXPECT_EQ(module->out(1)[0], 0.0);  // beyond the pass-through count
    ASSERT_EQ(module->midiOut(0).size(), 1u);
    EXPECT_EQ(module->midiOut(0)[0].data2, 100);
    ASSERT_EQ(module->discreteOut(0).size(), 1u);

    module->clearChannels(true, portMIDI);
    EXPECT_TRUE(module->midiOut(0).empty());
    EXPECT_EQ(module->discreteOut(0).size(), 1u);
    // The sample output still holds 0.5 after both of these calls.
    module->clearChannels(true, 9);
    module->bypassChannels(-1);
    EXPECT_EQ(module->out(0)[0], 0.5);
    module->stop();
    EXPECT_EQ(module->out(0)[0], 0.0);
    EXPECT_TRUE(module->discreteOut(0).empty());
    // The first argument selects the direction: true cleared outputs above, false clears inputs.
    module->clearChannels(false, portAllKinds);
    EXPECT_TRUE(module->midiIn(0).empty());
}

}  // namespace
}  // namespace quorel::test
