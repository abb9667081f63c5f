/*
 * Checks how a list of idle listeners turns irregular ticks into notifications at a limited rate.
 * A tick adds the time since the last one, capped at one period, to a running sum; once the sum
 * reaches a period, the listeners are called with it in milliseconds and it returns to zero. Most
 * tests pass tickAt times counted from the list's own last reading, so the results do not depend
 * on how fast the test runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/IdleListenerList.h"

namespace quorel {
namespace {

// Records every notification into a log shared by all listeners of a test.
struct Recorder : GuiIdleListener {
    // The log is held by reference, so it has to be declared before its recorders. Sharing one log
    // is what makes the calling order between listeners visible.
    explicit Recorder(std::vector<std::pair<Recorder*, double>>& log) : log(log) {}
    void onGuiIdle(double elapsedMilliseconds) override { log.emplace_back(this, elapsedMilliseconds); }
    std::vector<std::pair<Recorder*, double>>& log;
};

// The start reading must lie between two readings taken around the constructor, since its exact
// value cannot be known. The field now stays 0 until a first tick.
TEST(IdleListenerList, ConstructionStartsTheClock) {
    const double before = monotonicSeconds();
    IdleListenerList list(60);
    const double after = monotonicSeconds();
    ASSERT_NE(list.timing, nullptr);
    EXPECT_DOUBLE_EQ(list.timing->period, 1.0 / 60.0);
    EXPECT_GE(list.timing->last, before);
    EXPECT_LE(list.timing->last, after);
    EXPECT_EQ(list.timing->accumulated, 0.0);
    EXPECT_EQ(list.timing->delta, 0.0);
    EXPECT_EQ(list.timing->now, 0.0);
    EXPECT_TRUE(list.listeners.empty());
    EXPECT_EQ(list.firstListener, nullptr);
}

TEST(IdleListenerList, TwentyMillisecondTicksNotifyEveryFourthAtFifteenPerSecond) {
    std::vector<std::pair<Recorder*, double>> log;
    Recorder recorder(log);
    IdleListenerList list(15);
    list.listeners.push_back(&recorder);
    double now = list.timing->last;
    std::vector<int> notifiedTicks;
    for (int tick = 1; tick <= 12; ++tick) {
        now += 0.02;
        const size_t before = log.size();
        list.tickAt(now);
        if (log.size() != before) notifiedTicks.push_back(tick);
    }
    // The period is 66.7 ms, so sums of 20, 40 and 60 ms pass silently and 80 ms notifies. The
    // 13.3 ms left over are dropped: carried on, they would bring the second notification at tick
    // 7 instead of 8.
    EXPECT_EQ(notifiedTicks, (std::vector<int>{4, 8, 12}));
    for (const auto& entry : log) EXPECT_NEAR(entry.second, 80.0, 1e-6);
}

TEST(IdleListenerList, StallCountsAsOnePeriod) {
    std::vector<std::pair<Recorder*, double>> log;
    Recorder recorder(log);
    IdleListenerList list(15);
    list.listeners.push_back(&recorder);
    const double start = list.timing->last;
    list.tickAt(start + 0.02);
    // This tick comes a full second after the last one but adds only 66.7 ms. With the 20 ms
    // before it the listener is told 86.7 ms, once, instead of being called for every period
    // missed.
    list.tickAt(start + 1.02);
    EXPECT_NEAR(list.timing->delta, 1.0 / 15.0, 1e-12);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NEAR(log[0].second, 1000.0 * (0.02 + 1.0 / 15.0), 1e-6);
    EXPECT_EQ(list.timing->accumulated, 0.0);
}

TEST(IdleListenerList, ClockNeverRunsBackwards) {
    std::vector<std::pair<Recorder*, double>> log;
    Recorder recorder(log);
    IdleListenerList list(10);
    list.listeners.push_back(&recorder);
    const double start = list.timing->last;
    list.tickAt(start + 0.05);
    // A reading earlier than the last one is replaced by the last one, so it adds no time and does
    // not move the clock back.
    list.tickAt(start - 5.0);
    EXPECT_EQ(list.timing->last, start + 0.05);
    EXPECT_EQ(list.timing->now, start + 0.05);
    EXPECT_EQ(list.timing->delta, 0.0);
    EXPECT_TRUE(log.empty());
    // The step of 60 ms joins the 50 ms already summed, and 110 ms exceeds the period of 100 ms.
    list.tickAt(start + 0.11);  // clear of rounding: start is a large clock reading
    EXPECT_EQ(log.size(), 1u);
}

TEST(IdleListenerList, FirstListenerThenListInOrderDuplicatesIncluded) {
    std::vector<std::pair<Recorder*, double>> log;
    Recorder first(log), a(log), b(log);
    IdleListenerList list(20);
    list.firstListener = &first;
    appendIfNotNull(list.listeners, &a);
    // Appending null leaves the list as it is, so three entries remain after four calls.
    appendIfNotNull(list.listeners, static_cast<Recorder*>(nullptr));
    appendIfNotNull(list.listeners, &b);
    appendIfNotNull(list.listeners, &a);
    ASSERT_EQ(list.listeners.size(), 3u);
    // The period is 50 ms, so a single tick of 60 ms is enough to notify.
    list.tickAt(list.timing->last + 0.06);
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].first, &first);
    EXPECT_EQ(log[1].first, &a);
    EXPECT_EQ(log[2].first, &b);
    // A listener entered twice is called twice, at both of its places.
    EXPECT_EQ(log[3].first, &a);
}

// A window that closes in its own notification takes itself out of the list.
TEST(IdleListenerList, ListenerMayRemoveItselfDuringANotification) {
    struct SelfRemover : GuiIdleListener {
        IdleListenerList* list = nullptr;
        int calls = 0;
        void onGuiIdle(double) override {
            ++calls;
            auto& l = list->listeners;
            for (auto it = l.begin(); it != l.end(); ++it)
                if (*it == this) {
                    // Erasing invalidates the iterator, so the search has to end right here.
                    l.erase(it);
                    break;
                }
        }
    };
    IdleListenerList list(20);
    SelfRemover one, two;
    one.list = two.list = &list;
    list.listeners = {&one, &two};
    list.tickAt(list.timing->last + 0.06);
    EXPECT_EQ(two.calls, 1) << "the listener after one that removed itself is not skipped";
    // Both listeners are gone by now, so a due notification over an empty list must change neither
    // count.
    list.tickAt(list.timing->last + 0.06);
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(two.calls, 1);
    EXPECT_TRUE(list.listeners.empty());
}

TEST(IdleListenerList, RealClockTickDoesNotNotifyBeforeAPeriod) {
    std::vector<std::pair<Recorder*, double>> log;
    Recorder recorder(log);
    IdleListenerList list(0.001);  // one notification every 1000 s
    list.listeners.push_back(&recorder);
    const double before = monotonicSeconds();
    list.tick();
    EXPECT_TRUE(log.empty());
    EXPECT_GE(list.timing->now, before);
    // The sum began at zero and no notification reset it, so after one tick it equals that tick's
    // step.
    EXPECT_EQ(list.timing->accumulated, list.timing->delta);
}

}  // namespace
}  // namespace quorel
