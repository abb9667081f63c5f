/*
 * Checks three stacks, for samples, MIDI events and discrete events. Each has pop and push
 * triggers, an output that fires when a pop takes the last item, and a type in parameter 0, where
 * 1 means last in, first out. The tests feed sparse blocks or event lists, run the module and
 * compare what comes out. Items stay in the module between runs, so the later steps of a test rest
 * on the earlier ones.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/DiscreteStack.h"
#include "modules/control/MIDIStack.h"
#include "modules/control/SampleStack.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using namespace test::harness;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class StackTest : public ::testing::Test {
protected:
    Bench bench;
};

using Samples = std::vector<std::pair<size_t, double>>;  // sample, value; 0 elsewhere

// Spreads a sparse list over a whole block of zeros. Positions must be below blockLength, as the
// index is not checked; a position given twice keeps the last value.
std::vector<double> block(const Samples& samples) {
    std::vector<double> b(blockLength, 0.0);
    for (const auto& [at, v] : samples) b[at] = v;
    return b;
}

// One block in and out. The two output lists name every sample that is not zero, so a value left
// standing after a pop fails the case too.
struct SampleCase {
    const char* name;
    bool lifo;
    Samples values, pops, pushes;
    Samples out, emptied;  // the expected outputs (0 elsewhere)
};

// A trigger fires at 1.0, but not at 0.999, 2.0 or NaN. Within a sample the pop comes before the
// push: on an empty stack the pop at sample 0 finds nothing, the 8 is stored, and sample 1 sends
// it. With one item, sample 1 takes the 8 and fires the empty output although the 9 then goes in.
// A pop that finds the stack already empty does not fire that output.
const SampleCase sampleCases[] = {
    {"FIFO", false, {{0, 1}, {1, 2}, {2, 3}}, {{3, 1}, {4, 1}, {5, 1}}, {{0, 1}, {1, 1}, {2, 1}},
     {{3, 1}, {4, 2}, {5, 3}}, {{5, 1}}},
    {"LIFO", true, {{0, 1}, {1, 2}, {2, 3}}, {{3, 1}, {4, 1}, {5, 1}}, {{0, 1}, {1, 1}, {2, 1}},
     {{3, 3}, {4, 2}, {5, 1}}, {{5, 1}}},
    {"pushes of 0.999, 2.0 and NaN push nothing", false, {{0, 4}, {1, 5}, {2, 6}}, {{3, 1}},
     {{0, 0.999}, {1, 2.0}, {2, nan}}, {}, {}},
    {"a held push stores one value per sample", false, {{0, 5}, {1, 6}, {2, 7}}, {{3, 1}, {4, 1}, {5, 1}},
     {{0, 1}, {1, 1}, {2, 1}}, {{3, 5}, {4, 6}, {5, 7}}, {{5, 1}}},
    {"pops of 2.0 and NaN pop nothing", false, {{0, 9}}, {{1, 2.0}, {2, nan}, {3, 1}}, {{0, 1}}, {{3, 9}},
     {{3, 1}}},
    {"pop and push at once on an empty stack", false, {{0, 8}}, {{0, 1}, {1, 1}}, {{0, 1}}, {{1, 8}}, {{1, 1}}},
    {"pop and push at once with one item", false, {{0, 8}, {1, 9}}, {{1, 1}, {2, 1}}, {{0, 1}, {1, 1}},
     {{1, 8}, {2, 9}}, {{1, 1}, {2, 1}}},
    {"popping an empty stack", false, {}, {{0, 1}, {1, 1}}, {}, {}, {}},
};

TEST_F(StackTest, SampleStackBlocksAndOneSampleStepsAgree) {
    for (const SampleCase& c : sampleCases) {
        SCOPED_TRACE(c.name);
        auto blocks = bench.make<SampleStack>();
        auto steps = bench.make<SampleStack>();
        edit(*blocks, 0, c.lifo ? 1 : 0);
        edit(*steps, 0, c.lifo ? 1 : 0);
        const std::vector<double> values = block(c.values), pops = block(c.pops), pushes = block(c.pushes);
        blocks->feed(0, values);
        blocks->feed(1, pops);
        blocks->feed(2, pushes);
        blocks->process();
        EXPECT_EQ(blocks->out(0, blockLength), block(c.out));
        EXPECT_EQ(blocks->out(1, blockLength), block(c.emptied));

        std::vector<double> out, emptied;
        for (size_t i = 0; i < blockLength; ++i) {
            steps->inValue(0) = values[i];
            steps->inValue(1) = pops[i];
            steps->inValue(2) = pushes[i];
            steps->processDiscrete();
            out.push_back(steps->outValue(0));
            emptied.push_back(steps->outValue(1));
        }
        EXPECT_EQ(out, block(c.out));
        EXPECT_EQ(emptied, block(c.emptied));
    }
}

// Values 1 and 2 go in first in, first out, 3 goes in after the change of type, and they come back
// as 3, 1, 2, not 3, 2, 1. That is the order if pops take from one fixed end and the type only
// decides which end a push joins, so a change of type does not reorder what is stored.
TEST_F(StackTest, ChangingTheTypeKeepsTheItemsAndStopKeepsThemToo) {
    auto module = bench.make<SampleStack>();
    module->feed(0, block({{0, 1}, {1, 2}}));
    module->feed(1, block({}));
    module->feed(2, block({{0, 1}, {1, 1}}));
    module->process();
    edit(*module, 0, 1);
    module->stop();
    module->start();
    module->feed(0, block({{0, 3}}));
    module->feed(2, block({{0, 1}}));
    module->process();
    module->feed(1, block({{0, 1}, {1, 1}, {2, 1}}));
    // The pushes of the last run must go, as a fed block stays in place for later runs; otherwise
    // 3 would be pushed a second time.
    module->feed(2, block({}));
    module->process();
    EXPECT_EQ(module->out(0, 3), (std::vector<double>{3, 1, 2}));
}

// The bound: a full stack refuses pushes, keeps what it holds, reports the refusals once on the
// idle side, and takes pushes again after a pop.
TEST_F(StackTest, AFullStackRefusesPushesAndReportsThem) {
    auto module = bench.make<SampleStack>();
    std::vector<double> ramp(blockLength);
    // One block more than fills the stack: with 16384 places and blocks of 64 that is 257 blocks,
    // the last of them refused whole.
    const size_t blocks = stacks::capacity / blockLength + 1;
    module->feed(1, block({}));
    module->feed(2, std::vector<double>(blockLength, 1.0));
    for (size_t b = 0; b < blocks; ++b) {
        for (size_t i = 0; i < blockLength; ++i) ramp[i] = static_cast<double>(b * blockLength + i + 1);
        module->feed(0, ramp);
        module->process();
    }
    EXPECT_EQ(module->storedItems(), stacks::capacity);

    test::LogCapture capture;
    module->storage().onNonGuiIdle();
    // The second call must add no line: the refusals were reported by the first.
    module->storage().onNonGuiIdle();
    const auto lines = capture.texts("E:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("com.quorel.SampleStack: the stack is full (16384 items); 64 pushes refused"),
              std::string::npos)
        << lines[0];

    // The oldest items stayed: the first pop gives the first value pushed.
    module->feed(0, block({{1, -5}}));
    module->feed(1, block({{0, 1}}));
    module->feed(2, block({{1, 1}}));
    module->process();
    EXPECT_EQ(module->outBlock(0)[0], 1.0);
    EXPECT_EQ(module->outBlock(1)[0], 0.0);
    EXPECT_EQ(module->storedItems(), stacks::capacity);
    module->storage().onNonGuiIdle();
    EXPECT_EQ(capture.texts("E:").size(), 1u);  // the push after the pop was taken
}

MIDIEvent noteOn(int32_t offset, uint8_t key) {
    MIDIEvent event;
    event.status = 0x90;
    event.data1 = key;
    event.data2 = 100;
    event.sampleOffset = offset;
    event.reserved3 = key;  // carried whole
    return event;
}

TEST_F(StackTest, MIDIStackStoresAChordWholeAndSendsItOnePopAtATime) {
    for (bool lifo : {false, true}) {
        SCOPED_TRACE(lifo ? "LIFO" : "FIFO");
        auto module = bench.make<MIDIStack>();
        edit(*module, 0, lifo ? 1 : 0);
        // Block 0: a chord at sample 10 is pushed; notes at 5 and 20 arrive without a push.
        module->midiIn(0) = {noteOn(5, 50), noteOn(10, 60), noteOn(10, 64), noteOn(10, 67), noteOn(20, 70)};
        module->feed(0, block({}));
        // A push takes every event that shares its sample, here the three at 10, and stores each
        // as an item of its own, so that one pop later sends one note.
        module->feed(1, block({{10, 1}}));
        module->process();
        EXPECT_TRUE(module->midiOut(0).empty());  // nothing passes through
        EXPECT_EQ(module->storedItems(), 3u);

        // Samples 100, 200 and 300 are offsets 36, 8 and 44 of blocks 1, 3 and 4.
        const std::pair<size_t, uint32_t> pops[] = {{1, 36}, {3, 8}, {4, 44}};
        std::vector<std::pair<int32_t, uint8_t>> sent;
        std::vector<double> lastEmptied;
        for (size_t b = 1, k = 0; b <= 4; ++b) {
            module->midiIn(0).clear();
            module->midiOut(0).clear();
            // k is the next pop to make and moves on only after its block has run. Block 2 has no
            // pop, so a note sent there would show as an extra entry in the list.
            const bool pops_here = k < 3 && pops[k].first == b;
            module->feed(0, pops_here ? block({{pops[k].second, 1}}) : block({}));
            module->feed(1, block({}));
            module->process();
            for (const MIDIEvent& event : module->midiOut(0)) {
                // The offset is that of the pop, not the one the note came in with: in the FIFO
                // run key 60 arrived at 10 and leaves at 36.
                sent.emplace_back(event.sampleOffset, event.data1);
                EXPECT_EQ(event.reserved3, event.data1);
            }
            if (pops_here) ++k;
            // Overwritten in every block, so after the loop it is block 4's, where the third pop
            // empties the stack at 44.
            lastEmptied = module->out(0, blockLength);
        }
        const std::vector<std::pair<int32_t, uint8_t>> fifo = {{36, 60}, {8, 64}, {44, 67}};
        const std::vector<std::pair<int32_t, uint8_t>> reversed = {{36, 67}, {8, 64}, {44, 60}};
        EXPECT_EQ(sent, lifo ? reversed : fifo);
        EXPECT_EQ(lastEmptied, block({{44, 1}}));
    }
}

TEST_F(StackTest, DiscreteStackPushesAtAnInstantAndPopsWholeEvents) {
    auto module = bench.make<DiscreteStack>();
    DiscreteEvent carried = value(4, 0.25);
    // Kind and payload are set so that a stack which kept only the value would be caught.
    carried.kind = 5;
    carried.payload[3] = 9;
    // Two pushes at instant 4 push the event of that instant once; the event at 2 is not pushed.
    module->eventsIn(0) = {value(2, 7.0), carried};
    module->eventsIn(2) = {value(4, 1.0), value(4, 1.0)};
    // A pop of 0.5 does nothing; a pop of 1.0 on the empty stack sends nothing.
    module->eventsIn(1) = {value(0, 1.0), value(1, 0.5)};
    module->runEvents();
    EXPECT_TRUE(module->eventsOut(0).empty());
    EXPECT_TRUE(module->eventsOut(1).empty());
    EXPECT_EQ(module->storedItems(), 1u);

    module->eventsIn(1) = {value(30, 1.0)};
    module->runEvents();
    ASSERT_EQ(module->eventsOut(0).size(), 1u);
    const DiscreteEvent& popped = module->eventsOut(0)[0];
    // Only the time is replaced, 4 by the pop's 30; kind, value and payload come back as pushed.
    EXPECT_EQ(popped.sampleOffset, 30u);
    EXPECT_EQ(popped.kind, 5u);
    EXPECT_EQ(popped.value, 0.25);
    EXPECT_EQ(popped.payload[3], 9);
    ASSERT_EQ(module->eventsOut(1).size(), 1u);
    EXPECT_EQ(module->eventsOut(1)[0].sampleOffset, 30u);
    EXPECT_EQ(module->eventsOut(1)[0].value, 1.0);
    EXPECT_EQ(module->eventsOut(1)[0].kind, DiscreteEvent::valueKind);
}

TEST_F(StackTest, DiscreteStackOrdersByType) {
    for (bool lifo : {false, true}) {
        auto module = bench.make<DiscreteStack>();
        edit(*module, 0, lifo ? 1 : 0);
        // With LIFO, 10 and 11 are stored at 1, the pop at 3 takes 11, then 12 goes in and leaves
        // at 5, and 10 leaves at 6. Pushing before popping at 3 would send 12 first. With either
        // type the stack runs empty only at 6.
        module->eventsIn(0) = {value(1, 10), value(1, 11), value(3, 12)};
        module->eventsIn(2) = {value(1, 1.0), value(3, 1.0)};
        // A pop before the push at 3 takes from the two stored at 1.
        module->eventsIn(1) = {value(3, 1.0), value(5, 1.0), value(6, 1.0)};
        module->runEvents();
        std::vector<double> got;
        for (const DiscreteEvent& event : module->eventsOut(0)) got.push_back(event.value);
        EXPECT_EQ(got, lifo ? (std::vector<double>{11, 12, 10}) : (std::vector<double>{10, 11, 12})) << lifo;
        ASSERT_EQ(module->eventsOut(1).size(), 1u);
        EXPECT_EQ(module->eventsOut(1)[0].sampleOffset, 6u);
    }
}

TEST_F(StackTest, PortsParametersAndCapabilities) {
    auto samples = bench.make<SampleStack>();
    auto midi = bench.make<MIDIStack>();
    auto events = bench.make<DiscreteStack>();
    auto names = [](const std::vector<ChannelInfo>& ports) {
        std::vector<std::string> list;
        for (const ChannelInfo& port : ports) list.push_back(port.name);
        return list;
    };
    using Names = std::vector<std::string>;
    // The order counts as much as the names, because tests feed ports by number: port 0 is the
    // value input of the sample stack but the pop trigger of the MIDI stack, whose events go in
    // apart through midiIn(0).
    EXPECT_EQ(names(samples->inputs()), (Names{"Value Input", "Pop Trigger Input", "Push Trigger Input"}));
    EXPECT_EQ(names(samples->outputs()), (Names{"Value Output", "Empty Stack Trigger Output"}));
    EXPECT_EQ(names(midi->inputs()), (Names{"Pop Trigger Input", "Push Trigger Input", "Event Input"}));
    EXPECT_EQ(names(midi->outputs()), (Names{"Empty Stack Trigger Output", "Event Output"}));
    EXPECT_EQ(names(events->inputs()), (Names{"Event Input", "Pop Trigger Input", "Push Trigger Input"}));
    EXPECT_EQ(names(events->outputs()), (Names{"Event Output", "Empty Stack Trigger Output"}));
    EXPECT_TRUE(samples->hasFlags(Dorvel::flagValueSignal));
    EXPECT_FALSE(midi->hasFlags(Dorvel::flagValueSignal));
    EXPECT_FALSE(events->hasFlags(Dorvel::flagValueSignal));
    EXPECT_EQ(samples->getName(), "Stack");
    EXPECT_EQ(midi->getName(), "MIDI Stack");
    EXPECT_EQ(events->getName(), "Discrete Stack");
    // Base pointers let one loop hold all three types to the same parameter; the order of its
    // choices gives 0 and 1 their meaning in the other tests.
    for (Dorvel* module : {static_cast<Dorvel*>(samples.get()), static_cast<Dorvel*>(midi.get()),
                           static_cast<Dorvel*>(events.get())}) {
        Parameter* type = module->getParameter(0);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getName(), "Stack Type");
        EXPECT_EQ(type->getChoices(), (Names{"FIFO", "LIFO"}));
        EXPECT_TRUE(type->isHostListed());
    }
}

TEST_F(StackTest, AllThreeComeFromTheRegistryAndSurviveALayoutRoundTrip) {
    for (const char* type : {"com.quorel.SampleStack", "com.quorel.MIDIStack", "com.quorel.DiscreteStack"}) {
        test::harness::RoundTrip trip;
        Dorvel* loaded = trip.run(type, [](Dorvel& module) { module.setParameter(0, "1"); });
        ASSERT_NE(loaded, nullptr) << type;
        // Starts false, and just the cast that matches the loaded class can turn it true, so a
        // module of another class fails as well as one that lost the setting.
        bool lifo = false;
        if (auto* s = dynamic_cast<SampleStack*>(loaded)) lifo = s->isLIFO();
        if (auto* m = dynamic_cast<MIDIStack*>(loaded)) lifo = m->isLIFO();
        if (auto* d = dynamic_cast<DiscreteStack*>(loaded)) lifo = d->isLIFO();
        EXPECT_TRUE(lifo) << type;
    }
}

}  // namespace
}  // namespace quorel
