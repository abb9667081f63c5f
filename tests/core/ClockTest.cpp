/*
 * Checks the two listener lists of a Clock, one ticked before and one after a block, and above all
 * how they are locked. Recording listeners share one vector, so a test can compare who was ticked,
 * in what order and with which values. The later tests change or fire a list while it is being
 * walked, from the tick itself or from other threads. Steps that could block for good run on a
 * helper thread with a deadline.
 */
#include "core/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

// One recorded call. Comparison is member by member, so the listener counts by its address and two
// listeners with equal contents stay distinct.
struct Tick {
    const ClockListener* listener;
    int64_t cycleId;
    int32_t phase;
    bool operator==(const Tick&) const = default;
};

// Keeps only a reference, so the vector must outlive the listener. Nothing guards the push_back,
// so listeners that share a vector must not be ticked from two threads at once.
class RecordingListener : public ClockListener {
public:
    explicit RecordingListener(std::vector<Tick>& t) : ticks(t) {}
    void clockTick(int64_t cycleId, int32_t phase) override { ticks.push_back({this, cycleId, phase}); }

private:
    std::vector<Tick>& ticks;
};

// Runs work on its own thread and answers whether it finished within a generous deadline,
// so that a lock left held fails the test instead of hanging it.
bool finishesOnItsOwn(std::function<void()> work) {
    // The promise is shared because the detached thread may still be running after the deadline
    // has passed and this function has returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // Detached and not joined, since joining a thread that is stuck on a lock would bring back the
    // hang.
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

TEST(ClockTest, TicksListenersInRegistrationOrderWithPhaseAndCycleId) {
    std::vector<Tick> ticks;
    RecordingListener first(ticks), second(ticks), pre(ticks);
    Clock clock;
    clock.addPostClockListener(&first);
    clock.addPostClockListener(&second);
    clock.addPreClockListener(&pre);

    clock.firePreClock(1024);
    clock.firePostClock(1024);

    // The phase is 1 for the pre-clock list and 0 for the post-clock list, and the cycle id
    // arrives unchanged.
    std::vector<Tick> expected = {{&pre, 1024, 1}, {&first, 1024, 0}, {&second, 1024, 0}};
    EXPECT_EQ(ticks, expected);
}

TEST(ClockTest, ListenerRegisteredTwiceIsTickedTwiceUntilOneRemoval) {
    std::vector<Tick> ticks;
    RecordingListener twice(ticks), other(ticks);
    Clock clock;
    clock.addPreClockListener(&twice);
    clock.addPreClockListener(&other);
    clock.addPreClockListener(&twice);

    clock.firePreClock(0);
    // Adding does not look for duplicates: the second entry takes its own place at the end, behind
    // other.
    EXPECT_EQ(ticks, (std::vector<Tick>{{&twice, 0, 1}, {&other, 0, 1}, {&twice, 0, 1}}));

    // The first occurrence goes; the later one keeps its place.
    ticks.clear();
    EXPECT_TRUE(clock.removePreClockListener(&twice));
    clock.firePreClock(64);
    EXPECT_EQ(ticks, (std::vector<Tick>{{&other, 64, 1}, {&twice, 64, 1}}));

    ticks.clear();
    EXPECT_TRUE(clock.removePreClockListener(&twice));
    // Both entries are gone by now, so a third removal finds nothing and says so.
    EXPECT_FALSE(clock.removePreClockListener(&twice));
    clock.firePreClock(128);
    EXPECT_EQ(ticks, (std::vector<Tick>{{&other, 128, 1}}));
}

TEST(ClockTest, NullAndUnknownListenersAreRefused) {
    std::vector<Tick> ticks;
    RecordingListener listener(ticks), stranger(ticks);
    Clock clock;
    EXPECT_FALSE(clock.removePostClockListener(&listener));  // empty list
    EXPECT_FALSE(clock.removePreClockListener(&listener));

    // Adding null is ignored. Were it stored, the removals below would find it and the firing
    // further down would call through it.
    clock.addPreClockListener(nullptr);
    clock.addPostClockListener(nullptr);
    EXPECT_FALSE(clock.removePreClockListener(nullptr));
    EXPECT_FALSE(clock.removePostClockListener(nullptr));

    clock.addPostClockListener(&listener);
    EXPECT_FALSE(clock.removePostClockListener(&stranger));
    EXPECT_FALSE(clock.removePreClockListener(&listener));  // registered in the other list only

    // The pre-clock list is empty, so the single expected tick comes from the post-clock list.
    clock.firePreClock(5);
    clock.firePostClock(5);
    EXPECT_EQ(ticks, (std::vector<Tick>{{&listener, 5, 0}}));
}

class ThrowingListener : public ClockListener {
public:
    void clockTick(int64_t, int32_t) override { throw std::runtime_error("tick failed"); }
};

TEST(ClockTest, ExceptionFromTickReleasesTheListLock) {
    ThrowingListener thrower;
    std::vector<Tick> ticks;
    RecordingListener listener(ticks);
    Clock clock;
    clock.addPreClockListener(&thrower);
    clock.addPostClockListener(&thrower);
    // The exception passes through to the caller of the fire method; the clock does not swallow
    // it.
    EXPECT_THROW(clock.firePreClock(1), std::runtime_error);
    EXPECT_THROW(clock.firePostClock(1), std::runtime_error);

    // The edits run on a thread other than the one that saw the exceptions, so a lock still held
    // from the failed walks would block them and the deadline would fail the test.
    ASSERT_TRUE(finishesOnItsOwn([&] {
        EXPECT_TRUE(clock.removePreClockListener(&thrower));
        EXPECT_TRUE(clock.removePostClockListener(&thrower));
        clock.addPostClockListener(&listener);
        clock.firePostClock(2);
    }));
    EXPECT_EQ(ticks, (std::vector<Tick>{{&listener, 2, 0}}));
}

// A listener that tries to change the list it is being ticked from.
class SelfRemovingListener : public ClockListener {
public:
    explicit SelfRemovingListener(Clock& c) : clock(c) {}
    void clockTick(int64_t, int32_t phase) override {
        if (phase == preClockPhase) {
            // The list is held by the walk that made this call, so waiting for it here would never
            // end; the removal must return false at once.
            removedDuringTick = clock.removePreClockListener(this);
            clock.addPreClockListener(this);
            clock.addPostClockListener(this);  // the other list is free
        } else {
            ++postTicks;
        }
    }
    Clock& clock;
    // Starts as true so that the false expected later can only come from the refused removal.
    bool removedDuringTick = true;
    int postTicks = 0;
};

TEST(ClockTest, ChangingTheTickingListFromItsTickIsRefusedWithoutHanging) {
    test::LogCapture capture;
    Clock clock;
    SelfRemovingListener listener(clock);
    clock.addPreClockListener(&listener);

    ASSERT_TRUE(finishesOnItsOwn([&] {
        // The pre-clock tick has its two edits of its own list refused but does register the
        // listener for the post-clock list, which the next call then ticks once.
        clock.firePreClock(0);
        clock.firePostClock(0);
    }));
    EXPECT_FALSE(listener.removedDuringTick);
    EXPECT_EQ(listener.postTicks, 1);
    // Still registered exactly once in the pre-clock list.
    EXPECT_TRUE(clock.removePreClockListener(&listener));
    EXPECT_FALSE(clock.removePreClockListener(&listener));

    auto errors = capture.texts("E:");
    // Two errors for three edits: the one made to the other list is allowed and logs nothing.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Clock::removePreClockListener called from a clock tick of the same list, ignored");
    EXPECT_EQ(errors[1], "Clock::addPreClockListener called from a clock tick of the same list, ignored");
}

// A group running at its own rate ticks its inner clock from within the outer block.
class InnerClockDriver : public ClockListener {
public:
    explicit InnerClockDriver(Clock& c) : inner(c) {}
    void clockTick(int64_t cycleId, int32_t) override {
        // Doubling the id, 10 to 20 in the test, shows that the inner listeners get the inner
        // clock's id and not the outer one's.
        inner.firePreClock(cycleId * 2);
        inner.firePostClock(cycleId * 2);
    }
    Clock& inner;
};

// Firing a clock from within a tick is refused only for a list already being walked. Here a
// pre-clock list is walked inside another clock's pre-clock list, so the guard must belong to the
// list and not to the thread or the phase.
TEST(ClockTest, TickMayDriveAnotherClock) {
    std::vector<Tick> ticks;
    RecordingListener innerListener(ticks);
    Clock outer, inner;
    InnerClockDriver driver(inner);
    outer.addPreClockListener(&driver);
    inner.addPreClockListener(&innerListener);
    inner.addPostClockListener(&innerListener);

    ASSERT_TRUE(finishesOnItsOwn([&] { outer.firePreClock(10); }));
    EXPECT_EQ(ticks, (std::vector<Tick>{{&innerListener, 20, 1}, {&innerListener, 20, 0}}));
}

TEST(ClockTest, RegistrationFromAnotherThreadWhileTickingTakesEffect) {
    std::vector<Tick> ticks;
    RecordingListener listener(ticks);
    Clock clock;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load()) clock.firePostClock(0);
    });
    // Each round must succeed although the other thread walks the same list nearly without pause:
    // an edit from another thread is not dropped the way one from inside the tick is. How often
    // the listener gets ticked depends on timing, so that is not checked.
    for (int i = 0; i < 1000; ++i) {
        clock.addPostClockListener(&listener);
        EXPECT_TRUE(clock.removePostClockListener(&listener));
    }
    stop.store(true);
    audio.join();
    // The last round removed its entry, so nothing may be left over.
    EXPECT_FALSE(clock.removePostClockListener(&listener));
}

// A tick that finds its list busy (held by another walk or an edit) is skipped, never waited for.
TEST(ClockTest, TickSkipsWhileTheListIsHeldElsewhere) {
    // Two signals in opposite directions: inside tells the test that the tick has begun, and
    // release lets the tick end.
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    struct Blocking : ClockListener {
        std::promise<void>* entered;
        std::shared_future<void> leave;
        int ticks = 0;
        void clockTick(int64_t, int32_t) override {
            // Only the first tick blocks. A second set_value on the same promise would throw, so
            // later ticks just count.
            if (++ticks == 1) {
                entered->set_value();
                leave.wait();
            }
        }
    } blocking;
    blocking.entered = &inside;
    blocking.leave = released;
    Clock clock;
    clock.addPreClockListener(&blocking);
    std::thread first([&] { clock.firePreClock(1); });
    // From here on the first thread is known to be in the middle of its walk, with the list held.
    inside.get_future().wait();
    // Must return while the first walk is still blocked; a fire that waited for the list would run
    // into the deadline, as release comes only afterwards.
    EXPECT_TRUE(finishesOnItsOwn([&] { clock.firePreClock(2); }));
    release.set_value();
    first.join();
    // The count is still 1 once the first walk is over, so cycle 2 was dropped and not made up for
    // later.
    EXPECT_EQ(blocking.ticks, 1);
    // With the list free again, a tick gets through as usual.
    clock.firePreClock(3);
    EXPECT_EQ(blocking.ticks, 2);
}

}  // namespace
}  // namespace quorel
