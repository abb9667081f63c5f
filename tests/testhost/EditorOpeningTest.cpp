// The editor opened while a patch moved by host MIDI plays: a live host starts, plays, and the user
// opens the editor at once, while a stream of controllers (24 before each block of 64 samples)
// moves CC To Params, a MIDI Switcher takes program changes, and a Parameter Modulator and a
// Trigger move Gains. The host's audio thread runs at SCHED_FIFO, as live hosts run it; the
// editor's toolkit loading and building beside the blocks must not cost a run of silent blocks, in
// the host's process or, as ctest runs it too, bridged.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/testhost/HostDisplay.h"
#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"
#include "tests/testhost/ToolkitLeakCheck.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
using Clock = std::chrono::steady_clock;

constexpr int32_t block = 64;
constexpr float input = 0.5f;
// Three controllers on channel 1, eight times each a block.
constexpr uint8_t controllers[] = {1, 2, 3};
constexpr int32_t repeats = 8;
constexpr int32_t programEvery = 4;  // blocks between the MIDI Switcher's program changes

std::string parameter(int id, const char* value) {
    return "\t\t\t<Parameter id=\"" + std::to_string(id) + "\">" + value + "</Parameter>\n";
}

std::string module(const char* type, const char* id, const std::string& parameters = "") {
    return std::string("\t\t<Dorvel type=\"") + type + "\" id=\"" + id + "\" displayName=\"" + id + "\">\n" +
           parameters + "\t\t</Dorvel>\n";
}

std::string parameterLink(const char* from, int fromId, const char* to, int toId) {
    return std::string("\t<ParameterLink producerId=\"") + from + "\" producerParamId=\"" + std::to_string(fromId) +
           "\" listenerId=\"" + to + "\" listenerParamId=\"" + std::to_string(toId) + "\"/>\n";
}

// Host input 0 through four Gains in a row to output 0, input 1 straight to output 1 (with the
// Trigger's output). The host's MIDI (the third pin) drives CC To Params (CC n of channel 1 is its
// parameter n) and a MIDI Switcher; input 0 drives a Parameter Modulator; a Trigger follows the
// host's transport.
std::string movedPatch() {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
           "\t<DorvelGroup id=\"G_testhost\" displayName=\"Moved by MIDI\">\n"
           "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n" +
           module("com.quorel.MIDICCToParams", "S_cc") + module("com.quorel.MIDISwitcher", "S_switch") +
           module("com.quorel.ParameterModulator", "M_mod") + module("com.quorel.Trigger", "T_trigger", parameter(0, "2")) +
           module("com.quorel.Gain", "A_one") + module("com.quorel.Gain", "A_two") + module("com.quorel.Gain", "A_three") +
           module("com.quorel.Gain", "A_four") + cable("D_testhost", 2, "S_cc", 0) + cable("D_testhost", 2, "S_switch", 0) +
           cable("S_switch", 0, "D_testhost", 2) + cable("D_testhost", 0, "M_mod", 0) +
           cable("T_trigger", 0, "D_testhost", 1) + cable("D_testhost", 0, "A_one", 0) + cable("A_one", 0, "A_two", 0) +
           cable("A_two", 0, "A_three", 0) + cable("A_three", 0, "A_four", 0) + cable("A_four", 0, "D_testhost", 0) +
           cable("D_testhost", 1, "D_testhost", 1) + "\t</DorvelGroup>\n" + parameterLink("S_cc", 1, "A_one", 0) +
           parameterLink("S_cc", 2, "A_two", 0) + parameterLink("S_cc", 3, "A_four", 0) +
           parameterLink("S_switch", 0, "A_three", 0) + parameterLink("M_mod", 0, "A_four", 0) +
           parameterLink("T_trigger", 1, "A_two", 0) + "\t<SyncLink source=\"D_testhost\" destination=\"T_trigger\"/>\n" +
           "</BoardLayout>\n";
}

struct Start {
    int32_t blocks = 0;
    std::vector<int32_t> silent;  // the blocks whose pass-through output was silence
    int refused = 0;              // the system's refusal of SCHED_FIFO
};

// One start: the build loaded and resumed, the patch set, and from the host's audio thread at
// SCHED_FIFO blocks at the audio's pace with the stream before each; the editor opened in WINDOW
// once two blocks have played, idled every 20 ms from this thread, closed after `seconds`.
Start playAndOpen(Window window, double seconds) {
    Start start;
    TestHost host;
    if (!openForRender(host, block, true, false)) return start;
    host.transport.playing = true;
    std::string error;
    EXPECT_TRUE(host.setLayoutText(movedPatch(), error)) << error;
    ChannelBuffers<float> in, out;
    in.resize(2, block);
    out.resize(2, block);
    const auto total = static_cast<int32_t>(seconds * 44100.0 / block);
    std::atomic<int32_t> played{0};
    std::thread audio([&] {
        sched_param wanted{};
        wanted.sched_priority = 10;
        start.refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted);
        const auto period = std::chrono::microseconds(block * 1000000LL / 44100);
        auto due = Clock::now();
        for (int32_t b = 0; b < total; ++b) {
            std::this_thread::sleep_until(due += period);
            for (int32_t r = 0; r < repeats; ++r)
                for (uint8_t number : controllers)
                    host.queueMidi({0xB0, number, static_cast<uint8_t>((b * 7 + r * 13 + number) % 128),
                                    (r * block) / repeats});
            if (b % programEvery == 0) host.queueMidi({0xC0, static_cast<uint8_t>(b / programEvery % 16), 0, 0});
            std::fill(in.channel(0), in.channel(0) + block, input);
            std::fill(in.channel(1), in.channel(1) + block, input);
            host.processFloat(in.pointers(), out.pointers(), block);
            if (std::all_of(out.channel(1), out.channel(1) + block, [](float s) { return s == 0.0f; }))
                start.silent.push_back(b);
            played.store(b + 1, std::memory_order_release);
        }
    });
    while (played.load(std::memory_order_acquire) < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)), 1);
    while (played.load(std::memory_order_acquire) < total) {
        host.dispatch(effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    audio.join();
    host.dispatch(effEditClose);
    host.unload();
    start.blocks = total;
    return start;
}

// The longest run of silent blocks in a row.
size_t longestSilence(const std::vector<int32_t>& silent) {
    size_t longest = 0, run = 0;
    for (size_t i = 0; i < silent.size(); ++i) {
        run = i > 0 && silent[i] == silent[i - 1] + 1 ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Three starts; DORVEL_EDITOR_OPENING_STARTS sets more for a soak by hand, and the test then says
// how many blocks went silent in all. A lone block now and then is the machine's (a virtual
// machine's processor taken away for a few milliseconds): what the editor's opening must never
// cost is the run of blocks that a wait of the plug-in's audio thread silences. A burst of the
// machine's own may cost one run too: a start that had one is played once more, and it is a fault
// when the second has one as well.
TEST(EditorOpening, SilencesNoBlocksOfAStartUnderAControllerStream) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    if (const std::string missing = HostDisplay::missing(); !missing.empty()) GTEST_SKIP() << missing;
    HostDisplay screen;
    Window window = 0;
    ASSERT_NO_FATAL_FAILURE(openHostWindow(screen, "editor-opening-display", 800, 600, window));
    const char* soak = std::getenv("DORVEL_EDITOR_OPENING_STARTS");
    const int starts = soak != nullptr && std::atoi(soak) > 0 ? std::atoi(soak) : 3;
    int64_t blocks = 0, silent = 0, startsSilenced = 0;
    for (int s = 0; s < starts; ++s) {
        SCOPED_TRACE("start " + std::to_string(s + 1));
        Start start = playAndOpen(window, 3.0);
        if (soak == nullptr && longestSilence(start.silent) > 1 && start.refused == 0) start = playAndOpen(window, 3.0);
        if (start.refused != 0)
            GTEST_SKIP() << "the system refuses SCHED_FIFO (" << std::strerror(start.refused)
                         << "): at the normal priority a loaded machine may keep any block from its time";
        ASSERT_GT(start.blocks, 0);
        blocks += start.blocks;
        silent += static_cast<int64_t>(start.silent.size());
        startsSilenced += start.silent.empty() ? 0 : 1;
        std::string which;
        for (int32_t b : start.silent) which += " " + std::to_string(b);
        EXPECT_LE(longestSilence(start.silent), 1u)
            << start.silent.size() << " of " << start.blocks << " blocks silent:" << which;
        if (soak != nullptr) {
            std::printf("start %d: %zu of %d blocks silent:%s\n", s + 1, start.silent.size(), start.blocks, which.c_str());
            std::fflush(stdout);
        }
    }
    checkLeaksWhileTheToolkitIsUp();
    if (soak != nullptr)
        std::printf("editor opening: %d starts, %lld blocks, %lld silent, %lld starts with a silent block\n", starts,
                    static_cast<long long>(blocks), static_cast<long long>(silent), static_cast<long long>(startsSilenced));
}

}  // namespace
