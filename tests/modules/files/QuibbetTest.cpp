// The Quibbet Looper's play head (free, backwards, synced to four quarter notes with bar
// restarts) and the Quibbet Sampler's slots, groups of four and note handling, on pooled files.

#include <cmath>
#include <string>
#include <vector>

#include "media/MediaPool.h"
#include "media/QxAudioFile.h"
#include "modules/files/AudioFileLooper.h"
#include "modules/files/CheapoSampler.h"
#include "modules/files/InterpolationKinds.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/SyncHarness.h"

namespace quorel::test {
namespace {

using harness::Bench;

class QuibbetTest : public MediaTest {
protected:
    std::string pooled(const std::string& name, int frames, int channels = 1, int rate = 44100) {
        const std::string path = file(name);
        EXPECT_TRUE(run("sox -D -r " + std::to_string(rate) + " -n -b 16 -c " + std::to_string(channels) + " " +
                        quoted(path) + " synth " + std::to_string(frames) + "s sine 300 sine 500"));
        EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::loaded);
        return path;
    }
    static QxAudioFile* audio(const std::string& path) {
        return dynamic_cast<QxAudioFile*>(MediaPool::instance()->findFile(path));
    }
    static std::string nameOf(const std::string& path) { return MediaPool::instance()->getUniqueName(path); }
};

TEST_F(QuibbetTest, TheLoopersPlayHeadWrapsBeforeItReads) {
    SKIP_WITHOUT("sox");
    const std::string path = pooled("ten.wav", 10);
    const double* y = audio(path)->getChannelData(0);
    const struct {
        double speed;
        std::vector<double> positions;
    } cases[] = {
        {1.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}},
        {1.5, {0, 1.5, 3, 4.5, 6, 7.5, 9, 0, 1.5}},
        {-1.0, {0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9}},
        {0.0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Bench bench(44100, 64);
        auto m = bench.make<AudioFileLooper>();
        EXPECT_TRUE(m->hasFlags(Dorvel::flagFollowsSync));
        harness::change(*m, AudioFileLooper::idSpeed, c.speed);
        harness::change(*m, AudioFileLooper::idInterpolation, 2);
        harness::changeAs(*m, AudioFileLooper::idAudioFile, nameOf(path));
        m->process();  // the gain rises over this block
        harness::changeAs(*m, AudioFileLooper::idAudioFile, std::string("        None"));
        m->process();
        harness::changeAs(*m, AudioFileLooper::idAudioFile, nameOf(path));
        m->process();
        const auto out = m->out(0, 64);
        for (size_t i = 0; i < c.positions.size(); ++i)
            ASSERT_EQ(out[i], interpolate(2, y, c.positions[i])) << "speed " << c.speed << " sample " << i;
        EXPECT_EQ(m->out(1, 64), out) << "a mono file sounds on both outputs";
    }
}

TEST_F(QuibbetTest, TheLoopersRateRatioGainRampAndSync) {
    SKIP_WITHOUT("sox");
    const std::string slow = pooled("slow.wav", 96001, 2, 44100);
    Bench bench(48000, 512);
    auto m = bench.make<AudioFileLooper>();
    harness::changeAs(*m, AudioFileLooper::idAudioFile, nameOf(slow));
    m->process();
    EXPECT_NEAR(m->playHead(), 512 * 0.91875, 1e-9) << "step 0.91875, accumulated";
    // The gain ramps from 0 to "Amplitude" over the first block, then from 1 to 0 over one block.
    const double* left = audio(slow)->getChannelData(0);
    EXPECT_EQ(m->out(0, 512)[0], 0.0);
    harness::change(*m, AudioFileLooper::idAmplitude, 0.0);
    m->process();
    EXPECT_NEAR(m->out(0, 512)[511], 0.0, 1e-2);
    EXPECT_NE(m->out(0, 512)[10], 0.0);
    (void)left;

    // Synced at 120 bpm on 48 kHz: a 96001-frame file passes at one frame per sample and restarts
    // at the bar start.
    harness::change(*m, AudioFileLooper::idAmplitude, 1.0);
    sync::FixedSource source;
    source.follow(*m);
    source.playAt(1.0, 120.0, 512, 48000.0);
    source.record().barStartOffset = 100;
    source.broadcastSyncInfo();
    m->process();
    EXPECT_DOUBLE_EQ(m->playHead(), 412.0);
    source.record().playing = 0;
    m->process();
    EXPECT_EQ(m->playHead(), 0.0);
    EXPECT_EQ(m->out(0, 512), std::vector<double>(512, 0.0));
}

TEST_F(QuibbetTest, TheSamplerPlaysOneSlotPerPitchClassInGroupsOfFour) {
    SKIP_WITHOUT("sox");
    const std::string ten = pooled("ten.wav", 10);
    const std::string other = pooled("other.wav", 2000, 2, 22050);
    const double* y = audio(ten)->getChannelData(0);
    Bench bench(44100, 64);
    auto m = bench.make<CheapoSampler>();
    EXPECT_EQ(m->getTypeId(), "com.quorel.QuibbetSampler");
    harness::changeAs(*m, 0, nameOf(ten));
    harness::changeAs(*m, 1, nameOf(other));
    auto note = [](uint8_t status, uint8_t d1, uint8_t d2, int32_t offset) {
        MIDIEvent e;
        e.status = status;
        e.data1 = d1;
        e.data2 = d2;
        e.sampleOffset = offset;
        return e;
    };
    // Note 72 starts slot 0 at offset 6, rounded down to 4: frames 0 to 7 in two groups, then
    // the group that would pass frame 10 is dropped.
    m->midiIn(0) = {note(0x93, 72, 127, 6), note(0x90, 61, 64, 8)};
    m->process();
    EXPECT_EQ(m->voiceGain(0), 1.0f);
    EXPECT_EQ(m->voiceGain(1), 64.0f * (1.0f / 127.0f));
    const auto out = m->out(0, 64);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], 0.0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[4 + i], y[i]) << i;
    for (int i = 12; i < 64; ++i) EXPECT_EQ(out[i], 0.0) << i;
    // The stereo 22050 Hz file: its first channel at step 0.5, from offset 8.
    const double* first = audio(other)->getChannelData(0);
    EXPECT_EQ(m->out(1, 64)[8 + 3], interpolate(2, first, 1.5) * static_cast<double>(64.0f * (1.0f / 127.0f)));
    // A note-off of another octave stops the slot; controller 123 stops all.
    m->midiIn(0) = {note(0x80, 49, 0, 0)};
    m->process();
    EXPECT_FALSE(m->voiceActive(1));
    m->midiIn(0) = {note(0x90, 61, 100, 0), note(0xB5, 123, 0, 20)};
    m->process();
    EXPECT_FALSE(m->voiceActive(1));
    EXPECT_NE(m->out(1, 64)[10], 0.0);
    EXPECT_EQ(m->out(1, 64)[30], 0.0);
    // A note without a file is ignored; "Main Volume" leaves the outputs as they are.
    m->midiIn(0) = {note(0x90, 62, 100, 0)};
    m->process();
    EXPECT_FALSE(m->voiceActive(2));
    harness::change(*m, CheapoSampler::idMainVolume, 0.25);
    EXPECT_EQ(m->mainVolume(), 0.25);
    m->midiIn(0) = {note(0x90, 60, 127, 0)};
    m->process();
    EXPECT_EQ(m->out(0, 64)[5], y[5]);
}

TEST_F(QuibbetTest, ShortBlocksAndBadlySortedEvents) {
    SKIP_WITHOUT("sox");
    const std::string ten = pooled("ten.wav", 100);
    Bench bench(44100, 2);
    auto m = bench.make<CheapoSampler>();
    harness::changeAs(*m, 0, nameOf(ten));
    MIDIEvent on;
    on.status = 0x90;
    on.data1 = 60;
    on.data2 = 100;
    m->midiIn(0) = {on};
    for (int b = 0; b < 4; ++b) {
        m->process();
        m->midiIn(0).clear();
        EXPECT_EQ(m->out(0, 2), std::vector<double>(2, 0.0)) << "runs shorter than four never sound";
    }
    Bench wide(44100, 64);
    auto s = wide.make<CheapoSampler>();
    harness::changeAs(*s, 0, nameOf(ten));
    MIDIEvent late = on, early = on;
    late.sampleOffset = 40;
    early.sampleOffset = 8;
    LogCapture log;
    s->midiIn(0) = {late, early};
    s->process();
    s->onNonGuiIdle();
    EXPECT_FALSE(log.texts("E:").empty());
    EXPECT_EQ(s->out(0, 64)[50], 0.0) << "nothing after the badly sorted event is processed";
}

}  // namespace
}  // namespace quorel::test
