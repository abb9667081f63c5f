// Host parameters as hosts automate them, in a real plug-in build: the value set before a block
// acts in that block, whether the host sets it from the thread that opened the plug-in or from
// the thread that runs the process calls (an export's, an offline render's, a live audio
// thread's), with no idle call anywhere. The host parameter drives a Gain's amplitude, the Gain
// inside a group, or an Oscillator's "Wave Type".

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

constexpr int32_t block = 512;
constexpr int32_t changeBlock = 43;  // the value is set before the block at sample 22016
constexpr int32_t blocks = 48;
constexpr int32_t gainRamp = 256;    // the Gain glides to a new amplitude over this many samples
constexpr float gainAtHalf = hostDrivenGainAtHalf;

const char* const layoutHead =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Automated\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n";

std::string hostParameterTo(const char* module, int parameter) {
    return "\t<ParameterLink producerId=\"D_testhost\" producerParamId=\"0\" listenerId=\"" + std::string(module) +
           "\" listenerParamId=\"" + std::to_string(parameter) + "\"/>\n";
}

std::string gainLayout() { return hostDrivenGainLayout; }

// The same Gain inside a group of its own, the host parameter linked to it there.
std::string groupedGainLayout() {
    return layoutHead +
           std::string("\t\t<DorvelGroup id=\"G_inner\" displayName=\"Inner\">\n"
                       "\t\t\t<Channel name=\"In\" direction=\"input\" type=\"samples\"/>\n"
                       "\t\t\t<Channel name=\"Out\" direction=\"output\" type=\"samples\"/>\n"
                       "\t\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n") +
           cable("G_inner", 0, "A_gain", 0, "\t\t\t") + cable("A_gain", 0, "G_inner", 0, "\t\t\t") +
           "\t\t</DorvelGroup>\n" + cable("D_testhost", 0, "G_inner", 0) + cable("G_inner", 0, "D_testhost", 0) +
           "\t</DorvelGroup>\n" + hostParameterTo("A_gain", 0) + "</BoardLayout>\n";
}

// An Oscillator whose frequency and amplitude come from host inputs 0 and 1, on output 0.
std::string oscillatorLayout() {
    return layoutHead +
           std::string("\t\t<Dorvel type=\"com.quorel.Oscillator\" id=\"O_tone\" displayName=\"Tone\"/>\n") +
           cable("D_testhost", 0, "O_tone", 0) + cable("D_testhost", 1, "O_tone", 1) +
           cable("O_tone", 0, "D_testhost", 0) + "\t</DorvelGroup>\n" + hostParameterTo("O_tone", 0) +
           "</BoardLayout>\n";
}

// The mean step between neighbouring samples of output 0 in one block: small for a 440 Hz sine,
// large for noise.
float meanStep(const float* samples) {
    double sum = 0.0;
    for (int32_t i = 1; i < block; ++i) sum += std::fabs(samples[i] - samples[i - 1]);
    return static_cast<float>(sum / (block - 1));
}

enum class Caller { openingThread, processThread };

struct Delivery {
    const char* name;
    Caller caller;  // the thread that processes and sets the value
    bool paced;     // real-time level, one block a period; else offline as fast as it goes
};

const Delivery deliveries[] = {
    {"FromTheOpeningThreadOffline", Caller::openingThread, false},
    {"FromTheProcessThreadOffline", Caller::processThread, false},
    {"FromTheProcessThreadPaced", Caller::processThread, true},
};

struct Patch {
    const char* name;
    std::string (*layout)();
    float value;  // the host value set before changeBlock
    // Checks output 0 of the block before the change, of the change's block and of the last block.
    void (*check)(const float* before, const float* changed, const float* last);
};

void gainFollows(const float* before, const float* changed, const float* last) {
    EXPECT_FLOAT_EQ(before[block - 1], 1.0f) << "the gain moved before the host set it";
    EXPECT_LT(changed[gainRamp / 2], 1.0f) << "the block the value preceded did not glide";
    EXPECT_NEAR(changed[gainRamp], gainAtHalf, 1e-5f) << "no new level once the glide is over";
    EXPECT_NEAR(last[block - 1], gainAtHalf, 1e-5f);
}

void waveFollows(const float* before, const float* changed, const float* last) {
    EXPECT_LT(meanStep(before), 0.1f) << "no sine before the change";
    EXPECT_GT(meanStep(changed), 0.2f) << "no noise in the block the value preceded";
    EXPECT_GT(meanStep(last), 0.2f);
}

const Patch patches[] = {
    {"GainAmplitude", gainLayout, 0.5f, gainFollows},
    {"GainInsideAGroup", groupedGainLayout, 0.5f, gainFollows},
    // "Noise" is the fifth of six choices.
    {"OscillatorWaveType", oscillatorLayout, 0.8f, waveFollows},
};

void PrintTo(const Patch& patch, std::ostream* out) { *out << patch.name; }
void PrintTo(const Delivery& delivery, std::ostream* out) { *out << delivery.name; }

// The build opened on this thread with LAYOUT at the given level, the host inputs 0 and 1 at
// the given values in every block.
void open(TestHost& host, ChannelBuffers<float>& in, ChannelBuffers<float>& out, const std::string& layout, bool paced,
          float input0, float input1) {
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = block;
    host.processLevel = paced ? kVstProcessLevelRealtime : kVstProcessLevelOffline;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    in.resize(2, block);
    out.resize(2, block);
    std::fill(in.channel(0), in.channel(0) + block, input0);
    std::fill(in.channel(1), in.channel(1) + block, input1);
}

void onAnotherThread(const std::function<void()>& work) { std::thread(work).join(); }

class HostAutomation : public ::testing::TestWithParam<std::tuple<Patch, Delivery>> {
protected:
    void SetUp() override { DORVEL_REQUIRE_PLUGIN_BUILDS(); }

    // Runs the blocks on the caller's thread; beforeBlock(b) runs before block b.
    void render(TestHost& host, Caller caller, bool paced, const std::function<void(int32_t)>& beforeBlock) {
        auto run = [&] {
            auto due = std::chrono::steady_clock::now();
            const auto period = std::chrono::microseconds(block * 1000000LL / 44100);
            for (int32_t b = 0; b < blocks; ++b) {
                if (paced) std::this_thread::sleep_until(due += period);
                beforeBlock(b);
                host.processFloat(in.pointers(), out.pointers(), block);
                const int32_t kept = b == changeBlock - 1 ? 0 : b == changeBlock ? 1 : b == blocks - 1 ? 2 : -1;
                if (kept >= 0) std::copy(out.channel(0), out.channel(0) + block, seen[kept]);
            }
        };
        if (caller == Caller::openingThread)
            run();
        else
            onAnotherThread(run);
    }

    ChannelBuffers<float> in, out;
    float seen[3][block] = {};  // output 0 of the block before the change, of the change's, of the last
};

TEST_P(HostAutomation, TheValueActsInTheBlockItPrecedes) {
    const auto& patch = std::get<0>(GetParam());
    const auto& delivery = std::get<1>(GetParam());
    const bool oscillator = patch.check == waveFollows;
    const bool measured = renderLosingNoBlock([&] {
        TestHost host;
        ASSERT_NO_FATAL_FAILURE(
            open(host, in, out, patch.layout(), delivery.paced, oscillator ? 440.0f : 1.0f, oscillator ? 0.5f : 1.0f));
        render(host, delivery.caller, delivery.paced, [&](int32_t b) {
            if (b != changeBlock) return;
            host.effect()->setParameter(host.effect(), 0, patch.value);
            // The host reads back what it set, before any block took it.
            EXPECT_FLOAT_EQ(host.effect()->getParameter(host.effect(), 0), patch.value);
        });
    });
    if (!measured) GTEST_SKIP() << everyRenderLostABlock;
    if (HasFatalFailure()) return;
    patch.check(seen[0], seen[1], seen[2]);
}

INSTANTIATE_TEST_SUITE_P(Threads, HostAutomation, ::testing::Combine(::testing::ValuesIn(patches),
                                                                     ::testing::ValuesIn(deliveries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// A host that sets the parameter from both threads gets the value it set last, in either order:
// 0 from the opening thread, 0.5 from another one.
TEST(HostAutomationFromTwoThreads, TheLastValueSetStays) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    for (const bool otherLast : {true, false}) {
        SCOPED_TRACE(otherLast ? "the other thread last" : "the opening thread last");
        TestHost host;
        ChannelBuffers<float> in, out;
        ASSERT_NO_FATAL_FAILURE(open(host, in, out, gainLayout(), false, 1.0f, 1.0f));
        AEffect* effect = host.effect();
        auto fromOther = [&] { onAnotherThread([&] { effect->setParameter(effect, 0, 0.5f); }); };
        if (otherLast) {
            effect->setParameter(effect, 0, 0.0f);
            fromOther();
        } else {
            fromOther();
            effect->setParameter(effect, 0, 0.0f);
        }
        EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), otherLast ? 0.5f : 0.0f);
        onAnotherThread([&] {
            for (int32_t b = 0; b < 4; ++b) host.processFloat(in.pointers(), out.pointers(), block);
        });
        EXPECT_NEAR(out.channel(0)[block - 1], otherLast ? gainAtHalf : 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(effect->getParameter(effect, 0), otherLast ? 0.5f : 0.0f);
    }
}

}  // namespace
