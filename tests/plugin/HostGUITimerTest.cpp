#include "plugin/HostGUITimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace quorel {
namespace {

struct Recorder : GuiIdleListener {
    explicit Recorder(std::vector<std::pair<Recorder*, double>>& sink) : calls(sink) {}
    void onGuiIdle(double elapsed) override {
        calls.emplace_back(this, elapsed);
        if (action) action();
    }
    std::vector<std::pair<Recorder*, double>>& calls;
    std::function<void()> action;
};

struct NonGuiCounter : NonGuiIdleListener {
    void onNonGuiIdle() override { ++count; }
    int count = 0;
};

// A started timer whose two pacings are aligned at `base` (one far-away tick resets both).
class HostGUITimerTest : public testing::Test {
protected:
    void SetUp() override {
        timer.start();
        base = monotonicSeconds() + 100.0;
        timer.tickAt(base);
        calls.clear();
    }
    void tickAfter(double seconds) { timer.tickAt(base + seconds); }

    HostGUITimer timer;
    double base = 0.0;
    std::vector<std::pair<Recorder*, double>> calls;
};

TEST(RectifyTick, PacesClampsAndNeverRunsBackwards) {
    TimerRectifier pacing;
    pacing.period = 0.1;
    pacing.last = 10.0;
    double elapsed = 0.0;
    EXPECT_FALSE(rectifyTick(pacing, 10.05, elapsed));
    EXPECT_FALSE(rectifyTick(pacing, 9.0, elapsed));  // earlier reading: no time passed
    EXPECT_DOUBLE_EQ(pacing.last, 10.05);
    EXPECT_NEAR(pacing.accumulated, 0.05, 1e-12);
    ASSERT_TRUE(rectifyTick(pacing, 12.0, elapsed));  // a stall counts as one period
    EXPECT_NEAR(elapsed, 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(pacing.accumulated, 0.0);
}

TEST_F(HostGUITimerTest, TwentyMillisecondBeatsNotifyEveryFourthWithEightyMilliseconds) {
    Recorder listener(calls);
    timer.addGuiIdleListener(&listener);
    for (int k = 1; k <= 12; ++k) {
        tickAfter(0.02 * k);
        EXPECT_EQ(calls.size(), static_cast<size_t>(k / 4)) << "beat " << k;
    }
    for (auto& [who, elapsed] : calls) EXPECT_NEAR(elapsed, 80.0, 1e-6);
}

TEST_F(HostGUITimerTest, StallIsReportedAsLessThanTwoPeriods) {
    Recorder listener(calls);
    timer.addGuiIdleListener(&listener);
    tickAfter(0.04);
    tickAfter(2.04);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_LT(calls[0].second, 133.34);
    EXPECT_NEAR(calls[0].second, 40.0 + 1000.0 / 15.0, 1e-6);
}

TEST_F(HostGUITimerTest, PrimaryListenerComesFirstThenTheListInOrder) {
    Recorder primary(calls), first(calls), second(calls);
    timer.setPrimaryGuiListener(&primary);
    timer.addGuiIdleListener(&first);
    timer.addGuiIdleListener(&second);
    timer.addGuiIdleListener(&first);  // duplicates are called once per entry
    tickAfter(0.1);
    std::vector<Recorder*> order;
    for (auto& call : calls) order.push_back(call.first);
    EXPECT_EQ(order, (std::vector<Recorder*>{&primary, &first, &second, &first}));
    EXPECT_EQ(timer.getPrimaryGuiListener(), &primary);
    timer.setPrimaryGuiListener(nullptr);
    EXPECT_TRUE(timer.removeGuiIdleListener(&first));
    calls.clear();
    tickAfter(0.2);
    order.clear();
    for (auto& call : calls) order.push_back(call.first);
    EXPECT_EQ(order, (std::vector<Recorder*>{&second, &first}));
}

// Listeners changing the list in their own call: nobody still listed is skipped, nobody removed
// is called, and additions wait for the next notification.
TEST_F(HostGUITimerTest, ListenersMayAddAndRemoveListenersDuringTheWalk) {
    Recorder selfRemover(calls), next(calls), victim(calls), added(calls), last(calls);
    selfRemover.action = [&] {
        timer.removeGuiIdleListener(&selfRemover);
        timer.removeGuiIdleListener(&victim);
    };
    next.action = [&] {
        timer.addGuiIdleListener(&added);
        next.action = nullptr;
    };
    for (Recorder* r : {&selfRemover, &next, &victim, &last}) timer.addGuiIdleListener(r);
    tickAfter(0.1);
    std::vector<Recorder*> order;
    for (auto& call : calls) order.push_back(call.first);
    EXPECT_EQ(order, (std::vector<Recorder*>{&selfRemover, &next, &last}));

    calls.clear();
    tickAfter(0.2);
    order.clear();
    for (auto& call : calls) order.push_back(call.first);
    EXPECT_EQ(order, (std::vector<Recorder*>{&next, &last, &added}));
}

TEST_F(HostGUITimerTest, NonGuiListenersAreFlushedTenTimesASecond) {
    NonGuiCounter counter;
    timer.addNonGuiIdleListener(&counter);
    for (int k = 1; k <= 50; ++k) tickAfter(0.0201 * k);  // a hair over 20 ms: no rounding luck
    EXPECT_EQ(counter.count, 10);
    EXPECT_TRUE(timer.removeNonGuiIdleListener(&counter));
    EXPECT_FALSE(timer.removeNonGuiIdleListener(&counter));
}

TEST_F(HostGUITimerTest, HostIdleBeatsAtMostEveryTwentyMilliseconds) {
    Recorder listener(calls);
    timer.addGuiIdleListener(&listener);
    // Idle calls every 5 ms for 200 ms: only the 20 ms beats count, so 2-3 notifications of ~80 ms.
    for (int k = 1; k <= 40; ++k) timer.idleAt(base + 0.005 * k);
    ASSERT_FALSE(calls.empty());
    EXPECT_LE(calls.size(), 3u);
    for (auto& call : calls) EXPECT_GE(call.second, 1000.0 / 15.0 - 1e-6);
}

TEST_F(HostGUITimerTest, BeatReachedFromInsideAListenerDoesNothing) {
    Recorder pumping(calls);
    int nested = 0;
    pumping.action = [&] {
        ++nested;
        timer.tickAt(base + 5.0);  // the listener pumps the host's event loop
    };
    timer.addGuiIdleListener(&pumping);
    tickAfter(0.1);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(HostGUITimer, ListenerAddedBeforeTheStartIsNeverCalled) {
    std::vector<std::pair<Recorder*, double>> calls;
    Recorder early(calls);
    NonGuiCounter counter;
    HostGUITimer timer;
    EXPECT_EQ(timer.getGuiIdleListeners(), nullptr);
    EXPECT_EQ(timer.getNonGuiIdleBroadcaster(), nullptr);
    timer.addGuiIdleListener(&early);
    timer.addNonGuiIdleListener(&counter);
    timer.tickAt(monotonicSeconds() + 10.0);  // an unstarted timer does nothing
    timer.start();
    timer.tickAt(monotonicSeconds() + 20.0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(counter.count, 0);
    EXPECT_TRUE(timer.isStarted());
}

}  // namespace
}  // namespace quorel
