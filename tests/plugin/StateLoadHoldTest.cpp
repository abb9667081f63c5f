// A state load waits only for a process call under way on another thread, and only so long: the
// plug-in object on a real patch, loaded from the host's own process call, from its audio thread
// between blocks, while another thread's call is stuck in the host, and once the host has stopped
// processing. A load it must not wait for is refused, and the old patch plays on whole.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/persistence/DocumentTestSupport.h"
#include "tests/support/HostedPluginObject.h"

namespace quorel::test {
namespace {

constexpr int32_t hostBlock = 256;
constexpr float input = 0.5f;

// What the host does when the plug-in asks it for the time info in a process call.
std::function<void()>& onTimeInfo() {
    static std::function<void()> hook;
    return hook;
}

VstIntPtr hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    static VstTimeInfo time{};
    if (opcode == audioMasterCanDo) return std::string(static_cast<const char*>(ptr)) == "sendVstTimeInfo" ? 1 : 0;
    if (opcode != audioMasterGetTime) return fixedHostAnswers(effect, opcode, index, value, ptr, opt);
    if (const std::function<void()> hook = onTimeInfo()) hook();
    time.sampleRate = 44100;
    return reinterpret_cast<VstIntPtr>(&time);
}

class StateLoadHold : private PluginDeviceTypes, public DocumentFixture {
protected:
    void SetUp() override {
        writeConfigInt("Plugin.autoProcess", 1);
        instance = makeHostedInstance(hostBlock);
        plugin = attachPluginObject(std::move(instance), &hostCallback);
        ASSERT_EQ(give(0), 1);
        ASSERT_TRUE(switchOn(*plugin, hostBlock));
    }
    void TearDown() override {
        onTimeInfo() = nullptr;
        closePluginObject(plugin);
    }

    VstIntPtr give(int output) {
        std::vector<uint8_t> chunk = stateChunkOf(gainOnOutputLayout(output));
        AEffect* effect = plugin->getAeffect();
        return effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0.0f);
    }
    // One block of constant input; each output's last sample.
    std::vector<float> block() {
        std::vector<float> storage(4 * hostBlock, input);
        float* ins[2] = {storage.data(), storage.data() + hostBlock};
        float* outs[2] = {storage.data() + 2 * hostBlock, storage.data() + 3 * hostBlock};
        plugin->processReplacing(ins, outs, hostBlock);
        return {outs[0][hostBlock - 1], outs[1][hostBlock - 1]};
    }
    // The output the patch plays on, once its fade-in is done.
    void expectPlaying(int output) {
        block();
        const std::vector<float> heard = block();
        EXPECT_FLOAT_EQ(heard[static_cast<size_t>(output)], input);
        EXPECT_FLOAT_EQ(heard[static_cast<size_t>(1 - output)], 0.0f);
    }

    std::unique_ptr<DorvelVSTPlugin> plugin;
};

using Clock = std::chrono::steady_clock;

TEST_F(StateLoadHold, ALoadFromInsideTheHostsProcessCallIsRefusedAtOnce) {
    expectPlaying(0);
    VstIntPtr answer = -1;
    Clock::duration took{};
    onTimeInfo() = [&] {
        onTimeInfo() = nullptr;
        const auto start = Clock::now();
        answer = give(1);
        took = Clock::now() - start;
    };
    block();
    EXPECT_EQ(answer, 0) << "the patch was replaced under the call the load came from";
    EXPECT_LT(took, std::chrono::seconds(1)) << "the load waited for the call it was made from";
    expectPlaying(0);
}

TEST_F(StateLoadHold, ALoadFromTheAudioThreadBetweenBlocksIsTaken) {
    std::thread audio([&] {
        expectPlaying(0);
        EXPECT_EQ(give(1), 1);
        expectPlaying(1);
    });
    audio.join();
}

TEST_F(StateLoadHold, ALoadWaitsForACallThatDoesNotEndOnlySoLongAndLeavesThePatch) {
    expectPlaying(0);
    std::atomic<bool> inside{false}, release{false};
    onTimeInfo() = [&] {
        inside = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::thread stuck([&] { block(); });
    while (!inside) std::this_thread::yield();
    const auto start = Clock::now();
    EXPECT_EQ(give(1), 0);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(2));
    EXPECT_LT(took, std::chrono::seconds(4));
    onTimeInfo() = nullptr;
    release = true;
    stuck.join();
    expectPlaying(0);
    EXPECT_TRUE(logged("the patch is not replaced: a process call is still inside it"));
}

TEST_F(StateLoadHold, ALoadAfterTheHostStoppedProcessingWaitsForNothing) {
    expectPlaying(0);
    const auto start = Clock::now();
    EXPECT_EQ(give(1), 1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    expectPlaying(1);
}

}  // namespace
}  // namespace quorel::test
