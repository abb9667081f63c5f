#include <gtest/gtest.h>

#include "modules/control/KeyStroke.h"
#include "modules/control/LogicGate.h"
#include "tests/modules/ModuleHarness.h"

namespace quorel {
namespace {

using namespace test::harness;

TEST(LogicGate, OperatorTable) {
    Bench rig;
    auto m = rig.make<LogicGate>();
    struct Case {
        int32_t op;
        double left, right;
        bool result;
    };
    const Case cases[] = {
        {0, 1, 2, true},   {0, 2, 2, false},   {1, 2, 2, true},   {2, 3, 2, true},   {3, 2, 2, true},
        {4, 2, 2, true},   {5, 2, 2, false},   {6, 0.5, -3, true}, {6, 0.5, 0, false}, {7, 0, 0, false},
        {7, 0, -1, true},  {8, 1, 2, true},    {8, 1, 1, false},  {8, 0, 0, false},  {9, 1, 1, false},
        {9, 0, 1, true},   {10, 0, 0, true},   {10, 0, 1, false}, {11, 0, 0, true},  {11, 1, 2, false},
        {11, 3, 3, true},
    };
    for (const Case& c : cases) {
        edit(*m, LogicGate::idOperator, c.op);
        m->feed(0, constant(c.left));
        m->feed(1, constant(c.right));
        m->feed(2, constant(10.0));
        m->feed(3, constant(-10.0));
        m->process();
        EXPECT_EQ(m->out(0, blockLength), constant(c.result ? 10.0 : -10.0)) << c.op << " " << c.left << " " << c.right;
        for (uint32_t i = 0; i < 4; ++i) m->inValue(i) = i == 0 ? c.left : i == 1 ? c.right : i == 2 ? 10.0 : -10.0;
        m->processDiscrete();
        EXPECT_EQ(m->outValue(0), c.result ? 10.0 : -10.0);
    }
    // The value inputs are signals, passed sample by sample.
    edit(*m, LogicGate::idOperator, 0);
    m->feed(0, ramp(blockLength));
    m->feed(1, constant(32.5));
    m->feed(2, ramp(blockLength));
    m->process();
    const Signal out = m->out(0, blockLength);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[31], 32.0);
    EXPECT_EQ(out[32], -10.0);
}

TEST(LogicGate, TheOperatorRenamesTheModule) {
    Bench rig;
    auto m = rig.make<LogicGate>();
    const size_t before = rig.renames();
    change(*m, LogicGate::idOperator, 3.0);
    EXPECT_EQ(rig.lastRename(), ">=");
    change(*m, LogicGate::idOperator, 6.0);
    EXPECT_EQ(rig.lastRename(), "And");
    m->parameterChanged(-1, nullptr);
    EXPECT_EQ(rig.renames(), before + 2);
    RoundTrip trip;
    roundTrip(trip, "com.quorel.LogicGate", {{LogicGate::idOperator, 9.0}});
}

TEST(KeyStroke, PressesAndReleasesAsSamples) {
    Bench rig;
    auto m = rig.make<KeyStroke>();
    auto block = [&] {
        m->process();
        std::vector<std::array<double, 3>> changes;
        for (uint32_t s = 0; s < blockLength; ++s) {
            std::array<double, 3> at{m->out(0, blockLength)[s], m->out(1, blockLength)[s], m->out(2, blockLength)[s]};
            if (at[1] != 0.0 || at[2] != 0.0) changes.push_back(at);
            else EXPECT_EQ(at[0], 0.0);
        }
        return changes;
    };
    using Rows = std::vector<std::array<double, 3>>;
    m->keyEvent('A', true);
    for (int repeat = 0; repeat < 5; ++repeat) m->keyEvent('A', true);  // the system's repeats
    EXPECT_EQ(block(), (Rows{{65, 1, 0}}));
    EXPECT_EQ(block(), Rows{});
    m->keyEvent('A', false);
    EXPECT_EQ(block(), (Rows{{65, 0, 1}}));
    m->keyEvent('Z', true);
    m->keyEvent('A', true);
    EXPECT_EQ(block(), (Rows{{65, 1, 0}, {90, 1, 0}}));  // by code, not by arrival
    m->keyEvent('C', true);
    m->keyEvent('C', false);
    EXPECT_EQ(block(), (Rows{{67, 0, 1}}));
    m->keyEvent(314, true);  // an arrow key
    EXPECT_EQ(block(), (Rows{{0, 1, 0}}));
    m->keyEvent(-5, false);
    EXPECT_EQ(block(), (Rows{{0, 0, 1}}));
}

TEST(KeyStroke, MoreChangesThanSamplesWaitForTheNextBlock) {
    Bench rig{44100, 4};
    auto m = rig.make<KeyStroke>();
    for (int32_t k = 40; k < 50; ++k) m->keyEvent(k, true);
    m->process();
    EXPECT_EQ(m->out(0, 4), (Signal{40, 41, 42, 43}));
    EXPECT_EQ(m->pendingCount(), 6u);
    m->process();
    m->process();
    EXPECT_EQ(m->out(0, 4), (Signal{48, 49, 0, 0}));
    EXPECT_EQ(m->pendingCount(), 0u);
}

}  // namespace
}  // namespace quorel
