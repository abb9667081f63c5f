/*
 * Feeds short blocks to a two-input convolver module and compares both outputs with convolutions
 * worked out by hand or by direct summation. The first halves of the two input blocks are
 * convolved into output 0, the second halves into output 1. Two halves of n/2 samples give n - 1
 * results, so the last sample of each output block is zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "modules/control/TimeDomainConvolver.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using test::harness::Opened;

struct Convolver {
    explicit Convolver(int32_t blockSize) : bench(44100, blockSize), module(bench.make<TimeDomainConvolver>()) {}
    // Declared before the module because members are initialised in this order and the module is
    // made from the bench.
    test::harness::Bench bench;
    std::unique_ptr<Opened<TimeDomainConvolver>> module;

    void run(const std::vector<double>& a, const std::vector<double>& b) {
        module->feed(0, a);
        module->feed(1, b);
        module->process();
    }
};

TEST(TimeDomainConvolverTest, HalvesOfTheBlockAreConvolvedApart) {
    struct Case {
        std::vector<double> in1, in2, out1, out2;
    };
    // In the third case the second halves {0.5, 2} and {-4, 1} give 0.5 * -4 = -2, then 0.5 * 1 +
    // 2 * -4 = -7.5, then 2 * 1 = 2.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 1, 0, 0}, {1, 3, 2, 0}, {0, 0, 0, 0}},
        {{0, 0, 1, 1}, {0, 0, 2, 3}, {0, 0, 0, 0}, {2, 5, 3, 0}},
        {{1, -1, 0.5, 2}, {3, 2, -4, 1}, {3, -1, -2, 0}, {-2, -7.5, 2, 0}},
    };
    Convolver c(4);
    for (const Case& k : cases) {
        c.run(k.in1, k.in2);
        EXPECT_EQ(c.module->out(0, 4), k.out1);
        EXPECT_EQ(c.module->out(1, 4), k.out2);
    }
}

TEST(TimeDomainConvolverTest, EveryBlockStandsAloneAndEndsInZero) {
    Convolver c(64);
    std::vector<double> a(64), b(64);
    for (size_t i = 0; i < 64; ++i) {
        a[i] = 0.25 * static_cast<double>(i % 7) - 0.5;
        b[i] = 1.0 / static_cast<double>(i + 1);
    }
    c.run(a, b);
    const std::vector<double> first1 = c.module->out(0, 64), first2 = c.module->out(1, 64);
    EXPECT_EQ(first1[63], 0.0);
    EXPECT_EQ(first2[63], 0.0);
    // The full convolution of each half: y1[k] = sum of a[i] b[k - i] over the first halves.
    for (size_t k = 0; k < 63; ++k) {
        double expected = 0.0;
        // The test k >= i comes first because both are unsigned: k - i would wrap round for i > k.
        for (size_t i = 0; i < 32; ++i)
            if (k >= i && k - i < 32) expected += a[i] * b[k - i];
        EXPECT_DOUBLE_EQ(first1[k], expected) << k;
    }
    // A loud, different block in between would disturb the exact comparison below if any state
    // survived it.
    c.run(std::vector<double>(64, 3.0), std::vector<double>(64, -2.0));
    c.run(a, b);
    EXPECT_EQ(c.module->out(0, 64), first1) << "nothing of an earlier block carries over";
    EXPECT_EQ(c.module->out(1, 64), first2);
}

TEST(TimeDomainConvolverTest, OneSampleBlockLeavesTheOutputsAlone) {
    Convolver c(1);
    // Neither marker equals 0 or the product 2 * 3 = 6, so clearing or convolving would show.
    c.module->outBlock(0)[0] = 7.0;
    c.module->outBlock(1)[0] = -7.0;
    c.run({2.0}, {3.0});
    EXPECT_EQ(c.module->outBlock(0)[0], 7.0);
    EXPECT_EQ(c.module->outBlock(1)[0], -7.0);
}

TEST(TimeDomainConvolverTest, NoWindowNoPresetsAndALayoutRoundTrip) {
    Convolver c(4);
    EXPECT_EQ(c.module->getUIKind(), Dorvel::uiNone);
    EXPECT_FALSE(c.module->hasFlags(Dorvel::flagPresets));
    EXPECT_FALSE(c.module->hasFlags(Dorvel::flagRandomizeParameters));
    EXPECT_EQ(c.module->getName(), "Time-Domain Convolver");

    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.TimeDomainConvolver", [](Dorvel& module) { module.setMode(1, false); });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getPortCount(portInput, portSample), 2u);
    EXPECT_EQ(loaded->getPortCount(portOutput, portSample), 2u);
    EXPECT_EQ(loaded->getMode(), 1u);
}

}  // namespace
}  // namespace quorel
