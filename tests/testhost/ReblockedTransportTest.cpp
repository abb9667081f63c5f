// The host's transport under re-blocking, through a real build: whatever blocks the host hands
// over, every engine block carries what direct mode at the engine's block size gives it (the
// position of its first sample, the change flag after a start, a locate or a stop only), as a
// Sync Extractor, a Sync To MIDI Clock and a hosted VST2 plug-in of the patch see it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/testhost/PluginBuilds.h"
#include "tests/testhost/ScannedPlugin.h"
#include "tools/testhost/ProbeTimes.h"
#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;
using namespace quorel::test;
namespace fs = std::filesystem;

constexpr double rate = 44100.0;
constexpr int32_t engineBlock = 512;
constexpr int64_t locateAt = 64000;  // a boundary of every block pattern below but the 333s
constexpr int64_t stopAt = 128000;
constexpr int64_t total = 150000;
constexpr int32_t midiPin = 16;  // the 16-channel build's MIDI port follows its audio pins

// Extractor outputs on host outputs 0..5 (playing, BPM, ppq, bar start, bar trigger, sample
// position), the clock's MIDI to the host, and the probe plug-in, following the host's transport.
std::string layout(const std::string& probeType) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout>\n"
        "\t<DorvelGroup id=\"G_testhost\" displayName=\"Transport\">\n"
        "\t\t<Dorvel type=\"PluginDuplex_0\" id=\"D_testhost\" displayName=\"Dorvel Plugin\"/>\n"
        "\t\t<Dorvel type=\"com.quorel.SyncExtractor\" id=\"D_extract\" displayName=\"X\"/>\n"
        "\t\t<Dorvel type=\"com.quorel.SyncToMIDI\" id=\"D_clock\" displayName=\"C\"/>\n"
        "\t\t<Dorvel type=\"" + probeType + "\" id=\"D_probe\" displayName=\"Probe\"/>\n";
    const int extractorOutputs[] = {0, 1, 5, 6, 7, 11};
    for (int i = 0; i < 6; ++i)
        text += "\t\t<Link producerId=\"D_extract\" producerChannel=\"" + std::to_string(extractorOutputs[i]) +
                "\" listenerId=\"D_testhost\" listenerChannel=\"" + std::to_string(i) + "\"/>\n";
    text += "\t\t<Link producerId=\"D_clock\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"" +
            std::to_string(midiPin) + "\"/>\n"
            "\t\t<Link producerId=\"D_probe\" producerChannel=\"0\" listenerId=\"D_testhost\" listenerChannel=\"6\"/>\n"
            "\t</DorvelGroup>\n";
    for (const char* follower : {"D_extract", "D_clock", "D_probe"})
        text += std::string("\t<SyncLink source=\"D_testhost\" destination=\"") + follower + "\"/>\n";
    return text + "</BoardLayout>\n";
}

// The probe plug-in in a plug-in folder of the test home and in the build's cache there.
std::string installProbe() {
    const fs::path home = hostHome();
    return scanIntoCache(home, home / "transport-vst", DORVEL_TESTHOST_PROBE, "TransportProbe.so");
}

// The probe's records are read in this process, where a build hosts it unless it runs bridged.
bool buildRunsBridged() {
    const char* forced = std::getenv("DORVEL_BRIDGE");
    return forced != nullptr && std::string(forced) == "1";
}

#define REQUIRE_BUILD_IN_PROCESS()                                                                       \
    do {                                                                                                 \
        DORVEL_REQUIRE_PLUGIN_BUILDS();                                                                  \
        if (buildRunsBridged()) GTEST_SKIP() << "a bridged build hosts the probe in its child process"; \
    } while (false)

struct BlockValues {
    double playing = 0, tempo = 0, ppq = 0, barStart = 0, samplePos = 0;
    int trigger = -1;  // sample of the bar trigger in the block, -1 for none
};

struct Message {
    uint8_t status = 0, data1 = 0, data2 = 0;
    int64_t at = 0;  // engine stream sample
};

struct Rendered {
    int32_t engine = 0;               // the engine's block size
    std::vector<BlockValues> blocks;  // one per engine block, in engine time
    std::vector<Message> midi;
    std::vector<ProbeTime> probe;  // one per engine block
};

// What the host's transport does: from `cues` on, for `length` samples at `sampleRate`, its
// musical positions reported as `ticks` says; stopped, its positions stand still.
struct Script {
    std::vector<TransportCue> cues;
    int64_t length = total;
    double sampleRate = rate;
    TestHost::PositionTicks ticks = TestHost::PositionTicks::exact;
};

// Which blocks' time info says kVstTransportChanged: those after a start, a locate or a stop,
// every one (as some hosts do), or none.
enum class Flags { onChanges, everyBlock, never };

struct Pattern {
    const char* name;
    int32_t maximum;  // the host's maximum block size: 512 and 4096 both run the engine at 512
    std::vector<int32_t> sizes;  // host blocks, repeated
    size_t directFirst = 0;      // blocks of the engine's size before them, run directly
    Flags flags = Flags::onChanges;
};

void PrintTo(const Pattern& pattern, std::ostream* out) { *out << pattern.name; }

HostTransport playingAt(double seconds, double tempo = 120.0, double sampleRate = rate) {
    HostTransport state;
    state.playing = true;
    state.tempo = tempo;
    state.samplePos = seconds * sampleRate;
    state.ppqPos = seconds * tempo / 60.0;
    state.barStartPos = std::floor(state.ppqPos / 4.0) * 4.0;
    return state;
}

// Plays from 0, locates to 10 s at locateAt and stops at stopAt.
Script moving() {
    Script script;
    script.cues.push_back({0, playingAt(0.0)});
    script.cues.push_back({locateAt, playingAt(10.0)});
    HostTransport stopped = playingAt(10.0 + static_cast<double>(stopAt - locateAt) / rate);
    stopped.playing = false;
    script.cues.push_back({stopAt, stopped});
    return script;
}

// Just plays, from 0 at `tempo`.
Script steady(double tempo = 120.0) {
    Script script;
    script.cues.push_back({0, playingAt(0.0, tempo)});
    return script;
}

// Runs the script through the 16-channel build in the host blocks of the pattern. Without the
// probe the build may run bridged.
void play(const Pattern& pattern, const Script& script, Rendered& run, bool withProbe = true) {
    std::string error;
    const std::string probeType = withProbe ? installProbe() : "com.quorel.SyncExtractor";
    ASSERT_FALSE(probeType.empty()) << "the scan did not find the probe plug-in";
    TestHost host;
    ASSERT_TRUE(host.load(pluginBuildPath(pluginBuild("DORVELVSTP216")), error)) << error;
    host.maxBlockSize = pattern.maximum;
    host.sampleRate = script.sampleRate;
    host.flagsTransportChanges = pattern.flags == Flags::onChanges;
    host.flagsEveryBlock = pattern.flags == Flags::everyBlock;
    host.positionTicks = script.ticks;
    host.stoppedStandsStill = true;
    host.transportCues = script.cues;
    host.resume(true);
    ASSERT_TRUE(host.setLayoutText(layout(probeType), error)) << error;
    ProbeTimesCall times = nullptr;
    if (withProbe) {
        void* probe = ::dlopen(DORVEL_TESTHOST_PROBE, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(probe, nullptr) << "the build did not load the probe plug-in";
        times = reinterpret_cast<ProbeTimesCall>(::dlsym(probe, probeTimesSymbol));
        auto resetTimes = reinterpret_cast<ProbeResetTimesCall>(::dlsym(probe, probeResetTimesSymbol));
        ASSERT_TRUE(times != nullptr && resetTimes != nullptr);
        resetTimes();
    }

    const int32_t channels = 16;
    ChannelBuffers<double> in, out;
    in.resize(channels, pattern.maximum);
    out.resize(channels, pattern.maximum);
    std::vector<std::vector<double>> heard(7);
    // Direct mode adds no latency; re-blocking adds one engine block, from the block that starts
    // it on (the host is told in that same call).
    auto engineOf = [&](int64_t latency) { return latency > 0 ? static_cast<int32_t>(latency) : pattern.sizes[0]; };
    int64_t at = 0;
    for (size_t i = 0; at < script.length + host.latency() + engineOf(host.latency()); ++i) {
        const int32_t n = i < pattern.directFirst ? std::min(pattern.maximum, 512)
                                                  : pattern.sizes[(i - pattern.directFirst) % pattern.sizes.size()];
        const size_t before = host.midiFromPlugin.size();
        host.processDouble(in.pointers(), out.pointers(), n);
        const int64_t latency = host.latency();
        for (size_t m = before; m < host.midiFromPlugin.size(); ++m) {
            const HostMidi& midi = host.midiFromPlugin[m];
            run.midi.push_back({midi.status, midi.data1, midi.data2, at + midi.deltaFrames - latency});
        }
        for (int c = 0; c < 7; ++c) heard[c].insert(heard[c].end(), out.channel(c), out.channel(c) + n);
        at += n;
    }
    const int64_t latency = host.latency();
    run.engine = engineOf(latency);
    for (int64_t f = 0; f + run.engine <= script.length; f += run.engine) {
        const auto s = static_cast<size_t>(f + latency);
        BlockValues values{heard[0][s], heard[1][s], heard[2][s], heard[3][s], heard[5][s]};
        for (int k = 0; k < run.engine; ++k)
            if (heard[4][s + k] != 0.0) values.trigger = k;
        run.blocks.push_back(values);
    }
    if (times != nullptr) {
        const ProbeTime* records = nullptr;
        const int32_t count = times(&records);
        run.probe.assign(records, records + count);
    }
    host.unload();
}

const Pattern direct{"direct512", 512, {512}};
const Pattern patterns[] = {
    {"blocks333", 512, {333}},
    {"blocks100", 512, {100}},
    {"blocks1000", 4096, {1000}},
    // Its cycle of 2,560 samples ends on the locate and the stop.
    {"varying", 4096, {64, 448, 200, 312, 100, 412, 1000, 24}},
    // Hosts that flag a change in every block, or never: what the transport did decides, in
    // direct mode as under re-blocking.
    {"direct512FlaggedEveryBlock", 512, {512}, 0, Flags::everyBlock},
    {"direct512NeverFlagged", 512, {512}, 0, Flags::never},
    {"blocks333FlaggedEveryBlock", 512, {333}, 0, Flags::everyBlock},
    {"blocks333NeverFlagged", 512, {333}, 0, Flags::never},
};

class ReblockedTransport : public ::testing::TestWithParam<Pattern> {};

TEST_P(ReblockedTransport, EveryEngineBlockCarriesWhatDirectModeGivesIt) {
    REQUIRE_BUILD_IN_PROCESS();
    Rendered reference, reblocked;
    ASSERT_NO_FATAL_FAILURE(play(direct, moving(), reference));
    ASSERT_NO_FATAL_FAILURE(play(GetParam(), moving(), reblocked));

    // The Sync Extractor's outputs, block for block.
    ASSERT_EQ(reblocked.blocks.size(), reference.blocks.size());
    for (size_t i = 0; i < reference.blocks.size(); ++i) {
        const BlockValues& want = reference.blocks[i];
        const BlockValues& got = reblocked.blocks[i];
        const std::string where = "engine block " + std::to_string(i);
        EXPECT_EQ(got.playing, want.playing) << where;
        EXPECT_EQ(got.tempo, want.tempo) << where;
        EXPECT_NEAR(got.ppq, want.ppq, 1e-9) << where;
        EXPECT_EQ(got.barStart, want.barStart) << where;
        EXPECT_EQ(got.trigger, want.trigger) << where;
        EXPECT_EQ(got.samplePos, want.samplePos) << where;  // stopped, it stands still
        if (HasFailure()) break;  // the first block that differs says enough
    }

    // The clock: Start, Continue and Stop where direct mode sends them, the locate's Song
    // Position Pointer with its value, and the clocks at the same samples.
    auto messagesOf = [](const Rendered& run) {
        std::vector<Message> kept;
        for (const Message& m : run.midi)
            if (m.at < total) kept.push_back(m);
        return kept;
    };
    const std::vector<Message> want = messagesOf(reference), got = messagesOf(reblocked);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].status, want[i].status) << "message " << i;
        EXPECT_EQ(got[i].data1, want[i].data1) << "message " << i;
        EXPECT_EQ(got[i].data2, want[i].data2) << "message " << i;
        EXPECT_NEAR(static_cast<double>(got[i].at), static_cast<double>(want[i].at), 1.0) << "message " << i;
        if (HasFailure()) break;
    }

    // The hosted plug-in's time info: the same in both, its two positions one sample's, and
    // changed only where the transport started, jumped or stopped.
    const size_t blocks = static_cast<size_t>(total / engineBlock);
    ASSERT_GE(reference.probe.size(), blocks);
    ASSERT_GE(reblocked.probe.size(), blocks);
    std::vector<size_t> changedAt;
    for (size_t i = 0; i < blocks; ++i) {
        const ProbeTime& w = reference.probe[i];
        const ProbeTime& g = reblocked.probe[i];
        const std::string where = "probe block " + std::to_string(i);
        EXPECT_EQ(g.frames, engineBlock) << where;
        EXPECT_EQ(g.flags, w.flags) << where;
        EXPECT_NEAR(g.ppqPos, w.ppqPos, 1e-9) << where;
        EXPECT_EQ(g.samplePos, w.samplePos) << where;
        if ((w.flags & kVstTransportPlaying) == 0) continue;
        EXPECT_NEAR(g.ppqPos, g.samplePos / rate * g.tempo / 60.0, 1e-9) << where;
        if (g.flags & kVstTransportChanged) changedAt.push_back(i);
        if (HasFailure()) break;
    }
    EXPECT_EQ(changedAt, (std::vector<size_t>{0, static_cast<size_t>(locateAt / engineBlock)}));
    const size_t stopBlock = static_cast<size_t>(stopAt / engineBlock);
    EXPECT_NE(reblocked.probe[stopBlock].flags & kVstTransportChanged, 0) << "the first stopped block";
    EXPECT_EQ(reblocked.probe[stopBlock + 1].flags & kVstTransportChanged, 0);
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, ReblockedTransport, ::testing::ValuesIn(patterns),
                         [](const ::testing::TestParamInfo<Pattern>& info) { return std::string(info.param.name); });

// Also where the host's blocks change from the engine's size to 333 while it plays, and where
// the host flags a change in every block.
class ClockUnderBlocksOf333 : public ::testing::TestWithParam<Pattern> {};

TEST_P(ClockUnderBlocksOf333, SendsOneStartAndClocksWithoutContinue) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    Rendered run;
    ASSERT_NO_FATAL_FAILURE(play(GetParam(), steady(), run, false));
    ASSERT_FALSE(run.midi.empty());
    EXPECT_EQ(run.midi.front().status, 0xFA);
    size_t starts = 0, continues = 0, clocks = 0, others = 0;
    for (const Message& m : run.midi) {
        starts += m.status == 0xFA;
        continues += m.status == 0xFB;
        clocks += m.status == 0xF8;
        others += m.status != 0xFA && m.status != 0xFB && m.status != 0xF8;
    }
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(continues, 0u);
    EXPECT_EQ(others, 0u);
    // 24 a quarter note at 120 beats a minute, over the samples rendered.
    EXPECT_NEAR(static_cast<double>(clocks), static_cast<double>(total + engineBlock) / rate * 48.0, 3.0);
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, ClockUnderBlocksOf333,
                         ::testing::Values(patterns[0], Pattern{"directThen333", 512, {333}, 8}, patterns[4],
                                           patterns[6]),
                         [](const ::testing::TestParamInfo<Pattern>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The clock as a receiver that counts it hears it: one Start first, `stops` Stops and
// `continues` Continues, no Song Position Pointer, and every clock once: counted from the
// Start's own clock (the 0th), each clock's count is its position in 24ths of a quarter note,
// the position read from the engine block it lies in (so a lost clock or one sent twice puts
// every later count one off).
void expectEveryClockOnce(const Rendered& run, double sampleRate, size_t stops, size_t continues) {
    ASSERT_FALSE(run.midi.empty());
    EXPECT_EQ(run.midi.front().status, 0xFA);
    size_t starts = 0, stopped = 0, continued = 0, others = 0, clocks = 0;
    int64_t count = -1;
    for (const Message& m : run.midi) {
        starts += m.status == 0xFA;
        stopped += m.status == 0xFC;
        continued += m.status == 0xFB;
        if (m.status != 0xF8) {
            others += m.status != 0xFA && m.status != 0xFC && m.status != 0xFB;
            continue;
        }
        ++count;
        const auto b = static_cast<size_t>(m.at / run.engine);
        if (m.at < 0 || b >= run.blocks.size()) continue;
        ++clocks;
        const BlockValues& block = run.blocks[b];
        ASSERT_NE(block.playing, 0.0) << "a clock in a stopped block at " << m.at;
        const double position =
            block.ppq + static_cast<double>(m.at - static_cast<int64_t>(b) * run.engine) / sampleRate * block.tempo / 60.0;
        ASSERT_NEAR(static_cast<double>(count), position * 24.0, 0.1) << "clock " << count << " at sample " << m.at;
    }
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(stopped, stops);
    EXPECT_EQ(continued, continues);
    EXPECT_EQ(others, 0u) << "a Song Position Pointer";
    EXPECT_GT(clocks, 100u);
}

// Hosts that round their musical positions to ticks (cut as Ardour does, or to the nearest one)
// while the sample position stays exact: a steady transport, at every block size, in direct mode
// and re-blocked. Also exact positions at 48 kHz, where block boundaries fall on clocks.
struct TickCase {
    const char* name;
    TestHost::PositionTicks ticks;
    double sampleRate;
    Pattern pattern;
};

void PrintTo(const TickCase& c, std::ostream* out) { *out << c.name; }

std::vector<TickCase> tickCases() {
    using Ticks = TestHost::PositionTicks;
    const std::pair<const char*, Pattern> blocks[] = {
        {"Blocks17", {"", 17, {17}}},         {"Direct256", {"", 256, {256}}},   {"Blocks256", {"", 4096, {256}}},
        {"Direct512", {"", 512, {512}}},      {"Blocks1000", {"", 4096, {1000}}}, {"Direct1024", {"", 1024, {1024}}},
        {"Blocks1024", {"", 4096, {1024}}},   {"Varying", {"", 4096, patterns[3].sizes}},
    };
    static std::vector<std::string> names;  // the cases' names live as long as the test program
    std::vector<TickCase> cases;
    for (const auto& [rounding, ticks, sampleRate] :
         {std::tuple{"cut48k", Ticks::cut, 48000.0}, std::tuple{"nearest44k", Ticks::nearest, 44100.0}})
        for (const auto& [size, pattern] : blocks) {
            names.push_back(std::string(rounding) + size);
            cases.push_back({nullptr, ticks, sampleRate, pattern});
        }
    cases.push_back({nullptr, Ticks::exact, 48000.0, {"", 1024, {1024}}});
    names.push_back("exact48kDirect1024");
    for (size_t i = 0; i < cases.size(); ++i) cases[i].name = names[i].c_str();
    return cases;
}

// Plays from 0 at 120 beats a minute for `seconds`, its positions reported as `ticks` says and
// its tempo moving by `ramp` beats a minute each second.
Script playingFor(double seconds, double sampleRate, TestHost::PositionTicks ticks, double ramp = 0.0) {
    Script script;
    script.sampleRate = sampleRate;
    script.length = static_cast<int64_t>(seconds * sampleRate);
    script.ticks = ticks;
    HostTransport state = playingAt(0.0, 120.0, sampleRate);
    state.tempoRamp = ramp;
    script.cues.push_back({0, state});
    return script;
}

class ClockFollowsRoundedPositions : public ::testing::TestWithParam<TickCase> {};

TEST_P(ClockFollowsRoundedPositions, EveryClockOnceAndNoPointer) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const TickCase& c = GetParam();
    const Script script = playingFor(60.0, c.sampleRate, c.ticks);  // a minute
    Rendered run;
    ASSERT_NO_FATAL_FAILURE(play(c.pattern, script, run, false));
    expectEveryClockOnce(run, c.sampleRate, 0, 0);
    // Evenly spaced, as from exact positions (each clock within two samples, as its block's
    // offsets are cut to samples): the rounding moves no clock.
    const double spacing = c.sampleRate * 60.0 / 120.0 / 24.0;
    int64_t previous = -1;
    for (const Message& m : run.midi) {
        if (m.status != 0xF8) continue;
        if (previous >= 0) ASSERT_NEAR(static_cast<double>(m.at - previous), spacing, 2.5) << "clock at " << m.at;
        previous = m.at;
    }
}

INSTANTIATE_TEST_SUITE_P(Ticks, ClockFollowsRoundedPositions, ::testing::ValuesIn(tickCases()),
                         [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

// The first host block that starts at or after `sample`, the pattern's blocks repeated.
int64_t blockStartFrom(const Pattern& pattern, int64_t sample) {
    int64_t at = 0;
    for (size_t i = 0; at < sample; ++i) at += pattern.sizes[i % pattern.sizes.size()];
    return at;
}

// Plays from 0, stops at stopAtHost and plays on from there at playAtHost.
Script pausing(int64_t stopAtHost, int64_t playAtHost) {
    Script script = steady();
    HostTransport stopped = playingAt(static_cast<double>(stopAtHost) / rate);
    stopped.playing = false;
    script.cues.push_back({stopAtHost, stopped});
    HostTransport again = stopped;
    again.playing = true;
    script.cues.push_back({playAtHost, again});
    return script;
}

// The host stops inside an engine block, which plays on to its end, and later plays on from where
// it stopped: the Continue goes on counting from the clocks that block sent.
class ClockStopsAndContinues : public ::testing::TestWithParam<Pattern> {};

TEST_P(ClockStopsAndContinues, SendsEachClockOnce) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const Pattern& pattern = GetParam();
    Rendered run;
    ASSERT_NO_FATAL_FAILURE(play(pattern, pausing(blockStartFrom(pattern, 19980), blockStartFrom(pattern, 30000)), run, false));
    expectEveryClockOnce(run, rate, 1, 1);
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, ClockStopsAndContinues,
                         ::testing::Values(direct, patterns[0], patterns[2], patterns[3]),
                         [](const ::testing::TestParamInfo<Pattern>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A steady tempo that a float cannot hold is no tempo change: the hosted plug-in hears
// "changed" at the start only, in direct mode as under re-blocking.
TEST(ReblockedTransport, AHostedPluginHearsASteadyTempoAsNoChange) {
    REQUIRE_BUILD_IN_PROCESS();
    for (const Pattern& pattern : {direct, patterns[0]}) {
        SCOPED_TRACE(pattern.name);
        Rendered run;
        ASSERT_NO_FATAL_FAILURE(play(pattern, steady(133.7), run));
        ASSERT_GE(run.probe.size(), 10u);
        EXPECT_EQ(run.probe[0].tempo, 133.7);
        std::vector<size_t> changedAt;
        for (size_t i = 0; i < run.probe.size(); ++i)
            if (run.probe[i].flags & kVstTransportChanged) changedAt.push_back(i);
        EXPECT_EQ(changedAt, std::vector<size_t>{0});
    }
}

}  // namespace

namespace {

// A host whose tempo ramps (tempo automation, each block reporting the tempo at its first sample)
// for 20 s, its positions exact, rounded or cut to ticks: a steady transport however its tempo
// moves, so no Song Position Pointer, no Continue and every clock once, in direct mode and
// re-blocked.
struct RampCase {
    std::string name;
    double bpmPerSecond;
    Pattern pattern;
    TestHost::PositionTicks ticks;
    double sampleRate = rate;
};

void PrintTo(const RampCase& c, std::ostream* out) { *out << c.name; }

std::vector<RampCase> rampCases() {
    using Ticks = TestHost::PositionTicks;
    const std::pair<const char*, Pattern> blocks[] = {
        {"Direct512", {"", 512, {512}}},      {"Blocks333", {"", 512, {333}}}, {"Blocks1000", {"", 4096, {1000}}},
        {"Blocks100", {"", 512, {100}}},      {"Blocks17", {"", 17, {17}}},    {"Varying", {"", 4096, patterns[3].sizes}},
    };
    const std::pair<const char*, Ticks> positions[] = {{"Exact", Ticks::exact}, {"Nearest", Ticks::nearest}, {"Cut", Ticks::cut}};
    const std::pair<const char*, double> ramps[] = {{"Up10", 10.0}, {"Up2", 2.0}, {"Down3", -3.0}, {"Up40", 40.0}};
    std::vector<RampCase> cases;
    for (const auto& [ramp, bpmPerSecond] : ramps)
        for (const auto& [size, pattern] : blocks)
            for (const auto& [position, ticks] : positions)
                cases.push_back({std::string(ramp) + size + position, bpmPerSecond, pattern, ticks});
    // As a host counting in ticks reports it at 48 kHz in blocks of 1,024.
    cases.push_back({"Up10Direct1024Cut48k", 10.0, {"", 1024, {1024}}, Ticks::cut, 48000.0});
    return cases;
}

class ClockFollowsATempoRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(ClockFollowsATempoRamp, EveryClockOnceAndNoPointer) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const RampCase& c = GetParam();
    Rendered run;
    ASSERT_NO_FATAL_FAILURE(play(c.pattern, playingFor(20.0, c.sampleRate, c.ticks, c.bpmPerSecond), run, false));
    expectEveryClockOnce(run, c.sampleRate, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Ramps, ClockFollowsATempoRamp, ::testing::ValuesIn(rampCases()),
                         [](const ::testing::TestParamInfo<RampCase>& info) { return info.param.name; });

}  // namespace

namespace {

// The host stops and starts again (or starts and stops) inside one engine block: Stop and
// Continue come in pairs, no Song Position Pointer where the position did not move, every clock
// once, and the engine does not run ahead of the host afterwards.
struct PauseCase {
    const char* name;
    Pattern pattern;
    int64_t stopAt, playAt;
    int64_t stopAgainAt = 0;  // 0: plays on to the end
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }

const PauseCase pauseCases[] = {
    {"StopAndStartInBlocks100", {"", 100, {100}}, 20100, 20200},
    {"StopAndStartInBlocks17", {"", 17, {17}}, 20100, 20200},
    // Host blocks at 21504 (an engine block's first sample) and 21604.
    {"StopAndStartInVaryingBlocks", {"", 4096, patterns[3].sizes}, 21500, 21600},
    // Inside the engine blocks at 121088 and at 121344.
    {"StartAndStopInBlocks100", {"", 100, {100}}, 100000, 121100, 121200},
    {"StartAndStopInVaryingBlocks", {"", 4096, patterns[3].sizes}, 100000, 121340, 121440},
};

class ClockPausesInsideABlock : public ::testing::TestWithParam<PauseCase> {};

TEST_P(ClockPausesInsideABlock, StopAndContinueInPairs) {
    DORVEL_REQUIRE_PLUGIN_BUILDS();
    const PauseCase& c = GetParam();
    const int64_t stopAtHost = blockStartFrom(c.pattern, c.stopAt), playAtHost = blockStartFrom(c.pattern, c.playAt);
    Script script = pausing(stopAtHost, playAtHost);
    if (c.stopAgainAt > 0) {
        const int64_t stopAgainAtHost = blockStartFrom(c.pattern, c.stopAgainAt);
        HostTransport last = playingAt(static_cast<double>(stopAtHost + stopAgainAtHost - playAtHost) / rate);
        last.playing = false;
        script.cues.push_back({stopAgainAtHost, last});
    }
    Rendered run;
    ASSERT_NO_FATAL_FAILURE(play(c.pattern, script, run, false));
    size_t stops = 0, continues = 0;
    for (const Message& m : run.midi) {
        stops += m.status == 0xFC;
        continues += m.status == 0xFB;
    }
    // Played and stopped again inside one engine block, the host may get both or neither.
    if (c.stopAgainAt > 0) {
        EXPECT_EQ(continues + 1, stops);
        expectEveryClockOnce(run, rate, stops, continues);
        return;
    }
    expectEveryClockOnce(run, rate, 1, 1);
    // Once playing again, each engine block starts at the host's position of its first sample.
    for (size_t b = 0; b < run.blocks.size(); ++b) {
        const int64_t at = static_cast<int64_t>(b) * run.engine;
        if (at < playAtHost + run.engine) continue;
        const double host = static_cast<double>(stopAtHost + at - playAtHost) / rate * 2.0;
        ASSERT_NEAR(run.blocks[b].ppq, host, 1e-9) << "engine block " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, ClockPausesInsideABlock, ::testing::ValuesIn(pauseCases),
                         [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

}  // namespace
