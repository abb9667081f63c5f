// A hosted VST3 plug-in started, and started again, on one thread while another runs its module's
// blocks without a pause: no block reaches the plug-in before it is set up, active and
// processing, and a block that does not reach it comes out silent, never as the block before.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/DSPInfo.h"
#include "hosting/vst3/DorvelVST3.h"
#include "tests/core/DorvelTestModules.h"
#include "tests/hosting/VST3TestSupport.h"

namespace quorel::test {
namespace {

class FedVST3 : public DorvelVST3 {
public:
    using DorvelVST3::DorvelVST3;
    void feed(double value) {
        std::fill(m_sampleIn[0], m_sampleIn[0] + dspInfo->blockSize, value);
        sampleInputs[0] = m_sampleIn[0];
    }
    const double* out() const { return m_sampleOut[0]; }
};

// Waits (bounded) until the audio thread has given the plug-in more blocks than `after`.
bool reachedBeyond(const std::atomic<int>& reached, int after) {
    for (int waited = 0; waited < 2000; ++waited) {
        if (reached.load(std::memory_order_acquire) > after + 4) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(VST3ActivationThreadStress, BlocksDuringAStartNeverReachAPluginThatIsNotSetUp) {
    LogCapture log;
    VST3Folder folder({"Delay"});
    TestVST3Probe& probe = probeOf("Delay");
    probe = TestVST3Probe{};
    probe.activationMicros = 2000;  // a plug-in that allocates when activated
    FakeContext context;
    DSPInfo settings(44100, 64, 512, 2, 0, false);
    FedVST3 module(testClassId(8), "Test VST3 Delay", "Dorvel Tests", folder.bundle("Delay"));
    ASSERT_TRUE(module.init(&context, &settings));
    probe.latency = 0;  // from the first start on
    module.feed(0.5);

    std::atomic<bool> done{false};
    std::atomic<int> reached{0};
    int wrongBlocks = 0;
    std::thread audio([&] {
        while (!done.load(std::memory_order_acquire)) {
            const int32_t before = probe.processCalls;  // written on this thread only
            module.process();
            const bool got = probe.processCalls != before;
            // The plug-in doubles the input at a gain of 0.5 without latency.
            const double expected = got ? 0.5 : 0.0;
            const double* out = module.out();
            if (!std::all_of(out, out + 64, [expected](double v) { return v == expected; })) ++wrongBlocks;
            if (got) reached.fetch_add(1, std::memory_order_release);
            std::this_thread::yield();
        }
    });
    module.start();
    bool flowing = reachedBeyond(reached, 0);
    for (int round = 0; round < 8 && flowing; ++round) {
        const int before = reached.load(std::memory_order_acquire);
        module.start();
        flowing = reachedBeyond(reached, before);
    }
    done.store(true, std::memory_order_release);
    audio.join();
    module.stop();

    EXPECT_TRUE(flowing) << "the blocks stopped reaching the plug-in";
    EXPECT_EQ(probe.unreadyBlocks, 0);
    EXPECT_EQ(probe.setupWhileActive, 0);
    EXPECT_EQ(wrongBlocks, 0);
    EXPECT_EQ(probe.setActiveTrue, 1 + 9);  // once at load for the latency, then every start
}

}  // namespace
}  // namespace quorel::test
