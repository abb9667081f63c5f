/*
 * Takes a whole DorvelInstance through its life: set-up from preferences, start and stop, offline
 * mode, idle and clock ticks, and teardown. A test writes its preferences first, since they are
 * read while the instance is being made, then usually calls makeInstance() and may empty the
 * fixture's instances list to destroy the instance on the spot. Results are read from the settings
 * object, from the journal in which modules a and b note their calls, and from the captured log.
 * The instances belong to the fixture and outlive a test body's locals, so a listener held in a
 * local has to be removed before the body ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/Mutex.h"
#include "base/PluginLog.h"
#include "core/Clock.h"
#include "core/GroupConnector.h"
#include "engine/FFTSync.h"
#include "platform/fft/FFTReal.h"
#include "tests/engine/InstanceTestSupport.h"

namespace quorel {
namespace {

using test::InstanceFixture;
using test::JournalModule;

// Lock names and log lines contain the instance's address, so the expected text has to be built at
// run time. The form that %p gives is up to the C library, so no fixed prefix or width may be
// assumed.
std::string addressText(const void* pointer) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

class DorvelInstanceTest : public InstanceFixture {};

struct CountingGuiListener : GuiIdleListener {
    int calls = 0;
    double lastElapsed = 0.0;
    void onGuiIdle(double elapsedMilliseconds) override {
        ++calls;
        lastElapsed = elapsedMilliseconds;
    }
};

struct CountingClockListener : ClockListener {
    int ticks = 0;
    void clockTick(int64_t, int32_t) override { ++ticks; }
};

// With 512 samples per FFT and an overlap of 2 the hop is 256 samples, half a 512-sample block, so
// the synchroniser's period rounds up to 1 block. With no preference written the instance must
// also stay stopped and log why.
TEST_F(DorvelInstanceTest, DefaultsWithoutPreferences) {
    DorvelInstance& instance = makeInstance();
    DSPInfo* settings = instance.getDSPInfo();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->sampleRateInt, 44100u);
    EXPECT_EQ(settings->blockSize, 512u);
    EXPECT_EQ(settings->fftSize, 512u);
    EXPECT_EQ(settings->fftOverlap, 2u);
    EXPECT_EQ(settings->higherPrecision, 0);
    EXPECT_EQ(instance.editorWidth, 800);
    EXPECT_EQ(instance.editorHeight, 600);
    EXPECT_EQ(instance.getFFTSync()->getPeriod(), 1);
    ASSERT_NE(instance.getFFT(), nullptr);
    EXPECT_EQ(instance.getFFT()->getLength(), 512u);
    EXPECT_EQ(instance.undoProcessor->getRedoAccelerator(), "\tCtrl+Shift+Z");
    ASSERT_NE(instance.getRootGroup(), nullptr);
    EXPECT_EQ(instance.getRootGroup()->getMembers().size(), 2u);
    EXPECT_FALSE(playing(instance));
    EXPECT_TRUE(logged("Config says no processing at startup for plugin mode"));
    const std::string in = "DorvelInstance::init() " + addressText(&instance) + " in";
    EXPECT_TRUE(logged(in));
    EXPECT_TRUE(logged("DorvelInstance::init() " + addressText(&instance) + " out"));
}

TEST_F(DorvelInstanceTest, AutoProcessStartsThePatchAndTeardownStopsItFirst) {
    writeConfigInt("Plugin.autoProcess", 1);
    DorvelInstance& instance = makeInstance();
    EXPECT_TRUE(playing(instance));
    EXPECT_TRUE(logged("OnInit Processing at startup is on, so starting audio"));
    EXPECT_EQ(journal, (std::vector<std::string>{"a: start", "b: start"}));
    // Emptied between the two halves, so that entries 0 and 1 below can only come from teardown.
    // The size check is an ASSERT because those lines index into the vector.
    journal.clear();
    instances.clear();
    // Stopped (every module told) before the patch went away.
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[0], "a: stop");
    EXPECT_EQ(journal[1], "b: stop");
}

// An applicationValue of 0 likewise means that the key is not written, so the pair 0 and 0 tests
// the built-in size of 512.
struct FFTKeyCase {
    int32_t pluginValue;  // 0: key absent
    int32_t applicationValue;
    uint32_t expectedFFTSize;
};

TEST_F(DorvelInstanceTest, PluginFFTKeysWinOverApplicationKeys) {
    const FFTKeyCase cases[] = {
        {2048, 1024, 2048},
        {0, 1024, 1024},
        {0, 0, 512},
        {4096, 0, 4096},
    };
    for (const FFTKeyCase& c : cases) {
        // Fresh preferences for each round: otherwise the 2048 written for the plug-in key in the
        // first round would still win in the second, where 1024 is expected.
        test::ScopedPreferences scoped;
        writeConfigInt("Plugin.autoProcess", 0);
        if (c.pluginValue != 0) writeConfigInt("Plugin.DSP.FFTSize", c.pluginValue);
        if (c.applicationValue != 0) writeConfigInt("DSP.FFTSize", c.applicationValue);
        // Each key falls back on its own: the overlap is written only as an application key and
        // counts even in the rounds where the FFT size comes from the plug-in key.
        writeConfigInt("DSP.FFTOverlap", 4);
        writeConfigInt("Plugin.DSP.FFTHigherPrecision", 1);
        DorvelInstance& instance = makeInstance();
        EXPECT_EQ(instance.getDSPInfo()->fftSize, c.expectedFFTSize) << c.pluginValue << " / " << c.applicationValue;
        EXPECT_EQ(instance.getDSPInfo()->fftOverlap, 4u);
        EXPECT_EQ(instance.getDSPInfo()->higherPrecision, 1);
        // Ends the instance while this round's preferences are still in place; scoped goes away
        // only at the closing brace.
        instances.clear();
    }
}

TEST_F(DorvelInstanceTest, EditorSizeFromPreferences) {
    writeConfigInt("MainWindow.pluginModeWidth", 1024);
    // Built directly, without makeInstance(): the editor size is known as soon as the constructor
    // returns. Only the width is written, so the height keeps its default of 600.
    DorvelInstance instance;
    EXPECT_EQ(instance.editorWidth, 1024);
    EXPECT_EQ(instance.editorHeight, 600);
}

TEST_F(DorvelInstanceTest, TwoInstancesHaveTheirOwnLocks) {
    DorvelInstance& first = makeInstance();
    // Both instances are alive at once, so their addresses differ, and so must the lock names made
    // from them.
    DorvelInstance& second = makeInstance();
    EXPECT_EQ(first.getGraphLock()->getName(), "Graph" + addressText(&first));
    EXPECT_EQ(first.getEventQueueLock()->getName(), "EventQAdd" + addressText(&first));
    EXPECT_NE(first.getGraphLock()->getName(), second.getGraphLock()->getName());
    EXPECT_NE(first.getEventQueueLock()->getName(), second.getEventQueueLock()->getName());
}

TEST_F(DorvelInstanceTest, RegistersWithTheHostTimerAndLeavesIt) {
    auto& timer = test::FakeHostTimer::shared();
    // The timer is shared, so the count is compared with what it was before and not with a fixed
    // number.
    const size_t broadcastersBefore = timer.broadcaster.listenerCount();
    DorvelInstance& instance = makeInstance();
    EXPECT_TRUE(timer.holds(static_cast<GuiIdleListener*>(&instance)));
    EXPECT_EQ(timer.broadcaster.listenerCount(), broadcastersBefore + 1);
    instances.clear();
    EXPECT_FALSE(timer.holds(static_cast<GuiIdleListener*>(&instance)));
    EXPECT_EQ(timer.broadcaster.listenerCount(), broadcastersBefore);
}

TEST_F(DorvelInstanceTest, TeardownWithEditorOpenClosesItFirst) {
    DorvelInstance& instance = makeInstance();
    test::FakeMainWindow window(instance);
    test::FakePatchbay canvas;
    instance.mainWindow = &window;
    instance.patchbay = &canvas;
    // The window and the canvas are locals and still alive here, so teardown can reach them
    // through the pointers set above. The open editor has to be closed exactly once and reported
    // as an error line.
    instances.clear();
    EXPECT_EQ(window.closes, 1);
    EXPECT_TRUE(logged("oh oh! closing plugin before closing UI!", "E:"));
}

TEST_F(DorvelInstanceTest, DetachedModulesAreDeletedWithTheInstance) {
    DorvelInstance& instance = makeInstance();
    auto* kept = new JournalModule(&journal, "kept");
    kept->init(&instance, instance.getDSPInfo());
    // Copied before teardown, because the module pointer dangles afterwards and the lookup by UID
    // is then the way to see that the module is gone.
    const std::string uid = kept->getUID();
    // Being in this list hands the module to the instance, so the test itself does not delete it.
    instance.detachedModules.push_back(kept);
    instances.clear();
    EXPECT_EQ(Dorvel::findByUID(uid), nullptr);
}

TEST_F(DorvelInstanceTest, NeverInitialisedInstanceIsSafeToDestroy) {
    auto bare = std::make_unique<DorvelInstance>();
    // Before init there are no settings, hence the null. Removal, idle processing and destruction
    // must all cope with that state without logging an error.
    EXPECT_EQ(bare->getDSPInfo(), nullptr);
    EXPECT_FALSE(bare->removeGuiIdleListener(nullptr));
    bare->OnIdle();
    bare.reset();
    EXPECT_TRUE(log.texts("E:").empty());
}

TEST_F(DorvelInstanceTest, StartAndStopReachEveryTopLevelModuleInOrder) {
    DorvelInstance& instance = makeInstance();
    journal.clear();
    instance.start();
    instance.stop();
    // Stop visits the modules in the same order as start, not in reverse.
    EXPECT_EQ(journal, (std::vector<std::string>{"a: start", "b: start", "a: stop", "b: stop"}));
    EXPECT_TRUE(logged("DorvelInstance::start() " + addressText(&instance) + " in"));
    EXPECT_TRUE(logged("DorvelInstance::stop() " + addressText(&instance) + " out"));
}

TEST_F(DorvelInstanceTest, SetOfflineReachesSettingsModulesAndConnectors) {
    DorvelInstance& instance = makeInstance();
    journal.clear();
    instance.setOffline(true);
    EXPECT_EQ(instance.getDSPInfo()->offline.load(), 1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a: setOffline", "b: setOffline"}));
    EXPECT_TRUE(logged("DorvelInstance::setOffline() " + addressText(&instance) + " on"));
    // New settings carry the flag.
    instance.resetStaticDSP(48000, 0, 0, 0, -1);
    // Fetched again after the reset and not kept in a local, since an earlier pointer could refer
    // to the settings that were replaced.
    EXPECT_EQ(instance.getDSPInfo()->offline.load(), 1);
    instance.setOffline(false);
    EXPECT_EQ(instance.getDSPInfo()->offline.load(), 0);
    EXPECT_TRUE(logged("DorvelInstance::setOffline() " + addressText(&instance) + " off"));
}

// Null is dropped on adding, so three calls leave two entries. Each removal takes out one entry
// and returns true as long as it found one; the third finds none.
TEST_F(DorvelInstanceTest, GuiIdleListenerListKeepsDuplicatesAndRemovesOneAtATime) {
    DorvelInstance& instance = makeInstance();
    CountingGuiListener listener;
    instance.addGuiIdleListener(&listener);
    instance.addGuiIdleListener(&listener);
    instance.addGuiIdleListener(nullptr);
    EXPECT_EQ(instance.getGuiIdleListeners()->listeners.size(), 2u);
    EXPECT_TRUE(instance.removeGuiIdleListener(&listener));
    EXPECT_EQ(instance.getGuiIdleListeners()->listeners.size(), 1u);
    EXPECT_FALSE(instance.removeGuiIdleListener(nullptr));
    EXPECT_TRUE(instance.removeGuiIdleListener(&listener));
    EXPECT_FALSE(instance.removeGuiIdleListener(&listener));
}

TEST_F(DorvelInstanceTest, GuiIdleTickCallsListenersAtMostEveryPeriod) {
    DorvelInstance& instance = makeInstance();
    CountingGuiListener listener;
    instance.addGuiIdleListener(&listener);
    // One limit of 5 seconds serves both loops. They spin without sleeping: a tick that comes
    // before the period is up calls nobody, so each loop ends right after the first call that gets
    // through.
    const uint64_t deadline = hostTimeNanos() + 5'000'000'000ull;
    while (listener.calls == 0 && hostTimeNanos() < deadline) instance.tickGuiIdleListeners();
    ASSERT_EQ(listener.calls, 1);
    // One period at 60 per second is about 16.67 ms, and the tiny allowance absorbs rounding. The
    // upper bound sits just above two periods, 33.33 ms.
    EXPECT_GE(listener.lastElapsed, 1000.0 / 60.0 - 1e-6);
    EXPECT_LT(listener.lastElapsed, 33.4);
    // Without an editor, idle processing ticks the list as well.
    while (listener.calls == 1 && hostTimeNanos() < deadline) instance.OnIdle();
    EXPECT_EQ(listener.calls, 2);
    instance.removeGuiIdleListener(&listener);
}

TEST_F(DorvelInstanceTest, ContextForwardsClockFFTAndNonGuiListeners) {
    DorvelInstance& instance = makeInstance();
    CountingClockListener pre, post;
    instance.addPreClockListener(&pre);
    instance.addPostClockListener(&post);
    instance.getClock()->firePreClock(0);
    instance.getClock()->firePostClock(0);
    EXPECT_EQ(pre.ticks, 1);
    EXPECT_EQ(post.ticks, 1);
    EXPECT_TRUE(instance.removePreClockListener(&pre));
    EXPECT_TRUE(instance.removePostClockListener(&post));
    EXPECT_FALSE(instance.removePostClockListener(&post));

    struct Spectral : FFTSyncListener {
        int ticks = 0;
        void fftSyncTick(int64_t) override { ++ticks; }
    } spectral;
    instance.addFFTSyncListener(&spectral);
    instance.getClock()->firePostClock(512);  // the synchroniser is a post-clock listener
    // At the default period of 1 every post-clock tick is also an FFT tick. The listener was added
    // after the tick at 0, so it counts only the one at 512.
    EXPECT_EQ(spectral.ticks, 1);
    EXPECT_TRUE(instance.removeFFTSyncListener(&spectral));
    EXPECT_FALSE(instance.removeFFTSyncListener(&spectral));
    EXPECT_FALSE(instance.removeFFTSyncListener(nullptr));

    struct Background : NonGuiIdleListener {
        int calls = 0;
        void onNonGuiIdle() override { ++calls; }
    } background;
    instance.addNonGuiIdleListener(&background);
    // The instance is itself a non-GUI idle listener and passes the tick on to its own list, so
    // ticking it by hand is enough to reach the listener.
    static_cast<NonGuiIdleListener&>(instance).onNonGuiIdle();
    EXPECT_EQ(background.calls, 1);
    EXPECT_TRUE(instance.removeNonGuiIdleListener(&background));
    EXPECT_NE(instance.getSyncSourceManager(), nullptr);
}

}  // namespace
}  // namespace quorel
