#include <gtest/gtest.h>

#include <vector>

#include "modules/audio/Gate.h"
#include "modules/shared/IdleHandOver.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

using namespace test::harness;

TEST(IdleHandOverTest, PublishesTheLatestValueOnceOnTheIdleSide) {
    Bench bench;
    auto gate = bench.make<Gate>();
    IdleHandOver handOver(*gate, {Gate::idGate}, "Gate");
    handOver.post(0, 0.0);
    handOver.post(0, 1.0);
    handOver.post(5, 1.0);  // no such slot: ignored
    EXPECT_EQ(valueOf(*gate, Gate::idGate), 0.0) << "nothing before the idle side runs";
    handOver.onNonGuiIdle();
    EXPECT_EQ(valueOf(*gate, Gate::idGate), 1.0);

    std::vector<std::pair<size_t, double>> published;
    handOver.setPublisher([&](size_t slot, double value) { published.emplace_back(slot, value); });
    handOver.onNonGuiIdle();
    EXPECT_TRUE(published.empty()) << "published once";
    handOver.post(0, 3.0);
    handOver.onNonGuiIdle();
    EXPECT_EQ(published, (std::vector<std::pair<size_t, double>>{{0, 3.0}}));
}

TEST(IdleHandOverTest, ReportsRefusedItemsInOneLine) {
    test::LogCapture log;
    Bench bench;
    auto gate = bench.make<Gate>();
    IdleHandOver handOver(*gate, {}, "Some Module");
    handOver.countRefused();
    handOver.countRefused(2);
    handOver.onNonGuiIdle();
    handOver.onNonGuiIdle();
    const auto errors = log.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Some Module: no room left; 3 items not kept");
}

}  // namespace
}  // namespace quorel
