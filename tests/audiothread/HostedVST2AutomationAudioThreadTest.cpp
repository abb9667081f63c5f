// A hosted VST2 plug-in that automates one of its parameters from its process call, on a thread
// of the host's, with the OSC client on: the value reaches the Gain linked to it in that block
// without an allocation, a lock or a sleep on that thread, and the OSC peer hears the Gain's new
// value from the idle side afterwards. While a link edit is under way the newest value waits for
// the idle side.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/DSPInfo.h"
#include "core/OSCClientInterface.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "hosting/vst2/DorvelVST.h"
#include "osc/OSCClient.h"
#include "registry/Factory.h"
#include "tests/audiothread/AudioThreadWatch.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/support/OSCTestSupport.h"
#include "tests/support/ScopedPreferences.h"

namespace quorel::test::audiothread {
namespace {

class FedVST : public DorvelVST {
public:
    using DorvelVST::DorvelVST;
    void feed(uint32_t port, double value) {
        std::fill(m_sampleIn[port], m_sampleIn[port] + dspInfo->blockSize, value);
        sampleInputs[port] = m_sampleIn[port];
    }
};

#ifdef DORVEL_TEST_VST

// Our pass-through test plug-in, parameter 1 at the top so that it automates "Tone" to its input's
// level, "Tone" linked to a Gain's amplitude, the Gain exported to an OSC peer on loopback; a few
// blocks of silence played and their sends received.
class HostedVST2Automation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plugin.init(&context, &settings));
        gain.reset(Factory::instance()->newInstance(&context, "com.quorel.Gain", ""));
        ASSERT_NE(gain, nullptr) << "no Gain in the registry";
        gain->setContext(&context);
        tone = plugin.getParameter(2);
        ASSERT_NE(tone, nullptr);
        plugin.addLinkTarget(2, gain->getParameter(0));
        plugin.setParameterValue(plugin.getParameter(1), 1.0);
        plugin.parameterChanged(1, plugin.getParameter(1));

        previous = ensureOSCClient();
        OSCClient::destroy();
        setOSCClientProvider(+[]() -> OSCClientInterface* { return OSCClient::instance(); });
        writeConfigString("OSC.servers", "1;peer;127.0.0.1;" + std::to_string(receiver.port) + ";");
        writeConfigInt("OSC.client", 1);
        ASSERT_TRUE(OSCClient::instance()->addExport(gain->getUID(), 1));
        plugin.start();
        plugin.feed(0, 0.0);
        for (int b = 0; b < 4; ++b) plugin.process();
        context.notifyNonGuiIdleListeners();
        while (!receiver.next(100).empty()) {
        }
    }
    void TearDown() override {
        plugin.stop();
        if (gain) plugin.removeLinkTarget(2, gain->getParameter(0));
        OSCClient::destroy();
        setOSCClientProvider(previous ? +[]() { return previous; } : nullptr);
    }
    float gainPosition() const { return static_cast<float>(gain->getParameter(0)->toNormalized()); }
    // A block at the level on a thread of its own, as the host's audio thread; what it did there.
    AudioThreadCounts blockAt(double level) {
        AudioThreadCounts counts;
        std::thread([&] {
            const OnAudioThread audio;
            plugin.feed(0, level);
            plugin.process();
            counts = audio.counts();
        }).join();
        return counts;
    }

    ScopedPreferences prefs;
    LoopbackReceiver receiver;
    FakeContext context;
    DSPInfo settings{44100, 64, 512, 2, 0, false};
    FedVST plugin{std::to_string(fourCharCode('D', 't', 'P', 'a')), "Test Effect", "Dorvel, Tests",
                  std::string(DORVEL_TEST_VST) + "/Testpass.so"};
    std::unique_ptr<Dorvel> gain;
    Parameter* tone = nullptr;
    static inline OSCClientInterface* previous = nullptr;
};

TEST_F(HostedVST2Automation, ReachesTheLinksInItsBlockAndLeavesOSCToTheIdleSide) {
    EXPECT_EQ(blockAt(0.5), AudioThreadCounts{}) << "what the process thread did";
    EXPECT_NEAR(tone->toNormalized(), 0.5, 1e-6);
    EXPECT_NEAR(gainPosition(), 0.5f, 1e-6f) << "the linked Gain's position did not follow in the block";

    context.notifyNonGuiIdleListeners();
    bool heard = false;
    while (!heard) {
        const std::string line = decodedOSC(receiver.next());
        if (line.empty()) break;
        heard = line.find(gain->getName()) != std::string::npos;
    }
    EXPECT_TRUE(heard) << "the OSC peer never heard the Gain";
}

TEST_F(HostedVST2Automation, WhileALinkEditIsUnderWayTheNewestValueWaitsForTheIdleSide) {
    std::unique_ptr<Dorvel> spare(Factory::instance()->newInstance(&context, "com.quorel.Gain", ""));
    ASSERT_NE(spare, nullptr);
    // A walk under way on another thread keeps the edit waiting, and the edit keeps walks out.
    std::atomic<bool> walking{false}, release{false};
    std::thread walker([&] {
        const ParameterSource::ForeignWalk foreign;
        walking = true;
        while (!release) std::this_thread::yield();
    });
    while (!walking) std::this_thread::yield();
    std::thread editor([&] { spare->removeLinkTarget(0, gain->getParameter(0)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(blockAt(0.25), AudioThreadCounts{});
    EXPECT_EQ(blockAt(0.75), AudioThreadCounts{});
    EXPECT_NEAR(gainPosition(), 0.0f, 1e-6f) << "a walk met the links while an edit was under way";
    release = true;
    walker.join();
    editor.join();

    context.notifyNonGuiIdleListeners();
    EXPECT_NEAR(tone->toNormalized(), 0.75, 1e-6);
    EXPECT_NEAR(gainPosition(), 0.75f, 1e-6f) << "the idle side did not publish the newest value";
}

#else

TEST(HostedVST2Automation, NeedsTheTestPlugins) {
    GTEST_SKIP() << "this binary knows no test plug-ins (DORVEL_TEST_VST undefined)";
}

#endif

}  // namespace
}  // namespace quorel::test::audiothread
