// A host value carried along the parameter links on the host's process thread, as the plug-in
// device applies one before its block: straight to a Gain's amplitude and through a group's
// proxy to another Gain's. Once the thread has walked, a walk neither allocates nor waits for a
// lock, and a link edit under way on another thread makes the walk wait for another block
// rather than meet the links half changed. Its OSC sends follow on the instance's thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/OSCClientInterface.h"
#include "core/Parameter.h"
#include "core/VirtualParameter.h"
#include "modules/shared/IdleHandOver.h"
#include "registry/Factory.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/ParameterTestSupport.h"

namespace quorel::test::audiothread {
namespace {

class LinkWalk : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake instance records what the real one marks in atomics (a modified patch).
        context.events.reserve(64);
        for (auto* module : {&source, &direct, &grouped}) {
            module->reset(Factory::instance()->newInstance(&context, "com.quorel.Gain", ""));
            ASSERT_NE(*module, nullptr) << "no Gain in the registry";
            (*module)->setContext(&context);
        }
        from = source->getParameter(0);
        // The proxy a group makes of the grouped Gain's amplitude (owned by the group's stand-in).
        proxy = new VirtualParameter(&group, 100, grouped->getParameter(0));
        source->addLinkTarget(0, direct->getParameter(0));
        source->addLinkTarget(0, proxy);
    }
    void TearDown() override {
        if (source) {
            source->removeLinkTarget(0, direct->getParameter(0));
            source->removeLinkTarget(0, proxy);
        }
        delete proxy;
    }
    // The walk as the device makes it on the process thread; false when it was not admitted.
    bool walk(float value) {
        const ParameterSource::ForeignWalk foreign;
        if (!foreign.admitted()) return false;
        source->setParameterValue(from, value);
        source->fireParameterUpdate(from, true);
        return true;
    }
    static float valueOf(Parameter* parameter) {
        float value = 0.0f;
        parameter->getValue(value);
        return value;
    }

    FakeContext context;
    std::unique_ptr<Dorvel> source, direct, grouped;
    TestModule group;
    Parameter* from = nullptr;
    VirtualParameter* proxy = nullptr;
};

TEST_F(LinkWalk, ReachesEveryTargetWithoutAllocatingOrLocking) {
    AudioThreadCounts counts;
    std::thread([&] {
        ASSERT_TRUE(walk(0.25f));  // the thread's first walk makes its room
        const OnAudioThread watch;
        for (float value : {0.5f, 0.75f, 0.125f}) ASSERT_TRUE(walk(value));
        counts = watch.counts();
    }).join();
    EXPECT_EQ(counts, AudioThreadCounts{});
    EXPECT_FLOAT_EQ(valueOf(direct->getParameter(0)), valueOf(from));
    EXPECT_FLOAT_EQ(valueOf(grouped->getParameter(0)), valueOf(from));
}

// A host's audio thread may make its first walk inside a block: that one allocates nothing
// either, also on threads that come after many others have walked and ended.
TEST_F(LinkWalk, AThreadsFirstWalkAllocatesNothing) {
    context.events.reserve(1024);  // room for what the fake instance records of 100 walks
    for (int thread = 0; thread < 100; ++thread) {
        AudioThreadCounts counts;
        std::thread([&] {
            const OnAudioThread watch;
            EXPECT_TRUE(walk(0.5f));
            counts = watch.counts();
        }).join();
        ASSERT_EQ(counts, AudioThreadCounts{}) << "thread " << thread;
    }
}

// A module's own change on the audio thread, handed to its IdleHandOver: the value and the
// relative steps reach every target in the post itself, again without allocating or locking.
TEST_F(LinkWalk, AModulesPostReachesEveryTargetWithoutAllocatingOrLocking) {
    IdleHandOver handOver(*source, {0}, "Gain");
    handOver.enableSteps();
    AudioThreadCounts counts;
    float afterValue = 0.0f, afterSteps = 0.0f;
    std::thread([&] {
        handOver.post(0, 0.25);  // the thread's first walk makes its room
        handOver.postSteps(0, 1);
        const OnAudioThread watch;
        handOver.post(0, 0.5);
        afterValue = valueOf(grouped->getParameter(0));
        handOver.postSteps(0, -5);
        afterSteps = valueOf(grouped->getParameter(0));
        counts = watch.counts();
    }).join();
    EXPECT_EQ(counts, AudioThreadCounts{});
    EXPECT_NEAR(afterValue, 0.5f, 1e-6f);
    EXPECT_LT(afterSteps, afterValue);
    EXPECT_FLOAT_EQ(valueOf(direct->getParameter(0)), afterSteps);
}

// The walk's OSC sends (which lock and allocate) are left to the instance's thread, which makes
// them for every parameter the value reached.
TEST_F(LinkWalk, LeavesItsOSCSendsToTheInstancesThread) {
    static OSCClientInterface* previous = nullptr;
    previous = ensureOSCClient();
    RecordingOSCClient& osc = RecordingOSCClient::installed();
    osc.sent.clear();
    AudioThreadCounts counts;
    std::thread([&] {
        ASSERT_TRUE(walk(0.25f));
        const OnAudioThread watch;
        ASSERT_TRUE(walk(0.5f));
        counts = watch.counts();
    }).join();
    const std::vector<Parameter*> sentOnTheWalk = osc.sent;
    ParameterSource::sendAlongLinksToOSC(from);
    const std::vector<Parameter*> sentAfter = osc.sent;
    osc.sent.clear();
    setOSCClientProvider(previous ? +[]() { return previous; } : nullptr);

    EXPECT_EQ(counts, AudioThreadCounts{});
    EXPECT_TRUE(sentOnTheWalk.empty());
    for (Parameter* reached : {from, direct->getParameter(0), static_cast<Parameter*>(proxy), grouped->getParameter(0)})
        EXPECT_EQ(std::count(sentAfter.begin(), sentAfter.end(), reached), 1) << reached->getName();
}

TEST_F(LinkWalk, ALinkEditWaitsForTheWalkUnderWayAndTurnsNewWalksAway) {
    std::atomic<bool> walking{false}, release{false}, edited{false};
    std::thread walker([&] {
        const ParameterSource::ForeignWalk foreign;
        EXPECT_TRUE(foreign.admitted());
        walking = true;
        while (!release) std::this_thread::yield();
        EXPECT_FALSE(edited.load()) << "a link changed under a walk";
    });
    while (!walking) std::this_thread::yield();
    std::thread editor([&] {
        source->removeLinkTarget(0, proxy);
        edited = true;
    });
    // Long enough for the edit to have begun; it then waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    bool admitted = true;
    std::thread([&] { admitted = walk(0.5f); }).join();
    EXPECT_FALSE(admitted) << "a walk started while a link edit waited";
    release = true;
    walker.join();
    editor.join();
    EXPECT_TRUE(edited.load());
    std::thread([&] { admitted = walk(0.5f); }).join();
    EXPECT_TRUE(admitted) << "a finished edit still keeps walks out";
    source->addLinkTarget(0, proxy);
}

}  // namespace
}  // namespace quorel::test::audiothread
