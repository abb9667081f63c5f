/*
 * Feeds constant frames into the magnitude and frequency binary operator modules and checks the
 * arithmetic and the moment at which a newly chosen operator takes effect. A choice is first only
 * pending; it becomes active at the next sync point of the context, or at once when
 * parameterChanged() gets the id -1, as after loading. The helpers use the second way, so the
 * arithmetic tests can call process() without running the clock. The remaining tests cover
 * renaming, layouts and the module's registration with the sync.
 */
#include "modules/spectral/SpectralBinaryOperator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Parameter.h"
#include "tests/spectral/SpectralHarness.h"

namespace quorel {
namespace {

using test::spectral::Bench;
using test::spectral::Frame;
using test::spectral::Open;

// The values are written straight into the operator parameter, so their order has to match the
// module's own numbering; SUM, at 0, is also the operator the sync test expects before any change.
enum : int32_t { SUM, DIFF, MUL, DIV, MIN, MAX };

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const float justBelowLimit = static_cast<float>(5e-10);  // the float nearest 5e-10 lies below it
const float justAboveLimit = std::nextafter(justBelowLimit, 1.0f);

template <class M>
std::unique_ptr<Open<M>> operatorOf(Bench& bench, int32_t op) {
    auto module = bench.make<M>();
    Parameter* parameter = module->getParameter(SpectralBinaryOperator::idOperator);
    parameter->setValue(static_cast<double>(op));
    module->parameterChanged(-1, nullptr);  // as after loading: active at once
    return module;
}

// One bin through the operator; the same on both twins.
float apply(int32_t op, float x, float y) {
    Bench bench(44100, 512, 512, 2);
    auto magnitudes = operatorOf<MagBinaryOperator>(bench, op);
    auto frequencies = operatorOf<FrequencyBinaryOperator>(bench, op);
    magnitudes->feedMagnitudes(0, Frame(256, x));
    magnitudes->feedMagnitudes(1, Frame(256, y));
    frequencies->feedFrequencies(0, Frame(256, x));
    frequencies->feedFrequencies(1, Frame(256, y));
    magnitudes->process();
    frequencies->process();
    // One twin is read at the last bin and the other at the first, both in the second frame, so a
    // loop that stops short of either end or handles one frame only shows up here or in the
    // caller's check.
    const float a = magnitudes->magnitudesOut(0, 1)[255];
    const float b = frequencies->frequenciesOut(0, 1)[0];
    EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << a << " " << b;
    return a;
}

TEST(SpectralBinaryOperatorTest, TheSixOperatorsBinByBin) {
    struct Case {
        int32_t op;
        float x, y, z;
    };
    const Case cases[] = {
        {SUM, 1.5f, 2.25f, 3.75f},   {DIFF, 1.5f, 2.25f, -0.75f}, {MUL, 1.5f, 2.25f, 3.375f}, {DIV, 3.0f, 1.5f, 2.0f},
        {MIN, 1.5f, 2.25f, 1.5f},    {MAX, 1.5f, 2.25f, 2.25f},   {MIN, -4.0f, 0.0f, -4.0f},  {MAX, -4.0f, 0.0f, 0.0f},
        // a missing second input is zeros
        {SUM, 0.7f, 0.0f, 0.7f},     {DIFF, 0.7f, 0.0f, 0.7f},    {MUL, 0.7f, 0.0f, 0.0f},    {DIV, 0.7f, 0.0f, 1.0f},
        {DIV, 0.0f, 0.0f, 1.0f},     {DIV, 0.0f, 2.0f, 0.0f},     {DIFF, 0.0f, 0.7f, -0.7f},
        // the divisor limit, both signs
        {DIV, 2.0f, justBelowLimit, 1.0f},  {DIV, 2.0f, -justBelowLimit, 1.0f},
        {DIV, 2.0f, justAboveLimit, 2.0f / justAboveLimit},
        // ties give input 1's value; a missing number either side gives input 2's
        {MIN, 2.0f, 2.0f, 2.0f},     {MAX, -0.0f, 0.0f, -0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " " << c.x << ", " << c.y);
        const float z = apply(c.op, c.x, c.y);
        EXPECT_EQ(z, c.z);
        // -0.0f == 0.0f holds, so only the sign bit shows that MAX of -0 and 0 returned input 1.
        EXPECT_EQ(std::signbit(z), std::signbit(c.z));
    }
    // A comparison with NaN is false and so falls to input 2: MIN of 1 and NaN is NaN, but MIN of
    // NaN and 1 is 1.
    for (int32_t op : {MIN, MAX}) {
        EXPECT_TRUE(std::isnan(apply(op, 1.0f, nan)));
        EXPECT_EQ(apply(op, nan, 1.0f), 1.0f);
    }
    EXPECT_TRUE(std::isnan(apply(DIV, 1.0f, nan))) << "a divisor that is no number divides";
}

TEST(SpectralBinaryOperatorTest, AnOperatorChangeWaitsForTheNextSyncPoint) {
    struct Case {
        int32_t block;
        int32_t period;
    };
    // The period is the hop of 256 samples counted in blocks, at least 1: 256 / 64 = 4, 256 / 128
    // = 2, and a block of 512 already holds two hops.
    for (const Case& c : {Case{64, 4}, Case{512, 1}, Case{128, 2}}) {
        SCOPED_TRACE(c.block);
        Bench bench(44100, c.block, 512, 2);
        ASSERT_EQ(bench.context.sync->getPeriod(), c.period);
        auto module = bench.make<MagBinaryOperator>();
        module->feedMagnitudes(0, Frame(256, 2.0f));
        module->feedMagnitudes(1, Frame(256, 3.0f));
        // Right after a sync point.
        for (int b = 0; b < c.period; ++b) bench.run({module.get()});
        test::harness::change(*module, SpectralBinaryOperator::idOperator, MUL);
        std::vector<float> seen;
        for (int b = 0; b < c.period + 1; ++b) {
            bench.run({module.get()});
            seen.push_back(module->magnitudesOut(0, 0)[0]);
        }
        // The sync point comes after the last block of a period has been processed, so a whole
        // period still gives 2 + 3 = 5 and the block after it 2 * 3 = 6; with blocks of 64 that is
        // 5, 5, 5, 5, 6.
        std::vector<float> expected(c.period, 5.0f);
        expected.push_back(6.0f);
        EXPECT_EQ(seen, expected);
    }
}

TEST(SpectralBinaryOperatorTest, ChoosingAnOperatorRenamesTheModuleButLoadingDoesNot) {
    Bench bench(44100, 512, 512, 2);
    auto module = bench.make<FrequencyBinaryOperator>();
    EXPECT_EQ(module->getName(), "Frequency Binary Operator");
    test::harness::change(*module, SpectralBinaryOperator::idOperator, MIN);
    EXPECT_EQ(bench.context.count(InstanceEvent::renameModule), 1u);
    module->parameterChanged(-1, nullptr);
    EXPECT_EQ(bench.context.count(InstanceEvent::renameModule), 1u);
    EXPECT_EQ(module->getActiveOperator(), MIN);

    // Operators from outside the range stay inside the table.
    Parameter* parameter = module->getParameter(SpectralBinaryOperator::idOperator);
    parameter->setValue(40.0);
    module->parameterChanged(SpectralBinaryOperator::idOperator, parameter);
    EXPECT_EQ(module->getPendingOperator(), MAX);
}

TEST(SpectralBinaryOperatorTest, ALoadedLayoutProcessesItsOperatorAtOnceAndKeepsItsName) {
    test::harness::RoundTrip trip;
    Dorvel* loaded = trip.run("com.quorel.MagBinaryOperator", [](Dorvel& module) {
        // The name is applied after the operator, since choosing an operator asks for a rename of
        // its own.
        test::harness::change(module, SpectralBinaryOperator::idOperator, MAX);
        module.applyName("Louder of two");
    });
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getName(), "Louder of two");
    EXPECT_EQ(static_cast<SpectralBinaryOperator*>(loaded)->getActiveOperator(), MAX);
}

// One entry per sync whatever the order of the calls; none left when the module goes.
TEST(SpectralBinaryOperatorTest, RegistersOncePerSyncAndLeavesItWhenDestroyed) {
    Bench bench(44100, 64, 512, 2);
    auto module = bench.make<MagBinaryOperator>();
    EXPECT_EQ(bench.context.sync->listenerCount(), 1u);
    module->dspInfoChanged();  // a settings change that skipped the reset
    EXPECT_EQ(bench.context.sync->listenerCount(), 1u);
    test::harness::change(*module, SpectralBinaryOperator::idOperator, DIFF);
    bench.change({module.get()}, 48000, 128, 1024, 4);
    EXPECT_EQ(bench.context.sync->listenerCount(), 1u) << "the new sync";
    EXPECT_EQ(module->getPendingOperator(), DIFF);
    module->feedMagnitudes(0, Frame(512, 1.0f));
    module->feedMagnitudes(1, Frame(512, 0.25f));
    // Two blocks reach the sync point and the third uses the operator: 1 - 0.25 = 0.75, where the
    // sum would be 1.25.
    for (int b = 0; b < 3; ++b) bench.run({module.get()});  // a period of 2 blocks
    EXPECT_EQ(module->magnitudesOut(0, 0)[0], 0.75f) << "the new sync applied the operator";
    module.reset();
    EXPECT_EQ(bench.context.sync->listenerCount(), 0u);
    // Sync points pass with the module gone; an entry left behind would call a destroyed object.
    for (int b = 0; b < 4; ++b) bench.run({});
}

}  // namespace
}  // namespace quorel
