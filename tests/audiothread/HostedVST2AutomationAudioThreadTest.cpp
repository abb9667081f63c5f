// A hosted VST2 plug-in that automates one of its parameters from its process call, on a thread
// of the host's, with the OSC client on: the value reaches the Gain linked to it in that block
// without an allocation, a lock or a sleep on that thread, and the OSC peer hears the Gain's new
// value from the idle side afterwards.

#include <gtest/gtest.h>

#include <algorithm>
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

float valueOf(Parameter* parameter) {
    float value = 0.0f;
    parameter->getValue(value);
    return value;
}

TEST(HostedVST2AutomationAudioThread, ReachesTheLinksInItsBlockAndLeavesOSCToTheIdleSide) {
#ifndef DORVEL_TEST_VST
    GTEST_SKIP() << "this binary knows no test plug-ins (DORVEL_TEST_VST undefined)";
#else
    ScopedPreferences prefs;
    LoopbackReceiver receiver;
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    FedVST plugin(std::to_string(fourCharCode('D', 't', 'P', 'a')), "Test Effect", "Dorvel, Tests",
                  std::string(DORVEL_TEST_VST) + "/Testpass.so");
    ASSERT_TRUE(plugin.init(&context, &settings));
    std::unique_ptr<Dorvel> gain(Factory::instance()->newInstance(&context, "com.quorel.Gain", ""));
    ASSERT_NE(gain, nullptr) << "no Gain in the registry";
    gain->setContext(&context);
    Parameter* tone = plugin.getParameter(2);
    ASSERT_NE(tone, nullptr);
    plugin.addLinkTarget(2, gain->getParameter(0));
    // Parameter 1 at the top has the plug-in automate "Tone" to its input's level.
    plugin.setParameterValue(plugin.getParameter(1), 1.0);
    plugin.parameterChanged(1, plugin.getParameter(1));

    static OSCClientInterface* previous = nullptr;
    previous = ensureOSCClient();
    OSCClient::destroy();
    setOSCClientProvider(+[]() -> OSCClientInterface* { return OSCClient::instance(); });
    writeConfigString("OSC.servers", "1;peer;127.0.0.1;" + std::to_string(receiver.port) + ";");
    writeConfigInt("OSC.client", 1);
    OSCClient* client = OSCClient::instance();
    ASSERT_TRUE(client->addExport(gain->getUID(), 1));
    plugin.start();
    plugin.feed(0, 0.0);
    for (int b = 0; b < 4; ++b) plugin.process();
    context.notifyNonGuiIdleListeners();
    while (!receiver.next(100).empty()) {
    }

    AudioThreadCounts counts;
    float inTheBlock = -1.0f;
    std::thread([&] {
        const OnAudioThread audio;
        plugin.feed(0, 0.5);
        plugin.process();
        inTheBlock = static_cast<float>(gain->getParameter(0)->toNormalized());
        counts = audio.counts();
    }).join();
    EXPECT_EQ(counts, AudioThreadCounts{}) << "what the process thread did";
    EXPECT_FLOAT_EQ(valueOf(tone), 0.5f);
    EXPECT_NEAR(inTheBlock, 0.5f, 1e-6f) << "the linked Gain's position did not follow in the block";

    context.notifyNonGuiIdleListeners();
    bool heard = false;
    while (!heard) {
        const std::string line = decodedOSC(receiver.next());
        if (line.empty()) break;
        heard = line.find(gain->getName()) != std::string::npos;
    }
    EXPECT_TRUE(heard) << "the OSC peer never heard the Gain";
    plugin.stop();
    plugin.removeLinkTarget(2, gain->getParameter(0));
    OSCClient::destroy();
    setOSCClientProvider(previous ? +[]() { return previous; } : nullptr);
#endif
}

}  // namespace
}  // namespace quorel::test::audiothread
