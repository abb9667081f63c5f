/*
 * Drives the main-thread event queue against a fake media pool that writes down each call it
 * receives. Events are pushed, from the test's thread or from another one, and nothing reaches the
 * pool until onGuiIdle() runs a tick that hands the waiting events over in order. Error lines are
 * checked through a LogCapture. The provider that supplies the pool is global state, so the
 * fixture installs it before each of its tests and clears it afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/IdleListenerList.h"
#include "engine/MainDispatchQueue.h"
#include "engine/MediaPoolInterface.h"
#include "tests/support/LogCapture.h"

namespace quorel {
namespace {

struct RecordingPool : MediaPoolInterface {
    std::vector<std::string> calls;
    std::function<void()> duringLoad;
    bool load(const std::string& path) override {
        calls.push_back("load " + path);
        if (duringLoad) {
            // Moved to a local before the call so that the hook serves one load: the load of
            // /second.wav in the nested tick test must not start it again.
            auto hook = std::move(duringLoad);
            hook();
        }
        return true;
    }
    bool unload(const std::string& path) override {
        calls.push_back("unload " + path);
        return false;
    }
};

// The provider lambda captures nothing and so reaches the current fixture's pool through this
// pointer.
RecordingPool* g_pool = nullptr;

class MainDispatchQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_pool = &pool;
        setMediaPoolProvider([]() -> MediaPoolInterface* { return g_pool; });
    }
    void TearDown() override {
        // Cleared while the pool still exists, since the fixture's members are destroyed after
        // TearDown().
        setMediaPoolProvider(nullptr);
        g_pool = nullptr;
    }
    RecordingPool pool;
    MainDispatchQueue queue;
};

TEST_F(MainDispatchQueueTest, EventsFromAnotherThreadRunOnTheNextTickInPostingOrder) {
    std::thread producer([&] {
        queue.push(DispatchEvent(DispatchEvent::loadFile, "/a.wav"));
        queue.push(DispatchEvent(DispatchEvent::unloadFile, "/b.mid"));
    });
    // Joining first makes both pushes complete, so an empty call list shows that push() itself
    // never calls the pool.
    producer.join();
    EXPECT_TRUE(pool.calls.empty());
    queue.onGuiIdle(50.0);
    EXPECT_EQ(pool.calls, (std::vector<std::string>{"load /a.wav", "unload /b.mid"}));
    queue.onGuiIdle(50.0);  // nothing pending: nothing runs again
    EXPECT_EQ(pool.calls.size(), 2u);
}

TEST_F(MainDispatchQueueTest, UnknownKindIsLoggedAndSkipped) {
    test::LogCapture capture;
    queue.push(DispatchEvent(DispatchEvent::loadFile, "/one.wav"));
    queue.push(DispatchEvent(5, "/ignored"));
    queue.push(DispatchEvent(DispatchEvent::loadFile, "/two.wav"));
    queue.onGuiIdle(0.0);
    EXPECT_EQ(pool.calls, (std::vector<std::string>{"load /one.wav", "load /two.wav"}));
    EXPECT_EQ(capture.texts("E:"), (std::vector<std::string>{"Unknown event! (5)"}));
}

TEST_F(MainDispatchQueueTest, WorkPostedDuringATickWaitsForTheNextAndNestedTicksDoNothing) {
    queue.push(DispatchEvent(DispatchEvent::loadFile, "/first.wav"));
    queue.push(DispatchEvent(DispatchEvent::loadFile, "/second.wav"));
    pool.duringLoad = [&] {
        // The push comes from a second thread and is joined inside the load. It would hang here if
        // the tick held a lock that push() needs while it dispatches.
        std::thread([&] { queue.push(DispatchEvent(DispatchEvent::unloadFile, "/late.wav")); }).join();
        queue.onGuiIdle(0.0);  // the pool pumping the event loop
    };
    queue.onGuiIdle(0.0);
    // The nested tick ran neither /second.wav out of turn nor /late.wav; the outer tick finished
    // only the events it began with.
    EXPECT_EQ(pool.calls, (std::vector<std::string>{"load /first.wav", "load /second.wav"}));
    queue.onGuiIdle(0.0);
    EXPECT_EQ(pool.calls.back(), "unload /late.wav");
    EXPECT_EQ(pool.calls.size(), 3u);
}

TEST_F(MainDispatchQueueTest, OverlongPathIsRefusedInsteadOfCut) {
    test::LogCapture capture;
    // The capacity includes the terminating zero: capacity - 1 characters fit, and one more is
    // refused with an error line and an empty path.
    DispatchEvent fits(DispatchEvent::loadFile, std::string(DispatchEvent::pathCapacity - 1, 'x'));
    EXPECT_EQ(std::string(fits.path).size(), DispatchEvent::pathCapacity - 1);
    DispatchEvent tooLong;
    EXPECT_FALSE(tooLong.setPath(std::string(DispatchEvent::pathCapacity, 'x')));
    EXPECT_STREQ(tooLong.path, "");
    EXPECT_EQ(capture.texts("E:").size(), 1u);
}

TEST_F(MainDispatchQueueTest, WithoutAMediaPoolTheEventIsLoggedAndDropped) {
    test::LogCapture capture;
    setMediaPoolProvider(nullptr);
    queue.push(DispatchEvent(DispatchEvent::loadFile, "/a.wav"));
    queue.onGuiIdle(0.0);
    EXPECT_EQ(capture.texts("E:").size(), 1u);
    EXPECT_TRUE(pool.calls.empty());
}

TEST(MainDispatchQueue, LeavesTheIdleListItWasRegisteredWith) {
    IdleListenerList list(15.0);
    struct Other : GuiIdleListener {
        void onGuiIdle(double) override {}
    } before, after;
    list.listeners.push_back(&before);
    // On the heap so that the test chooses when the destructor runs, between two listeners that
    // must keep their places.
    auto* queue = new MainDispatchQueue();
    queue->registerWith(list);
    list.listeners.push_back(&after);
    ASSERT_EQ(list.listeners.size(), 3u);
    delete queue;
    EXPECT_EQ(list.listeners, (std::vector<GuiIdleListener*>{&before, &after}));
}

}  // namespace
}  // namespace quorel
