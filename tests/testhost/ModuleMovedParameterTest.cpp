// Parameters a module moves on the audio thread, in a real plug-in build: host MIDI into a MIDI
// parameter source or a switcher, one of its parameters linked to the amplitude of a Gain on the
// host's input.
// The Gain follows from the block of the MIDI event, whether the host renders offline (an
// export: no idle calls, or an effIdle after each block) or at the audio's pace, straight, along
// a link of two steps and inside a group; ctest runs the same bridged.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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
constexpr int32_t movedAt = 10000;                             // the sample of the MIDI event
constexpr int32_t movedBlock = movedAt / block;                // from sample 9728
constexpr int32_t latestFollow = (movedBlock + 1) * block + 1;  // the block after, at worst
constexpr int32_t gainRamp = 256;                              // the Gain's glide to a new amplitude
constexpr int32_t blocks = movedBlock + 5;
constexpr float input = 0.5f;

// The Gain's output for its amplitude at a link position: +10 dB times the cube of it.
float gainAt(double position) { return static_cast<float>(input * std::sqrt(10.0) * position * position * position); }

struct Source {
    const char* name;
    const char* type;
    int32_t parameter;         // linked to the Gain's amplitude
    int32_t midiPort;          // the source's port that takes the host's MIDI
    int32_t toHost;            // the host's pin its output 0 goes to, so that the patch pulls it; -1 none
    const char* settings;      // <Parameter> elements of the source
    std::vector<HostMidi> at;  // at movedAt, in order
    double position;           // the linked position the events give
    // The module publishes its loaded state at the start too: the Gain holds still from the block
    // before the event's, at that state's level.
    bool publishesAtStart = false;
};

HostMidi at(uint8_t status, uint8_t data1, uint8_t data2 = 0) { return {status, data1, data2, movedAt % block}; }

const Source sources[] = {
    {"CCToParams", "com.quorel.MIDICCToParams", 263, 0, -1, "", {at(0xB2, 7, 64)}, 64.0 / 127.0},
    {"CCToParamsPassthrough", "com.quorel.MIDICCToParams1", 263, 0, 2, "", {at(0xB2, 7, 64)}, 64.0 / 127.0},
    {"RPNToParams", "com.quorel.MIDIRPNToParams", 128, 0, -1, "",
     {at(0xB0, 101, 0), at(0xB0, 100, 1), at(0xB0, 6, 64)}, 8192.0 / 16383.0},
    {"NRPNToParams", "com.quorel.MIDINRPNToParams", 128, 0, -1, "",
     {at(0xB0, 99, 0), at(0xB0, 98, 1), at(0xB0, 6, 64)}, 8192.0 / 16383.0},
    {"AftertouchToParams", "com.quorel.MIDIAftertouchToParams", 61, 0, -1, "", {at(0xA0, 60, 64)}, 64.0 / 127.0},
    {"ChannelPressureToParam", "com.quorel.MIDICPToParam", 0, 0, -1, "", {at(0xD0, 64)}, 64.0 / 127.0},
    {"NoteNumberToParam", "com.quorel.MIDINoteNumberToParam", 1, 0, -1, "", {at(0x90, 64, 100)}, 64.0 / 127.0},
    {"ProgramChangeToParam", "com.quorel.MIDIPCToParam", 0, 0, -1, "", {at(0xC0, 64)}, 64.0 / 127.0},
    {"NoteVelocityToParams", "com.quorel.MIDINoteVelocityToParams", 61, 0, -1, "", {at(0x90, 60, 64)},
     64.0 / 127.0},
    {"NoteOnToValueList", "com.quorel.MIDINoteOnToValueList1", 0, 0, 2,
     "\t\t\t<Parameter id=\"1\">0.25;0.5</Parameter>\n", {at(0x90, 60, 100)}, 0.5},
    {"MIDISwitcher", "com.quorel.MIDISwitcher", 0, 0, 2, "", {at(0xC0, 8)}, 8.0 / 15.0, true},
    {"MIDISwitcher2", "com.quorel.MIDISwitcher2", 0, 1, 2, "", {at(0xC0, 8)}, 8.0 / 15.0, true},
    // The audio switchers' MIDI input follows their sample inputs; output 0 goes to host output 1.
    {"AudioSwitcher", "com.quorel.AudioSwitcher", 0, 1, 1, "", {at(0xC0, 24)}, 8.0 / 15.0, true},
    {"AudioSwitcherStereo", "com.quorel.AudioSwitcher2S_32", 0, 2, 1, "", {at(0xC0, 40)}, 8.0 / 31.0, true},
    {"CCTypeRemapper", "com.quorel.MIDICCTypeRemapper", 2, 0, 2, "", {at(0xB0, 7, 64)}, 64.0 / 127.0},
    // Learning takes the controller's number into "CC #".
    {"MIDIToValueLearning", "com.quorel.MIDIToValue", 0, 0, 1, "\t\t\t<Parameter id=\"4\">1</Parameter>\n",
     {at(0xB0, 64, 10)}, 64.0 / 127.0},
};

const char* const layoutHead =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
    "\t<DorvelGroup id=\"G_testhost\" displayName=\"Moved\">\n"
    "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n";

std::string parameterLink(const char* from, int32_t fromId, const char* to, int32_t toId) {
    return "\t<ParameterLink producerId=\"" + std::string(from) + "\" producerParamId=\"" + std::to_string(fromId) +
           "\" listenerId=\"" + to + "\" listenerParamId=\"" + std::to_string(toId) + "\"/>\n";
}

// The source with the host's MIDI (the 2-channel build's third pin) on its MIDI port.
std::string sourceModule(const Source& source) {
    std::string text = "\t\t<Dorvel type=\"" + std::string(source.type) + "\" id=\"S_source\" displayName=\"Source\"";
    text += *source.settings ? ">\n" + std::string(source.settings) + "\t\t</Dorvel>\n" : "/>\n";
    text += cable("D_testhost", 2, "S_source", source.midiPort);
    if (source.toHost >= 0) text += cable("S_source", 0, "D_testhost", source.toHost);
    return text;
}

const char* const gainModule = "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\"/>\n";

// Host input 0 through the Gain to output 0, the source's parameter linked to the amplitude.
std::string straight(const Source& source) {
    return layoutHead + sourceModule(source) + gainModule + cable("D_testhost", 0, "A_gain", 0) +
           cable("A_gain", 0, "D_testhost", 0) + "\t</DorvelGroup>\n" +
           parameterLink("S_source", source.parameter, "A_gain", 0) + "</BoardLayout>\n";
}

// The same through a second Gain outside the sound's path: source -> its amplitude -> the Gain's.
std::string twoSteps(const Source& source) {
    return layoutHead + sourceModule(source) + gainModule +
           "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"B_step\" displayName=\"Step\"/>\n" +
           cable("D_testhost", 0, "A_gain", 0) + cable("A_gain", 0, "D_testhost", 0) + "\t</DorvelGroup>\n" +
           parameterLink("S_source", source.parameter, "B_step", 0) + parameterLink("B_step", 0, "A_gain", 0) +
           "</BoardLayout>\n";
}

// The Gain inside a group of its own.
std::string grouped(const Source& source) {
    return layoutHead + sourceModule(source) +
           "\t\t<DorvelGroup id=\"G_inner\" displayName=\"Inner\">\n"
           "\t\t\t<Channel name=\"In\" direction=\"input\" type=\"samples\"/>\n"
           "\t\t\t<Channel name=\"Out\" direction=\"output\" type=\"samples\"/>\n\t" +
           gainModule + cable("G_inner", 0, "A_gain", 0, "\t\t\t") + cable("A_gain", 0, "G_inner", 0, "\t\t\t") +
           "\t\t</DorvelGroup>\n" + cable("D_testhost", 0, "G_inner", 0) + cable("G_inner", 0, "D_testhost", 0) +
           "\t</DorvelGroup>\n" + parameterLink("S_source", source.parameter, "A_gain", 0) + "</BoardLayout>\n";
}

struct Delivery {
    const char* name;
    bool paced;  // real-time level, one block a period; else offline as fast as it goes
    bool idle;   // effIdle and effEditIdle after each block
};

const Delivery deliveries[] = {
    {"Offline", false, false},
    {"OfflineIdleEachBlock", false, true},
    {"Paced", true, false},
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }
void PrintTo(const Delivery& delivery, std::ostream* out) { *out << delivery.name; }

// Output 0 of the render, the events sent at movedAt, on a thread of the host's own (as its
// audio or export thread is).
std::vector<float> render(const std::string& layout, const Source& source, const Delivery& delivery) {
    TestHost host;
    if (!openForRender(host, block, delivery.paced, delivery.idle)) return {};
    std::string error;
    EXPECT_TRUE(host.setLayoutText(layout, error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    std::vector<float> rendered;
    std::thread([&] {
        auto due = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds(block * 1000000LL / 44100);
        for (int32_t b = 0; b < blocks; ++b) {
            if (delivery.paced) std::this_thread::sleep_until(due += period);
            std::fill(in.channel(0), in.channel(0) + block, input);
            std::fill(in.channel(1), in.channel(1) + block, input);
            if (b == movedBlock)
                for (const HostMidi& event : source.at) host.queueMidi(event);
            host.processFloat(in.pointers(), out.pointers(), block);
            rendered.insert(rendered.end(), out.channel(0), out.channel(0) + block);
        }
    }).join();
    return rendered;
}

// The Gain holds still before the event's block (after the first block's fade-in), moves by the
// block after it and settles at the level of the source's position.
void expectFollows(const std::vector<float>& rendered, const Source& source) {
    const double position = source.position;
    ASSERT_EQ(rendered.size(), static_cast<size_t>(blocks * block));
    const int32_t still = source.publishesAtStart ? (movedBlock - 1) * block : block;
    const float level = source.publishesAtStart ? rendered[static_cast<size_t>(still)] : input;
    int32_t moved = -1;
    for (int32_t i = still; i < blocks * block && moved < 0; ++i)
        if (rendered[static_cast<size_t>(i)] != level) moved = i;
    EXPECT_GE(moved, movedBlock * block) << "the Gain moved before the event";
    EXPECT_TRUE(moved >= 0 && moved <= latestFollow) << "first moved at sample " << moved;
    EXPECT_NEAR(rendered[latestFollow + gainRamp], gainAt(position), 1e-4f) << "first moved at sample " << moved;
    EXPECT_NEAR(rendered.back(), gainAt(position), 1e-4f);
}

class ModuleMovedParameter : public ::testing::TestWithParam<std::tuple<Source, Delivery>> {
protected:
    void SetUp() override { DORVEL_REQUIRE_PLUGIN_BUILDS(); }
};

TEST_P(ModuleMovedParameter, TheLinkedGainFollowsFromTheEventsBlock) {
    const Source& source = std::get<0>(GetParam());
    const Delivery& delivery = std::get<1>(GetParam());
    std::vector<float> rendered;
    if (!renderLosingNoBlock([&] { rendered = render(straight(source), source, delivery); }))
        GTEST_SKIP() << everyRenderLostABlock;
    expectFollows(rendered, source);
}

INSTANTIATE_TEST_SUITE_P(Sources, ModuleMovedParameter,
                         ::testing::Combine(::testing::ValuesIn(sources), ::testing::ValuesIn(deliveries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

// CC To Params along a link of two steps and into a group.
class ModuleMovedParameterPatch : public ::testing::TestWithParam<Delivery> {
protected:
    void SetUp() override { DORVEL_REQUIRE_PLUGIN_BUILDS(); }
};

TEST_P(ModuleMovedParameterPatch, FollowsAlongTwoStepsAndInsideAGroup) {
    const Source& source = sources[0];
    for (auto layout : {twoSteps, grouped}) {
        SCOPED_TRACE(layout == twoSteps ? "two steps" : "inside a group");
        std::vector<float> rendered;
        if (!renderLosingNoBlock([&] { rendered = render(layout(source), source, GetParam()); }))
            GTEST_SKIP() << everyRenderLostABlock;
        expectFollows(rendered, source);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ModuleMovedParameterPatch, ::testing::ValuesIn(deliveries),
                         [](const auto& info) { return std::string(info.param.name); });

// What moves, on the process thread, a Gain the host drives through host parameter 0: the host
// hears of the new value as a gesture of the user's, from the instance's thread (its idle calls),
// never from the thread of the process call that moved it.
struct HostParameterMover {
    const char* name;
    std::string (*modules)();  // inside the patch's group
    std::string (*link)();     // to the Gain's amplitude
    bool midi;                 // CC To Params' event at movedAt
    double position;           // what the host hears
};

const HostParameterMover movers[] = {
    {"CCToParams", [] { return sourceModule(sources[0]); },
     [] { return parameterLink("S_source", sources[0].parameter, "A_gain", 0); }, true, sources[0].position},
    // Its input is host input 0, at 0.5.
    {"HostedVST2Automation", automatingPlugin, [] { return parameterLink("V_vst", 2, "A_gain", 0); }, false, input},
};

void PrintTo(const HostParameterMover& mover, std::ostream* out) { *out << mover.name; }

class ModuleMovedHostParameter : public ::testing::TestWithParam<HostParameterMover> {};

TEST_P(ModuleMovedHostParameter, IsToldToTheHostFromTheInstancesThread) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const HostParameterMover& mover = GetParam();
    // Before the build starts, which reads the caches a scan writes.
    const std::string modules = mover.modules();
    if (modules.empty()) GTEST_SKIP() << "this binary knows no test plug-ins (DORVEL_TEST_VST undefined)";
    const std::string layout = layoutHead + modules + gainModule + cable("D_testhost", 0, "A_gain", 0) +
                               cable("A_gain", 0, "D_testhost", 0) + "\t</DorvelGroup>\n" +
                               parameterLink("D_testhost", 0, "A_gain", 0) + mover.link() + "</BoardLayout>\n";
    TestHost host;
    std::string error;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    host.maxBlockSize = block;
    host.processLevel = kVstProcessLevelOffline;
    host.resume(false);
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    host.automation.clear();
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    std::thread::id processThread;
    std::fill(in.channel(0), in.channel(0) + block, input);
    std::thread([&] {
        processThread = std::this_thread::get_id();
        for (int32_t b = 0; b < blocks; ++b) {
            if (b == movedBlock && mover.midi)
                for (const HostMidi& event : sources[0].at) host.queueMidi(event);
            host.processFloat(in.pointers(), out.pointers(), block);
        }
    }).join();
    const auto told = [&] {
        return std::count_if(host.automation.begin(), host.automation.end(),
                             [](const AutomationRecord& record) { return record.opcode == audioMasterAutomate; });
    };
    for (int tick = 0; tick < 100 && told() == 0; ++tick) {
        host.dispatch(effIdle, 0, 0, nullptr, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(told(), 0) << "the host never heard of the new value";
    for (const AutomationRecord& record : host.automation) {
        EXPECT_NE(record.thread, processThread) << "a call into the host from the process thread, opcode "
                                                << record.opcode;
        EXPECT_EQ(record.index, 0);
        if (record.opcode == audioMasterAutomate) {
            EXPECT_NEAR(record.value, mover.position, 1e-3f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Movers, ModuleMovedHostParameter, ::testing::ValuesIn(movers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
