/*
 * Checks how DeviceManager starts and stops an instance whose processing is driven either by a
 * bound plug-in device or, without one, by a PluginTimer. A setPlaying() request runs under a
 * lock, refuses a state the instance already has, and otherwise switches the driver and the
 * instance's modules. The tests follow this through the log lines, the counters of the fake
 * instance and device, and the settle waits that the timer makes. The manager is a singleton and
 * the settle wait a static hook, so both outlast a single test and have to be put back. The last
 * tests use a PluginTimer without the manager.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/DeviceManager.h"
#include "engine/PluginDeviceModule.h"
#include "engine/PluginTimer.h"
#include "tests/engine/DeviceTestSupport.h"

namespace quorel {
namespace {

class PlayStopTest : public ::testing::Test, public test::DeviceFixture {
protected:
    DeviceManager& manager() { return *DeviceManager::instance(); }
    void SetUp() override { manager().addInstance(&instance); }
    // The manager holds the address of a fixture member, so it has to let go before the fixture is
    // destroyed. One test removes the instance itself, so this may be a second removal.
    void TearDown() override {
        if (DeviceManager* existing = DeviceManager::existingInstance()) existing->removeInstance(&instance);
    }
    // Usable only while the instance is registered: getTimer() gives null once it has been
    // removed.
    Timer& timer() { return *manager().getTimer(&instance); }

    // The log texts from the first line equal to `from` on.
    std::vector<std::string> linesFrom(const std::string& from) const {
        // A copy, searched from the front. If no line equals `from`, the result is empty and the
        // comparison with the expected lines fails.
        auto lines = log.texts();
        auto first = std::find(lines.begin(), lines.end(), from);
        return std::vector<std::string>(first, lines.end());
    }

    test::FakeInstance instance;
};

TEST_F(PlayStopTest, AStartWithoutADeviceRunsTheTimerAndLogsEachStep) {
    EXPECT_TRUE(manager().setPlaying(&instance, true));
    EXPECT_TRUE(manager().isPlaying(&instance, true));
    EXPECT_TRUE(manager().isPlaying(&instance, false));
    EXPECT_TRUE(timer().isRunning());
    EXPECT_EQ(timer().getContext(), &instance);
    EXPECT_EQ(instance.starts, 1);
    // A start makes one settle wait, of 250 ms, which the counter records.
    EXPECT_EQ(test::SettleCounter::waits.load(), 1);
    EXPECT_EQ(test::SettleCounter::lastMilliseconds.load(), 250u);
    // The whole sequence is compared, so the timer has to start between the second and third step,
    // with the lock still held. The closing sc:1 marks a changed state; a refused request ends
    // with sc:0.
    const std::vector<std::string> expected = {
        "###### PSR LOCK ACQUIRED ######", "playReq 1", "playReq 2", "DeviceManager::privPlay()",
        "PluginTimer::startTimer in",       "PluginTimer::startTimer out", "playReq 3",
        "###### PSR LOCK RELEASED ###### sc:1"};
    EXPECT_EQ(linesFrom("###### PSR LOCK ACQUIRED ######"), expected);
}

TEST_F(PlayStopTest, RepeatedRequestsAreRefusedWithoutTouchingTheModules) {
    // A request for the state the instance already has returns false with an error line, and the
    // starts and stops counters stay as they were. The lock is still taken and released.
    EXPECT_FALSE(manager().setPlaying(&instance, false));
    EXPECT_TRUE(logged("no stop when not playing", "E:"));
    EXPECT_TRUE(logged("###### PSR LOCK RELEASED ###### sc:0", "I:"));
    EXPECT_EQ(instance.stops, 0);

    ASSERT_TRUE(manager().setPlaying(&instance, true));
    EXPECT_FALSE(manager().setPlaying(&instance, true));
    EXPECT_TRUE(logged("no play when playing", "E:"));
    EXPECT_EQ(instance.starts, 1);
}

TEST_F(PlayStopTest, AStopWithTheTimerStopsItAndTheModules) {
    ASSERT_TRUE(manager().setPlaying(&instance, true));
    EXPECT_TRUE(manager().setPlaying(&instance, false));
    EXPECT_FALSE(manager().isPlaying(&instance, true));
    EXPECT_FALSE(timer().isRunning());
    EXPECT_EQ(instance.stops, 1);
    const std::vector<std::string> expected = {"###### PSR LOCK ACQUIRED ######",
                                               "stopReq 1",
                                               "DeviceManager::privStop()",
                                               "privStop stopping timer",
                                               "PluginTimer stopped!",
                                               "DeviceManager::privStop(), exiting, stateChanged:1",
                                               "stopReq 2",
                                               "stopReq 3",
                                               "###### PSR LOCK RELEASED ###### sc:1"};
    auto lines = log.texts();
    // The log holds two acquisitions, one from the start and one from the stop, so the search runs
    // backwards to find the later one.
    auto lastAcquire = std::find(lines.rbegin(), lines.rend(), expected.front());
    ASSERT_NE(lastAcquire, lines.rend());
    // base() of a reverse iterator points one past the element found: for a match at index 8 it
    // gives 9, and the - 1 leads back to 8. The check above keeps this from being done on rend().
    EXPECT_EQ(std::vector<std::string>(lastAcquire.base() - 1, lines.end()), expected);
}

TEST_F(PlayStopTest, ABoundDeviceDrivesPlayAndAConfirmedStopClearsLoadAndOverload) {
    test::StubPluginDevice device;
    manager().setPluginDevice(&instance, &device);
    ASSERT_TRUE(manager().setPlaying(&instance, true));
    EXPECT_EQ(device.plays, 1);
    EXPECT_FALSE(timer().isRunning());

    // Gives the load and the overload flag values other than their cleared ones, so that the
    // checks after the stop can tell that they were reset.
    manager().setCPULoads(&instance, {0.7f});
    manager().signalCPUOverload(&instance);
    EXPECT_TRUE(manager().setPlaying(&instance, false));
    EXPECT_TRUE(logged("calling plgDev->onStop()!", "I:"));
    EXPECT_EQ(device.stops, 1);
    EXPECT_FALSE(manager().isPlaying(&instance, true));
    std::vector<float> loads;
    manager().getCPULoads(&instance, loads, 1);
    EXPECT_EQ(loads, std::vector<float>{0.0f});
    EXPECT_FALSE(manager().takeCPUOverloadFlag(&instance));
    // The device is a local of this test while the manager lives on, so the binding is ended
    // before the device goes.
    manager().setPluginDevice(&instance, nullptr);
}

TEST_F(PlayStopTest, AStopTheDeviceDoesNotConfirmLeavesTheInstancePlayingWithItsModulesStopped) {
    test::StubPluginDevice device;
    device.confirmStop = false;
    manager().setPluginDevice(&instance, &device);
    ASSERT_TRUE(manager().setPlaying(&instance, true));
    // False does not mean that nothing happened: the modules have been stopped once, yet the
    // instance still counts as playing because the device did not confirm.
    EXPECT_FALSE(manager().setPlaying(&instance, false));
    EXPECT_TRUE(manager().isPlaying(&instance, true));
    EXPECT_EQ(instance.stops, 1);
    EXPECT_TRUE(logged("DeviceManager::privStop(), exiting, stateChanged:0", "I:"));
    EXPECT_TRUE(logged("###### PSR LOCK RELEASED ###### sc:0", "I:"));
    manager().setPluginDevice(&instance, nullptr);
}

TEST_F(PlayStopTest, TheDeviceAndTheTimerHandProcessingOverWhileTheInstancePlays) {
    manager().enumerateDevices();
    ASSERT_TRUE(manager().setPlaying(&instance, true));
    ASSERT_TRUE(timer().isRunning());

    // The device module is acquired: the timer stops.
    ASSERT_TRUE(manager().acquirePluginDevice(&instance, 0));
    // Acquiring the device and stopping the timer are two calls; the instance stays in the playing
    // state across both.
    manager().stopTimerIfRunning(&instance);
    EXPECT_FALSE(timer().isRunning());
    EXPECT_TRUE(manager().isPlaying(&instance, true));

    // It is released: the timer runs again, for the instance.
    manager().pluginDeviceReleased(&instance, 0);
    EXPECT_TRUE(timer().isRunning());
    EXPECT_EQ(timer().getContext(), &instance);

    // A stopped instance hands nothing over.
    ASSERT_TRUE(manager().setPlaying(&instance, false));
    ASSERT_TRUE(manager().acquirePluginDevice(&instance, 0));
    manager().pluginDeviceReleased(&instance, 0);
    EXPECT_FALSE(timer().isRunning());
}

TEST_F(PlayStopTest, ADeviceModuleThatGoesAwayIsNoLongerBound) {
    {
        test::StubPluginDevice device;
        // Tells the device which instance it belongs to. No manager call ends the binding in this
        // test; the device's destruction at the closing brace does it.
        device.setContext(&instance);
        manager().setPluginDevice(&instance, &device);
        EXPECT_EQ(manager().getPluginDevice(&instance), &device);
    }
    EXPECT_EQ(manager().getPluginDevice(&instance), nullptr);
}

// A second request waits for the first one's whole transition, settle time included.
TEST_F(PlayStopTest, PlayAndStopOfOneInstanceNeverOverlap) {
    // Static because the settle hook is a lambda without captures. Statics keep their values when
    // the test is repeated in one process, hence the resets below.
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool waiting = false;
    static bool release = false;
    waiting = false;
    release = false;
    PluginTimer::setSettleWait([](uint32_t) {
        // Holds the starter in the middle of its transition: it reports that it has arrived, then
        // sleeps until `release` is set. The wait gives up the mutex meanwhile, so the main thread
        // can take it.
        std::unique_lock<std::mutex> lock(mutex);
        waiting = true;
        changed.notify_all();
        changed.wait(lock, [] { return release; });
    });

    std::thread starter([&] { EXPECT_TRUE(manager().setPlaying(&instance, true)); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [] { return waiting; }));
    }
    // The audio side's unlocked read does not wait; the start is not complete yet.
    EXPECT_FALSE(manager().isPlaying(&instance, false));

    // Begins as true so that the false expected below can only come from the second request.
    std::atomic<bool> secondResult{true};
    std::thread second([&] { secondResult = manager().setPlaying(&instance, true); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        // It does not matter whether the second request has reached the manager's lock by now: if
        // early it waits there, if late it finds the start complete. Either way it is refused.
        release = true;
        changed.notify_all();
    }
    starter.join();
    second.join();
    EXPECT_FALSE(secondResult.load());  // it saw the finished start
    EXPECT_EQ(instance.starts, 1);
    EXPECT_TRUE(manager().isPlaying(&instance, true));
    // Put back before TearDown(), whose removal of the still playing instance stops the timer and
    // so waits through this hook. Later tests also count on SettleCounter.
    PluginTimer::setSettleWait(&test::SettleCounter::wait);
}

TEST_F(PlayStopTest, RemovingAPlayingInstanceStopsItsTimer) {
    ASSERT_TRUE(manager().setPlaying(&instance, true));
    // The start has already waited once, so the removal is measured against this value: stopping
    // the timer adds exactly one wait.
    const int waitsBefore = test::SettleCounter::waits.load();
    manager().removeInstance(&instance);
    EXPECT_TRUE(logged("PluginTimer stopped!", "I:"));
    EXPECT_EQ(test::SettleCounter::waits.load(), waitsBefore + 1);
    EXPECT_EQ(manager().getTimer(&instance), nullptr);
}

// ---- The plug-in timer on its own ---------------------------------------------------------

class PluginTimerTest : public ::testing::Test, public test::DeviceFixture {};

TEST_F(PluginTimerTest, StopWhenNotRunningReturnsAtOnceWithoutWaiting) {
    PluginTimer timer;
    EXPECT_TRUE(logged("PluginTimer created", "I:"));
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.getContext(), nullptr);
    // Only a real change of state costs a settle wait. Stopping an idle timer returns false with
    // the count at 0; the start and stop below bring it to 2.
    EXPECT_FALSE(timer.stopTimer());
    EXPECT_EQ(test::SettleCounter::waits.load(), 0);

    test::FakeInstance instance;
    EXPECT_TRUE(timer.startTimer(&instance));
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(timer.getContext(), &instance);
    EXPECT_TRUE(timer.stopTimer());
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(test::SettleCounter::waits.load(), 2);
}

TEST_F(PluginTimerTest, ReleaseDestroysTheTimer) {
    Timer* timer = new PluginTimer();
    // The timer frees itself when released through the base pointer, so no delete may follow.
    timer->release();  // leak checkers see the result
    SUCCEED();
}

}  // namespace
}  // namespace quorel
