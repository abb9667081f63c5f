// The test host against a tiny plug-in of our own: what the host sends and answers, independent
// of the real builds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/testhost/TestHost.h"

namespace {

using namespace quorel;

// Loads a small probe plug-in into TestHost and checks what passes between the two: audio in both
// precisions, MIDI, transport, state chunks and strings. The fixture loads the probe and sets
// block size and rate; a test that processes audio or exchanges chunks then calls resume itself
// before anything else. The last two tests need no probe: one loads a missing file, the other
// checks the byte layout of a wrapped layout chunk.
class ProbeHost : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // host without a plug-in.
        ASSERT_TRUE(host.load(DORVEL_TESTHOST_PROBE, error)) << error;
        host.maxBlockSize = 64;
        host.sampleRate = 48000.0;
    }
    TestHost host;
};

TEST_F(ProbeHost, RunsBlocksInBothPrecisions) {
    host.resume(false);
    ChannelBuffers<float> in, out;
    in.resize(2, 64);
    out.resize(2, 64);
    for (int i = 0; i < 64; ++i) in.channel(0)[i] = static_cast<float>(i), in.channel(1)[i] = -1.0f;
    host.effect()->setParameter(host.effect(), 0, 0.5f);
    host.processFloat(in.pointers(), out.pointers(), 64);
    // Parameter 0 scales the input: sample 10 of the ramp is 10, times 0.5 gives 5.
    EXPECT_FLOAT_EQ(out.channel(0)[10], 5.0f);
    EXPECT_FLOAT_EQ(out.channel(1)[63], -0.5f);

    ChannelBuffers<double> inD, outD;
    inD.resize(2, 32);
    outD.resize(2, 32);
    inD.channel(1)[3] = 4.0;
    host.processDouble(inD.pointers(), outD.pointers(), 32);
    // The 0.5 set before the float block still holds for doubles: 4.0 becomes 2.0.
    EXPECT_DOUBLE_EQ(outD.channel(1)[3], 2.0);
    // One counter serves both precisions: 64 float frames plus 32 double frames.
    EXPECT_EQ(host.samplesProcessed(), 96);
    // Every channel of the host's own buffers is 64-byte aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out.channel(1)) % 64, 0u);
}

TEST_F(ProbeHost, MidiGoesInAndTheEchoComesBackThroughTheEventCall) {
    host.resume(false);
    ChannelBuffers<float> in, out;
    in.resize(2, 64);
    out.resize(2, 64);
    host.queueMidi({0x90, 60, 100, 5});
    host.queueMidi({0x80, 60, 0, 40});
    host.processFloat(in.pointers(), out.pointers(), 64);
    // Fatal, since the lines below index both entries.
    ASSERT_EQ(host.midiFromPlugin.size(), 2u);
    EXPECT_EQ(host.midiFromPlugin[0].status, 0x90);
    EXPECT_EQ(host.midiFromPlugin[0].data1, 60);
    EXPECT_EQ(host.midiFromPlugin[0].data2, 100);
    EXPECT_EQ(host.midiFromPlugin[0].deltaFrames, 5);
    EXPECT_EQ(host.midiFromPlugin[1].deltaFrames, 40);
    // Sent once: the next block carries nothing.
    host.processFloat(in.pointers(), out.pointers(), 64);
    // The list accumulates over blocks, so a size still at 2 means that the second block echoed
    // nothing.
    EXPECT_EQ(host.midiFromPlugin.size(), 2u);
}

TEST_F(ProbeHost, TransportAdvancesWhilePlayingAndFollowsItsCues) {
    host.resume(false);
    ChannelBuffers<float> in, out;
    in.resize(2, 64);
    out.resize(2, 64);
    host.transport.playing = true;
    host.transport.tempo = 90.0;
    HostTransport stopped;
    stopped.tempo = 140.0;
    // Due at sample 128, the end of the second block: the checks after two blocks still see the
    // playing transport, and the third block starts with the cue applied.
    host.transportCues.push_back({128, stopped});
    for (int b = 0; b < 2; ++b) host.processFloat(in.pointers(), out.pointers(), 64);
    // 128 samples at 48 kHz and 90 beats per minute.
    EXPECT_DOUBLE_EQ(host.transport.ppqPos, 128.0 / 48000.0 * 1.5);
    EXPECT_DOUBLE_EQ(host.transport.samplePos, 128.0);
    host.processFloat(in.pointers(), out.pointers(), 64);
    EXPECT_FALSE(host.transport.playing);
    EXPECT_DOUBLE_EQ(host.transport.tempo, 140.0);
    // One request for each of the three blocks, the stopped one included.
    EXPECT_EQ(host.timeInfoRequests, 3);
}

TEST_F(ProbeHost, ChunksGoBothWays) {
    host.resume(false);
    host.effect()->setParameter(host.effect(), 0, 0.25f);
    const std::vector<uint8_t> chunk = host.getChunk();
    ASSERT_EQ(chunk.size(), sizeof(float));
    // Moves the gain away from 0.25, so that only a restored chunk can bring it back.
    host.effect()->setParameter(host.effect(), 0, 1.0f);
    EXPECT_TRUE(host.setChunk(chunk));
    EXPECT_FLOAT_EQ(host.effect()->getParameter(host.effect(), 0), 0.25f);
    // Three bytes cannot hold the four-byte float that makes up this state.
    EXPECT_FALSE(host.setChunk({1, 2, 3}));
}

TEST_F(ProbeHost, AnswersItsOwnStrings) {
    EXPECT_EQ(host.effectName(), "Test Probe");
    EXPECT_EQ(host.parameterName(0), "Gain");
    EXPECT_EQ(host.canDo("receiveVstMidiEvent"), 1);
    EXPECT_EQ(host.canDo("offline"), -1);
}

TEST(TestHostLoading, ReportsAMissingFile) {
    TestHost host;
    std::string error;
    EXPECT_FALSE(host.load("/nonexistent/plugin.so", error));
    EXPECT_NE(error.find("cannot load"), std::string::npos);
    EXPECT_FALSE(host.loaded());
}

TEST(TestHostLayoutChunk, WrapsTheLayoutBehindTheStateHeader) {
    const std::string layout = "<?xml version=\"1.0\"?>\n<BoardLayout/>\n";
    std::vector<uint8_t> chunk;
    ASSERT_TRUE(TestHost::wrapLayout(layout, chunk));
    // Guards the reads up to index 8, the first byte after the eight-byte header.
    ASSERT_GT(chunk.size(), 8u);
    // "DorC" as a little-endian word, then the layout's size.
    EXPECT_EQ(chunk[0], 0x43);
    EXPECT_EQ(chunk[1], 0x72);
    EXPECT_EQ(chunk[2], 0x6F);
    EXPECT_EQ(chunk[3], 0x44);
    int32_t size = 0;
    std::memcpy(&size, chunk.data() + 4, 4);
    // The header holds the length of the plain text, not of the compressed stream behind it.
    EXPECT_EQ(size, static_cast<int32_t>(layout.size()));
    EXPECT_EQ(chunk[8], 0x78);  // a zlib stream header
}

}  // namespace
