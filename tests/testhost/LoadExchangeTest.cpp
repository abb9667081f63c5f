// The first exchange of a loaded patch, in a real plug-in build: a source whose loaded state differs
// from what its linked Gain was saved with (a switcher's stored output, a hosted plug-in's values)
// sends that state along the link once, before the first block. The Gain plays it from the start
// and holds it, whether the host renders offline without idle calls (as an export runs), with
// effIdle after each block, or at the audio's pace, also with the editor open and its idle calls
// coming meanwhile; ctest runs the same bridged.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/testhost/HostDisplay.h"
#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/ScannedPlugin.h"
#include "tests/testhost/TestLayouts.h"
#include "tests/testhost/ToolkitLeakCheck.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

constexpr int32_t block = 512;
constexpr int32_t blocks = 24;
constexpr float input = 0.5f;

// The Gain's output for its amplitude at a link position: +10 dB times the cube of it.
float gainAt(double position) { return static_cast<float>(input * std::sqrt(10.0) * position * position * position); }

std::string parameter(int id, const char* value) {
    return "\t\t\t<Parameter id=\"" + std::to_string(id) + "\">" + value + "</Parameter>\n";
}

std::string plainModule(const char* type, const std::string& parameters) {
    return std::string("\t\t<Dorvel type=\"") + type + "\" id=\"S_source\" displayName=\"Source\">\n" + parameters +
           "\t\t</Dorvel>\n";
}

constexpr const char* nekobi = "/usr/lib/vst/Nekobi-vst.so";

// A Debian plug-in as the module "V_vst" with the <Parameter> elements given, on host input 0, its
// output 0 to host output 1; empty where it is not installed.
std::string debianPlugin(const char* path, const std::string& parameters) {
    if (!std::filesystem::exists(path)) return {};
    const std::filesystem::path plugin(path);
    const std::string type = scanIntoCache(hostHome(), hostHome() + "/debian-vst", plugin, plugin.filename().string());
    if (type.empty()) return {};
    return "\t\t<Dorvel type=\"" + type + "\" id=\"V_vst\" displayName=\"Plug-in\">\n" + parameters +
           "\t\t</Dorvel>\n" + cable("D_testhost", 0, "V_vst", 0) + cable("V_vst", 0, "D_testhost", 1);
}

struct Source {
    const char* name;
    std::string (*module)();  // "S_source" or "V_vst"; empty where it cannot be made here
    const char* id;
    int32_t parameter;  // linked to the Gain's amplitude
    double position;    // the loaded state's link position
    // The layout is loaded and saved by a build first (a hosted plug-in then stores its state and
    // program), and the Gain's saved amplitude put back at 1 after.
    bool resaved = false;
};

const Source sources[] = {
    {"MIDISwitcher", [] { return plainModule("com.quorel.MIDISwitcher", parameter(0, "3")); }, "S_source", 0,
     3.0 / 15.0},
    {"MIDISwitcher2", [] { return plainModule("com.quorel.MIDISwitcher2", parameter(0, "3")); }, "S_source", 0,
     3.0 / 15.0},
    {"AudioSwitcher", [] { return plainModule("com.quorel.AudioSwitcher", parameter(0, "5")); }, "S_source", 0,
     5.0 / 15.0},
    {"AudioSwitcherStereo", [] { return plainModule("com.quorel.AudioSwitcher2S_32", parameter(0, "5")); },
     "S_source", 0, 5.0 / 31.0},
    // Its values travel as module parameters: no state of its own in the layout.
    {"HostedVST2", [] { return passPlugin(parameter(0, "0.5")); }, "V_vst", 0, 0.5},
    // Its bank, saved with its first program's first value at 0.5.
    {"HostedVST2SavedBank", [] { return passPlugin(parameter(0, "0.5")); }, "V_vst", 0, 0.5, true},
    // A value the plug-in holds to its steps: Debian's Nekobi takes its "Waveform" (0 or 1) from 0.7
    // as 1, which is then the state loaded.
    {"SteppedDebianVST2", [] { return debianPlugin(nekobi, parameter(0, "0.7")); }, "V_vst", 0, 1.0},
};

struct Delivery {
    const char* name;
    bool paced;   // real-time level, one block a period; else offline as fast as it goes
    bool idle;    // effIdle and effEditIdle after each block
    bool editor;  // the editor open in a window of the host's from before the load, its idle calls
                  // made every 10 ms from the host's own thread while the blocks play
};

const Delivery deliveries[] = {
    {"Offline", false, false, false},
    {"OfflineIdleEachBlock", false, true, false},
    {"Paced", true, false, false},
    {"PacedEditorOpen", true, false, true},
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }
void PrintTo(const Delivery& delivery, std::ostream* out) { *out << delivery.name; }

// Host input 0 through the Gain, saved at amplitude 1, to output 0.
std::string layout(const std::string& sourceModule, const Source& source) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Loaded\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n" +
           sourceModule + "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\">\n" +
           parameter(0, "1") + "\t\t</Dorvel>\n" + cable("D_testhost", 0, "A_gain", 0) +
           cable("A_gain", 0, "D_testhost", 0) + "\t</DorvelGroup>\n" + "\t<ParameterLink producerId=\"" + source.id +
           "\" producerParamId=\"" + std::to_string(source.parameter) +
           "\" listenerId=\"A_gain\" listenerParamId=\"0\"/>\n</BoardLayout>\n";
}

// The layout as a build saves it once it has loaded it, the Gain's amplitude then put back at 1.
std::string resaved(const std::string& text) {
    TestHost host;
    if (!openForRender(host, block, false, false)) return {};
    std::string error;
    EXPECT_TRUE(host.setLayoutText(text, error)) << error;
    std::string saved = TestHost::unwrapLayout(host.getChunk());
    EXPECT_NE(saved.find("VSTChunk"), std::string::npos) << "no plug-in state saved";
    const size_t gain = saved.find("id=\"A_gain\"");
    const size_t amplitude = saved.find("<Parameter id=\"0\"", gain);
    const size_t value = saved.find('>', amplitude);
    EXPECT_NE(value, std::string::npos) << "no amplitude saved";
    if (gain == std::string::npos || value == std::string::npos) return {};
    saved.replace(value + 1, saved.find('<', value) - value - 1, "1");
    return saved;
}

// Output 0 of the render, on a thread of the host's own (as its audio or export thread is).
std::vector<float> render(const std::string& text, const Delivery& delivery, Window window) {
    TestHost host;
    if (!openForRender(host, block, delivery.paced, delivery.idle)) return {};
    if (delivery.editor) {
        EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
    }
    std::string error;
    EXPECT_TRUE(host.setLayoutText(text, error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    std::vector<float> rendered;
    std::atomic<bool> playing{true};
    std::thread audio([&] {
        auto due = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds(block * 1000000LL / 44100);
        for (int32_t b = 0; b < blocks; ++b) {
            if (delivery.paced) std::this_thread::sleep_until(due += period);
            std::fill(in.channel(0), in.channel(0) + block, input);
            std::fill(in.channel(1), in.channel(1) + block, input);
            host.processFloat(in.pointers(), out.pointers(), block);
            rendered.insert(rendered.end(), out.channel(0), out.channel(0) + block);
        }
        playing = false;
    });
    while (delivery.editor && playing) {
        host.dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    audio.join();
    if (delivery.editor) host.dispatch(effEditClose);
    return rendered;
}

class LoadExchange : public ::testing::TestWithParam<std::tuple<Source, Delivery>> {
protected:
    void SetUp() override { DORVEL_REQUIRE_PLUGIN_BUILDS(); }
};

TEST_P(LoadExchange, TheLinkedGainPlaysTheLoadedStateFromTheStart) {
    const Source& source = std::get<0>(GetParam());
    const Delivery& delivery = std::get<1>(GetParam());
    // Before the build starts, which reads the caches a scan writes.
    const std::string module = source.module();
    if (module.empty())
        GTEST_SKIP() << "the plug-in is not here (ours: DORVEL_TEST_VST undefined; Debian's: package "
                        "dpf-plugins-vst)";
    std::string text = layout(module, source);
    if (source.resaved) text = resaved(text);
    ASSERT_FALSE(text.empty());
    HostDisplay screen;
    Window window = 0;
    if (delivery.editor) {
        if (const std::string missing = HostDisplay::missing(); !missing.empty()) GTEST_SKIP() << missing;
        ASSERT_NO_FATAL_FAILURE(openHostWindow(screen, "load-exchange-display", 800, 600, window));
    }
    std::vector<float> rendered;
    if (!renderLosingNoBlock([&] { rendered = render(text, delivery, window); }))
        GTEST_SKIP() << everyRenderLostABlock;
    ASSERT_EQ(rendered.size(), static_cast<size_t>(blocks * block));
    // After the first block's fade-in, every sample: the saved amplitude never plays, nor does the
    // state arrive later.
    const float level = gainAt(source.position);
    int32_t differs = -1;
    for (int32_t i = block; i < blocks * block && differs < 0; ++i)
        if (std::fabs(rendered[static_cast<size_t>(i)] - level) > 1e-4f) differs = i;
    EXPECT_EQ(differs, -1) << "sample " << differs << " is " << rendered[static_cast<size_t>(differs < 0 ? 0 : differs)]
                           << ", the loaded state gives " << level;
    if (delivery.editor) checkLeaksWhileTheToolkitIsUp();
}

INSTANTIATE_TEST_SUITE_P(Sources, LoadExchange,
                         ::testing::Combine(::testing::ValuesIn(sources), ::testing::ValuesIn(deliveries)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
