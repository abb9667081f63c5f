// The pull path through long chains (evaluated without recursing per module), modules whose
// getters are their own, cable entries after changes made between cycles, and sums of several
// cables at every block size.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/core/DorvelTestModules.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test {
namespace {

class DorvelPullPathTest : public ::testing::Test {
protected:
    ScopedPreferences prefs;
    DSPInfo settings{44100, 128, 512, 2, 0, false};
    FakeContext context;
    std::vector<std::unique_ptr<TestModule>> modules;

    template <typename Module = TestModule>
    Module& make(const PortCounts& counts, DSPInfo* info = nullptr) {
        auto module = std::make_unique<Module>(counts);
        Module& made = *module;
        EXPECT_TRUE(made.init(&context, info ? info : &settings));
        modules.push_back(std::move(module));
        return made;
    }
    TestModule& constant(double value, DSPInfo* info = nullptr) {
        TestModule& source = make({.sampleOut = 1}, info);
        source.fillOutput(0, value);
        return source;
    }
    static const ChannelInfo* output(Dorvel& module, uint32_t channelId) {
        return module.getPort(portOutput, channelId);
    }
};

// Hands out a buffer of its own and never evaluates its inputs, as the plug-in device does.
class OwnGetterModule : public TestModule {
public:
    using TestModule::TestModule;
    std::vector<double> own = std::vector<double>(128, 7.0);
    int getterCalls = 0;
    int pullCalls = 0;

    void getSampleOutput(const ChannelInfo*, int64_t, const double*& samples) override {
        ++getterCalls;
        samples = own.data();
    }
    void pullOutput(const ChannelInfo*, int64_t, const double** samples, std::vector<MIDIEvent>*, const float**,
                    const float**) override {
        ++pullCalls;
        if (samples) *samples = own.data();
    }
};

class OwnCycleModule : public TestModule {
public:
    using TestModule::TestModule;
    int cycles = 0;

    void processCycle(int64_t cycle) override {
        ++cycles;
        Dorvel::processCycle(cycle);
    }
};

// Far longer than the walk's own stack, through every kind of block-rate port, by the getters
// and by the older block-rate pull (which carries no discrete data).
TEST_F(DorvelPullPathTest, ALongChainIsEvaluatedOnceDeepestFirst) {
    constexpr int length = 300;
    const PortCounts counts{.sampleIn = 1, .sampleOut = 1, .midiIn = 1, .midiOut = 1, .magIn = 1, .magOut = 1,
                            .discreteIn = 1, .discreteOut = 1};
    std::vector<int> order;
    TestModule& first = make({.sampleOut = 1, .midiOut = 1, .magOut = 1, .discreteOut = 1});
    first.onProcess = [&order](TestModule& m) {
        order.push_back(0);
        m.fillOutput(0, 0.0);
        m.midiOut(0) = {noteOn(3, 60, 100)};
        m.discreteOut(0) = {DiscreteEvent::makeValue(2, 1.0)};
    };
    TestModule* previous = &first;
    for (int n = 1; n < length; ++n) {
        TestModule& next = make(counts);
        next.onProcess = [&order, n](TestModule& m) {
            order.push_back(n);
            m.passThrough();
            for (uint32_t k = 0; k < m.blockSize(); ++k) m.out(0)[k] += 1.0;
            for (uint32_t f = 0; f < m.frames(); ++f)
                for (uint32_t b = 0; b < m.bins(); ++b) m.magOut(0)[f][b] += 1.0f;
        };
        for (uint32_t port = 0; port < 4; ++port) link(*previous, port, next, port);
        previous = &next;
    }
    TestModule& last = *previous;

    // The block-rate pull first: it leaves discrete lists alone, so they stay empty until then.
    for (const bool viaPull : {true, false}) {
        SCOPED_TRACE(viaPull ? "pullOutput" : "getters");
        order.clear();
        const int64_t cycle = viaPull ? 0 : 1;
        const double* samples = nullptr;
        if (viaPull)
            last.pullOutput(output(last, 0), cycle, &samples, nullptr, nullptr, nullptr);
        else
            last.getSampleOutput(output(last, 0), cycle, samples);
        ASSERT_EQ(order.size(), static_cast<size_t>(length));
        for (int n = 0; n < length; ++n) ASSERT_EQ(order[n], n);
        EXPECT_EQ(samples, last.out(0));
        EXPECT_EQ(samples[0], length - 1.0);
        EXPECT_EQ(samples[127], length - 1.0);
        ASSERT_GT(last.frames(), 0u);
        EXPECT_EQ(last.magOut(0)[last.frames() - 1][last.bins() - 1], length - 1.0f);
        ASSERT_EQ(last.midiOut(0).size(), 1u);
        EXPECT_EQ(last.midiOut(0)[0].data1, 60);
        EXPECT_EQ(last.discreteOut(0).size(), viaPull ? 0u : 1u);
        for (const auto& module : modules) EXPECT_FALSE(module->isInProgress());

        last.getSampleOutput(output(last, 0), cycle, samples);  // the same cycle again
        EXPECT_EQ(order.size(), static_cast<size_t>(length));
    }
    EXPECT_EQ(first.processCalls, 2);
    EXPECT_EQ(last.processCalls, 2);
}

TEST_F(DorvelPullPathTest, ModulesWithPullsOfTheirOwnAreAskedThroughThem) {
    TestModule& upstream = constant(0.5);
    auto& device = make<OwnGetterModule>({.sampleIn = 1, .sampleOut = 1});
    auto& counted = make<OwnCycleModule>({.sampleIn = 1, .sampleOut = 1});
    counted.onProcess = [](TestModule& m) { m.passThrough(); };
    TestModule& consumer = make({.sampleIn = 1, .sampleOut = 1});
    consumer.onProcess = [](TestModule& m) { m.passThrough(); };
    link(upstream, 0, device, 0);
    link(device, 0, counted, 0);
    link(counted, 0, consumer, 0);

    const double* samples = nullptr;
    consumer.getSampleOutput(output(consumer, 0), 1, samples);
    EXPECT_EQ(counted.cycles, 1);
    EXPECT_EQ(device.getterCalls, 1);
    EXPECT_EQ(counted.in(0), device.own.data());
    EXPECT_EQ(samples[0], 7.0);
    EXPECT_EQ(upstream.processCalls, 0);  // the device's getter does not pull

    consumer.pullOutput(output(consumer, 0), 2, &samples, nullptr, nullptr, nullptr);
    EXPECT_EQ(device.pullCalls, 1);
    EXPECT_EQ(device.getterCalls, 1);
    EXPECT_EQ(counted.processCalls, 2);
    EXPECT_EQ(samples[0], 7.0);

    // An inactive module in the chain is not evaluated and hands out its first output.
    counted.setActive(false);
    consumer.getSampleOutput(output(consumer, 0), 3, samples);
    EXPECT_EQ(counted.processCalls, 2);
    EXPECT_EQ(device.getterCalls, 1);
    EXPECT_EQ(consumer.in(0), counted.out(0));
}

TEST_F(DorvelPullPathTest, CablesFollowChangesMadeBetweenCycles) {
    TestModule& a = constant(0.25);
    TestModule& b = constant(1.0);
    TestModule& sink = make({.sampleIn = 1});
    link(a, 0, sink, 0);
    sink.processAsSink(1, true);
    EXPECT_EQ(sink.in(0), a.out(0));

    // The source's buffers are made again for another block size: its old buffer is gone and
    // the new one does not fit, so the input reads silence.
    DSPInfo other{44100, 64, 512, 2, 0, false};
    a.setDSPInfo(&other);
    sink.processAsSink(2, true);
    EXPECT_EQ(sink.in(0), settings.silentBlock);

    a.setDSPInfo(&settings);
    a.fillOutput(0, 0.25);
    sink.processAsSink(3, true);
    EXPECT_EQ(sink.in(0), a.out(0));

    link(b, 0, sink, 0);
    sink.processAsSink(4, true);
    EXPECT_EQ(sink.in(0), sink.ownIn(0));
    EXPECT_EQ(sink.in(0)[127], 1.25);

    unlink(a, 0, sink, 0);
    sink.processAsSink(5, true);
    EXPECT_EQ(sink.in(0), b.out(0));
    unlink(b, 0, sink, 0);
    sink.processAsSink(6, true);
    EXPECT_EQ(sink.in(0), settings.silentBlock);
}

// Sums run several samples at a time; they must cover exactly the block, in cable order.
TEST_F(DorvelPullPathTest, SumsCoverEveryBlockSizeInCableOrder) {
    for (const int32_t blockSize : {1, 2, 4, 8, 64, 512}) {
        SCOPED_TRACE(blockSize);
        DSPInfo info{44100, blockSize, 512, 2, 0, false};
        ASSERT_EQ(info.blockSize, static_cast<uint32_t>(blockSize));
        TestModule& sink = make({.sampleIn = 1}, &info);
        const double values[] = {0.1, 0.2, 0.3, 1e16, -1e16};
        for (const double value : values) link(constant(value, &info), 0, sink, 0);
        sink.processAsSink(1, true);
        const double expected = (((0.1 + 0.2) + 0.3) + 1e16) + -1e16;
        for (int32_t k = 0; k < blockSize; ++k) ASSERT_EQ(sink.in(0)[k], expected) << k;
        modules.clear();  // before info goes
    }
}

}  // namespace
}  // namespace quorel::test
