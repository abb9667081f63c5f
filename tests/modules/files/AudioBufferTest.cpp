// The Audio Buffer: store capacities and loop lengths, capture, playback and bypass with the
// block ramp of "Playback Amplitude", clearing, and recordings through the disk streamer,
// read back by sox, then handed to the media pool.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/InstanceEvent.h"
#include "modules/files/AudioBuffer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/files/FileTestSupport.h"

namespace quorel::test {
namespace {

using harness::Bench;
using Buffer = harness::Opened<AudioBuffer>;

void block(Buffer& m, double l, double r) {
    m.feed(0, harness::Signal(m.getDSPInfo()->blockSize, l));
    m.feed(1, harness::Signal(m.getDSPInfo()->blockSize, r));
    m.process();
}

TEST(AudioBuffer, CapacitiesAndLoopLengths) {
    const struct {
        int32_t rate, block;
        uint32_t capacity;
        double size;
        uint32_t used;
    } cases[] = {{44100, 512, 430, 2.5, 215}, {48000, 256, 937, 5.0, 937}, {44100, 512, 430, 0.0, 0},
                 {44100, 512, 430, 100.0, 430}, {44100, 512, 430, -3.0, 0}};
    for (const auto& c : cases) {
        Bench bench(c.rate, c.block);
        auto m = bench.make<AudioBuffer>();
        EXPECT_EQ(m->capacity(), c.capacity);
        harness::edit(*m, AudioBuffer::idSize, c.size);
        EXPECT_EQ(m->used(), c.used) << c.size;
        harness::change(*m, AudioBuffer::idMode, 1);
        for (uint32_t b = 0; b < c.capacity + 3; ++b) {
            block(*m, 0.5, 0.25);
            ASSERT_LE(m->position(), std::max(c.used, 1u)) << "the wrap keeps the slot inside the store";
        }
    }
}

TEST(AudioBuffer, CapturePlaybackBypassAndTheBlockRamp) {
    Bench bench(44100, 64);
    auto m = bench.make<AudioBuffer>();
    harness::change(*m, AudioBuffer::idMode, 1);
    // The first block after creation fades in from 0 over the block.
    block(*m, 0.5, -0.5);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(m->out(0, 64)[i], (i * (1.0 / 64)) * 0.5) << i;
    for (int b = 1; b < 10; ++b) block(*m, 0.1 * b, -0.1 * b);
    // Playback restarts at slot 0 and plays what was captured.
    harness::change(*m, AudioBuffer::idMode, 2);
    block(*m, 9.0, 9.0);
    EXPECT_EQ(m->out(0, 64)[5], 0.5);
    EXPECT_EQ(m->out(1, 64)[5], -0.5);
    block(*m, 9.0, 9.0);
    EXPECT_EQ(m->out(0, 64)[5], 0.1);
    // "Playback Amplitude" 1 to 0 over one block, each sample with the gain before its step.
    harness::change(*m, AudioBuffer::idAmplitude, 0.0);
    block(*m, 9.0, 9.0);
    double g = 1.0;
    for (uint32_t i = 0; i < 64; ++i) {
        ASSERT_EQ(m->out(0, 64)[i], g * m->leftSlot(2)[i]) << i;
        g += (0.0 - 1.0) * (1.0 / 64);
    }
    // "Clear Buffer" zeroes the store, whatever its value.
    harness::change(*m, AudioBuffer::idClear, 0.0);
    EXPECT_EQ(m->leftSlot(1)[3], 0.0);
    harness::change(*m, AudioBuffer::idMode, 0);
    harness::change(*m, AudioBuffer::idAmplitude, 1.0);
    block(*m, 0.3, 0.3);
    block(*m, 0.3, 0.3);
    EXPECT_EQ(m->out(1, 64)[9], 0.3) << "bypass";
}

class AudioBufferRecordingTest : public MediaTest {
protected:
    // Captures four blocks (block k holds k + 1 tenths), then plays them: the loop is four
    // blocks long.
    std::unique_ptr<Buffer> looping(Bench& bench) {
        auto m = bench.make<AudioBuffer>();
        harness::change(*m, AudioBuffer::idSize, 0.05);  // 4 of 430 blocks
        harness::change(*m, AudioBuffer::idMode, 1);
        for (int k = 0; k < 4; ++k) block(*m, 0.1 * (k + 1), 0.9);
        harness::change(*m, AudioBuffer::idMode, 2);
        block(*m, 0.0, 0.0);  // slot 0
        return m;
    }
    static std::vector<std::string> pooled(Bench& bench) {
        std::vector<std::string> paths;
        for (const auto& e : bench.context.events)
            if (e.kind == InstanceEvent::mediaFileLoad && e.hadRecord) paths.push_back(e.record.payload.text);
        return paths;
    }
    // Idle ticks until the streamer has closed the file (at most two seconds).
    static void settle(Buffer& m, Bench& bench) {
        for (int i = 0; i < 200 && pooled(bench).empty(); ++i) {
            m.onNonGuiIdle();
            usleep(10000);
        }
    }
};

TEST_F(AudioBufferRecordingTest, RecordsTheLeftChannelUpToTheWrapThenPoolsTheFile) {
    SKIP_WITHOUT("sox");
    Bench bench(44100, 512);
    auto m = looping(bench);
    const std::string path = file("take.wav");
    harness::changeAs(*m, AudioBuffer::idFile, path);
    harness::change(*m, AudioBuffer::idBitDepth, 1);
    harness::change(*m, AudioBuffer::idRecording, 1.0);
    EXPECT_TRUE(m->writing());
    for (int b = 0; b < 4; ++b) block(*m, 0.0, 0.0);  // slots 1 to 3, then the wrap ends it
    EXPECT_FALSE(m->writing());
    settle(*m, bench);
    ASSERT_EQ(pooled(bench), std::vector<std::string>{path});
    EXPECT_EQ(soxi("-c", path), "1");
    EXPECT_EQ(soxi("-b", path), "24");
    EXPECT_EQ(soxi("-s", path), "1536");
    const std::vector<float> samples = samplesOf(path);
    ASSERT_EQ(samples.size(), 1536u);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(samples[static_cast<size_t>(k) * 512 + 100], 0.1 * (k + 2), 1e-6) << "slot " << k + 1;
}

// Switched on while the loop stands at its end, the recording starts with the wrap and holds the
// whole loop; switched off again before its first block, it leaves no file and nothing pooled.
TEST_F(AudioBufferRecordingTest, SwitchedOnAtTheWrapTheRecordingHoldsTheWholeLoop) {
    SKIP_WITHOUT("sox");
    Bench bench(44100, 512);
    auto m = looping(bench);
    for (int b = 0; b < 3; ++b) block(*m, 0.0, 0.0);  // slots 1 to 3: the next block wraps
    ASSERT_EQ(m->position(), m->used());
    const std::string unused = file("unused.wav");
    harness::changeAs(*m, AudioBuffer::idFile, unused);
    harness::change(*m, AudioBuffer::idRecording, 1.0);
    ASSERT_TRUE(m->writing());
    harness::change(*m, AudioBuffer::idRecording, 0.0);
    const std::string path = file("loop.wav");
    harness::changeAs(*m, AudioBuffer::idFile, path);
    harness::change(*m, AudioBuffer::idBitDepth, 2);
    harness::change(*m, AudioBuffer::idRecording, 1.0);
    for (int b = 0; b < 4; ++b) {
        block(*m, 0.0, 0.0);
        ASSERT_TRUE(m->writing()) << "block " << b;
    }
    block(*m, 0.0, 0.0);  // the next wrap ends it
    EXPECT_FALSE(m->writing());
    settle(*m, bench);
    ASSERT_EQ(pooled(bench), std::vector<std::string>{path});
    EXPECT_EQ(soxi("-s", path), "2048");
    const std::vector<float> samples = samplesOf(path);
    ASSERT_EQ(samples.size(), 2048u);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(samples[static_cast<size_t>(k) * 512 + 100], 0.1 * (k + 1), 1e-6) << "slot " << k;
    EXPECT_FALSE(std::filesystem::exists(unused));
}

TEST_F(AudioBufferRecordingTest, NamesThatCannotBeWrittenAndNamesTooLongForThePool) {
    SKIP_WITHOUT("sox");
    Bench bench(44100, 512);
    auto m = looping(bench);
    for (const char* name : {"take", "take.w64"}) {
        LogCapture log;
        harness::changeAs(*m, AudioBuffer::idFile, file(name));
        harness::change(*m, AudioBuffer::idRecording, 1.0);
        EXPECT_FALSE(m->writing()) << name;
        const auto errors = log.texts("E:");
        ASSERT_FALSE(errors.empty()) << name;
        EXPECT_NE(errors.back().find(" can't create audio file "), std::string::npos);
        harness::change(*m, AudioBuffer::idRecording, 0.0);
    }
    // A path of 600 characters is written but not handed to the pool.
    std::string folderPath = folder.str();
    while (folderPath.size() < 480) {
        folderPath += "/" + std::string(90, 'd');
        ASSERT_TRUE(test::run("mkdir " + test::quoted(folderPath)));
    }
    std::string longName = folderPath + "/" + std::string(600 - folderPath.size() - 5, 't') + ".wav";
    ASSERT_EQ(longName.size(), 600u);
    LogCapture log;
    harness::changeAs(*m, AudioBuffer::idFile, longName);
    harness::change(*m, AudioBuffer::idRecording, 1.0);
    ASSERT_TRUE(m->writing());
    harness::change(*m, AudioBuffer::idRecording, 0.0);
    for (int i = 0; i < 20; ++i) {
        m->onNonGuiIdle();
        usleep(10000);
    }
    EXPECT_TRUE(pooled(bench).empty());
    const auto errors = log.texts("E:");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "AudioBuffer::endRecording, filename is too long!!"), errors.end());
    // "Buffer Size" 0: no file at all.
    harness::change(*m, AudioBuffer::idSize, 0.0);
    harness::changeAs(*m, AudioBuffer::idFile, file("none.wav"));
    harness::change(*m, AudioBuffer::idRecording, 1.0);
    EXPECT_FALSE(m->writing());
}

}  // namespace
}  // namespace quorel::test
