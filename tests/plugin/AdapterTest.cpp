#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "plugin/Adapter.h"
#include "tests/support/LogCapture.h"

namespace {

// Passes each engine block through and echoes its MIDI at the same offsets; remembers what
// every block brought.
class EchoListener : public AdapterListener {
public:
    struct Block {
        int32_t sampleCount;
        std::vector<HostMidiEvent> midi;
        quorel::TransportInfo transport;
        const void* inHead;  // where channel 0 of each list begins, and how far
        int32_t inSplit;
        const void* outHead;
        int32_t outSplit;
    };

    void duplexCallbackPieces(const BlockPieces<float>& inputs, const BlockPieces<float>& outputs, int32_t n,
                              const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                              const quorel::TransportInfo& transport) override {
        run(inputs, outputs, n, midiIn, midiOut, transport);
    }
    void duplexCallbackPieces(const BlockPieces<double>& inputs, const BlockPieces<double>& outputs, int32_t n,
                              const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
                              const quorel::TransportInfo& transport) override {
        run(inputs, outputs, n, midiIn, midiOut, transport);
    }

    int32_t channels = 1;
    std::vector<Block> blocks;

private:
    // Sample i of a channel in its pieces; null for a missing piece.
    template <typename T>
    static T* at(const BlockPieces<T>& block, int32_t c, int32_t i) {
        T* piece = i < block.split ? block.headOf(c) : block.tailOf(c);
        return piece != nullptr ? piece + (i < block.split ? i : i - block.split) : nullptr;
    }
    template <typename T>
    void run(const BlockPieces<T>& inputs, const BlockPieces<T>& outputs, int32_t n,
             const std::vector<HostMidiEvent>& midiIn, std::vector<HostMidiEvent>& midiOut,
             const quorel::TransportInfo& transport) {
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < n; ++i)
                if (T* out = at(outputs, c, i)) *out = at(inputs, c, i) != nullptr ? *at(inputs, c, i) : T(0);
        midiOut.insert(midiOut.end(), midiIn.begin(), midiIn.end());
        blocks.push_back({n, midiIn, transport, inputs.headOf(0), inputs.split, outputs.headOf(0), outputs.split});
    }
};

// Runs a stream of host blocks through an adapter and keeps the whole output. The input is the
// running sample number + 1, so that any sample shows where it came from.
template <typename T>
struct Stream {
    Stream(int32_t serverSize, int32_t hostMaximum, bool noLatency = false)
        : adapter(1, 1, serverSize, hostMaximum, &listener, std::is_same_v<T, double>) {
        adapter.m_noLatency = noLatency;
    }

    void run(int32_t n, const std::vector<HostMidiEvent>& midi = {},
             const quorel::TransportInfo& transport = quorel::TransportInfo()) {
        std::vector<T> in(static_cast<size_t>(n)), out(static_cast<size_t>(n), T(-1));
        for (int32_t i = 0; i < n; ++i) in[static_cast<size_t>(i)] = static_cast<T>(position + i + 1);
        // A host processing in place hands its input in the buffer the output goes to.
        if (inPlace) out = in;
        T* ins[1] = {inPlace ? out.data() : in.data()};
        T* outs[1] = {out.data()};
        std::vector<HostMidiEvent> midiOut;
        adapter.run(ins, outs, n, midi, transport, midiOut);
        for (HostMidiEvent event : midiOut) {
            event.sampleOffset += static_cast<int32_t>(position);
            hostMidiOut.push_back(event);  // absolute output positions
        }
        output.insert(output.end(), out.begin(), out.end());
        position += n;
    }

    EchoListener listener;
    Adapter adapter;
    bool inPlace = false;
    std::vector<T> output;
    std::vector<HostMidiEvent> hostMidiOut;
    int64_t position = 0;
};

// Every output sample is the input delayed by `delay` (silence before the input reached it).
template <typename T>
void expectDelayedBy(const std::vector<T>& output, int64_t delay, size_t from = 0) {
    for (size_t i = from; i < output.size(); ++i) {
        const int64_t expected = static_cast<int64_t>(i) - delay + 1;
        ASSERT_EQ(output[i], expected > 0 ? static_cast<T>(expected) : T(0)) << "at output sample " << i;
    }
}

// Direct mode ends after `directBlocks` engine blocks that the host heard at once: the adapter
// carries on one engine block later from the last of them (silence when there was none).
template <typename T>
void checkContinueFromDirect(int32_t directBlocks) {
    constexpr int32_t S = 256;
    Stream<T> stream(S, 1024);
    std::vector<T> heard;
    for (int32_t b = 0; b < directBlocks; ++b) {
        std::vector<T> block(S);
        for (int32_t i = 0; i < S; ++i) block[static_cast<size_t>(i)] = static_cast<T>(b * S + i + 1);
        T* outs[1] = {block.data()};
        stream.adapter.keepDirectOutput(outs, S);
        heard.insert(heard.end(), block.begin(), block.end());
    }
    stream.position = static_cast<int64_t>(directBlocks) * S;
    stream.adapter.continueFromDirect(S);
    for (const int32_t n : {100, 300, 17, 256, 700}) stream.run(n);
    heard.insert(heard.end(), stream.output.begin(), stream.output.end());
    // From where direct mode ended every sample comes one engine block later: nothing is skipped.
    const int64_t switched = static_cast<int64_t>(directBlocks) * S;
    for (size_t i = static_cast<size_t>(switched); i < heard.size(); ++i) {
        const int64_t expected = static_cast<int64_t>(i) - S + 1;
        ASSERT_EQ(heard[i], expected > 0 ? static_cast<T>(expected) : T(0)) << "at output sample " << i;
    }
}

TEST(Adapter, ContinuesFromTheLastDirectBlockOneEngineBlockLater) {
    for (const int32_t directBlocks : {0, 1, 3}) {
        SCOPED_TRACE(directBlocks);
        checkContinueFromDirect<float>(directBlocks);
        checkContinueFromDirect<double>(directBlocks);
    }
}

struct DelayCase {
    int32_t serverSize;
    std::vector<int32_t> hostBlocks;
};

class AdapterDelay : public ::testing::TestWithParam<DelayCase> {};

template <typename T>
void checkDelay(const DelayCase& c, bool inPlace) {
    SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
    Stream<T> stream(c.serverSize, 1024);
    stream.inPlace = inPlace;
    for (int round = 0; round < 6; ++round)
        for (int32_t n : c.hostBlocks) {
            stream.run(n);
            ASSERT_EQ(stream.adapter.m_inFill + stream.adapter.m_outFill, c.serverSize);
            ASSERT_GE(stream.adapter.m_inFill, 0);
            ASSERT_LT(stream.adapter.m_inFill, c.serverSize);
        }
    expectDelayedBy(stream.output, c.serverSize);
    for (const EchoListener::Block& block : stream.listener.blocks) EXPECT_EQ(block.sampleCount, c.serverSize);
}

TEST_P(AdapterDelay, OutputIsTheInputOneEngineBlockLater) {
    for (const bool inPlace : {false, true}) {
        checkDelay<float>(GetParam(), inPlace);
        checkDelay<double>(GetParam(), inPlace);
    }
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, AdapterDelay,
                         ::testing::Values(DelayCase{512, {512}}, DelayCase{1024, {1000}}, DelayCase{512, {256}},
                                           DelayCase{64, {1000, 3, 17, 512}}, DelayCase{512, {300, 1024, 1, 77}},
                                           // One odd block, then blocks of the engine's size that lie
                                           // offset in the stream from then on.
                                           DelayCase{512, {384, 512, 512, 512, 512}},
                                           DelayCase{64, {63, 64, 128, 64, 1}}));

TEST(Adapter, HostBlocksOf1000AtServerSize1024AlternateBetweenNoneAndOneEngineBlock) {
    Stream<float> stream(1024, 1000);
    std::vector<size_t> blocksAfter;
    for (int i = 0; i < 6; ++i) {
        stream.run(1000);
        blocksAfter.push_back(stream.listener.blocks.size());
    }
    EXPECT_EQ(blocksAfter, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));  // one block once 1024 are there
    expectDelayedBy(stream.output, 1024);
}

TEST(Adapter, EngineBlocksUseTheHostBuffersWhereTheyLieInThemAndMissingChannelsStaySafe) {
    constexpr int32_t S = 256;
    EchoListener listener;
    listener.channels = 2;
    Adapter adapter(2, 2, S, 1024, &listener, false);
    adapter.m_noLatency = true;
    std::vector<float> in(512), out0(512, -1.0f), out1(512, -1.0f);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i + 1);
    float* ins[2] = {in.data(), nullptr};  // the host gives no second input
    float* outs[2] = {out0.data(), out1.data()};
    std::vector<HostMidiEvent> midiOut;
    adapter.run(ins, outs, 512, {}, quorel::TransportInfo(), midiOut);
    ASSERT_EQ(listener.blocks.size(), 2u);
    for (size_t b = 0; b < 2; ++b) {  // whole engine blocks inside the host block: nothing copied
        EXPECT_EQ(listener.blocks[b].inHead, in.data() + b * S);
        EXPECT_EQ(listener.blocks[b].outHead, out0.data() + b * S);
        EXPECT_EQ(listener.blocks[b].inSplit, S);
        EXPECT_EQ(listener.blocks[b].outSplit, S);
    }
    EXPECT_EQ(out0, in);
    EXPECT_EQ(out1, std::vector<float>(512, 0.0f));

    // A host block that ends inside an engine block: the next block starts in the rings and
    // goes on in the host's buffer; where the host gives no output the rest is still kept.
    outs[0] = nullptr;
    adapter.run(ins, outs, 384, {}, quorel::TransportInfo(), midiOut);
    in.assign(512, 0.0f);
    for (size_t i = 0; i < 512; ++i) in[i] = static_cast<float>(1000 + i);
    outs[0] = out0.data();
    adapter.run(ins, outs, 512, {}, quorel::TransportInfo(), midiOut);
    // The 384 broke the start without latency (one block of silence): from then on the output
    // is the input one engine block later.
    const EchoListener::Block& spanning = listener.blocks[listener.blocks.size() - 2];
    EXPECT_EQ(spanning.inHead, adapter.m_inRings[0]);
    EXPECT_EQ(spanning.inSplit, 384 - S);
    for (size_t i = 0; i < 128; ++i) ASSERT_EQ(out0[i], static_cast<float>(129 + i)) << i;  // kept unheard
    for (size_t i = 128; i < 256; ++i) ASSERT_EQ(out0[i], static_cast<float>(257 + i - 128)) << i;
    for (size_t i = 256; i < 512; ++i) ASSERT_EQ(out0[i], static_cast<float>(1000 + i - 256)) << i;
    EXPECT_EQ(adapter.m_inFill, 128);
    EXPECT_EQ(adapter.m_outFill, S - 128);
}

// Two channels in one allocation, as a host may lay them out: the input taken into the rings
// only where input and output memory really meet.
TEST(Adapter, HostBuffersOfOneAllocationAreTakenInFirstOnlyWhereInputAndOutputMeet) {
    constexpr int32_t S = 256;
    struct Layout {
        const char* name;
        int32_t in0, in1, out0, out1;  // where each channel starts, in blocks of S
        bool copied;
    };
    for (const Layout& layout : {Layout{"interleaved", 0, 2, 1, 3, false}, Layout{"crosswise in place", 0, 1, 1, 0, true}}) {
        SCOPED_TRACE(layout.name);
        EchoListener listener;
        listener.channels = 2;
        Adapter adapter(2, 2, S, 1024, &listener, false);
        adapter.m_noLatency = true;
        std::vector<float> memory(4 * S);
        for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<float>(i + 1);
        const std::vector<float> before = memory;
        float* base = memory.data();
        float* ins[2] = {base + layout.in0 * S, base + layout.in1 * S};
        float* outs[2] = {base + layout.out0 * S, base + layout.out1 * S};
        std::vector<HostMidiEvent> midiOut;
        adapter.run(ins, outs, S, {}, quorel::TransportInfo(), midiOut);
        ASSERT_EQ(listener.blocks.size(), 1u);
        EXPECT_EQ(listener.blocks[0].inHead == ins[0], !layout.copied);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < S; ++i)
                ASSERT_EQ(outs[c][i], before[static_cast<size_t>((c == 0 ? layout.in0 : layout.in1) * S + i)])
                    << "channel " << c << " sample " << i;
    }
}

TEST(Adapter, ZeroLatencyStartBrokenByAnOddHostBlockKeepsTheOutputFed) {
    quorel::test::LogCapture capture;
    Stream<float> stream(512, 1024, true);
    stream.run(512);
    stream.run(1024);
    expectDelayedBy(stream.output, 0);  // whole multiples: no latency at all
    const size_t switchedAt = stream.output.size();

    for (int32_t n : {300, 512, 700, 100, 1024}) {
        stream.run(n);
        ASSERT_GE(stream.adapter.m_outFill, 0);
        ASSERT_EQ(stream.adapter.m_inFill + stream.adapter.m_outFill, 512);
    }
    // From the odd block on, the output carries the normal one-block latency, the first block
    // of it silence.
    expectDelayedBy(stream.output, 512, switchedAt + 512);
    for (size_t i = switchedAt; i < switchedAt + 300; ++i) ASSERT_EQ(stream.output[i], 0.0f);
    EXPECT_EQ(capture.texts("I:").back(), "Adapter: host block of 300 is no multiple of 512, adding one engine block of latency");
}

TEST(Adapter, MidiReachesTheEngineAtItsInputPositionAndTheHostOneEngineBlockLater) {
    Stream<float> stream(512, 1024);
    stream.run(300);
    ASSERT_EQ(stream.adapter.m_inFill, 300);
    HostMidiEvent note{0x90, 60, 100, 0, 10, 0.0f};
    stream.run(300, {note});  // host offset 10 behind 300 waiting samples
    ASSERT_EQ(stream.listener.blocks.size(), 1u);
    ASSERT_EQ(stream.listener.blocks[0].midi.size(), 1u);
    EXPECT_EQ(stream.listener.blocks[0].midi[0].sampleOffset, 310);

    // Events spread over odd host blocks: each comes back exactly 512 samples after it went in.
    std::vector<int64_t> sentAt{310};
    const std::vector<std::pair<int32_t, std::vector<int32_t>>> blocks{
        {1000, {0, 999}}, {7, {3}}, {512, {100, 101, 511}}, {1, {0}}, {900, {450}}};
    for (const auto& [n, offsets] : blocks) {
        std::vector<HostMidiEvent> midi;
        for (int32_t offset : offsets) {
            midi.push_back({0x90, static_cast<uint8_t>(offset % 128), 1, 0, offset, 0.0f});
            sentAt.push_back(stream.position + offset);
        }
        stream.run(n, midi);
    }
    for (int i = 0; i < 4; ++i) stream.run(1024);  // drain
    ASSERT_EQ(stream.hostMidiOut.size(), sentAt.size());
    for (size_t i = 0; i < sentAt.size(); ++i) EXPECT_EQ(stream.hostMidiOut[i].sampleOffset, sentAt[i] + 512) << i;
}

quorel::TransportInfo hostTransport(double ppq, int32_t n, double tempo = 120.0) {
    quorel::TransportInfo info;
    info.playing = 1;
    info.tempo = tempo;
    info.ppqPos = ppq;
    info.barStartPos = std::floor(ppq / 4.0) * 4.0;
    info.samplePos = ppq * 44100.0 / 2.0;
    info.validate(n, "test", 44100.0);
    return info;
}

TEST(Adapter, PlayingHostTransportGivesEveryEngineBlockTheHostTempoAndAdvancingPositions) {
    Stream<float> stream(512, 256);
    double ppq = 0.0;
    for (int i = 0; i < 16; ++i) {
        stream.run(256, {}, hostTransport(ppq, 256));
        ppq += 256 * 2.0 / 44100.0;
    }
    const auto& blocks = stream.listener.blocks;
    ASSERT_GE(blocks.size(), 6u);
    const double perBlock = 512 * 2.0 / 44100.0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].transport.playing, 1) << i;
        EXPECT_DOUBLE_EQ(blocks[i].transport.tempo, 120.0) << i;
        if (i > 0) {
            EXPECT_NEAR(blocks[i].transport.ppqPos - blocks[i - 1].transport.ppqPos, perBlock, 1e-9) << i;
        }
    }
    EXPECT_EQ(blocks[0].transport.transportChanged, 1);
}

TEST(Adapter, SnapshotsLeftFromBeforeARestartDoNotPileUp) {
    Stream<float> stream(512, 512);
    double ppq = 0.0;
    for (int i = 0; i < 3; ++i) {
        stream.run(300, {}, hostTransport(ppq, 300));
        ppq += 300 * 2.0 / 44100.0;
    }
    stream.adapter.resetServerSize(256);
    for (int i = 0; i < 50; ++i) {
        stream.run(300, {}, hostTransport(ppq, 300));
        ppq += 300 * 2.0 / 44100.0;
    }
    EXPECT_LE(stream.adapter.m_transportQueue.size(), 3u);
}

// A host playing from its fourth block, locating to 10 s at its 200th and stopping at its
// 400th, in blocks of one length: each engine block begins at the host's position of one sample,
// its first one pushed on by as far into its block as the host started or jumped, and says
// "changed" in the block holding the start, the one holding the locate, and the first stopped one.
TEST(Adapter, EngineBlocksCarryTheHostsTransportOfOneSampleAndChangeOnlyAtAStartALocateOrAStop) {
    constexpr int32_t S = 512;
    const double perSample = 2.0 / 44100.0;  // quarter notes at 120 beats a minute
    for (int32_t n : {333, 100, 1000, 768}) {
        SCOPED_TRACE("host blocks of " + std::to_string(n));
        Stream<float> stream(S, std::max(n, S));
        const int64_t startAt = 3 * n, locateAt = 200 * n, stopAt = 400 * n;
        for (int64_t t = 0; t < 420 * n; t += n) {
            quorel::TransportInfo host;
            host.playing = t >= startAt && t < stopAt;
            // Parked at 0 before the start and where it stopped after the stop.
            const int64_t samplePos = t < startAt    ? 0
                                      : t < locateAt ? t - startAt
                                                     : 441000 + (std::min(t, stopAt) - locateAt);
            host.samplePos = static_cast<double>(samplePos);
            host.ppqPos = host.samplePos * perSample;
            host.barStartPos = std::floor(host.ppqPos / 4.0) * 4.0;
            host.validate(n, "test", 44100.0);
            stream.run(n, {}, host);
        }
        const auto& blocks = stream.listener.blocks;
        ASSERT_GT(blocks.size(), static_cast<size_t>(stopAt / S + 2));
        const size_t startBlock = static_cast<size_t>(startAt / S), locateBlock = static_cast<size_t>(locateAt / S);
        std::vector<size_t> changed;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const quorel::TransportInfo& at = blocks[i].transport;
            if (at.transportChanged) changed.push_back(i);
            if (!at.playing) continue;
            EXPECT_NEAR(at.ppqPos, at.samplePos * perSample, 1e-9) << "block " << i;
            EXPECT_EQ(at.tempo, 120.0) << "block " << i;
            if (i == startBlock || i == locateBlock) continue;
            EXPECT_EQ(at.samplePos - blocks[i - 1].transport.samplePos, S) << "block " << i;
            EXPECT_NEAR(at.ppqPos - blocks[i - 1].transport.ppqPos, S * perSample, 1e-9) << "block " << i;
        }
        EXPECT_EQ(blocks[startBlock].transport.ppqPos, 0.0);
        EXPECT_EQ(blocks[startBlock].transport.samplePos, 0.0);
        EXPECT_EQ(blocks[locateBlock].transport.samplePos, 441000.0);
        EXPECT_EQ(blocks[locateBlock].transport.ppqPos, 20.0);
        // The locate's block began that far ahead of the host: it stops that much early.
        const int64_t lead = locateAt - static_cast<int64_t>(locateBlock) * S;
        const size_t stopBlock = static_cast<size_t>((stopAt - lead + S - 1) / S);
        EXPECT_EQ(blocks[stopBlock - 1].transport.playing, 1);
        EXPECT_EQ(blocks[stopBlock].transport.playing, 0);
        EXPECT_EQ(changed, (std::vector<size_t>{startBlock, locateBlock, stopBlock}));
    }
}

// Host blocks of 4 samples under engine blocks of 2048 would queue more host blocks than the
// room kept for them: the queue does not grow on the audio thread, and the positions hold.
// A host that counts in ticks rounds each block's position to 1/1920 of a quarter note (up to
// six samples here): the rounding is no locate, and every engine block but the first goes on.
TEST(Adapter, HostPositionsRoundedToTicksAreNoJumps) {
    Stream<float> stream(512, 512);
    for (int i = 0; i < 200; ++i) {
        quorel::TransportInfo host = hostTransport(0.0, 333);
        host.samplePos = i * 333.0;
        host.ppqPos = std::round(host.samplePos * 2.0 / 44100.0 * 1920.0) / 1920.0;
        host.barStartPos = std::floor(host.ppqPos / 4.0) * 4.0;
        host.validate(333, "test", 44100.0);
        stream.run(333, {}, host);
    }
    const auto& blocks = stream.listener.blocks;
    ASSERT_GT(blocks.size(), 100u);
    EXPECT_EQ(blocks[0].transport.transportChanged, 1);
    for (size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].transport.transportChanged, 0) << "block " << i;
        EXPECT_EQ(blocks[i].transport.samplePos, i * 512.0) << "block " << i;
    }
}

// A host looping over two quarter notes wraps its position at the loop's end: that is no locate,
// and the engine's blocks wrap with it.
TEST(Adapter, AHostLoopsWrapIsNoJump) {
    Stream<float> stream(512, 512);
    const double perBlock = 333 * 2.0 / 44100.0;
    double ppq = 0.0;
    int wraps = 0;
    for (int i = 0; i < 400; ++i) {
        quorel::TransportInfo host = hostTransport(ppq, 333);
        host.cycleActive = 1;
        host.cycleStartPos = 0.0;
        host.cycleEndPos = 2.0;
        host.validate(333, "test", 44100.0);
        stream.run(333, {}, host);
        ppq += perBlock;
        if (ppq >= 2.0) {
            ppq -= 2.0;
            ++wraps;
        }
    }
    ASSERT_GE(wraps, 2);
    const auto& blocks = stream.listener.blocks;
    int engineWraps = 0;
    for (size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].transport.transportChanged, 0) << "block " << i;
        engineWraps += blocks[i].transport.ppqPos < blocks[i - 1].transport.ppqPos ? 1 : 0;
    }
    EXPECT_EQ(engineWraps, wraps);
}

TEST(Adapter, TinyHostBlocksKeepTheTransportQueueInItsRoom) {
    Stream<float> stream(2048, 2048);
    const size_t room = stream.adapter.m_transportQueue.capacity();
    double ppq = 0.0;
    for (int i = 0; i < 4096; ++i) {
        stream.run(4, {}, hostTransport(ppq, 4));
        ppq += 4 * 2.0 / 44100.0;
    }
    EXPECT_EQ(stream.adapter.m_transportQueue.capacity(), room);
    const auto& blocks = stream.listener.blocks;
    ASSERT_GE(blocks.size(), 7u);
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_NEAR(blocks[i].transport.ppqPos, i * 2048 * 2.0 / 44100.0, 1e-9) << "block " << i;
}

TEST(Adapter, StoppedHostTransportQueuesNothingAndKeepsThePluginTempo) {
    Stream<double> stream(512, 512);
    quorel::TransportInfo stopped;
    stopped.tempo = 97.5;
    stopped.validate(512, "test", 44100.0);
    for (int i = 0; i < 3; ++i) stream.run(512, {}, stopped);
    EXPECT_TRUE(stream.adapter.m_transportQueue.empty());
    for (const auto& block : stream.listener.blocks) {
        EXPECT_EQ(block.transport.playing, 0);
        EXPECT_EQ(block.transport.tempo, 97.5);
    }
}

TEST(Adapter, RunsOfTheOtherPrecisionOrBeyondTheRingsWriteNothingUnsafe) {
    EchoListener listener;
    Adapter adapter(1, 1, 512, 512, &listener, true);
    std::vector<float> in(512, 1.0f), out(512, 7.0f);
    float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    std::vector<HostMidiEvent> midiOut;
    adapter.run(ins, outs, 512, {}, quorel::TransportInfo(), midiOut);
    EXPECT_EQ(out[0], 7.0f);  // a float run on a double adapter leaves the host buffer alone
    EXPECT_TRUE(listener.blocks.empty());

    std::vector<double> bigIn(4096, 1.0), bigOut(4096, 7.0);
    double* bigIns[1] = {bigIn.data()};
    double* bigOuts[1] = {bigOut.data()};
    adapter.run(bigIns, bigOuts, 4096, {}, quorel::TransportInfo(), midiOut);
    EXPECT_EQ(bigOut[4095], 0.0);  // longer than the rings allow: silence
    EXPECT_TRUE(listener.blocks.empty());
}

// Every channel of a ring set starts on a cache line and is silent, whatever the frame count.
template <typename T>
void expectLineAlignedSilentRings(int32_t channels, int32_t frames) {
    T** rings = Adapter::allocateRings<T>(channels, frames);
    ASSERT_NE(rings, nullptr);
    for (int32_t c = 0; c < channels; ++c) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rings[c]) % 64, 0u) << "channel " << c << " of " << frames << " frames";
        for (int32_t i = 0; i < frames; ++i) {
            ASSERT_EQ(rings[c][i], T(0)) << "channel " << c << " frame " << i;
        }
        if (c > 0) {
            EXPECT_GE(rings[c] - rings[c - 1], frames);
        }
    }
    Adapter::freeRings(rings);
    EXPECT_EQ(rings, nullptr);
}

TEST(Adapter, RingChannelsStartOnCacheLinesAtAnyFrameCount) {
    for (int32_t frames : {1, 17, 100, 1536}) {
        expectLineAlignedSilentRings<float>(3, frames);
        expectLineAlignedSilentRings<double>(3, frames);
    }
    EXPECT_EQ(Adapter::allocateRings<float>(0, 512), nullptr);
    EXPECT_EQ(Adapter::allocateRings<double>(2, 0), nullptr);
}

TEST(Adapter, CreationAndDestructionAreLogged) {
    quorel::test::LogCapture capture;
    {
        EchoListener listener;
        Adapter adapter(2, 3, 512, 256, &listener, false);
    }
    EXPECT_EQ(capture.texts("I:"), (std::vector<std::string>{"Adapter::ctor alloc: 1536", "Adapter::ctor i/o: 2/3",
                                                             "Adapter::dtor in", "Adapter::dtor out"}));
}

}  // namespace
