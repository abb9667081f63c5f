/*
 * Runs the discrete-event converters, the matrix and the delay block by block on a test bench and
 * compares what leaves them as (offset, value) pairs. A test loads event lists or a signal into
 * the inputs, runs one block and reads the outputs. A module lives on from block to block, so held
 * values, last event times and queued events carry over, and an expected list can depend on the
 * blocks before it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "modules/midi/DiscreteConverters.h"
#include "modules/midi/DiscreteRouting.h"
#include "tests/modules/midi/MIDITestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;

using Timed = std::vector<std::pair<uint32_t, double>>;

// Keeps the order in which the module wrote its events, without sorting, so a comparison also
// checks that order. An event's kind is left out.
template <class M>
Timed timed(M& m, uint32_t output) {
    Timed out;
    for (const DiscreteEvent& e : m.eventsOut(output)) out.emplace_back(e.sampleOffset, e.value);
    return out;
}

// Puts list k on input k and runs the event side of one block. The lists are taken by value and
// moved from that copy, so a caller can pass the same variable twice. Inputs past the last list
// are not written.
template <class M>
void runWith(M& m, std::vector<std::vector<DiscreteEvent>> inputs) {
    for (size_t k = 0; k < inputs.size(); ++k) m.eventsIn(static_cast<uint32_t>(k)) = std::move(inputs[k]);
    m.runEvents();
}

class DiscreteModulesTest : public ::testing::Test {
protected:
    Bench bench;
};

TEST_F(DiscreteModulesTest, DiscreteToAudioHoldsTheLatestValue) {
    auto m = bench.make<DiscreteToAudio>();
    EXPECT_EQ(m->getName(), "Discrete to Audio");
    EXPECT_EQ(m->getUIKind(), Dorvel::uiNone);
    runWith(*m, {{value(10, 1.0), value(20, 2.0), value(20, 3.0)}});
    const Signal out = m->out(0, blockLength);
    EXPECT_EQ(out[9], 0.0);
    EXPECT_EQ(out[10], 1.0);
    EXPECT_EQ(out[19], 1.0);
    EXPECT_EQ(out[20], 3.0) << "the second of two events at one offset";
    runWith(*m, {{}});
    EXPECT_EQ(m->out(0, blockLength), Signal(blockLength, 3.0));
}

TEST_F(DiscreteModulesTest, AudioToDiscreteSamplingTypes) {
    // The module sends nothing until its input has a cable, so something must exist to link from.
    // Declared first, it is destroyed after the module under test.
    auto source = std::make_unique<test::TestModule>(test::PortCounts{0, 1});
    ASSERT_TRUE(source->init(&bench.context, &bench.settings));
    auto m = bench.make<AudioToDiscrete>();
    Signal block(blockLength, 0.0);
    m->feed(0, block);
    m->parameterChanged(-1, nullptr);
    m->runEvents();
    EXPECT_TRUE(m->eventsOut(0).empty()) << "no cable, nothing";
    test::link(*source, 0, *m, 0);
    m->plugInput(0);
    // Runs one block with the given sampling type. The module remembers between calls, so their
    // order matters: 0.5 goes out once, and the same block again gives nothing.
    auto run = [&](int type, Signal in) {
        edit(*m, AudioToDiscrete::idSamplingType, type);
        m->feed(0, in);
        m->runEvents();
        return timed(*m, 0);
    };
    m->start();
    EXPECT_EQ(run(0, Signal(blockLength, 0.5)), (Timed{{0, 0.5}})) << "a constant signal once";
    EXPECT_EQ(run(0, Signal(blockLength, 0.5)), Timed{});
    Signal ramp(blockLength);
    for (uint32_t k = 0; k < blockLength; ++k) ramp[k] = k + 1.0;
    EXPECT_EQ(run(0, ramp).size(), blockLength);

    m->start();
    EXPECT_EQ(run(3, Signal(blockLength, 0.0)), (Timed{{0, DBL_MAX}})) << "silence: the last value again";
    Signal mixed(blockLength, -0.5);
    mixed[1] = 0.25;
    mixed[2] = -0.25;
    EXPECT_EQ(run(1, mixed), (Timed{{0, 0.25}}));
    EXPECT_EQ(run(2, mixed), Timed{}) << "the same minimum again";
    EXPECT_EQ(run(3, mixed), (Timed{{0, -0.5}}));
    EXPECT_EQ(run(4, mixed), Timed{});
    EXPECT_EQ(run(5, Signal(blockLength, 2.0)), (Timed{{0, 2.0}}));
    EXPECT_EQ(run(6, Signal(blockLength, 2.0)), Timed{});
    EXPECT_EQ(run(6, Signal(blockLength, 1.0)), (Timed{{0, 1.0}}));
    EXPECT_EQ(run(9, Signal(blockLength, 7.0)), Timed{}) << "an unknown type sends nothing";
}

TEST_F(DiscreteModulesTest, TimeDeltaAndActivity) {
    auto m = bench.make<DiscreteTimeDelta>();
    EXPECT_EQ(m->outputs()[1].name, "Time in samples between last 2 events");
    m->start();
    runWith(*m, {{value(10, 1.0), value(30, 1.0)}});
    EXPECT_EQ(timed(*m, 1), (Timed{{30, 20.0}}));
    EXPECT_EQ(timed(*m, 0).size(), 2u);
    runWith(*m, {{value(60, 0.0)}});
    // The last event was at 60 of a 64-sample block, so the first one here comes 64 - 60 + 4 = 8
    // samples after it.
    runWith(*m, {{value(4, 0.0), value(4, 0.0)}});
    EXPECT_EQ(timed(*m, 1), (Timed{{4, 8.0}, {4, 0.0}})) << "across blocks, and 0 at one offset";
    m->stop();
    runWith(*m, {{value(5, 0.0)}});
    EXPECT_TRUE(timed(*m, 1).empty()) << "the first event after a stop only starts the count";

    auto a = bench.make<DiscreteActivity>();
    DiscreteEvent other = value(7, 3.0);
    other.kind = 4;
    runWith(*a, {{value(1, 0.5), other, value(9, 2.0)}});
    EXPECT_EQ(timed(*a, 1), (Timed{{1, 1.0}, {7, 1.0}, {9, 1.0}}));
    EXPECT_EQ(timed(*a, 0), (Timed{{1, 0.5}, {7, 3.0}, {9, 2.0}}));
}

TEST_F(DiscreteModulesTest, MatrixRoutesByCrosspoint) {
    auto m = bench.make<DiscreteMatrix>(16);
    EXPECT_EQ(m->getTypeId(), "com.quorel.DiscreteMatrix_16");
    EXPECT_EQ(m->getPortCount(portInput, portDiscrete), 16u);
    m->parameterChanged(-1, nullptr);
    std::vector<std::vector<DiscreteEvent>> in(16);
    // The lower input holds the later offset, 10 against 5, so the result below can tell input
    // order from time order.
    in[0] = {value(10, 1.0)};
    in[1] = {value(5, 2.0)};
    runWith(*m, in);
    for (uint32_t j = 0; j < 16; ++j) EXPECT_TRUE(m->eventsOut(j).empty()) << j;
    // A crosspoint's id is input * 16 + output, both counted from 0: input 2 to output 4 is 1 * 16
    // + 3 = 19.
    change(*m, 0 * 16 + 0, 1.0);  // in 1 -> out 1
    change(*m, 1 * 16 + 0, 1.0);  // in 2 -> out 1
    change(*m, 1 * 16 + 3, 1.0);  // in 2 -> out 4
    runWith(*m, in);
    EXPECT_EQ(timed(*m, 0), (Timed{{10, 1.0}, {5, 2.0}})) << "the lowest input first, not merged by time";
    EXPECT_EQ(timed(*m, 3), (Timed{{5, 2.0}}));
    RoundTrip trip;
    roundTrip(trip, "com.quorel.DiscreteMatrix_8", {{9, 1.0}, {63, 1.0}});
}

TEST_F(DiscreteModulesTest, DelayQueuesUntilTheirBlock) {
    auto m = bench.make<DiscreteBasicDelay>();
    EXPECT_EQ(m->inputs()[1].name, "Delay time in samples");
    runWith(*m, {{value(10, 1.0)}, {}});
    EXPECT_EQ(timed(*m, 0), (Timed{{10, 1.0}})) << "no delay received yet";
    // Due at 10 + 100 = 110, past this block of 64, so the event waits and leaves at 110 - 64 = 46
    // of the next one.
    runWith(*m, {{value(10, 2.0)}, {value(0, 100.0)}});
    EXPECT_TRUE(timed(*m, 0).empty());
    EXPECT_EQ(m->queued(), 1u);
    runWith(*m, {{}, {}});
    EXPECT_EQ(timed(*m, 0), (Timed{{46, 2.0}}));

    // The old delay of 100 holds until sample 3. From there 2.9 counts as 2, so the events leave
    // at 3 + 2 = 5 and 4 + 2 = 6.
    runWith(*m, {{value(3, 3.0), value(4, 4.0)}, {value(3, 2.9)}});
    EXPECT_EQ(timed(*m, 0), (Timed{{5, 3.0}, {6, 4.0}})) << "truncated; the delay applies from its own sample";
    // The events arrive out of order but leave by due time: 1 + 2 = 3 before 3 + 2 = 5.
    runWith(*m, {{value(3, 5.0), value(1, 6.0)}, {value(0, 2.0)}});
    EXPECT_EQ(timed(*m, 0), (Timed{{3, 6.0}, {5, 5.0}}));
    runWith(*m, {{value(10, 7.0), value(20, 8.0)}, {value(0, 30.0), value(20, 20.0)}});
    EXPECT_EQ(timed(*m, 0), (Timed{{40, 7.0}, {40, 8.0}})) << "equal offsets in their order of arrival";

    runWith(*m, {{value(10, 9.0)}, {value(0, -50.0)}});
    EXPECT_EQ(timed(*m, 0), (Timed{{10, 9.0}})) << "a negative delay counts as 0";
    runWith(*m, {{value(10, 9.0)}, {value(0, 1e300)}});
    EXPECT_EQ(m->queued(), 1u);
    m->start();
    EXPECT_EQ(m->queued(), 0u);
    runWith(*m, {{value(10, 9.0)}, {}});
    EXPECT_TRUE(timed(*m, 0).empty()) << "the delay survives a start";
}

TEST_F(DiscreteModulesTest, DelayQueueIsBoundedAndLogsWhatItDrops) {
    auto m = bench.make<DiscreteBasicDelay>();
    std::vector<DiscreteEvent> many;
    for (uint32_t k = 0; k < 200; ++k) many.push_back(value(k % blockLength, k));
    // 30 blocks of 200 events make 6000. With a delay of a million samples none falls due within
    // the 30 * 64 = 1920 samples run, so the queue must fill.
    for (int b = 0; b < 30; ++b) runWith(*m, {many, {value(0, 1e6)}});
    EXPECT_EQ(m->queued(), DiscreteBasicDelay::queueCapacity);
    // The capture starts after the overflow, so the message comes from the idle call, and one line
    // covers all the dropped events.
    test::LogCapture log;
    m->handOver().onNonGuiIdle();
    const std::vector<std::string> errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Discrete Delay Basic"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace quorel
