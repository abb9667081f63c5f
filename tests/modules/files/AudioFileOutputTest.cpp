// The Audio File Recorder writing real files, read back by sox: containers, bit depths and
// clamping, several files per recorder, appends, takes and stamped names, and name reservation.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Preferences.h"
#include "media/MediaPath.h"
#include "media/Streamer.h"
#include "modules/files/AudioFileOutput.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/files/FileTestSupport.h"

namespace quorel::test {
namespace {

using harness::Bench;
using Recorder = harness::Opened<AudioFileOutput>;

// Input c at frame i; frame 0 carries the values an integer file must clip.
double signal(uint32_t c, uint64_t i) {
    // The channel picks its value by c % 4, so a two-channel rig gets 1.5 and -2.0 at frame 0,
    // which an integer file must store as 1.0 and -1.0.
    if (i == 0) {
        const double special[] = {1.5, -2.0, std::nan(""), 0.25};
        return special[c % 4];
    }
    // The channel number shifts the phase, so swapped channels show up as wrong samples. The
    // factor 0.9 keeps every later frame inside full scale, where no clipping blurs the
    // comparison.
    return std::sin(0.01 * static_cast<double>(i) + c) * 0.9;
}

class AudioFileOutputTest : public MediaTest {
protected:
    // The wall clock and the audio folder setting are not owned by a rig, so they are reset here.
    // Otherwise the fixed time or folder of one test would leak into the next.
    void TearDown() override {
        AudioFileOutput::setWallClock(nullptr);
        writeConfigString("Application.audioDir", "");
        MediaTest::TearDown();
    }

    // Members are destroyed in reverse order: the recorder goes first, then the source its cables
    // point to, then the bench whose context and settings the source was given.
    struct Rig {
        Bench bench{48000, 64};
        std::unique_ptr<TestModule> source;
        std::unique_ptr<Recorder> recorder;
        // Counts on across recordings, so each tick made by record() has a new number. The frame
        // below it starts again at 0 for every recording.
        int64_t cycle = 0;
        uint64_t frame = 0;
    };

    std::unique_ptr<Rig> rig(uint32_t channels) {
        auto r = std::make_unique<Rig>();
        r->bench.settings.offline.store(1);
        r->source = std::make_unique<TestModule>(PortCounts{.sampleOut = channels});
        r->source->setContext(&r->bench.context);
        EXPECT_TRUE(r->source->init(&r->bench.context, &r->bench.settings));
        r->source->setUID("UID_source");
        Rig* raw = r.get();
        // The callback holds a plain pointer to the rig. That stays valid after the return because
        // the rig lives on the heap and only its owning pointer moves.
        r->source->onProcess = [raw, channels](TestModule& m) {
            for (uint32_t c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < m.blockSize(); ++i) m.out(c)[i] = signal(c, raw->frame + i);
        };
        r->recorder = r->bench.make<AudioFileOutput>(channels);
        r->recorder->setUID("UID_recorder");
        // Source output c feeds recorder input c, so a channel found in a file can be compared
        // directly with signal(c, i).
        for (uint32_t c = 0; c < channels; ++c)
            r->recorder->addCable(r->source.get(), LinkInfo{"UID_source", c, "UID_recorder", c});
        return r;
    }
    // What the instance does with the module's own command after a name change.
    static void name(Rig& r, const std::string& path) {
        harness::changeAs(*r.recorder, AudioFileOutput::idFile, path);
        r.recorder->handleCommand("AFR_setFilename", "");
    }
    // Makes one complete recording of blocks * 64 frames, for example 640 for 10 blocks. Nothing
    // else drives the source, so its samples are produced in the course of the recorder's ticks.
    static void record(Rig& r, int blocks) {
        harness::changeAs(*r.recorder, AudioFileOutput::idRecording, true);
        for (int b = 0; b < blocks; ++b) {
            r.recorder->clockTick(++r.cycle, ClockListener::postClockPhase);
            // Advances only after the tick, so block b carries frames b * 64 to b * 64 + 63.
            r.frame += 64;
        }
        harness::changeAs(*r.recorder, AudioFileOutput::idRecording, false);
        r.frame = 0;
    }
};

// Depth choices 0, 1 and 2 give 16 bit, 24 bit and 32 bit float in a WAV file, while FLAC turns
// choice 2 into 24 bit integer. A name without an extension gains .aiff; one with an unknown
// extension keeps it and holds WAV data.
TEST_F(AudioFileOutputTest, ContainersAndBitDepthsAsSoxReadsThem) {
    SKIP_WITHOUT("sox");
    const struct {
        const char* name;
        int depthChoice;
        const char* file;  // what lands on disk
        const char* magic;  // the container's first bytes
        const char* bits;
        const char* encoding;
    } cases[] = {
        {"a.wav", 0, "a.wav", "RIFF", "16", "Signed Integer PCM"},
        {"a.aiff", 1, "a.aiff", "FORM", "24", "Signed Integer PCM"},
        {"a.flac", 2, "a.flac", "fLaC", "24", "FLAC"},
        {"f.wav", 2, "f.wav", "RIFF", "32", "Floating Point PCM"},
        {"a.w64", 0, "a.w64", "riff", "16", "Signed Integer PCM"},  // sox misreads float W64
        {"take", 0, "take.aiff", "FORM", "16", "Signed Integer PCM"},
        {"take.MP3", 1, "take.MP3", "RIFF", "24", "Signed Integer PCM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = rig(2);
        harness::change(*r->recorder, AudioFileOutput::idBitDepth, c.depthChoice);
        name(*r, file(c.name));
        record(*r, 10);
        const std::vector<uint8_t> bytes = readBytes(file(c.file));
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.magic);
        // sox goes by the extension: a WAV file named .MP3 is read under a name it believes.
        const std::string path = file(std::string(c.file) + "." + (c.magic == std::string("RIFF") ? "wav" : "x"));
        // Only RIFF files are copied, so a.wav is read as a.wav.wav. The W64 magic is lower case
        // and does not match, so that file is read under its own name.
        if (c.magic == std::string("RIFF")) writeBytes(path, bytes);
        const std::string read = c.magic == std::string("RIFF") ? path : file(c.file);
        EXPECT_EQ(soxi("-b", read), c.bits);
        EXPECT_EQ(soxi("-e", read), c.encoding);
        EXPECT_EQ(soxi("-c", read), "2");
        EXPECT_EQ(soxi("-r", read), "48000");
        // sox holds samples as integers and would clip the float file's values beyond 1.
        int channels = 0;
        const std::vector<float> got = std::string(c.encoding) == "Floating Point PCM" ? readAll(read, channels)
                                                                                   : samplesOf(read);
        // Ten blocks of 64 frames with two interleaved channels make 1280 values, and channel ch
        // of frame i sits at i * 2 + ch.
        ASSERT_EQ(got.size(), 640u * 2);
        const bool floats = c.depthChoice == 2 && std::string(c.magic) != "fLaC";
        // Both limits allow about two quantisation steps: 1/16384 is two steps of 1/32768, and
        // 1/4000000 is slightly more than two of 1/8388608.
        const double tolerance = std::string(c.bits) == "16" ? 1.0 / 16384 : 1.0 / 4000000;
        for (uint32_t ch = 0; ch < 2; ++ch) {
            const double first = signal(ch, 0);
            EXPECT_NEAR(got[ch], floats ? first : std::clamp(first, -1.0, 1.0), tolerance) << "frame 0 channel " << ch;
            for (uint64_t i = 1; i < 640; ++i) ASSERT_NEAR(got[i * 2 + ch], signal(ch, i), tolerance) << i;
        }
    }
}

// Four channels at two per file make two files: stem_0 takes inputs 0 and 1, stem_1 takes 2 and 3.
TEST_F(AudioFileOutputTest, SeveralFilesTakeTheirChannelsInOrder) {
    SKIP_WITHOUT("sox");
    auto r = rig(4);
    harness::change(*r->recorder, AudioFileOutput::idMultipleFiles, 1.0);
    harness::change(*r->recorder, AudioFileOutput::idChannelsPerFile, 1.0);  // stereo
    EXPECT_EQ(r->recorder->fileCount(), 2u);
    name(*r, file("stem.wav"));
    record(*r, 4);
    for (int k = 0; k < 2; ++k) {
        const std::string path = file("stem_" + std::to_string(k) + ".wav");
        EXPECT_EQ(soxi("-c", path), "2");
        const std::vector<float> got = samplesOf(path);
        ASSERT_EQ(got.size(), 256u * 2);
        // Frame 100 is well past frame 0, whose special values would be clipped in these files.
        EXPECT_NEAR(got[2 * 100], signal(2 * k, 100), 1.0 / 16384);
        EXPECT_NEAR(got[2 * 100 + 1], signal(2 * k + 1, 100), 1.0 / 16384);
    }
    // An odd channel count offers mono files only.
    auto odd = rig(3);
    EXPECT_EQ(odd->recorder->getParameter(AudioFileOutput::idChannelsPerFile)->getChoices().size(), 1u);
}

// The first recorder keeps its settings from step to step, so the stamped name is tested with both
// "never" options on. The takes use a fresh rig.
TEST_F(AudioFileOutputTest, RestartsAppendOverwriteStampOrNumberTakes) {
    SKIP_WITHOUT("sox");
    AudioFileOutput::setWallClock([] { return static_cast<std::time_t>(1709647629); });
    std::tm local{};
    const std::time_t when = 1709647629;
    // The expected stamp is built from the same instant in local time, so the test passes in any
    // time zone.
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);

    auto r = rig(1);
    name(*r, file("take.wav"));
    record(*r, 2);
    record(*r, 3);
    // Two blocks and then three more make 5 * 64 = 320 frames in one file.
    EXPECT_EQ(soxi("-s", file("take.wav")), "320");  // appended

    harness::change(*r->recorder, AudioFileOutput::idNeverAppend, 1.0);
    record(*r, 1);
    EXPECT_EQ(soxi("-s", file("take.wav")), "64");  // overwritten

    harness::change(*r->recorder, AudioFileOutput::idNeverOverwrite, 1.0);
    record(*r, 2);
    EXPECT_EQ(soxi("-s", file(std::string("take_") + stamp + ".wav")), "128");
    // The earlier file still has its single block, which shows that the new recording went only to
    // the stamped name.
    EXPECT_EQ(soxi("-s", file("take.wav")), "64");

    auto t = rig(1);
    harness::change(*t->recorder, AudioFileOutput::idTakes, 1.0);
    name(*t, file("song.wav"));
    record(*t, 1);
    record(*t, 2);
    EXPECT_EQ(soxi("-s", file("song_0001.wav")), "64");
    EXPECT_EQ(soxi("-s", file("song_0002.wav")), "128");
    EXPECT_EQ(t->recorder->getParameter(AudioFileOutput::idCurrentTake)->getStringValue(), file("song_0002.wav"));
}

TEST_F(AudioFileOutputTest, NamesInUseAreRefusedAndNetworkNamesStayInTheAudioFolder) {
    SKIP_WITHOUT("sox");
    auto r = rig(1);
    const std::string busy = file("busy.wav");
    // The streamer is shared by the whole process, so the reservation is taken back as soon as the
    // name has been tried.
    Streamer::instance()->addFileToOpenReadList(busy);
    name(*r, busy);
    Streamer::instance()->removeFileFromOpenReadList(busy);
    EXPECT_EQ(r->recorder->getParameter(AudioFileOutput::idFile)->getStringValue(), "No Selection");
    EXPECT_FALSE(r->recorder->getParameter(AudioFileOutput::idRecording)->isEditable());
    EXPECT_GE(r->bench.context.count(InstanceEvent::errorMessage), 1u);

    writeConfigString("Application.audioDir", folder.str() + "/audio");
    // A path outside the audio folder leaves the selection as it was, while the one inside it is
    // taken over below.
    r->recorder->executeCommand("/x/filename_set", {harness::stringArgument(file("elsewhere.wav"))});
    EXPECT_EQ(r->recorder->getParameter(AudioFileOutput::idFile)->getStringValue(), "No Selection");
    r->recorder->executeCommand("/x/filename_set", {harness::stringArgument(folder.str() + "/audio/in.wav")});
    EXPECT_EQ(r->recorder->getParameter(AudioFileOutput::idFile)->getStringValue(), folder.str() + "/audio/in.wav");
}

// Ticks are made by hand because the mode must change while recording stays on. The frame is never
// advanced, so each tick offers the same block and only the counts matter.
TEST_F(AudioFileOutputTest, MuteRecordsNothingAndALayoutChangeStopsARecording) {
    SKIP_WITHOUT("sox");
    auto r = rig(2);
    name(*r, file("m.wav"));
    harness::changeAs(*r->recorder, AudioFileOutput::idRecording, true);
    ASSERT_TRUE(r->recorder->isRecording());
    r->recorder->setMode(Dorvel::modeMute, false);
    r->recorder->clockTick(1, ClockListener::postClockPhase);
    EXPECT_EQ(r->recorder->recordedFrames(), 0u);
    r->recorder->setMode(Dorvel::modeProcessing, false);
    // The muted tick added nothing but did not end the recording, so this block is the first one
    // counted.
    r->recorder->clockTick(2, ClockListener::postClockPhase);
    EXPECT_EQ(r->recorder->recordedFrames(), 64u);
    // Reaching the module although its control is disabled (OSC, automation).
    harness::change(*r->recorder, AudioFileOutput::idMultipleFiles, 1.0);
    EXPECT_FALSE(r->recorder->isRecording());
    r->recorder->clockTick(3, ClockListener::postClockPhase);
    EXPECT_EQ(r->recorder->recordedFrames(), 64u);
    harness::changeAs(*r->recorder, AudioFileOutput::idRecording, false);
    // One of the three ticks reached the disk: the first was muted and the last came after the
    // layout change.
    EXPECT_EQ(soxi("-s", file("m.wav")), "64");
}

}  // namespace
}  // namespace quorel::test
