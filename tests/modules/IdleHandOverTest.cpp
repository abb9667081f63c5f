#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/OSCClientInterface.h"
#include "modules/audio/Gain.h"
#include "modules/audio/Gate.h"
#include "modules/shared/IdleHandOver.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ParameterTestSupport.h"

namespace quorel {
namespace {

using namespace test::harness;

// A Gain whose amplitude is linked to another Gain's, and the OSC client recording what is sent.
class HandedOver : public ::testing::Test {
protected:
    void SetUp() override {
        previous = ensureOSCClient();
        osc = &test::RecordingOSCClient::installed();
        osc->sent.clear();
        source->addLinkTarget(Gain::idAmplitude, target->getParameter(Gain::idAmplitude));
    }
    void TearDown() override {
        source->removeLinkTarget(Gain::idAmplitude, target->getParameter(Gain::idAmplitude));
        osc->sent.clear();
        setOSCClientProvider(previous ? +[]() { return previous; } : nullptr);
    }
    bool wasSent(Dorvel& module) const {
        return std::count(osc->sent.begin(), osc->sent.end(), module.getParameter(Gain::idAmplitude)) > 0;
    }

    static inline OSCClientInterface* previous = nullptr;
    Bench bench;
    std::unique_ptr<Opened<Gain>> source = bench.make<Gain>(), target = bench.make<Gain>();
    IdleHandOver handOver{*source, {Gain::idAmplitude}, "Gain"};
    test::RecordingOSCClient* osc = nullptr;
};

// The linked parameter follows in the post itself; the OSC sends wait for the instance's thread.
TEST_F(HandedOver, APostedValueReachesTheLinksAtOnceAndItsOSCSendsFollowOnTheIdleSide) {
    handOver.post(0, 0.25);
    handOver.post(5, 0.5);  // no such slot: ignored
    EXPECT_EQ(valueOf(*source, Gain::idAmplitude), 0.25);
    EXPECT_NEAR(valueOf(*target, Gain::idAmplitude), 0.25, 1e-9);
    EXPECT_TRUE(osc->sent.empty()) << "OSC sent off the instance's thread";
    handOver.onNonGuiIdle();
    EXPECT_TRUE(wasSent(*source));
    EXPECT_TRUE(wasSent(*target));
    osc->sent.clear();
    handOver.onNonGuiIdle();
    EXPECT_TRUE(osc->sent.empty()) << "sent twice";
}

// Relative steps move the linked parameters at once, the slot's own parameter not at all.
TEST_F(HandedOver, PostedStepsMoveTheLinkedParametersAtOnce) {
    handOver.enableSteps();
    handOver.postSteps(0, -10);
    EXPECT_EQ(valueOf(*source, Gain::idAmplitude), 1.0);
    const double stepped = valueOf(*target, Gain::idAmplitude);
    EXPECT_LT(stepped, 1.0);
    handOver.onNonGuiIdle();
    EXPECT_EQ(valueOf(*target, Gain::idAmplitude), stepped) << "stepped twice";
    EXPECT_TRUE(wasSent(*target));
}

// A slot kept on the idle side publishes there, once, with the latest value.
TEST_F(HandedOver, ASlotKeptOnTheIdleSidePublishesTheLatestValueOnceThere) {
    handOver.publishOnIdleSide(0);
    handOver.post(0, 0.5);
    handOver.post(0, 0.25);
    EXPECT_EQ(valueOf(*target, Gain::idAmplitude), 1.0) << "nothing before the idle side runs";
    handOver.onNonGuiIdle();
    EXPECT_NEAR(valueOf(*target, Gain::idAmplitude), 0.25, 1e-9);

    std::vector<std::pair<size_t, double>> published;
    handOver.setPublisher([&](size_t slot, double value) { published.emplace_back(slot, value); });
    handOver.onNonGuiIdle();
    EXPECT_TRUE(published.empty()) << "published once";
    handOver.post(0, 3.0);
    handOver.onNonGuiIdle();
    EXPECT_EQ(published, (std::vector<std::pair<size_t, double>>{{0, 3.0}}));
}

// While a link edit waits for a walk under way, a post does not walk: the idle side publishes it,
// and a value posted after it waits behind it rather than overtake it.
TEST_F(HandedOver, WhileALinkEditIsUnderWayTheIdleSidePublishesInTheOrderPosted) {
    std::atomic<bool> walking{false}, release{false};
    std::thread walker([&] {
        const ParameterSource::ForeignWalk walk;
        walking = true;
        while (!release) std::this_thread::yield();
    });
    while (!walking) std::this_thread::yield();
    auto other = bench.make<Gain>();
    std::thread editor([&] { source->addLinkTarget(Gain::idAmplitude, other->getParameter(Gain::idAmplitude)); });
    // Long enough for the edit to have begun; it then waits for the walker.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    handOver.post(0, 0.25);
    EXPECT_EQ(valueOf(*target, Gain::idAmplitude), 1.0) << "walked while a link edit was under way";
    release = true;
    walker.join();
    editor.join();
    handOver.post(0, 0.5);
    EXPECT_EQ(valueOf(*target, Gain::idAmplitude), 1.0) << "a later value overtook the one waiting";
    handOver.onNonGuiIdle();
    EXPECT_NEAR(valueOf(*target, Gain::idAmplitude), 0.5, 1e-9);
    EXPECT_NEAR(valueOf(*other, Gain::idAmplitude), 0.5, 1e-9);
    EXPECT_TRUE(wasSent(*target)) << "the idle side's own walk sends to OSC";
    source->removeLinkTarget(Gain::idAmplitude, other->getParameter(Gain::idAmplitude));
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
