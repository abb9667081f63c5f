/*
 * Checks how the idle broadcaster calls its listeners: once per registration, without nesting, and
 * with a list that cannot change during a round. Each test has its own broadcaster, and the
 * counting listeners can run a callback from inside a notification to provoke the nested cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/NonGuiIdleBroadcaster.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

struct CountingListener : NonGuiIdleListener {
    int calls = 0;
    std::function<void()> during;
    void onNonGuiIdle() override {
        // Counted before the callback runs, so a nested call that got through would show in the
        // total.
        ++calls;
        if (during) during();
    }
};

TEST(NonGuiIdleBroadcaster, DuplicatesAreNotifiedPerOccurrenceAndNeedOneRemovalEach) {
    NonGuiIdleBroadcaster broadcaster;
    CountingListener twice, once;
    broadcaster.addListener(&twice);
    broadcaster.addListener(&once);
    broadcaster.addListener(&twice);
    broadcaster.notifyAll();
    EXPECT_EQ(twice.calls, 2);
    EXPECT_EQ(once.calls, 1);

    EXPECT_TRUE(broadcaster.removeListener(&twice));
    broadcaster.notifyAll();
    EXPECT_EQ(twice.calls, 3);
    EXPECT_TRUE(broadcaster.removeListener(&twice));
    EXPECT_FALSE(broadcaster.removeListener(&twice));
    broadcaster.notifyAll();
    EXPECT_EQ(twice.calls, 3);
    EXPECT_EQ(once.calls, 3);
}

TEST(NonGuiIdleBroadcaster, NullAndUnknownListenersChangeNothing) {
    NonGuiIdleBroadcaster broadcaster;
    CountingListener registered, stranger;
    broadcaster.addListener(nullptr);
    broadcaster.addListener(&registered);
    EXPECT_FALSE(broadcaster.removeListener(nullptr));
    EXPECT_FALSE(broadcaster.removeListener(&stranger));
    EXPECT_EQ(broadcaster.listenerCount(), 1u);
    broadcaster.notifyAll();  // a stored null would crash here
    EXPECT_EQ(registered.calls, 1);
    EXPECT_EQ(stranger.calls, 0);
}

TEST(NonGuiIdleBroadcaster, NotificationFromInsideAListenerReturnsAtOnce) {
    NonGuiIdleBroadcaster broadcaster;
    CountingListener reentering, other;
    // Without the early return this would recurse without end, as the listener would call itself
    // through the broadcaster.
    reentering.during = [&] { broadcaster.notifyAll(); };
    broadcaster.addListener(&reentering);
    broadcaster.addListener(&other);
    broadcaster.notifyAll();
    EXPECT_EQ(reentering.calls, 1);
    EXPECT_EQ(other.calls, 1);
    broadcaster.notifyAll();  // busy was cleared again
    EXPECT_EQ(other.calls, 2);
}

TEST(NonGuiIdleBroadcaster, ChangingTheListFromInsideANotificationIsRefusedNotDeadlocked) {
    test::LogCapture capture;
    NonGuiIdleBroadcaster broadcaster;
    CountingListener changing, added;
    // Starts as true so that the later check proves the removal was really tried and refused.
    bool removed = true;
    changing.during = [&] {
        broadcaster.addListener(&added);
        removed = broadcaster.removeListener(&changing);
    };
    broadcaster.addListener(&changing);
    broadcaster.notifyAll();
    EXPECT_FALSE(removed);
    EXPECT_EQ(broadcaster.listenerCount(), 1u);
    EXPECT_EQ(capture.texts("E:").size(), 2u);

    // Other threads may register at any time; the list stays consistent.
    std::thread([&] { broadcaster.addListener(&added); }).join();
    // The callback runs again here and its two changes are refused again. So `added` is told once,
    // from the other thread's registration, and `changing` is still listed for the removal below.
    // The join above finishes that registration before this round starts.
    broadcaster.notifyAll();
    EXPECT_EQ(added.calls, 1);
    EXPECT_TRUE(broadcaster.removeListener(&changing));
}

}  // namespace
}  // namespace quorel
