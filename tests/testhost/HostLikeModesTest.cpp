// The real builds under a host that behaves like real ones: no idle calls, maximum block sizes
// far from the engine's, streams cut at a render start, a locate or a loop point, and channel
// counts changed through the speaker arrangement. Whatever the host does, every output sample is
// the input delayed by exactly the latency the plug-in reported by the time the host got the
// block, from the first block on.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;

// Never zero, and never the same value one engine block (32 to 2048 samples) apart.
float signalAt(int64_t t) { return t < 0 ? 0.0f : static_cast<float>(t % 1021 + 1) / 1024.0f; }

struct HostMode {
    const char* name;
    int32_t maximum;
    BlockPattern pattern;
    std::string product = "dorvel-testhost";
    bool idle = false;
    bool doublePrecision = false;
    bool inPlace = false;  // the host's input arrives in the buffers the output goes to
};

void PrintTo(const HostMode& mode, std::ostream* out) { *out << mode.name; }

// What a stream through the pass-through patch gave: mismatching samples (the first few shown)
// and the latencies the host saw.
struct StreamResult {
    int64_t mismatches = 0;
    std::string firstMismatches;
    std::vector<int32_t> latencies;  // after each block
};

// Host inputs 1 and 2 carry the signal and its negation; the first `checked` outputs must carry
// them back.
template <typename T>
StreamResult playStream(TestHost& host, const BlockPlan& plan, int32_t checked = 2, bool inPlace = false) {
    StreamResult result;
    ChannelBuffers<T> in, out;
    const int32_t channels = host.effect()->numInputs;
    in.resize(channels, host.maxBlockSize);
    out.resize(channels, host.maxBlockSize);
    host.transportCues = plan.cues;
    int64_t t = 0;
    for (const int32_t n : plan.lengths) {
        for (int32_t i = 0; i < n; ++i) {
            in.channel(0)[i] = static_cast<T>(signalAt(t + i));
            in.channel(1)[i] = -static_cast<T>(signalAt(t + i));
        }
        for (int32_t c = 0; c < channels; ++c) {
            T* channel = out.channel(c);
            if (inPlace)
                std::copy(in.channel(c), in.channel(c) + n, channel);
            else
                std::fill(channel, channel + n, T(9));
        }
        T** inputs = inPlace ? out.pointers() : in.pointers();
        if constexpr (std::is_same_v<T, double>)
            host.processDouble(inputs, out.pointers(), n);
        else
            host.processFloat(inputs, out.pointers(), n);
        const int32_t latency = host.latency();
        result.latencies.push_back(latency);
        for (int32_t i = 0; i < n; ++i) {
            const T expected = static_cast<T>(signalAt(t + i - latency));
            for (int32_t c = 0; c < checked; ++c) {
                const T heard = out.channel(c)[i];
                if (heard == (c == 0 ? expected : -expected)) continue;
                if (++result.mismatches <= 5) {
                    std::ostringstream text;
                    text << " [sample " << t + i << " channel " << c << ": " << heard << " for "
                         << (c == 0 ? expected : -expected) << " at latency " << latency << "]";
                    result.firstMismatches += text.str();
                }
            }
        }
        t += n;
    }
    return result;
}

// The 2-channel effect build loaded into a test host, for a table of cases.
template <typename Case>
class StereoEffectHost : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP2")), error)) << error;
    }
    TestHost host;
};

using HostLikeModes = StereoEffectHost<HostMode>;

TEST_P(HostLikeModes, GiveTheInputAtTheReportedLatencyFromTheFirstBlock) {
    const HostMode& mode = GetParam();
    host.maxBlockSize = mode.maximum;
    host.productString = mode.product;
    host.idleEveryBlock = mode.idle;
    host.resume(mode.doublePrecision);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    const int32_t resumeLatency = host.latency();

    const int64_t total = std::max<int64_t>(10 * static_cast<int64_t>(mode.maximum), 8192);
    const BlockPlan plan = planBlocks(mode.pattern, mode.maximum, total, host.sampleRate);
    const StreamResult result = mode.doublePrecision ? playStream<double>(host, plan, 2, mode.inPlace)
                                                     : playStream<float>(host, plan, 2, mode.inPlace);
    EXPECT_EQ(result.mismatches, 0) << result.firstMismatches;

    // Every change of latency was announced to the host.
    int32_t seen = resumeLatency;
    size_t announced = 0;
    for (const int32_t latency : result.latencies) {
        if (latency == seen) continue;
        ASSERT_LT(announced, host.latencyAtIOChanged.size()) << "latency " << latency << " came unannounced";
        EXPECT_EQ(host.latencyAtIOChanged[announced++], latency);
        seen = latency;
    }
    EXPECT_EQ(announced, host.latencyAtIOChanged.size());
}

// The latency a host sees at resume and after the stream, per mode.
struct LatencyCase {
    HostMode mode;
    int32_t atResume;
    int32_t afterwards;
};

void PrintTo(const LatencyCase& c, std::ostream* out) { *out << c.mode.name; }

using HostLikeLatency = StereoEffectHost<LatencyCase>;

TEST_P(HostLikeLatency, IsTheEngineBlockExactlyWhenTheAdapterRuns) {
    const LatencyCase& c = GetParam();
    host.maxBlockSize = c.mode.maximum;
    host.productString = c.mode.product;
    host.resume(false);
    EXPECT_EQ(host.latency(), c.atResume);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    playStream<float>(host, planBlocks(c.mode.pattern, c.mode.maximum, 8 * c.mode.maximum, host.sampleRate));
    EXPECT_EQ(host.latency(), c.afterwards);
}

const HostMode modes[] = {
    {"Maximum8", 8, BlockPattern::fullBlocks},
    {"Maximum31", 31, BlockPattern::fullBlocks},
    {"Maximum100", 100, BlockPattern::fullBlocks},
    {"Maximum512", 512, BlockPattern::fullBlocks},
    {"Maximum1000", 1000, BlockPattern::fullBlocks},
    {"Maximum4096", 4096, BlockPattern::fullBlocks},
    {"Maximum8192", 8192, BlockPattern::fullBlocks},
    {"Maximum4096WithIdleCalls", 4096, BlockPattern::fullBlocks, "dorvel-testhost", true},
    {"OneShorterBlock", 1024, BlockPattern::oneShorterBlock},
    {"OneShorterBlockInDouble", 1024, BlockPattern::oneShorterBlock, "dorvel-testhost", false, true},
    {"OneShorterBlockInArdour", 1024, BlockPattern::oneShorterBlock, "Ardour"},
    {"Locate", 512, BlockPattern::locate},
    {"LocateAt1000", 1000, BlockPattern::locate},
    {"LoopPoint", 512, BlockPattern::loopPoint},
    {"LoopPointAt4096", 4096, BlockPattern::loopPoint},
    {"LoopPointInArdour", 1024, BlockPattern::loopPoint, "Ardour"},
    {"Maximum1000InPlace", 1000, BlockPattern::fullBlocks, "dorvel-testhost", false, false, true},
    {"OneShorterBlockInPlace", 1024, BlockPattern::oneShorterBlock, "dorvel-testhost", false, false, true},
    {"LocateInPlaceInDouble", 512, BlockPattern::locate, "dorvel-testhost", false, true, true},
};

std::string modeName(const ::testing::TestParamInfo<HostMode>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Modes, HostLikeModes, ::testing::ValuesIn(modes), modeName);

INSTANTIATE_TEST_SUITE_P(
    Modes, HostLikeLatency,
    ::testing::Values(LatencyCase{modes[0], 32, 32}, LatencyCase{modes[2], 128, 128}, LatencyCase{modes[3], 0, 0},
                      LatencyCase{modes[5], 512, 512}, LatencyCase{modes[8], 0, 0},
                      LatencyCase{modes[10], 1024, 1024}, LatencyCase{modes[11], 0, 512}),
    [](const ::testing::TestParamInfo<LatencyCase>& info) { return std::string(info.param.mode.name); });

// An export that ends with a shorter block, or a loop whose last block is shorter before it
// starts again with full ones, in direct mode: the host hears that block's own samples at the
// latency it had (none), never the block before again.
struct LastBlockCase {
    const char* name;
    int32_t maximum;
    int32_t shorter;
    int32_t fullAfter;  // full blocks after the shorter one
    bool doublePrecision = false;
    bool inPlace = false;
};

void PrintTo(const LastBlockCase& c, std::ostream* out) { *out << c.name; }

using DirectShorterBlock = StereoEffectHost<LastBlockCase>;

TEST_P(DirectShorterBlock, IsHeardAsTheHostsOwnSamples) {
    const LastBlockCase& c = GetParam();
    host.maxBlockSize = c.maximum;
    host.resume(c.doublePrecision);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(TestHost::passThroughLayout(2), error)) << error;
    ASSERT_EQ(host.latency(), 0);
    BlockPlan plan;
    plan.lengths.assign(8, c.maximum);
    plan.lengths.push_back(c.shorter);
    plan.lengths.insert(plan.lengths.end(), static_cast<size_t>(c.fullAfter), c.maximum);
    const StreamResult result = c.doublePrecision ? playStream<double>(host, plan, 2, c.inPlace)
                                                  : playStream<float>(host, plan, 2, c.inPlace);
    EXPECT_EQ(result.mismatches, 0) << result.firstMismatches;
    EXPECT_EQ(result.latencies, std::vector<int32_t>(plan.lengths.size(), 0));
}

INSTANTIATE_TEST_SUITE_P(Blocks, DirectShorterBlock,
                         ::testing::Values(LastBlockCase{"Export512Ends136", 512, 136, 0},
                                           LastBlockCase{"Export1024Ends1InDouble", 1024, 1, 0, true},
                                           LastBlockCase{"Export64Ends17InPlace", 64, 17, 0, false, true},
                                           LastBlockCase{"Loop512Ends300", 512, 300, 6},
                                           LastBlockCase{"Loop2048Ends1000InDouble", 2048, 1000, 4, true}),
                         [](const ::testing::TestParamInfo<LastBlockCase>& info) { return std::string(info.param.name); });

// ---- Channel changes through the speaker arrangement ---------------------------------------------

// The attributes of every Link element of a layout.
std::vector<std::map<std::string, std::string>> linksOf(const std::string& layout) {
    std::vector<std::map<std::string, std::string>> links;
    for (size_t at = layout.find("<Link "); at != std::string::npos; at = layout.find("<Link ", at + 1)) {
        const size_t end = layout.find('>', at);
        std::map<std::string, std::string> attributes;
        for (size_t p = at + 6; p < end;) {
            const size_t equals = layout.find("=\"", p);
            if (equals == std::string::npos || equals > end) break;
            const size_t close = layout.find('"', equals + 2);
            std::string name = layout.substr(p, equals - p);
            name.erase(0, name.find_first_not_of(" \t"));
            attributes[name] = layout.substr(equals + 2, close - equals - 2);
            p = close + 1;
        }
        links.push_back(attributes);
    }
    return links;
}

// The pass-through layout of an n-channel build with the device's MIDI output cabled to its MIDI
// input (pin n on both sides).
std::string passThroughWithMidiLoop(int32_t n) {
    std::string layout = TestHost::passThroughLayout(n);
    const std::string pin = std::to_string(n);
    layout.insert(layout.find("\t</DorvelGroup>"), "\t\t<Link producerId=\"D_testhost\" producerChannel=\"" + pin +
                                                       "\" listenerId=\"D_testhost\" listenerChannel=\"" + pin + "\"/>\n");
    return layout;
}

class ChannelChanges : public ::testing::TestWithParam<PluginBuild> {
protected:
    void SetUp() override {
        DORVEL_REQUIRE_PLUGIN_BUILDS();
        std::string error;
        ASSERT_TRUE(host.load(pluginBuildPath(GetParam()), error)) << error;
    }

    // A note goes in and comes back in the same block; audio channel 1 passes when cabled.
    void expectMidiAndAudioPass(int32_t channels, bool firstChannelCabled) {
        ChannelBuffers<float> in, out;
        in.resize(host.effect()->numInputs, 512);
        out.resize(host.effect()->numOutputs, 512);
        for (int32_t i = 0; i < 512; ++i) in.channel(0)[i] = signalAt(i);
        host.midiFromPlugin.clear();
        host.queueMidi({0x90, 60, 100, 17});
        host.processFloat(in.pointers(), out.pointers(), 512);
        ASSERT_EQ(host.midiFromPlugin.size(), 1u) << channels << " channels";
        EXPECT_EQ(host.midiFromPlugin[0].data1, 60);
        EXPECT_EQ(host.midiFromPlugin[0].deltaFrames, 17);
        EXPECT_EQ(out.channel(0)[100], firstChannelCabled ? signalAt(100) : 0.0f) << channels << " channels";
    }

    // The saved patch cables the device's MIDI output to its MIDI input at pin `midiPin`.
    void expectSavedMidiCableAt(int32_t midiPin) {
        const std::string pin = std::to_string(midiPin);
        bool found = false;
        for (const auto& link : linksOf(TestHost::unwrapLayout(host.getChunk())))
            found |= link.at("producerId") == "D_testhost" && link.at("listenerId") == "D_testhost" &&
                     link.at("producerChannel") == pin && link.at("listenerChannel") == pin;
        EXPECT_TRUE(found) << "no MIDI cable at pin " << midiPin;
    }

    TestHost host;
};

TEST_P(ChannelChanges, KeepTheMidiCableWhenTheHostShrinksAndGrowsTheBuild) {
    const int32_t n = GetParam().channels;
    const int32_t fewer = n > 2 ? 2 : 1;
    const std::string layout = passThroughWithMidiLoop(n);
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    ASSERT_NO_FATAL_FAILURE(expectMidiAndAudioPass(n, true));

    for (const int32_t channels : {fewer, n}) {
        SCOPED_TRACE(channels);
        host.suspend();
        ASSERT_TRUE(host.setSpeakerArrangement(channels, channels));
        host.resume(false);
        ASSERT_NO_FATAL_FAILURE(expectMidiAndAudioPass(channels, true));
        expectSavedMidiCableAt(channels);
        // The cables of the channels that stayed carry the input at the reported latency.
        const StreamResult result =
            playStream<float>(host, planBlocks(BlockPattern::fullBlocks, host.maxBlockSize, 4096, host.sampleRate), fewer);
        EXPECT_EQ(result.mismatches, 0) << result.firstMismatches;
    }
}

TEST_P(ChannelChanges, ASavedShrunkPatchKeepsItsMidiCableWhenReopenedAtTheFullCount) {
    const int32_t n = GetParam().channels;
    const int32_t fewer = n > 2 ? 2 : 1;
    const std::string layout = passThroughWithMidiLoop(n);
    ASSERT_TRUE(host.setSpeakerArrangement(fewer, fewer));
    host.resume(false);
    std::string error;
    ASSERT_TRUE(host.setLayoutText(layout, error)) << error;
    const std::vector<uint8_t> saved = host.getChunk();
    host.unload();

    // A new instance of the build, as the host reopens its project without the arrangement.
    ASSERT_TRUE(host.load(pluginBuildPath(GetParam()), error)) << error;
    host.resume(false);
    ASSERT_TRUE(host.setChunk(saved));
    ASSERT_NO_FATAL_FAILURE(expectMidiAndAudioPass(n, true));
    expectSavedMidiCableAt(n);
}

INSTANTIATE_TEST_SUITE_P(Builds, ChannelChanges, ::testing::ValuesIn(pluginBuilds), buildTestName);

}  // namespace
