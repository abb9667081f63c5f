// Basic Audio Buffer 2 in both forms: heads, wraps, loop points, sizes and clearing, the OSC
// commands, saving the loop's range to files read back by sox, and what the waveform view is
// told and shown.

#include <cmath>
#include <string>
#include <vector>

#include "core/Preferences.h"
#include "media/MediaPool.h"
#include "modules/files/BasicAudioBuffer2.h"
#include "modules/files/DateStamp.h"
#include "modules/files/InterpolationKinds.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/files/FileTestSupport.h"

namespace quorel::test {
namespace {

using harness::Bench;
using Buffer = harness::Opened<BasicAudioBuffer2>;

// The plain form's inputs after the audio: play gate, speed, record gate, clear.
void plainBlock(Buffer& m, uint32_t N, const harness::Signal& audio, double play, double record,
                const harness::Signal& speed = {}, double clear = 0.0) {
    for (uint32_t c = 0; c < N; ++c) m.feed(c, audio);
    m.feed(N, harness::constant(play));
    m.feed(N + 1, speed.empty() ? harness::constant(1.0) : speed);
    m.feed(N + 2, harness::constant(record));
    m.feed(N + 3, harness::constant(clear));
    m.process();
}

harness::Signal counting(double from) {
    harness::Signal s(64);
    for (size_t k = 0; k < 64; ++k) s[k] = from + k;
    return s;
}

struct Listener : AudioDataProviderListener, AudioContextProviderListener {
    std::vector<int32_t> data, context;
    void onAudioDataEvent(const AudioDataEvent& n) override { data.push_back(static_cast<int32_t>(n.kind)); }
    void onAudioContextEvent(const AudioContextEvent& n) override { context.push_back(static_cast<int32_t>(n.kind)); }
};

TEST(BasicAudioBuffer2, PlainHeadsRecordWrapAndPlayFromTheInPoint) {
    Bench bench(44100, 64);
    auto m = bench.make<BasicAudioBuffer2>(2u);
    EXPECT_EQ(m->getTypeId(), "com.quorel.BasicAudioBuffer2_2");
    harness::change(*m, BasicAudioBuffer2::idSize, 1.0);  // 44 frames
    m->onNonGuiIdle();
    ASSERT_EQ(m->length(), 44u);
    EXPECT_EQ(m->loopEndFrame(), 43);
    harness::change(*m, BasicAudioBuffer2::idInterpolation, 0);
    // Recording 64 samples into 44: the head wraps to 0 after 43; the first seven go to the guard.
    plainBlock(*m, 2, counting(0), 0.0, 1.0);
    EXPECT_EQ(m->recordPosition(), 20);
    EXPECT_EQ(m->channel(0)[0], 44.0);
    EXPECT_EQ(m->channel(0)[19], 63.0);
    EXPECT_EQ(m->channel(0)[20], 20.0);
    EXPECT_EQ(m->channel(1)[44 + 3], 47.0);
    // The play head moved by one per sample with the gate closed: 64 wraps to 20 of 0..43.
    EXPECT_DOUBLE_EQ(m->playPosition(), 64.0 - 43.0);
    // The first open gate plays from "In Point".
    harness::change(*m, BasicAudioBuffer2::idInPoint, 5.0);
    plainBlock(*m, 2, counting(100), 1.0, 0.0);
    EXPECT_EQ(m->out(0, 64)[0], m->channel(0)[5]);
    EXPECT_EQ(m->out(1, 64)[1], m->channel(1)[6]);
    EXPECT_EQ(m->out(2, 64)[0], 44.0) << "Number of samples in buffer";
}

TEST(BasicAudioBuffer2, BackwardsSpeedWrapsToTheOutPointSide) {
    Bench bench(44100, 64);
    auto m = bench.make<BasicAudioBuffer2>(1u);
    harness::change(*m, BasicAudioBuffer2::idSize, 10.0);
    m->onNonGuiIdle();
    harness::change(*m, BasicAudioBuffer2::idInPoint, 100.0);
    harness::change(*m, BasicAudioBuffer2::idOutPoint, 200.0);
    m->plugInput(2);
    plainBlock(*m, 1, harness::constant(0.0), 1.0, 0.0, harness::constant(-1.0));
    // From the out point (negative speed) down: 200 - 64 + 1 ... the head never leaves the loop.
    EXPECT_DOUBLE_EQ(m->playPosition(), 200.0 - 63.0);
    for (int b = 0; b < 2; ++b) plainBlock(*m, 1, harness::constant(0.0), 1.0, 0.0, harness::constant(-1.0));
    // 137 - 128 = 9 steps after 100 by wraps: 99 became 199.
    EXPECT_DOUBLE_EQ(m->playPosition(), 200.0 - 63.0 - 128.0 + 100.0);
    // A speed beyond the loop's length, and not a number, keep the head inside.
    for (double speed : {1000.0, -12345.5, std::nan(""), 1e300}) {
        plainBlock(*m, 1, harness::constant(0.0), 1.0, 0.0, harness::constant(speed));
        EXPECT_GE(m->playPosition(), 100.0) << speed;
        EXPECT_LE(m->playPosition(), 200.0) << speed;
    }
}

TEST(BasicAudioBuffer2, ExFormPositionsAndLoopPoints) {
    Bench bench(44100, 64);
    auto m = bench.make<BasicAudioBuffer2>(1u, true);
    EXPECT_EQ(m->getTypeId(), "com.quorel.BasicAudioBuffer2Ex_1");
    harness::change(*m, BasicAudioBuffer2::idSize, 1.0);
    m->onNonGuiIdle();
    const uint32_t n = m->length();
    // Inputs: audio, play gate, play position, record gate, record position, clear.
    m->feed(0, harness::constant(0.75));
    m->feed(1, harness::constant(1.0));
    m->feed(2, harness::constant(static_cast<double>(n)));
    m->feed(3, harness::constant(1.0));
    m->feed(4, harness::constant(-0.5));
    m->feed(5, harness::constant(0.0));
    m->process();
    EXPECT_EQ(m->channel(0)[0], 0.75) << "-0.5 records at index 0";
    EXPECT_EQ(m->channel(0)[n], 0.75) << "and its guard copy";
    EXPECT_EQ(m->out(0, 64), std::vector<double>(64, 0.0)) << "a play position of n is silent";
    const struct {
        double in, out;
        int64_t start, end;
    } points[] = {{300, 100, 100, 300}, {100, 100, 100, 101}, {0, 43, 0, 43}};
    for (const auto& p : points) {
        harness::change(*m, BasicAudioBuffer2::idInPoint, p.in);
        harness::change(*m, BasicAudioBuffer2::idOutPoint, p.out);
        EXPECT_EQ(m->loopStartFrame(), p.start);
        EXPECT_EQ(m->loopEndFrame(), p.end);
        m->process();
        EXPECT_EQ(m->out(2, 64)[7], static_cast<double>(p.start));
        EXPECT_EQ(m->out(3, 64)[7], static_cast<double>(p.end));
    }
    // Huge and non-finite positions read and write nothing.
    for (double v : {1e300, -1e300, std::nan(""), 2147483648.0}) {
        m->feed(2, harness::constant(v));
        m->feed(4, harness::constant(v));
        m->process();
        EXPECT_EQ(m->out(0, 64)[0], 0.0);
    }
}

TEST(BasicAudioBuffer2, SizesCommandsAndClearing) {
    Bench bench(48000, 64);
    auto m = bench.make<BasicAudioBuffer2>(2u);
    std::vector<std::string> names;
    m->getCommands(names);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
              (std::vector<std::string>{"buffersize_set", "filename_set", "buffer_clear"}));
    m->executeCommand("/dorvel/buffersize_set", {harness::intArgument(1000)});
    EXPECT_NE(m->length(), 48000u) << "applied at the next idle notification";
    m->onNonGuiIdle();
    EXPECT_EQ(m->length(), 48000u);
    EXPECT_EQ(harness::valueOf(*m, BasicAudioBuffer2::idOutPoint), 47999.0);
    // Shrinking keeps the contents; a size out of range goes back to the size allocated.
    plainBlock(*m, 2, harness::constant(0.5), 0.0, 1.0);
    m->executeCommand("/x/buffersize_set", {harness::floatArgument(10.0f)});
    m->onNonGuiIdle();
    EXPECT_EQ(m->length(), 480u);
    EXPECT_EQ(m->channel(0)[3], 0.5);
    harness::edit(*m, BasicAudioBuffer2::idSize, 1e9);
    m->onNonGuiIdle();
    EXPECT_EQ(harness::valueOf(*m, BasicAudioBuffer2::idSize), 5000.0) << "the largest size allocated";
    // "buffer_clear" without immediate clearing: silent until the idle side has cleared.
    m->executeCommand("/x/buffer_clear", {});
    plainBlock(*m, 2, harness::constant(0.0), 1.0, 0.0);
    EXPECT_EQ(m->out(0, 64), std::vector<double>(64, 0.0));
    EXPECT_EQ(m->channel(0)[3], 0.5);
    m->onNonGuiIdle();
    EXPECT_EQ(m->channel(0)[3], 0.0);
    // With immediate clearing the trigger clears at once.
    harness::change(*m, BasicAudioBuffer2::idImmediateClear, 1.0);
    plainBlock(*m, 2, harness::constant(0.25), 0.0, 1.0);
    plainBlock(*m, 2, harness::constant(0.0), 0.0, 0.0, {}, 1.0);
    EXPECT_EQ(m->channel(1)[5], 0.0);
    // A size below one sample: no frames, and nothing outside the arrays.
    harness::change(*m, BasicAudioBuffer2::idSize, 0.00001);
    m->onNonGuiIdle();
    EXPECT_EQ(m->length(), 0u);
    for (int b = 0; b < 3; ++b) plainBlock(*m, 2, harness::constant(0.3), 1.0, 1.0);
    for (double v : m->out(0, 64)) EXPECT_TRUE(std::isfinite(v));
}

TEST(BasicAudioBuffer2, WaveformNotificationsAndCursors) {
    Bench bench(44100, 64);
    auto m = bench.make<BasicAudioBuffer2>(1u);
    harness::change(*m, BasicAudioBuffer2::idSize, 10.0);
    m->onNonGuiIdle();
    Listener listener;
    m->provider()->addListener(static_cast<AudioDataProviderListener*>(&listener));
    m->provider()->addListener(static_cast<AudioContextProviderListener*>(&listener));
    EXPECT_EQ(m->provider()->getNumMarkers(), 2u);
    EXPECT_EQ(m->provider()->getNumFrames(), 441u);
    // Play only: one cursor notification per 50 ms at most.
    for (int t = 0; t < 10; ++t) {
        plainBlock(*m, 1, harness::constant(0.0), 1.0, 0.0);
        m->onGuiIdle(20.0);
    }
    EXPECT_TRUE(listener.data.empty());
    EXPECT_EQ(listener.context.size(), 3u);
    EXPECT_FLOAT_EQ(m->provider()->getMarkerPosition(0),
                    static_cast<float>(m->playPosition() / static_cast<double>(441.0f)));
    EXPECT_EQ(m->provider()->getMarkerPosition(1), 0.0f);
    // Playing and recording: data notifications only.
    listener.context.clear();
    for (int t = 0; t < 6; ++t) {
        plainBlock(*m, 1, harness::constant(0.1), 1.0, 1.0);
        m->onGuiIdle(25.0);
    }
    EXPECT_EQ(listener.data, (std::vector<int32_t>{0, 1, 0, 1, 0, 1}));
    EXPECT_TRUE(listener.context.empty());
    // A block with the play gate closed puts the play cursor at 0.
    plainBlock(*m, 1, harness::constant(0.0), 0.0, 0.0);
    EXPECT_EQ(m->provider()->getMarkerPosition(0), 0.0f);
    m->provider()->removeListener(static_cast<AudioDataProviderListener*>(&listener));
    m->provider()->removeListener(static_cast<AudioContextProviderListener*>(&listener));
}

class BufferSavingTest : public MediaTest {
protected:
    std::unique_ptr<Buffer> recorded(Bench& bench, uint32_t N) {
        auto m = bench.make<BasicAudioBuffer2>(N);
        harness::change(*m, BasicAudioBuffer2::idSize, 10.0);
        m->onNonGuiIdle();
        for (uint32_t c = 0; c < N; ++c) {
            harness::Signal s(64);
            for (size_t k = 0; k < 64; ++k) s[k] = 0.001 * k + 0.1 * c;
            m->feed(c, s);
        }
        m->feed(N, harness::constant(0.0));
        m->feed(N + 1, harness::constant(1.0));
        m->feed(N + 2, harness::constant(1.0));
        m->feed(N + 3, harness::constant(0.0));
        for (int b = 0; b < 7; ++b) m->process();
        return m;
    }
    static void save(Buffer& m, const std::string& name) {
        harness::changeAs(m, BasicAudioBuffer2::idFile, name);
        harness::change(m, BasicAudioBuffer2::idSave, 1.0);
        m.onNonGuiIdle();
    }
};

TEST_F(BufferSavingTest, SavesTheLoopRangeWithACounter) {
    SKIP_WITHOUT("sox");
    Bench bench(44100, 64);
    auto m = recorded(bench, 2);
    harness::change(*m, BasicAudioBuffer2::idInPoint, 0.0);
    harness::change(*m, BasicAudioBuffer2::idOutPoint, 99.0);
    save(*m, file("take"));
    const std::string first = file("take_0000.wav");
    EXPECT_EQ(soxi("-s", first), "100");
    EXPECT_EQ(soxi("-c", first), "2");
    EXPECT_EQ(soxi("-r", first), "44100");
    EXPECT_EQ(soxi("-e", first), "Floating Point PCM");
    int channels = 0;
    const std::vector<float> frames = readAll(first, channels);
    ASSERT_EQ(frames.size(), 200u);
    for (uint32_t f = 0; f < 100; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(frames[f * 2 + c], static_cast<float>(m->channel(c)[f])) << f << " " << c;
    EXPECT_NE(MediaPool::instance()->findFile(first), nullptr) << "pooled";
    save(*m, file("take"));
    EXPECT_EQ(soxi("-s", file("take_0001.wav")), "100");

    // In Point equal to Out Point writes two frames; AIFF by the extension.
    harness::change(*m, BasicAudioBuffer2::idInPoint, 10.0);
    harness::change(*m, BasicAudioBuffer2::idOutPoint, 10.0);
    save(*m, file("take.aiff"));
    EXPECT_EQ(soxi("-t", file("take_0002.aiff")), "aifc") << "floats in the AIFF-C form";
    EXPECT_EQ(soxi("-s", file("take_0002.aiff")), "2");
}

TEST_F(BufferSavingTest, FileNamesFromOSCStayInTheAudioFolder) {
    writeConfigString("Application.audioDir", folder.str() + "/audio");
    ASSERT_TRUE(run("mkdir " + quoted(folder.str() + "/audio")));
    Bench bench(44100, 64);
    auto m = bench.make<BasicAudioBuffer2>(1u);
    const struct {
        std::string path;
        bool taken;
    } cases[] = {{file("elsewhere.wav"), false},
                 {folder.str() + "/audio/../elsewhere.wav", false},
                 {folder.str() + "/audio/in.wav", true}};
    for (const auto& c : cases) {
        harness::changeAs(*m, BasicAudioBuffer2::idFile, std::string());
        m->executeCommand("/x/filename_set", {harness::stringArgument(c.path)});
        EXPECT_EQ(m->getParameter(BasicAudioBuffer2::idFile)->getStringValue(), c.taken ? c.path : "") << c.path;
    }
    // From the layout or the window a path is used as it stands.
    harness::changeAs(*m, BasicAudioBuffer2::idFile, file("elsewhere.wav"));
    EXPECT_EQ(m->getParameter(BasicAudioBuffer2::idFile)->getStringValue(), file("elsewhere.wav"));
    writeConfigString("Application.audioDir", "");
}

TEST_F(BufferSavingTest, NamesMonoFilesDateStampsAndFailures) {
    SKIP_WITHOUT("sox");
    Bench bench(44100, 64);
    auto m = recorded(bench, 4);
    harness::change(*m, BasicAudioBuffer2::idSaveMono, 1.0);
    save(*m, file("take"));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(soxi("-c", file("take_0000_" + std::to_string(c) + ".wav")), "1") << c;
    EXPECT_EQ(m->saves(), 1u);

    auto twin = recorded(bench, 1);
    harness::change(*twin, BasicAudioBuffer2::idNeverOverwrite, 1.0);
    datestamp::setWallClock([] { return static_cast<std::time_t>(1299252007); });
    run("touch " + quoted(file("take_0000.wav")));
    save(*twin, file("take"));
    datestamp::setWallClock(nullptr);
    EXPECT_EQ(capture("ls " + quoted(folder.str()) + " | grep -c 'take_0000_20'"), "1");

    // A dot in a folder name is no extension; an empty extension opens nothing, is reported and
    // stays out of the pool, and the counter still advances.
    ASSERT_TRUE(run("mkdir " + quoted(file("my.folder"))));
    auto third = recorded(bench, 1);
    save(*third, file("my.folder/take"));
    EXPECT_EQ(soxi("-c", file("my.folder/take_0000.wav")), "1");
    LogCapture log;
    save(*third, file("take."));
    EXPECT_FALSE(log.texts("E:").empty());
    EXPECT_EQ(MediaPool::instance()->findFile(file("take_0001.")), nullptr);
    EXPECT_EQ(third->saves(), 2u);
}

}  // namespace
}  // namespace quorel::test
