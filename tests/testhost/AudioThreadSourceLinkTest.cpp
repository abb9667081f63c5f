// Parameters that a module moves on the audio thread (from its signal, its discrete events, a
// spectrum, the transport it follows, or a hosted plug-in's automation), carried along the
// parameter links in a real plug-in build: a Gain whose amplitude is linked to such a parameter
// follows from the block in which the cause reached the module, at worst from the start of the
// next one, in an offline render without any idle call (as an export runs), with effIdle after
// each block, and paced at the real-time level. Each module is moved once, at sample 10000
// (blocks of 512).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

constexpr int32_t block = 512;
constexpr int32_t blocks = 32;
constexpr int64_t changeAt = 10000;
// The first block that starts at or after the change: where a transport cue takes effect.
constexpr int64_t nextBlockStart = (changeAt / block + 1) * block;

// The Gain "A_gain" plays a Constant 1.0 to host output 0; host inputs 0 and 1 and the host's
// MIDI drive the module under test. MODULES, CABLES and LINKS go inside the patch's group and
// after it; with grouped set the Gain sits in a group of its own and the link reaches it there.
std::string layout(const std::string& modules, const std::string& cables, const std::string& links,
                   bool grouped = false) {
    std::string gain = "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n";
    std::string gainCables =
        "\t\t<Link producerId=\"C_one\" producerChannel=\"0\" listenerId=\"A_gain\" listenerChannel=\"0\"/>\n"
        "\t\t<Link producerId=\"A_gain\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n";
    if (grouped) {
        gain = "\t\t<DorvelGroup id=\"G_inner\" displayName=\"Inner\">\n"
               "\t\t\t<Channel name=\"In\" direction=\"input\" type=\"samples\"/>\n"
               "\t\t\t<Channel name=\"Out\" direction=\"output\" type=\"samples\"/>\n"
               "\t\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n"
               "\t\t\t<Link producerId=\"G_inner\" producerChannel=\"0\" listenerId=\"A_gain\" listenerChannel=\"0\"/>\n"
               "\t\t\t<Link producerId=\"A_gain\" producerChannel=\"0\" listenerId=\"G_inner\" listenerChannel=\"0\"/>\n"
               "\t\t</DorvelGroup>\n";
        gainCables =
            "\t\t<Link producerId=\"C_one\" producerChannel=\"0\" listenerId=\"G_inner\" listenerChannel=\"0\"/>\n"
            "\t\t<Link producerId=\"G_inner\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"0\"/>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Moved\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
           "\t\t<Dorvel type=\"com.quorel.Constant\" id=\"C_one\" displayName=\"One\">\n"
           "\t\t\t<Parameter id=\"1\">1</Parameter>\n"
           "\t\t</Dorvel>\n" +
           gain + modules + gainCables + cables + "\t</DorvelGroup>\n" + links + "</BoardLayout>\n";
}

std::string module(const char* type, const char* id, const std::string& parameters = "") {
    return std::string("\t\t<Dorvel type=\"") + type + "\" id=\"" + id + "\" displayName=\"" + id + "\">\n" +
           parameters + "\t\t</Dorvel>\n";
}

std::string parameter(int id, const char* value) {
    return "\t\t\t<Parameter id=\"" + std::to_string(id) + "\">" + value + "</Parameter>\n";
}

std::string parameterLink(const char* from, int fromId, const char* to, int toId) {
    return std::string("\t<ParameterLink producerId=\"") + from + "\" producerParamId=\"" + std::to_string(fromId) +
           "\" listenerId=\"" + to + "\" listenerParamId=\"" + std::to_string(toId) + "\"/>\n";
}

std::string syncLink(const char* to) {
    return std::string("\t<SyncLink source=\"D_testhost\" destination=\"") + to + "\"/>\n";
}

// Where the module's own value moves: at the change; at the first block after it, where the host's
// transport starts; where its value, played on host output 1, moves (after a spectrum's latency).
enum class Cause { sample, transport, output1 };

// What drives the module: host inputs 0 and 1 by sample, or the transport.
float stepUp(int64_t sample) { return sample >= changeAt ? 0.5f : 0.0f; }
float pulse(int64_t sample) { return sample >= changeAt && sample < nextBlockStart ? 1.0f : 0.0f; }
float zero(int64_t) { return 0.0f; }
float half(int64_t) { return 0.5f; }

struct Source {
    const char* name;
    std::string (*layout)();
    float (*input0)(int64_t);
    float (*input1)(int64_t);
    Cause cause;
    float level;               // host output 0 once the Gain has followed
};

// A Parameter Modulator "M_mod" of the type, input 0 on its first input, its parameter 0 linked
// to the Gain; the discrete forms take events made from input 0 by an Audio To Discrete.
std::string modulator(const char* type, const std::string& cables = cable("D_testhost", 0, "M_mod", 0),
                      bool grouped = false) {
    return layout(module(type, "M_mod"), cables, parameterLink("M_mod", 0, "A_gain", 0), grouped);
}

std::string discreteModulator(const char* type) {
    return layout(module("com.quorel.discrete.AudioToDiscrete", "E_events") + module(type, "M_mod"),
                  cable("D_testhost", 0, "E_events", 0) + cable("E_events", 0, "M_mod", 0),
                  parameterLink("M_mod", 0, "A_gain", 0));
}

// The same along two links: the modulator moves another Gain's amplitude, which moves A_gain's.
std::string twoStepModulator() {
    return layout(module("com.quorel.ParameterModulator", "M_mod") + module("com.quorel.Gain", "B_gain"),
                  cable("D_testhost", 0, "M_mod", 0),
                  parameterLink("M_mod", 0, "B_gain", 0) + parameterLink("B_gain", 0, "A_gain", 0));
}

// The step sequencer follows the host's transport: its "Play" turns on when the host starts.
std::string stepSequencer() {
    return layout(module("com.quorel.MidiStepSequencer", "S_steps"), "",
                  syncLink("S_steps") + parameterLink("S_steps", 5, "A_gain", 0));
}

// The MIDI file player following the host's transport ("Follow Sync Source transport state").
std::string filePlayer() {
    return layout(module("com.quorel.MIDIFilePlayer_1", "P_player", parameter(7, "1")), "",
                  syncLink("P_player") + parameterLink("P_player", 1, "A_gain", 0));
}

// Magnitude Value Extractor on bin 0 of input 0's spectrum: the DC that input 0 steps to at the
// change shows there once the FFT's frame takes it in, and the extractor plays it on output 1.
std::string magnitudeExtractor() {
    return layout(module("com.quorel.FFT", "F_fft", parameter(0, "0")) +
                      module("com.quorel.MagnitudeValueExtractor", "X_bin"),
                  cable("D_testhost", 0, "F_fft", 0) + cable("F_fft", 1, "X_bin", 1) +
                      cable("X_bin", 0, "D_testhost", 1),
                  parameterLink("X_bin", 0, "A_gain", 0));
}

// Key Switch moves a parameter of its own when another one takes its note: the modulator gives
// "KS Channel 1" note 96 (three quarters of 0 .. 128), which "KS Channel 2" had; channel 2 turns
// to "Not Used" (128) in the same walk, and the Gain linked to it goes to the top.
std::string keySwitch() {
    return layout(module("com.quorel.ParameterModulator", "M_mod") +
                      module("com.quorel.MIDIKeySwitch", "K_switch", parameter(1, "96")),
                  cable("D_testhost", 0, "M_mod", 0),
                  parameterLink("M_mod", 0, "K_switch", 0) + parameterLink("K_switch", 1, "A_gain", 0));
}

// A Trigger at each bar of the host's transport: the first bar begins where the host starts, and
// the Gain linked to "Send Trigger" sees the press.
std::string measureTrigger() {
    return layout(module("com.quorel.Trigger", "T_trigger", parameter(0, "2")), cable("T_trigger", 0, "D_testhost", 1),
                  syncLink("T_trigger") + parameterLink("T_trigger", 1, "A_gain", 0));
}

// Input 1 moves the matrix sequencer's column from 0 to 1 (truncated 0.5 -> 0 before, 1.5 after):
// "Active Pos" of cell 1 turns on.
float columnOne(int64_t sample) { return sample >= changeAt ? 1.5f : 0.5f; }
std::string matrixSequencer() {
    return layout(module("com.quorel.MatrixSequencer_4", "X_matrix"),
                  cable("D_testhost", 0, "X_matrix", 0) + cable("D_testhost", 1, "X_matrix", 1) +
                      cable("X_matrix", 0, "D_testhost", 1),
                  parameterLink("X_matrix", 32, "A_gain", 0));
}

// Audio Stats' "Max" of input 0.
std::string audioStats() {
    return layout(module("com.quorel.AudioStats", "T_stats"), cable("D_testhost", 0, "T_stats", 0),
                  parameterLink("T_stats", 3, "A_gain", 0));
}

// A hosted plug-in automates its "Tone" to its input 0's level from its process call.
std::string hostedAutomation() { return layout(automatingPlugin(), "", parameterLink("V_vst", 2, "A_gain", 0)); }

// The Gain's level once its ramp is done, its amplitude (default 1.0) moved to three quarters of
// its range, one step up, to the top, and to the middle.
constexpr float modulatedLevel = 1.334086f;
constexpr float oneStepUp = 1.01f;
constexpr float fullLevel = 3.162278f;
constexpr float halfLevel = 0.395285f;

const Source sources[] = {
    // Parameter Modulator (Absolute): input 0 steps 0 -> 0.5, and "Modulation" (user range -1 .. 1)
    // with it; the Trigger form takes input 0 when input 1 is exactly 1.0; the Relative kind steps
    // once, for the rest of the change's block.
    {"ParameterModulator", [] { return modulator("com.quorel.ParameterModulator"); }, stepUp, zero, Cause::sample,
     modulatedLevel},
    {"ParameterModulatorPassthrough",
     [] {
         return modulator("com.quorel.ParameterModulator1",
                          cable("D_testhost", 0, "M_mod", 0) + cable("M_mod", 0, "D_testhost", 1));
     },
     stepUp, zero, Cause::sample, modulatedLevel},
    {"ParameterModulatorTwoLinks", twoStepModulator, stepUp, zero, Cause::sample, modulatedLevel},
    {"ParameterModulatorIntoAGroup",
     [] { return modulator("com.quorel.ParameterModulator", cable("D_testhost", 0, "M_mod", 0), true); }, stepUp,
     zero, Cause::sample, modulatedLevel},
    {"ParameterModulatorTrigger",
     [] {
         return modulator("com.quorel.ParameterModulatorTrigger",
                          cable("D_testhost", 0, "M_mod", 0) + cable("D_testhost", 1, "M_mod", 1));
     },
     half, pulse, Cause::sample, modulatedLevel},
    {"ParameterModulatorDiscrete", [] { return discreteModulator("com.quorel.discrete.ParameterModulator"); }, stepUp,
     zero, Cause::sample, modulatedLevel},
    {"ParameterModulatorRelative", [] { return modulator("com.quorel.ParameterModulatorRelative"); }, pulse, zero,
     Cause::sample, oneStepUp},
    {"ParameterModulatorDiscreteRelative",
     [] { return discreteModulator("com.quorel.discrete.ParameterModulatorRelative"); }, pulse, zero,
     Cause::sample, oneStepUp},
    {"StepSequencerPlay", stepSequencer, zero, zero, Cause::transport, fullLevel},
    {"MIDIFilePlayerPlay", filePlayer, zero, zero, Cause::transport, fullLevel},
    {"MagnitudeValueExtractor", magnitudeExtractor, stepUp, zero, Cause::output1, fullLevel},
    {"KeySwitchChannelTaken", keySwitch, stepUp, zero, Cause::sample, fullLevel},
    {"TriggerAtTheBar", measureTrigger, zero, zero, Cause::transport, fullLevel},
    {"MatrixSequencerActiveCell", matrixSequencer, zero, columnOne, Cause::sample, fullLevel},
    {"AudioStatsMaximum", audioStats, stepUp, zero, Cause::sample, halfLevel},
#ifdef DORVEL_TEST_VST
    {"HostedVST2Automation", hostedAutomation, stepUp, zero, Cause::sample, halfLevel},
#endif
};

struct Delivery {
    const char* name;
    bool paced;      // the real-time level, one block a period; else offline as fast as it goes
    bool idleCalls;  // effIdle and effEditIdle after each block
};

const Delivery deliveries[] = {
    {"Offline", false, false},
    {"OfflineWithIdle", false, true},
    {"Paced", true, false},
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }
void PrintTo(const Delivery& delivery, std::ostream* out) { *out << delivery.name; }

class AudioThreadSourceLinks : public ::testing::TestWithParam<std::tuple<Source, Delivery>> {
protected:
    void SetUp() override { DORVEL_REQUIRE_PLUGIN_BUILDS(); }
};

// Host outputs 0 and 1 of the whole render, on a thread of its own, as a host's audio or export
// thread plays.
struct Heard {
    std::vector<float> output0, output1;
};

Heard render(const Source& source, const Delivery& delivery, const std::string& patch) {
    Heard heard;
    TestHost host;
    std::string error;
    EXPECT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    if (!host.loaded()) return heard;
    host.maxBlockSize = block;
    host.processLevel = delivery.paced ? kVstProcessLevelRealtime : kVstProcessLevelOffline;
    host.idleEveryBlock = delivery.idleCalls;
    if (source.cause == Cause::transport) {
        TransportCue start;
        start.atSample = changeAt;
        start.state.playing = true;
        host.transportCues.push_back(start);
    }
    host.resume(false);
    EXPECT_TRUE(host.setLayoutText(patch, error)) << error;

    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    heard.output0.reserve(static_cast<size_t>(blocks) * block);
    heard.output1.reserve(static_cast<size_t>(blocks) * block);
    std::thread([&] {
        auto due = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds(block * 1000000LL / 44100);
        for (int32_t b = 0; b < blocks; ++b) {
            if (delivery.paced) std::this_thread::sleep_until(due += period);
            const int64_t first = static_cast<int64_t>(b) * block;
            for (int32_t i = 0; i < block; ++i) {
                in.channel(0)[i] = source.input0(first + i);
                in.channel(1)[i] = source.input1(first + i);
            }
            host.processFloat(in.pointers(), out.pointers(), block);
            heard.output0.insert(heard.output0.end(), out.channel(0), out.channel(0) + block);
            heard.output1.insert(heard.output1.end(), out.channel(1), out.channel(1) + block);
        }
    }).join();
    return heard;
}

TEST_P(AudioThreadSourceLinks, TheLinkedGainFollowsInTheBlockOfTheChange) {
    const Source& source = std::get<0>(GetParam());
    const Delivery& delivery = std::get<1>(GetParam());
    // Before the build starts: a row that hosts a plug-in scans it into the caches the build reads.
    const std::string patch = source.layout();
    Heard rendered;
    if (!renderLosingNoBlock([&] { rendered = render(source, delivery, patch); }))
        GTEST_SKIP() << everyRenderLostABlock;
    if (HasFailure()) return;
    const std::vector<float>& heard = rendered.output0;
    const std::vector<float>& heard1 = rendered.output1;
    ASSERT_EQ(heard.size(), static_cast<size_t>(blocks) * block);

    int64_t from = source.cause == Cause::transport ? nextBlockStart : changeAt / block * block;
    if (source.cause == Cause::output1) {
        const auto moved1 = std::find_if(heard1.begin(), heard1.end(), [&](float v) { return v != heard1.front(); });
        ASSERT_NE(moved1, heard1.end()) << "the module's own value never moved";
        from = (moved1 - heard1.begin()) / block * block;
    }
    const float before = heard[static_cast<size_t>(from - 1)];
    for (int64_t s = from - block; s < from; ++s)
        ASSERT_NEAR(heard[static_cast<size_t>(s)], before, 1e-6f) << "the Gain moved before the change, at " << s;
    int64_t moved = -1;
    for (int64_t s = from; s < static_cast<int64_t>(heard.size()) && moved < 0; ++s)
        if (std::fabs(heard[static_cast<size_t>(s)] - before) > 1e-6f) moved = s;
    EXPECT_GE(moved, from) << "the linked Gain never followed";
    // The module may run after the Gain in its block: then the Gain follows from the next one,
    // whose glide leaves the old level at its second sample.
    EXPECT_LE(moved, from + block + 1) << "the linked Gain followed " << moved - from << " samples after the block began";
    EXPECT_NEAR(heard.back(), source.level, 1e-4f) << "from " << before;
}

INSTANTIATE_TEST_SUITE_P(Sources, AudioThreadSourceLinks,
                         ::testing::Combine(::testing::ValuesIn(sources), ::testing::ValuesIn(deliveries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
