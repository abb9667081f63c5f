// States loaded while the host plays, in a real plug-in build: the host's audio thread processes
// 256-sample blocks while its main thread loads two small layouts in turn, as a preset, a
// program or a bank chosen from the host's menu loads them (the chunk as bank and as program,
// the program chosen first), with idle calls between the loads. No block may meet the old patch
// freed or the new one half built: the process survives, the old patch is never heard once a
// load has returned, and the new one plays from the next block (re-blocked: once the engine
// block of latency has passed). Each layout plays on an output of its own at a level of its own.
// Live at a block a millisecond, and offline back to back; ctest runs the same bridged. DORVEL_STATE_LOADS sets the number of loads of a run (by hand: more).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/TestLayouts.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

constexpr int32_t hostBlock = 256;
constexpr float input = 0.5f;

int32_t loadsPerRun() {
    const char* text = std::getenv("DORVEL_STATE_LOADS");
    const long loads = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return loads > 0 ? static_cast<int32_t>(loads) : 60;
}

struct Layout {
    const char* name;
    int32_t output;       // the host output the Gain plays on; the other stays silent
    const char* amplitude;
    float level;          // the Gain's output for `input` once its fade-in is done
    std::string text;
};

// Host input 0 through a Gain to `output`, beside a module that sends MIDI to the host.
std::string layoutText(int32_t output, const char* amplitude, const char* type, const char* uid) {
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
                       "\t<DorvelGroup id=\"G_testhost\" displayName=\"Loaded\">\n"
                       "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
                       "\t\t<Dorvel type=\"") +
           type + "\" id=\"" + uid + "\" displayName=\"MIDI\"/>\n" +
           "\t\t<Dorvel type=\"com.quorel.Gain\" id=\"A_gain\" displayName=\"Gain\">\n"
           "\t\t\t<Parameter id=\"0\">" + amplitude + "</Parameter>\n\t\t</Dorvel>\n" +
           cable("D_testhost", 0, "A_gain", 0) + cable("A_gain", 0, "D_testhost", output) +
           cable(uid, 0, "D_testhost", 2) + "\t</DorvelGroup>\n</BoardLayout>\n";
}


const Layout& layoutOf(int32_t k) {
    static const Layout layouts[] = {
        {"player", 0, "0.5", input * 0.5f, layoutText(0, "0.5", "com.quorel.MIDIFilePlayer_1", "P_player")},
        {"sequencer", 1, "1", input * 1.0f, layoutText(1, "1", "com.quorel.MidiStepSequencer", "S_steps")},
    };
    return layouts[k % 2];
}

struct Mode {
    const char* name;
    bool doublePrecision;
    bool reblocked;  // the host's maximum block is 512: its 256-sample blocks are re-blocked
    bool paced;      // live, a block a millisecond; else offline, back to back
};

const Mode modes[] = {
    {"FloatDirect", false, false, true},          {"DoubleDirect", true, false, true},
    {"FloatReblocked", false, true, true},        {"DoubleReblocked", true, true, true},
    {"FloatDirectOffline", false, false, false},  {"DoubleDirectOffline", true, false, false},
    {"FloatReblockedOffline", false, true, false}, {"DoubleReblockedOffline", true, true, false},
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

// One block's outputs as the host received them.
struct Heard {
    float low[2] = {0, 0};
    float high[2] = {0, 0};
    bool finite = true;
};

// The last blocks heard, by block number modulo their count: far more than a load lasts.
constexpr int64_t kept = 1 << 16;

// How a host hands a state over: as the bank, or as a program once it has chosen the program.
bool giveState(TestHost& host, const std::vector<uint8_t>& chunk, bool asProgram) {
    std::vector<uint8_t> copy = chunk;
    if (asProgram) {
        host.dispatch(effBeginSetProgram);
        host.dispatch(effSetProgram, 0, 0);
        host.dispatch(effEndSetProgram);
    }
    return host.dispatch(effSetChunk, asProgram ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data()) == 1;
}

template <typename T>
void play(TestHost& host, const Mode& mode, std::vector<Heard>& heard, std::atomic<int64_t>& started,
          std::atomic<bool>& playing) {
    ChannelBuffers<T> in, out;
    in.resize(2, hostBlock);
    out.resize(2, hostBlock);
    auto due = std::chrono::steady_clock::now();
    for (int64_t b = 0; playing.load(); ++b) {
        if (mode.paced) std::this_thread::sleep_until(due += std::chrono::milliseconds(1));
        for (int32_t c = 0; c < 2; ++c) std::fill(in.channel(c), in.channel(c) + hostBlock, static_cast<T>(input));
        started.store(b + 1);
        if constexpr (std::is_same_v<T, double>)
            host.processDouble(in.pointers(), out.pointers(), hostBlock);
        else
            host.processFloat(in.pointers(), out.pointers(), hostBlock);
        Heard& block = heard[static_cast<size_t>(b % kept)];
        block.finite = true;
        for (int32_t c = 0; c < 2; ++c) {
            const auto [low, high] = std::minmax_element(out.channel(c), out.channel(c) + hostBlock);
            block.low[c] = static_cast<float>(*low);
            block.high[c] = static_cast<float>(*high);
            block.finite = block.finite && std::isfinite(block.low[c]) && std::isfinite(block.high[c]);
        }
    }
}

// What is wrong with block b around the load of `layout` that returned before block `from`;
// empty when nothing is. `settle`: the blocks after the return until the new Gain plays at its level.
std::string faultOf(const Heard& block, int64_t b, int64_t from, int64_t settle, const Layout& layout) {
    const int32_t other = 1 - layout.output;
    auto within = [&](int32_t c, float level) { return block.low[c] >= -1e-6f && block.high[c] <= level + 1e-4f; };
    auto at = [&](int32_t c, float level) {
        return std::fabs(block.low[c] - level) <= 1e-4f && std::fabs(block.high[c] - level) <= 1e-4f;
    };
    if (!block.finite) return "not finite";
    // Until the load returned: the old patch, silence, or the new one's fade-in.
    if (b < from) return within(0, layoutOf(0).level) && within(1, layoutOf(1).level) ? "" : "neither patch while the load ran";
    if (!at(other, 0.0f)) return "the old patch's output";
    if (b < from + settle) return within(layout.output, layout.level) ? "" : "neither silence nor the new patch's fade-in";
    return at(layout.output, layout.level) ? "" : "not the new patch's level";
}

// The stand-in's log lines of a bridge child that ended without being closed.
int32_t childEnds() {
    const std::string log = pluginLogText();
    int32_t ends = 0;
    for (size_t at = log.find(") ended ("); at != std::string::npos; at = log.find(") ended (", at + 1)) ++ends;
    return ends;
}

class StateLoadsWhilePlaying : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override { DORVEL_REQUIRE_PLUGIN_BUILDS(); }
};

TEST_P(StateLoadsWhilePlaying, NoBlockMeetsAPatchBeingReplacedAndTheNewOnePlaysFromTheNextBlock) {
    const Mode& mode = GetParam();
    const int32_t loads = loadsPerRun();
    // After a load's return, the blocks until the new Gain plays at its level: its fade-in, and
    // re-blocked the engine block of latency and the engine block that collects the input.
    const int64_t settle = mode.reblocked ? 4 : 1;
    std::vector<uint8_t> chunks[2];
    for (int32_t k = 0; k < 2; ++k) ASSERT_TRUE(TestHost::wrapLayout(layoutOf(k).text, chunks[k]));

    // Faults are kept and told once the render is known to have lost no block to the bridge.
    std::vector<std::string> faults;
    const auto render = [&] {
        faults.clear();
        std::vector<Heard> heard(static_cast<size_t>(kept));
        TestHost host;
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
        host.maxBlockSize = mode.reblocked ? 2 * hostBlock : hostBlock;
        host.processLevel = mode.paced ? kVstProcessLevelRealtime : kVstProcessLevelOffline;
        host.resume(mode.doublePrecision);
        ASSERT_TRUE(giveState(host, chunks[0], false));
        std::atomic<int64_t> started{0};
        std::atomic<bool> playing{true};
        std::thread audio([&] {
            if (mode.doublePrecision)
                play<double>(host, mode, heard, started, playing);
            else
                play<float>(host, mode, heard, started, playing);
        });
        // Until `count` more blocks have been heard in full after `from`.
        const auto waitForBlocks = [&](int64_t from, int64_t count) {
            while (started.load() < from + count + 1) std::this_thread::yield();
        };
        waitForBlocks(0, settle + 2);
        int64_t before = 0;  // blocks begun when the load before was given
        int64_t from = 0;    // the first block that began after it returned
        for (int32_t k = 1; k <= loads + 1 && faults.size() < 5; ++k) {
            // The blocks around load k - 1, up to the one under way now, which may meet load k.
            const int64_t to = started.load();
            const Layout& layout = layoutOf(k - 1);
            for (int64_t b = std::max({before - 1, to - kept / 2, int64_t{0}}); b + 1 < to && faults.size() < 5; ++b) {
                const Heard block = heard[static_cast<size_t>(b % kept)];
                const std::string fault = faultOf(block, b, from, settle, layout);
                if (fault.empty()) continue;
                faults.push_back("load " + std::to_string(k - 1) + " (" + layout.name + ", returned before block " +
                                 std::to_string(from) + "), block " + std::to_string(b) + ": " + fault +
                                 "; output 0 in [" + std::to_string(block.low[0]) + ", " + std::to_string(block.high[0]) +
                                 "], output 1 in [" + std::to_string(block.low[1]) + ", " +
                                 std::to_string(block.high[1]) + "], the new patch's level " +
                                 std::to_string(layout.level) + " on output " + std::to_string(layout.output));
            }
            if (k > loads) break;
            before = to;
            if (!giveState(host, chunks[k % 2], k % 4 >= 2)) faults.push_back("load " + std::to_string(k) + " refused");
            from = started.load();
            for (int32_t i = 0; i < 3; ++i) host.dispatch(effIdle);
            waitForBlocks(from, settle + 2);
        }
        playing.store(false);
        audio.join();
        host.unload();
    };
    const int32_t endsBefore = childEnds();
    if (!renderLosingNoBlock(render)) GTEST_SKIP() << everyRenderLostABlock;
    ASSERT_EQ(childEnds(), endsBefore) << "the plug-in's process ended: " << pluginLogText();
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Loads, StateLoadsWhilePlaying, ::testing::ValuesIn(modes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
