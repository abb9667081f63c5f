#include "plugin/HostGUITimer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorel {
namespace {

// Several recorders append to one shared list, which makes the order between listeners visible.
// The list is held by reference and must outlive them.
struct Recorder : GuiIdleListener {
    explicit Recorder(std::vector<std::pair<Recorder*, double>>& sink) : calls(sink) {}
    void onGuiIdle(double elapsed) override {
        calls.emplace_back(this, elapsed);
        // The call is recorded before the action runs, so it is counted even when the action
        // changes the list or ticks again. An empty function must not be called, hence the test.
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
        // Lying 100 seconds ahead of the real clock, the base is later than any reading start()
        // took. An earlier reading would count as no time passed.
        base = monotonicSeconds() + 100.0;
        timer.tickAt(base);
        calls.clear();
    }
    // The offset is from the base, not from the last tick: 0.1 followed by 0.2 moves the clock on
    // by 0.1 s.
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
    // 0.05 s have passed, half the period: nothing is due, but the time is kept.
    EXPECT_FALSE(rectifyTick(pacing, 10.05, elapsed));
    EXPECT_FALSE(rectifyTick(pacing, 9.0, elapsed));  // earlier reading: no time passed
    EXPECT_DOUBLE_EQ(pacing.last, 10.05);
    EXPECT_NEAR(pacing.accumulated, 0.05, 1e-12);
    // The gap of 1.95 s since 10.05 is cut to one period of 0.1. With the 0.05 kept from before,
    // that makes 0.15, which is reported whole and leaves 0 behind.
    ASSERT_TRUE(rectifyTick(pacing, 12.0, elapsed));  // a stall counts as one period
    EXPECT_NEAR(elapsed, 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(pacing.accumulated, 0.0);
}

TEST_F(HostGUITimerTest, TwentyMillisecondBeatsNotifyEveryFourthWithEightyMilliseconds) {
    Recorder listener(calls);
    timer.addGuiIdleListener(&listener);
    for (int k = 1; k <= 12; ++k) {
        tickAfter(0.02 * k);
        // The period is 1/15 s, about 66.7 ms. Three beats make 60 ms and fall short, the fourth
        // makes 80 and notifies. Integer division follows this: 0 for beats 1 to 3, 1 at beat 4, 3
        // at beat 12.
        EXPECT_EQ(calls.size(), static_cast<size_t>(k / 4)) << "beat " << k;
    }
    for (auto& [who, elapsed] : calls) EXPECT_NEAR(elapsed, 80.0, 1e-6);
}

TEST_F(HostGUITimerTest, StallIsReportedAsLessThanTwoPeriods) {
    Recorder listener(calls);
    timer.addGuiIdleListener(&listener);
    // 40 ms stay below the period and are carried over. The 2 s stall then adds at most one
    // period, so about 106.7 ms are reported.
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
    // Removes only the first matching entry: first, second, first becomes second, first.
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
    // Takes out its own entry and one further on in the middle of the walk. The entries behind
    // move up, yet next must still be called and victim must not.
    selfRemover.action = [&] {
        timer.removeGuiIdleListener(&selfRemover);
        timer.removeGuiIdleListener(&victim);
    };
    // Adds its listener on the first call only; otherwise the list would grow with every
    // notification.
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
    // The period is 0.1 s, and five beats of 20.1 ms make 100.5 ms, so every fifth beat notifies
    // and 50 beats give 10 calls.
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
    // With beats at exactly 20 ms the calls fall at 80 and 160 ms. Rounding can push a beat to the
    // next 5 ms step, so the test sets bounds instead of an exact count.
    ASSERT_FALSE(calls.empty());
    EXPECT_LE(calls.size(), 3u);
    for (auto& call : calls) EXPECT_GE(call.second, 1000.0 / 15.0 - 1e-6);
}

TEST_F(HostGUITimerTest, BeatReachedFromInsideAListenerDoesNothing) {
    Recorder pumping(calls);
    int nested = 0;
    pumping.action = [&] {
        ++nested;
        // Five seconds on, a notification would be due again, so without a guard against re-entry
        // the listener would be called a second time from within its own call.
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
    // Before the start there are no lists to hand out, and the two listeners added below are
    // dropped, not kept for later.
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

// Records which threads beat it, and whether each stood in for the main thread.
struct ThreadRecorder : NonGuiIdleListener {
    void onNonGuiIdle() override {
        std::lock_guard<std::mutex> guard(lock);
        threads.push_back(pthread_self());
        standIns.push_back(MainThreadStandIn::active());
    }
    // Takes the lock itself, so it must not be called by a thread that already holds it; the mutex
    // is not recursive.
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return threads.size();
    }
    std::mutex lock;
    std::vector<pthread_t> threads;
    std::vector<bool> standIns;
};

// Polls until the condition holds or five seconds have passed; the beat needs no idle call.
template <typename Condition>
bool within(Condition condition, const std::function<void()>& meanwhile = [] {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        // Runs on the caller's thread between two checks, which lets a test pump an event loop
        // while it waits.
        meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, in case the condition came true during the final sleep.
    return condition();
}

// The process-wide timer, as the plug-in starts it, with its beat running.
class HeartbeatTest : public testing::Test {
protected:
    void SetUp() override {
        timer = HostGUITimer::instance();
        timer->start();
        // Added after the start, or it would be dropped, and before any beat is started, so the
        // first one is recorded.
        timer->addNonGuiIdleListener(&recorder);
    }
    // The recorder is a fixture member and still exists here, so a beat can't reach a dead
    // listener. The next test gets a new timer.
    void TearDown() override { HostGUITimer::destroy(); }
    HostGUITimer* timer = nullptr;
    ThreadRecorder recorder;
};

TEST_F(HeartbeatTest, WithoutIdleCallsOrAMainLoopTheStandInBeatsTheNonGuiListeners) {
    timer->startBeat();
    ASSERT_TRUE(timer->isBeating());
    ASSERT_TRUE(within([&] { return recorder.count() >= 3; })) << "no beat without idle calls";
    std::lock_guard<std::mutex> guard(recorder.lock);
    for (size_t i = 0; i < recorder.threads.size(); ++i) {
        EXPECT_FALSE(pthread_equal(recorder.threads[i], pthread_self())) << "beat " << i;
        EXPECT_TRUE(recorder.standIns[i]) << "beat " << i << " ran without standing in for the main thread";
    }
    // The mark belongs to the thread that beats; the test's own thread must not carry it.
    EXPECT_FALSE(MainThreadStandIn::active());
}

TEST_F(HeartbeatTest, TheStandInKeepsOutOfHostCallsAndOpenEditorsAndGivesWayToIdleCalls) {
    timer->startBeat();
    ASSERT_TRUE(within([&] { return recorder.count() >= 1; }));
    {
        // A host call into the plug-in holds the gate: no beat runs beside it.
        std::lock_guard<std::recursive_mutex> hostCall(HostGUITimer::hostCallGate());
        // Read once the gate is held, so no beat can be under way. The 400 ms that follow would
        // hold about four beats at ten a second.
        const size_t before = recorder.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(recorder.count(), before) << "a stand-in beat ran during a host call";
    }
    ASSERT_TRUE(within([&] { return recorder.count() >= 2; }));
    HostGUITimer::editorOpened();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a beat under way ends
    // Opening an editor takes no gate here, so the count is read only after the pause has let a
    // running beat finish.
    const size_t before = recorder.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(recorder.count(), before) << "the stand-in beat while an editor was open";
    HostGUITimer::editorClosed();
    ASSERT_TRUE(within([&] { return recorder.count() > before; }));

    // Idle calls every 10 ms: every beat comes from them, on this thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    size_t fromIdle = recorder.count();
    while (std::chrono::steady_clock::now() < end) {
        {
            // The idle call is made with the gate held, like any host call into the plug-in.
            std::lock_guard<std::recursive_mutex> hostCall(HostGUITimer::hostCallGate());
            HostGUITimer::hostIdle();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (std::chrono::steady_clock::now() < end - std::chrono::milliseconds(400)) fromIdle = recorder.count();
    }
    std::lock_guard<std::mutex> guard(recorder.lock);
    // Without a beat after the mark, the loop below would check nothing and pass.
    ASSERT_GT(recorder.threads.size(), fromIdle) << "idle calls gave no beat";
    for (size_t i = fromIdle; i < recorder.threads.size(); ++i)
        EXPECT_TRUE(pthread_equal(recorder.threads[i], pthread_self())) << "beat " << i << " came from the stand-in";
}

// A host whose main thread iterates GLib's default context: the beat comes on that thread.
TEST_F(HeartbeatTest, AGLibLoopOnTheMainThreadGivesTheBeatOnThatThread) {
    // Loaded before the beat starts, so the loop can be found then. RTLD_GLOBAL opens its symbols
    // to later lookups in the process.
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (glib == nullptr) GTEST_SKIP() << "GLib is not installed: " << dlerror();
    using Iteration = int (*)(void*, int);
    auto iterate = reinterpret_cast<Iteration>(dlsym(glib, "g_main_context_iteration"));
    ASSERT_NE(iterate, nullptr);
    std::vector<std::pair<Recorder*, double>> calls;
    Recorder gui(calls);
    timer->addGuiIdleListener(&gui);
    timer->startBeat();
    EXPECT_TRUE(timer->beatsOnMainLoop());
    auto pump = [&] {
        // Null stands for the default context and 0 for not blocking. It dispatches whatever is
        // ready and ends when nothing is left.
        while (iterate(nullptr, 0) != 0) {
        }
    };
    ASSERT_TRUE(within([&] { return calls.size() >= 3 && recorder.count() >= 3; }, pump)) << "no beat from the loop";
    std::lock_guard<std::mutex> guard(recorder.lock);
    for (size_t i = 0; i < recorder.threads.size(); ++i)
        EXPECT_TRUE(pthread_equal(recorder.threads[i], pthread_self())) << "beat " << i << " came from the stand-in";
    // This recorder dies with the test body, before TearDown destroys the timer, so it has to
    // leave the list here.
    timer->removeGuiIdleListener(&gui);
}

}  // namespace
}  // namespace quorel
