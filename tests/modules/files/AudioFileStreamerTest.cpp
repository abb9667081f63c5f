// The Audio File Player on real files written by sox, played in offline mode (synchronous
// section reads) and compared sample by sample with libsndfile's own read of the same file.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/Preferences.h"
#include "media/MediaPath.h"
#include "media/StreamedAudioFile.h"
#include "modules/files/AudioFileStreamer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/modules/ModuleHarness.h"
#include "tests/modules/files/FileTestSupport.h"
#include "tests/support/LogCapture.h"

namespace quorel::test {
namespace {

using harness::Bench;
using Player = harness::Opened<AudioFileStreamer>;

// Fixture for the player tests. Each test builds its own Bench and passes it by reference to
// player(), so the bench must outlive the returned module.
class AudioFileStreamerTest : public MediaTest {
protected:
    // Returns a player with its first `outputs` outputs marked as cabled and, unless `path` is
    // empty, the file loaded. The offline flag is stored before the module exists. Setting the
    // parameter only names the file; the test then sends the "AFS_setAudioFile" command as well.
    // plugOutput sets the cable counts without notifying the module, which the clock tick test
    // depends on.
    std::unique_ptr<Player> player(Bench& bench, uint32_t outputs, const std::string& path) {
        bench.settings.offline.store(1);
        auto module = bench.make<AudioFileStreamer>(outputs);
        for (uint32_t k = 0; k < outputs; ++k) module->plugOutput(k);
        if (!path.empty()) {
            harness::changeAs(*module, AudioFileStreamer::idAudioFile, path);
            module->handleCommand("AFS_setAudioFile", "");
        }
        return module;
    }
    // Reads the path held by the parameter, which is not proof of an open file: a missing file
    // keeps its path while getFile() is null.
    static std::string fileOf(Dorvel& module) {
        return module.getParameter(AudioFileStreamer::idAudioFile)->getStringValue();
    }
};

TEST_F(AudioFileStreamerTest, PlaysEveryFormatAsLibsndfileReadsItAndStopsAtTheEnd) {
    SKIP_WITHOUT("sox");
    struct Case {
        const char* name;
        const char* options;
        int channels;
    };
    // 1.3 s: the play crosses from the first section into the last.
    const Case cases[] = {{"a16.wav", "-b 16", 2}, {"a24.wav", "-b 24", 2},     {"f.wav", "-e floating-point -b 32", 2},
                          {"a.aiff", "-b 16", 1},  {"a.flac", "-b 24", 3},      {"a.w64", "-b 16", 6}};
    for (const Case& c : cases) {
        // The six tones differ, so channels swapped on the way to the outputs show up as wrong
        // samples.
        SCOPED_TRACE(c.name);
        const std::string path = soxFile(c.name, "-r 48000 -c " + std::to_string(c.channels) + " " + c.options,
                                         "sine 440 sine 660 sine 880 sine 1000 sine 50 sine 7000", 1.3);
        int channels = 0;
        const std::vector<float> expected = readAll(path, channels);
        // The samples are interleaved, so the count is divided by the channels to get frames.
        const size_t frames = expected.size() / static_cast<size_t>(channels);
        Bench bench(48000, 64);
        auto module = player(bench, 4, path);
        ASSERT_EQ(fileOf(*module), path);
        EXPECT_EQ(harness::valueOf(*module, AudioFileStreamer::idFrames), static_cast<double>(frames));
        harness::changeAs(*module, AudioFileStreamer::idPlay, true);
        // Files with fewer than four channels leave the remaining outputs silent, as with the
        // three-channel FLAC and output 3. Of the six channels in the W64 file only the first four
        // are compared.
        const uint32_t used = std::min(4, channels);
        size_t frame = 0;
        bool differs = false;
        while (module->isPlaying()) {
            module->process();
            const size_t left = frames - 2 - frame;  // the last block plays what the read may reach
            // The last block is expected to play whole groups of four samples. With 62400 frames
            // it starts at 62336, so left is 62398 - 62336 = 62, played is 60, and the last four
            // samples must be zero.
            const size_t played = left >= 64 ? 64 : (left & ~size_t{3});
            for (uint32_t k = 0; k < 4; ++k) {
                const std::vector<double> out = module->out(k, 64);
                for (size_t i = 0; i < 64; ++i) {
                    // The comparison is exact: at equal file and engine rates the samples must
                    // pass through unchanged, and everything past the file's channels or its end
                    // must be exactly zero.
                    const double want = k < used && i < played
                                            ? static_cast<double>(expected[(frame + i) * channels + k])
                                            : 0.0;
                    // Only the first mismatch of each file is reported; one shifted sample would
                    // otherwise print a failure for nearly every later one.
                    if (out[i] != want && !differs) {
                        differs = true;
                        ADD_FAILURE() << "output " << k << " frame " << frame + i << ": " << out[i] << " != " << want;
                    }
                }
            }
            frame += 64;
            // Bounds the loop: a player that never stops fails here within two blocks of the end
            // instead of hanging the test.
            ASSERT_LT(frame, frames + 128);
        }
        // Catches a play that stops too early, with one block of slack, since frame already counts
        // the last block processed.
        EXPECT_GE(frame + 64, frames - 2);
        EXPECT_EQ(module->getPosition(), 0u);
        // "Play" goes off at the next idle pass after the end.
        EXPECT_TRUE(harness::valueOf(*module, AudioFileStreamer::idPlay) != 0.0);
        module->onNonGuiIdle();
        EXPECT_EQ(harness::valueOf(*module, AudioFileStreamer::idPlay), 0.0);
    }
}

TEST_F(AudioFileStreamerTest, ResamplesByHermiteInTheEngineRate) {
    SKIP_WITHOUT("sox");
    const std::string path = soxFile("r.wav", "-r 48000 -c 1 -e floating-point -b 32", "sine 440", 0.5);
    int channels = 0;
    const std::vector<float> x = readAll(path, channels);
    Bench bench(44100, 64);
    auto module = player(bench, 1, path);
    harness::changeAs(*module, AudioFileStreamer::idPlay, true);
    // The step, about 1.0884 file frames per output sample, is deliberately rounded to float. The
    // expected positions are built from this rounded value, and a double step would drift away
    // from it a little more with each sample.
    const float inc = static_cast<float>((1.0 / 44100.0) * 1.0 * 48000.0);
    double position = 0.0;
    // Twenty blocks read about 1393 of the 24000 frames, so the end of the file plays no part
    // here.
    for (int block = 0; block < 20; ++block) {
        module->process();
        const std::vector<double> out = module->out(0, 64);
        for (int i = 0; i < 64; ++i) {
            // Sample 1 of the first block lies at 1.0884, so j is 1 and t is 0.0884. Sample 0 lies
            // at 0, so its s0 is frame -1, taken from the last frame of the file.
            const double at = position + i * static_cast<double>(inc);
            const long j = static_cast<long>(at);
            // Before the file's start the read takes the end of the file (the lead-in of the
            // first section).
            auto s = [&](long k) { return x[static_cast<size_t>((k + static_cast<long>(x.size())) % static_cast<long>(x.size()))]; };
            const float t = static_cast<float>(at - j);
            const float s0 = s(j - 1), s1 = s(j), s2 = s(j + 1), s3 = s(j + 2);
            // Coefficients of the cubic through s1 and s2. At t = 0 it gives s1, at t = 1 the
            // terms add up to s2, and c1, the slope at s1, is half the difference of its
            // neighbours.
            const float c1 = (s2 - s0) * 0.5f;
            const float c2 = s0 - 2.5f * s1 + 2.0f * s2 - 0.5f * s3;
            const float c3 = (s3 - s0) * 0.5f + (s1 - s2) * 1.5f;
            ASSERT_NEAR(out[i], ((c3 * t + c2) * t + c1) * t + s1, 1e-6) << "block " << block << " sample " << i;
        }
        position += 64.0 * inc;
    }
}

TEST_F(AudioFileStreamerTest, LoopModeWrapsModuloTheLengthAndSeeksStayInTheFile) {
    SKIP_WITHOUT("sox");
    // 100 frames: shorter than one block, so a wrap passes the end more than once.
    const std::string path = soxFile("short.wav", "-r 48000 -c 1 -b 16", "sine 440", 100.0 / 48000.0);
    Bench bench(48000, 64);
    auto module = player(bench, 1, path);
    harness::changeAs(*module, AudioFileStreamer::idLoopMode, true);
    harness::changeAs(*module, AudioFileStreamer::idPlay, true);
    // The position runs 64, 28, 92, 56 and so on, always below 100, and looping must never end the
    // play.
    for (int block = 0; block < 10; ++block) {
        module->process();
        EXPECT_LT(module->getPosition(), 100u);
        EXPECT_TRUE(module->isPlaying());
        for (double v : module->out(0, 64)) ASSERT_TRUE(std::isfinite(v));
    }
    // 640 frames played modulo 100 leave the position at 40.
    EXPECT_EQ(module->getPosition(), (64u * 10u) % 100u);

    // With looping on, a seek wraps: -30 becomes 70 and 250 becomes 50. With it off, the position
    // is clamped to 0..100, where 100 is one past the last frame. Fractions are cut off, so 42.9
    // gives 42.
    const struct {
        OSCArgument argument;
        bool loop;
        uint64_t position;
    } seeks[] = {{harness::intArgument(-30), true, 70},   {harness::intArgument(250), true, 50},
                 {harness::intArgument(-30), false, 0},   {harness::intArgument(250), false, 100},
                 {harness::floatArgument(42.9f), false, 42}};
    for (const auto& s : seeks) {
        // Loop mode is set before the seek because it decides between wrapping and clamping.
        harness::changeAs(*module, AudioFileStreamer::idLoopMode, s.loop);
        module->executeCommand("/dorvel/player/audiofile_seek", {s.argument});
        EXPECT_EQ(module->getPosition(), s.position) << s.argument.intValue;
    }
}

TEST_F(AudioFileStreamerTest, TheClockTickPlaysOnlyWhileAnOutputHasACable) {
    SKIP_WITHOUT("sox");
    const std::string path = soxFile("t.wav", "-r 48000 -c 1 -b 16", "sine 440", 0.5);
    Bench bench(48000, 64);
    auto module = player(bench, 1, path);
    harness::changeAs(*module, AudioFileStreamer::idPlay, true);
    module->clockTick(1, ClockListener::preClockPhase);
    EXPECT_EQ(module->getPosition(), 0u);  // the connection counts were set by hand: no change seen yet
    // Once told of the cable, the module plays one 64-frame block on the next tick and records
    // that tick's cycle number.
    module->channelConnectionChanged(portOutput, 0, 1);
    module->clockTick(2, ClockListener::preClockPhase);
    EXPECT_EQ(module->getPosition(), 64u);
    EXPECT_EQ(module->getLastCycle(), 2);
    // The count is changed before the notification, so the module finds no cable when it is told.
    // "Play" is still on, yet the third tick must not move the position.
    module->plugOutput(0, false);
    module->channelConnectionChanged(portOutput, 0, -1);
    module->clockTick(3, ClockListener::preClockPhase);
    EXPECT_EQ(module->getPosition(), 64u);
}

// A file that is only missing (its drive not mounted) keeps its path, to be opened again with
// the patch once it is back, and is told in the log alone: a box would hold the editor at every
// paste and redo of the module. The others are cleared and shown.
TEST_F(AudioFileStreamerTest, BadFilesAreClearedWithAnErrorAndTheModuleStaysSilent) {
    SKIP_WITHOUT("sox");
    writeBytes(file("text.wav"), {'h', 'e', 'l', 'l', 'o', '\n'});
    writeBytes(file("empty.wav"), wav16({}));
    // A header claiming 872 MHz would make each one-second section gigabytes long.
    writeBytes(file("fast.wav"), wav16(std::vector<int16_t>(100, 1000), {}, 0x3400AC44u));
    const std::string whole = soxFile("cut.wav", "-r 48000 -c 2 -b 16", "sine 440", 0.5);
    // The header still describes the full half second, 24000 frames, but only about a third of the
    // bytes remain, roughly 8000 frames.
    std::vector<uint8_t> bytes = readBytes(whole);
    bytes.resize(bytes.size() / 3);
    writeBytes(file("cut.wav"), bytes);
    const struct {
        std::string path;
        const char* error;
        bool kept;
    } cases[] = {{file("missing.wav"), "File not found: ", true},
                 {file("text.wav"), "Can not open file header: ", false},
                 {file("empty.wav"), "Error opening file header: ", false},
                 {file("fast.wav"), "Can not open file header: ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Bench bench(48000, 64);
        // The capture starts before the player is made, because the error is logged while the file
        // is being loaded.
        LogCapture log;
        auto module = player(bench, 2, c.path);
        EXPECT_EQ(fileOf(*module), c.kept ? c.path : "");
        EXPECT_EQ(module->getFile(), nullptr);
        if (c.kept) {
            EXPECT_EQ(bench.context.count(InstanceEvent::errorMessage), 0u);
            const auto lines = log.texts("E:");
            ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
            EXPECT_NE(lines[0].find(c.error + c.path), std::string::npos) << lines[0];
        } else {
            ASSERT_GE(bench.context.count(InstanceEvent::errorMessage), 1u);
            // Ends up holding the last error shown that carried a record; its text must begin with
            // the expected wording.
            std::string message;
            for (const auto& event : bench.context.events)
                if (event.kind == InstanceEvent::errorMessage && event.hadRecord) message = event.record.payload.text;
            EXPECT_EQ(message.rfind(c.error, 0), 0u) << message;
        }
        // Without a file "Play" goes back to off at once, with no idle pass run here, unlike at
        // the end of a file.
        harness::changeAs(*module, AudioFileStreamer::idPlay, true);
        EXPECT_FALSE(module->isPlaying());
        EXPECT_EQ(harness::valueOf(*module, AudioFileStreamer::idPlay), 0.0);
        module->process();
        for (double v : module->out(0, 64)) EXPECT_EQ(v, 0.0);
    }
    // A file cut short plays what it holds, then silence, and ends.
    Bench bench(48000, 64);
    auto module = player(bench, 2, file("cut.wav"));
    ASSERT_NE(module->getFile(), nullptr);
    harness::changeAs(*module, AudioFileStreamer::idPlay, true);
    // The limit of 1000 blocks is 64000 frames, well past the 24000 the header claims, so a player
    // that fails to end is caught by the check after the loop.
    for (int block = 0; block < 1000 && module->isPlaying(); ++block) {
        module->process();
        for (double v : module->out(0, 64)) ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_FALSE(module->isPlaying());
}

TEST_F(AudioFileStreamerTest, NetworkPathsOpenOnlyInsideTheAudioFolder) {
    SKIP_WITHOUT("sox");
    TempFolder audio;
    const std::string inside = audio.file("in.wav");
    ASSERT_TRUE(run("sox -n -r 48000 -c 1 -b 16 " + quoted(inside) + " synth 0.1 sine 440"));
    const std::string outside = soxFile("out.wav", "-r 48000 -c 1 -b 16", "sine 440");
    writeConfigString("Application.audioDir", audio.str());
    Bench bench(48000, 64);
    auto module = player(bench, 1, outside);  // the layout and the panel may name any file
    EXPECT_EQ(fileOf(*module), outside);
    // This path begins with the audio folder's own path but climbs out of it to out.wav, so
    // comparing the beginnings of the two strings would not be enough. It relies on both temporary
    // folders having the same parent.
    const std::string sneaky = audio.str() + "/../" + fileNameOfPath(folder.str()) + "/out.wav";
    for (const std::string& path : {outside, sneaky}) {
        module->executeCommand("/x/audiofile_set", {harness::stringArgument(path)});
        // A refused command leaves the parameter as it was; it does not clear it.
        EXPECT_EQ(fileOf(*module), outside) << path;
    }
    module->executeCommand("/x/audiofile_set", {harness::stringArgument(inside)});
    EXPECT_EQ(fileOf(*module), inside);
    // The command without an argument unloads the file.
    module->executeCommand("/x/audiofile_set", {});
    EXPECT_EQ(fileOf(*module), "");
    // The setting is not part of the bench, so it is written back for later tests. The checks
    // since it was set are all EXPECTs, which do not return early, so a failed one cannot skip
    // this line.
    writeConfigString("Application.audioDir", "");
}

}  // namespace
}  // namespace quorel::test
