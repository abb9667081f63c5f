// Group connectors: what crosses a group's boundary, in which block, and at the discrete rate.

#include <gtest/gtest.h>

#include "tests/core/GroupTestSupport.h"

namespace quorel::test {
namespace {

// Every test here drives the engine from the consuming end: it asks a group output for a cycle or
// ticks a sink, and the source behind the group runs because of that request. Processing counters
// then show how often each module ran, which separates a block evaluated once from one evaluated
// again or left out.
class GroupConnectorTest : public GroupFixture {
protected:
    // A root group holding a source feeding a group with a pass-through member inside:
    // source -> group input 0 -> member -> group output 0.
    struct Through {
        DorvelGroup* root;
        TestModule* source;
        DorvelGroup* group;
        TestModule* member;
    };
    // The inside ports and the pins are passed separately and have to agree, because only channel
    // 0 is linked on either side. The root ends up in the fixture's list and owns the source and
    // the group, and the group owns the member, so the returned pointers stay valid for the whole
    // test.
    Through through(const PortCounts& ports, const Pins& pins) {
        Through t;
        t.root = &group();
        // The source gets just the output half of the member's counts. With no inputs it needs no
        // links of its own, and its port kinds match what the group takes in.
        PortCounts sourcePorts;
        sourcePorts.sampleOut = ports.sampleOut;
        sourcePorts.midiOut = ports.midiOut;
        sourcePorts.magOut = ports.magOut;
        sourcePorts.discreteOut = ports.discreteOut;
        t.source = &module(sourcePorts, t.root);
        t.group = &group(pins, t.root);
        t.member = &passThrough(*t.group, ports);
        const std::string g = t.group->getUID();
        // The group's UID stands on both sides of its boundary. In the root's record it is the
        // destination, so the outer signal enters the group. In the group's own records it is
        // first the origin, meaning the inside view of input 0, and then the destination, meaning
        // output 0. Each link is therefore made on the group whose inside it lies in.
        EXPECT_TRUE(t.root->linkDorvels(record(t.source->getUID(), 0, g, 0), true));
        EXPECT_TRUE(t.group->linkDorvels(record(g, 0, t.member->getUID(), 0), true));
        EXPECT_TRUE(t.group->linkDorvels(record(t.member->getUID(), 0, g, 0), true));
        return t;
    }
};

TEST_F(GroupConnectorTest, MIDIReachesTheInsideInTheSameBlockAndOrder) {
    Through t = through({.midiIn = 1, .midiOut = 1}, {.midiIn = 1, .midiOut = 1});
    // The events are written out of order, at offsets 7, -2, 7 and 0. Sorted by offset they come
    // out as notes 61, 63, 60, 62: the negative offset goes first, and 60 stays before 62 because
    // both sit at 7 and 60 was written first.
    t.source->onProcess = [](TestModule& m) {
        m.midiOut(0) = {noteOn(7, 60, 100), noteOn(-2, 61, 90), noteOn(7, 62, 80), noteOn(0, 63, 70)};
    };
    for (int64_t cycle = 64; cycle <= 128; cycle += 64) {
        std::vector<MIDIEvent> events;
        t.group->getMIDIOutput(t.group->getPort(portOutput, 0), cycle, events);
        ASSERT_EQ(events.size(), 4u);
        const uint8_t notes[] = {61, 63, 60, 62};  // by offset; equal offsets in their order
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(events[i].data1, notes[i]) << i;
        // The count is 1 after cycle 64 and 2 after cycle 128, so one pull runs the member once
        // and the events arrive without a block of delay.
        EXPECT_EQ(t.member->processCalls, cycle / 64);
    }
}

TEST_F(GroupConnectorTest, SpectralFramesCrossBothConnectors) {
    Through t = through({.magIn = 1, .magOut = 1}, {.magnitudeIn = 1, .magnitudeOut = 1});
    // The value depends on both frame and bin, so a swapped or shifted frame shows up. The steps
    // are halves, which a float holds exactly at these small sizes, and that allows the exact
    // comparisons below.
    t.source->onProcess = [](TestModule& m) {
        for (uint32_t f = 0; f < m.frames(); ++f)
            for (uint32_t b = 0; b < m.bins(); ++b) m.magOut(0)[f][b] = static_cast<float>(f + b * 0.5);
    };
    // The table has room for 64 frame pointers, so the frame count is checked before the group
    // fills it. Starting from null pointers makes a frame that was never handed out visible.
    const float* frames[64] = {};
    ASSERT_LE(t.source->frames(), 64u);
    t.group->getMagnitudeOutput(t.group->getPort(portOutput, 0), 64, frames);
    for (uint32_t f = 0; f < t.source->frames(); ++f) {
        ASSERT_NE(frames[f], nullptr);
        EXPECT_EQ(frames[f][0], static_cast<float>(f));
        EXPECT_EQ(frames[f][t.source->bins() - 1], static_cast<float>(f + (t.source->bins() - 1) * 0.5));
    }
}

// An output-less member is ticked by the clock; nothing pulls the group from outside.
TEST_F(GroupConnectorTest, ASinkInsideEvaluatesTheGroupFromItsInputSide) {
    DorvelGroup& root = group();
    TestModule& source = module({.sampleOut = 1}, &root);
    // The output carries the number of the source's own run, the current one included. A value of
    // 2 at the sink therefore means the second block, and a stale or doubly computed block would
    // show a different number.
    source.onProcess = [](TestModule& m) { m.fillOutput(0, m.processCalls); };
    DorvelGroup& g = group({.sampleIn = 1, .sampleOut = 1}, &root);
    TestModule& sink = module({.sampleIn = 1}, &g);
    ASSERT_TRUE(root.linkDorvels(record(source.getUID(), 0, g.getUID(), 0), true));
    ASSERT_TRUE(g.linkDorvels(record(g.getUID(), 0, sink.getUID(), 0), true));

    for (int64_t cycle = 1; cycle <= 3; ++cycle) {
        // The cycles are 64, 128 and 192. Ticking the sink makes it read the group's input from
        // inside, which has to go out through the boundary and run the source for the same cycle.
        sink.processAsSink(cycle * 64, true);
        EXPECT_EQ(sink.in(0)[0], static_cast<double>(cycle));
        EXPECT_EQ(sink.in(0)[63], static_cast<double>(cycle));
        // The group itself has to be stamped with the cycle as well, although none of its outputs
        // was asked for.
        EXPECT_EQ(g.getLastCycle(), cycle * 64);
    }
    // Three ticks give three runs, so reading the input from inside does not evaluate the source
    // twice in a block.
    EXPECT_EQ(source.processCalls, 3);
}

// The group handed its inputs over in one block and the input connector was not read then:
// in the next block those tables are old and must not be taken for the new block's.
TEST_F(GroupConnectorTest, AnOldFeedIsNotReadInALaterBlock) {
    DorvelGroup& root = group();
    TestModule& source = module({.sampleOut = 1}, &root);
    source.onProcess = [](TestModule& m) { m.fillOutput(0, m.processCalls); };
    DorvelGroup& g = group({.sampleIn = 1, .sampleOut = 1}, &root);
    TestModule& sink = module({.sampleIn = 1}, &g);
    ASSERT_TRUE(root.linkDorvels(record(source.getUID(), 0, g.getUID(), 0), true));
    ASSERT_TRUE(g.linkDorvels(record(g.getUID(), 0, sink.getUID(), 0), true));

    pullSamples(g, 0, 64);  // the outputs are pulled; the sink is not ticked in this block
    // The feed of cycle 64 is still marked as present after the pull. This is the precondition of
    // the test: without a leftover feed the next tick would have nothing old to confuse with the
    // new block.
    EXPECT_TRUE(g.getInputConnector()->isFed());
    sink.processAsSink(128, true);
    // One run belongs to cycle 64 and one to cycle 128. Had the leftover tables been taken, the
    // count would stay at 1 and the sink would read 1.0.
    EXPECT_EQ(source.processCalls, 2);
    EXPECT_EQ(sink.in(0)[0], 2.0);
}

TEST_F(GroupConnectorTest, ABlockFeedIsReadOneSampleAtATimeAtTheDiscreteRate) {
    // The connector stands alone, without a group, so the test hands over the feed and brackets
    // the cycle itself.
    GroupConnector connector(true, nullptr);
    // The three ones give a sample, a MIDI and a discrete output, which are read below as output
    // channels 0, 1 and 2.
    connector.setPortCounts({0, 1, 0, 1, 0, 1, 0, 0, 0, 0});
    ASSERT_TRUE(connector.init(&context, &settings));
    ASSERT_TRUE(connector.createChannels());

    std::vector<double> block(64);
    // The ramp makes each sample tell its index: 0.5 at index 1, 2.5 at index 5.
    for (size_t k = 0; k < block.size(); ++k) block[k] = 0.5 * static_cast<double>(k);
    const double* buffers[] = {block.data()};
    std::vector<MIDIEvent> midi{noteOn(0, 40, 1), noteOn(2, 41, 1), noteOn(2, 42, 1), noteOn(5, 43, 1)};
    std::vector<DiscreteEvent> discrete(2);
    discrete[0].sampleOffset = 1;
    discrete[1].sampleOffset = 2;
    // The feed holds pointers to the locals above. Its counts are numbers of channels and not of
    // events: midiCount is 1 although that one channel carries four events.
    ConnectorFeed feed;
    feed.samples = buffers;
    feed.sampleCount = 1;
    feed.blockLength = 64;
    feed.midi = &midi;
    feed.midiCount = 1;
    feed.discrete = &discrete;
    feed.discreteCount = 1;
    connector.handOverInputs(feed);
    connector.beginCycle();

    // Each step hands out just the events whose offset equals the step: note 40 at 0, notes 41 and
    // 42 together at 2, note 43 at 5, and nothing in between.
    const std::vector<std::vector<uint8_t>> notesAt = {{40}, {}, {41, 42}, {}, {}, {43}};
    const std::vector<size_t> discreteAt = {0, 1, 1, 0, 0, 0};
    for (uint32_t n = 0; n < notesAt.size(); ++n) {
        SCOPED_TRACE(n);
        // The value starts at -1.0, which the ramp never contains, so an output that was not
        // written is noticed.
        double value = -1.0;
        std::vector<MIDIEvent> events;
        std::vector<DiscreteEvent> values;
        // The cycle numbers start at 1000 while the samples read start at index 0, so the position
        // comes from the connector's own counter. The three reads of a step share one cycle number
        // and must all see the same position.
        connector.processCycleFor(connector.getPort(portOutput, 0), 1000 + n, &value, nullptr, nullptr);
        connector.processCycleFor(connector.getPort(portOutput, 1), 1000 + n, nullptr, &events, nullptr);
        connector.processCycleFor(connector.getPort(portOutput, 2), 1000 + n, nullptr, nullptr, &values);
        EXPECT_EQ(value, 0.5 * n);
        std::vector<uint8_t> notes;
        for (const MIDIEvent& event : events) notes.push_back(event.data1);
        EXPECT_EQ(notes, notesAt[n]);
        EXPECT_EQ(values.size(), discreteAt[n]);
    }
    // Eighteen reads moved the counter by six: it advances once for each new cycle number, not
    // once for each port read.
    EXPECT_EQ(connector.getSampleCounter(), 6u);
    connector.endCycle();
    EXPECT_EQ(connector.getSampleCounter(), 0u);

    // Past the end of the fed block there is nothing to read.
    connector.setSampleCounter(64);
    // The fed block has indices 0 to 63. Starting from -1.0 shows that a read at 64 writes silence
    // and does not just leave the value alone.
    double value = -1.0;
    connector.processCycleFor(connector.getPort(portOutput, 0), 2000, &value, nullptr, nullptr);
    EXPECT_EQ(value, 0.0);
}

TEST_F(GroupConnectorTest, TheGroupsDiscreteStepCarriesValuesThroughTheInside) {
    Through t = through({.sampleIn = 1, .sampleOut = 1}, {.sampleIn = 1, .sampleOut = 1});
    // The source sends the cycle number and the member doubles it, so cycles 10, 11 and 12 must
    // give 20, 22 and 24. A value delayed by one step would give 20 where 22 is expected.
    t.source->onProcessDiscrete = [](TestModule& m) { m.outValue(0) = static_cast<double>(m.getCurrentCycle()); };
    t.member->onProcessDiscrete = [](TestModule& m) { m.outValue(0) = 2.0 * m.inValue(0); };

    // The stepped calls run between beginCycle and endCycle, and every call in between stands for
    // one sample.
    t.group->beginCycle();
    for (int64_t cycle = 10; cycle < 13; ++cycle) {
        double value = -1.0;
        t.group->processCycleFor(t.group->getPort(portOutput, 0), cycle, &value, nullptr, nullptr);
        EXPECT_EQ(value, 2.0 * cycle);
    }
    t.group->endCycle();
    // One discrete run of the member for each of the three steps.
    EXPECT_EQ(t.member->processDiscreteCalls, 3);
}

}  // namespace
}  // namespace quorel::test
