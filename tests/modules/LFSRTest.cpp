#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "modules/control/LFSR.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using test::harness::Bench;
using test::harness::blockLength;
using Register = test::harness::Opened<LFSR>;

class LFSRTest : public ::testing::Test {
protected:
    template <class T>
    void set(Dorvel& module, int32_t id, T value) {
        Parameter* parameter = module.getParameter(id);
        ASSERT_NE(parameter, nullptr);
        module.setParameterValue(parameter, value);
        module.parameterChanged(id, parameter);
    }
    // One sample step; returns the 32 outputs of that sample.
    template <class R>
    std::vector<double> tick(R& r, double period, double reset = 0.0) {
        r.inValue(0) = period;
        r.inValue(1) = reset;
        r.processDiscrete();
        std::vector<double> out(32);
        for (uint32_t j = 0; j < 32; ++j) out[j] = r.outValue(j);
        return out;
    }
    Bench bench;
};

TEST_F(LFSRTest, PortsAndParametersCarryTheirNames) {
    auto r = bench.make<LFSR>();
    ASSERT_EQ(r->inputs().size(), 2u);
    ASSERT_EQ(r->outputs().size(), 32u);
    EXPECT_EQ(r->inputs()[0].name, "Period [1, ...] in samples");
    EXPECT_EQ(r->inputs()[1].name, "Reset Trigger");
    EXPECT_EQ(r->outputs()[0].name, "Current LFSR bit  0");
    EXPECT_EQ(r->outputs()[31].name, "Current LFSR bit  31");
    EXPECT_EQ(r->getParameter(7)->getName(), "Tap Active  7");
    EXPECT_EQ(r->getParameter(12)->getName(), "Tap Active 12");
    EXPECT_EQ(r->getParameter(LFSR::idLeftResetValue)->getName(), "LeftResetVal");
    EXPECT_TRUE(r->hasFlags(Dorvel::flagValueSignal));
}

TEST_F(LFSRTest, DefaultsShiftTheSeedDownAndEmptyAfterThirtyTwoClocks) {
    auto r = bench.make<LFSR>();
    EXPECT_EQ(tick(*r, 1), std::vector<double>(32, 0.0));  // first clock happens in this sample
    std::vector<double> afterFirst = tick(*r, 1);
    EXPECT_EQ(afterFirst[31], 0.0);
    EXPECT_EQ(afterFirst[30], 1.0);
    for (int k = 0; k < 40; ++k) tick(*r, 1);
    EXPECT_EQ(r->getState(), 0u);
    EXPECT_EQ(tick(*r, 1), std::vector<double>(32, 0.0));
}

TEST_F(LFSRTest, TwoTapsOfAFourBitRegisterRunAMaximalSequenceShownOneSampleLate) {
    auto r = bench.make<LFSR>();
    set(*r, 0, true);
    set(*r, 1, true);
    set(*r, LFSR::idLength, 4);
    tick(*r, 1);
    std::set<uint32_t> seen;
    std::vector<uint32_t> states;
    for (int k = 0; k < 15; ++k) {
        states.push_back(r->getState());
        seen.insert(r->getState());
        std::vector<double> out = tick(*r, 1);
        for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(out[j], ((states.back() >> j) & 1u) ? 1.0 : 0.0) << k;
        for (uint32_t j = 3; j < 32; ++j) EXPECT_EQ(out[j], 0.0);
    }
    EXPECT_EQ(seen.size(), 15u);
    EXPECT_EQ(seen.count(0u), 0u);
    EXPECT_EQ(r->getState(), states.front());  // the period is 15
}

// Right-shifting tap sets whose feedback polynomial is primitive: the register visits every
// non-zero state once per period of 2^L - 1 clocks.
struct MaximalCase {
    int32_t length;
    std::vector<int32_t> taps;
};

TEST_F(LFSRTest, PrimitiveTapSetsRunThroughEveryNonZeroState) {
    const MaximalCase cases[] = {{2, {0, 1}}, {3, {0, 1}}, {4, {0, 1}}, {5, {0, 2}}, {7, {0, 1}},
                                 {8, {0, 2, 3, 4}}, {10, {0, 3}}};
    for (const MaximalCase& c : cases) {
        SCOPED_TRACE(c.length);
        auto r = bench.make<LFSR>();
        for (int32_t t : c.taps) set(*r, t, true);
        set(*r, LFSR::idLength, c.length);
        tick(*r, -1);  // takes the new setup without a clock
        const uint32_t seed = r->getState();
        EXPECT_EQ(seed, 1u << (c.length - 1));
        const uint32_t period = (1u << c.length) - 1;
        std::set<uint32_t> seen;
        for (uint32_t k = 0; k < period; ++k) {
            seen.insert(r->getState());
            tick(*r, 1);
            ASSERT_EQ(r->getState() >> c.length, 0u) << "no bit above the register";
        }
        EXPECT_EQ(seen.size(), period);
        EXPECT_EQ(seen.count(0u), 0u);
        EXPECT_EQ(r->getState(), seed);
    }
}

// d = period input, then how many clocks a run of samples gives.
struct PeriodCase {
    double period;
    int samples;
    int clocks;
};

TEST_F(LFSRTest, PeriodZeroClocksEverySampleEvenOnAFreshModuleAndNegativeStops) {
    const PeriodCase cases[] = {{0, 8, 8}, {0.9, 8, 8}, {-0.5, 8, 8}, {1, 8, 8}, {2, 8, 4},
                                {3.7, 9, 3}, {-1, 8, 0}, {-5, 8, 0}};
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.period);
        auto r = bench.make<LFSR>();  // default seed 1 << 31, no tap: every clock halves the state
        for (int i = 0; i < c.samples; ++i) tick(*r, c.period);
        EXPECT_EQ(r->getState(), 0x80000000u >> c.clocks);
    }
}

TEST_F(LFSRTest, APeriodBelowTheCountRestartsTheCount) {
    auto r = bench.make<LFSR>();
    for (int i = 0; i < 5; ++i) tick(*r, 10);  // counter 5
    EXPECT_EQ(r->getState(), 0x80000000u);
    tick(*r, 3);  // count restarts at 0, then 1
    tick(*r, 3);
    EXPECT_EQ(r->getState(), 0x80000000u);
    tick(*r, 3);
    EXPECT_EQ(r->getState(), 0x40000000u);
}

TEST_F(LFSRTest, AResetReloadsAndClocksInTheSameSample) {
    auto r = bench.make<LFSR>();
    for (int i = 0; i < 4; ++i) tick(*r, 1);
    EXPECT_EQ(r->getState(), 0x08000000u);
    tick(*r, 1, 0.5);
    EXPECT_EQ(r->getState(), 0x40000000u);
    tick(*r, 1, 1.0);  // level-triggered: acts again
    EXPECT_EQ(r->getState(), 0x40000000u);
    tick(*r, 1, 0.0);
    EXPECT_EQ(r->getState(), 0x20000000u);
}

TEST_F(LFSRTest, EveryParameterChangeReloadsAndClearsTheOutputs) {
    for (int32_t id : {5, LFSR::idLength, LFSR::idDirection, LFSR::idLeftResetValue}) {
        SCOPED_TRACE(id);
        auto r = bench.make<LFSR>();
        for (int i = 0; i < 3; ++i) tick(*r, 1);
        if (id == 5) set(*r, id, true);
        else if (id == LFSR::idLength) set(*r, id, 8);
        else if (id == LFSR::idDirection) set(*r, id, 0);
        else set(*r, id, 77.0);
        EXPECT_EQ(tick(*r, 2), std::vector<double>(32, 0.0));
        const uint32_t seed = id == LFSR::idLength ? 0x80u : 0x80000000u;
        EXPECT_EQ(r->getState(), seed);
    }
}

TEST_F(LFSRTest, ShiftingLeftStartsFromTheLeftResetValue) {
    auto r = bench.make<LFSR>();
    set(*r, LFSR::idDirection, 1);
    tick(*r, 1);
    std::vector<double> out = tick(*r, 1);
    for (uint32_t j = 0; j < 32; ++j) EXPECT_EQ(out[j], (j >= 4 && j <= 23) ? 1.0 : 0.0) << j;
    // A tap at bit 4 feeds 1 back into bit 0, which shows on output 1 one clock later.
    set(*r, 4, true);
    tick(*r, 1);
    EXPECT_EQ(r->getState(), (0x7FFFF8u << 1) | 1u);
    out = tick(*r, 1);
    EXPECT_EQ(out[0], 0.0);  // taken before the feedback entered
    EXPECT_EQ(out[1], 0.0);
    out = tick(*r, 1);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0);
}

TEST_F(LFSRTest, BlockAndOneSampleStepsAgree) {
    auto block = bench.make<LFSR>();
    auto single = bench.make<LFSR>();
    for (auto* r : {block.get(), single.get()}) {
        set(*r, 0, true);
        set(*r, 3, true);
        set(*r, LFSR::idLength, 5);
    }
    std::vector<double> period(blockLength), reset(blockLength, 0.0);
    for (uint32_t i = 0; i < blockLength; ++i) period[i] = 1 + (i / 16) % 3;
    reset[40] = 1.0;
    block->feed(0, period);
    block->feed(1, reset);
    block->process();
    for (uint32_t i = 0; i < blockLength; ++i) {
        std::vector<double> out = tick(*single, period[i], reset[i]);
        for (uint32_t j = 0; j < 32; ++j) ASSERT_EQ(block->outBlock(j)[i], out[j]) << i << " " << j;
    }
}

// A register whose next setup write can be held half done, as a writer thread that lost the
// processor in the middle of it would leave it.
class HeldRegister : public LFSR {
public:
    Parameter* getParameter(int32_t id) override {
        if (id == tapCount - 1 && hold.exchange(false)) {
            entered.set_value();
            released.wait();
        }
        return LFSR::getParameter(id);
    }
    std::atomic<bool> hold{false};
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

TEST_F(LFSRTest, AChangeDuringAnotherWriteNeitherWaitsNorGetsLost) {
    auto r = bench.make<HeldRegister>();
    tick(*r, -1);
    r->hold = true;
    std::thread window([&] { set(*r, 0, true); });
    r->entered.get_future().wait();
    // The audio thread (automation) changes Length while the window's write is half done: it
    // returns at once, and the step keeps running with the last complete setup.
    set(*r, LFSR::idLength, 4);
    set(*r, 1, true);
    tick(*r, -1);
    EXPECT_EQ(r->getLength(), 32);
    EXPECT_EQ(r->getState(), 0x80000000u);
    r->release.set_value();
    window.join();
    // The window's writer wrote again with both late changes.
    tick(*r, -1);
    EXPECT_EQ(r->getLength(), 4);
    EXPECT_EQ(r->getState(), 0x8u);
    std::set<uint32_t> seen;
    for (int k = 0; k < 15; ++k) {
        seen.insert(r->getState());
        tick(*r, 1);
    }
    EXPECT_EQ(seen.size(), 15u) << "taps 0 and 1 both took effect";
}

// The instance's event queue takes posts from any thread; the recording one of the bench does not.
struct SharedContext : test::FakeContext {
    void pushEvent(int32_t kind, const InstanceEvent* record) override {
        std::lock_guard<std::mutex> guard(lock);
        FakeContext::pushEvent(kind, record);
    }
    std::mutex lock;
};

TEST_F(LFSRTest, ConcurrentWritersLeaveTheLastValues) {
    SharedContext context;
    auto r = std::make_unique<Register>();
    r->setContext(&context);
    ASSERT_TRUE(r->init(&context, &bench.settings));
    std::thread window([&] {
        for (int k = 0; k < 2000; ++k) set(*r, 3, k % 2 == 0);
    });
    for (int k = 0; k < 2000; ++k) {
        set(*r, LFSR::idLength, 2 + k % 30);
        tick(*r, 1);
        // A right-shifting register never holds a bit at or above its length.
        ASSERT_EQ(static_cast<uint64_t>(r->getState()) >> r->getLength(), 0u);
    }
    window.join();
    set(*r, LFSR::idDirection, 0);  // reloads with what the parameters hold now
    tick(*r, -1);
    EXPECT_EQ(r->getLength(), 2 + 1999 % 30);
    EXPECT_EQ(r->getState(), 1u << (r->getLength() - 1));
    for (int k = 0; k < 40; ++k) tick(*r, 1);
    EXPECT_EQ(r->getState(), 0u) << "the tap at bit 3 ended off, and a tap above the length reads 0";
}

TEST_F(LFSRTest, ComesFromTheRegistryAndSurvivesALayoutRoundTrip) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.LFSR", [](Dorvel& module) {
        module.setParameter(2, "1");
        module.setParameter(LFSR::idLength, "7");
        module.setParameter(LFSR::idDirection, "1");
        module.setParameter(LFSR::idLeftResetValue, "12345");
    });
    ASSERT_NE(loaded, nullptr);
    auto* r = dynamic_cast<LFSR*>(loaded);
    ASSERT_NE(r, nullptr);
    bool tap = false;
    r->getParameter(2)->getValue(tap);
    EXPECT_TRUE(tap);
    int32_t value = 0;
    r->getParameter(LFSR::idLength)->getValue(value);
    EXPECT_EQ(value, 7);
    r->getParameter(LFSR::idDirection)->getValue(value);
    EXPECT_EQ(value, 1);
    r->getParameter(LFSR::idLeftResetValue)->getValue(value);
    EXPECT_EQ(value, 12345);
}

}  // namespace
}  // namespace quorel
