/*
 * Checks reading and writing of audio files against small files built byte by byte, files made by
 * sox, and sox's own decoding. The usual path is to put a file in the test folder, call read() on
 * a QxAudioFile, and compare frame counts, samples, loop fields or captured error lines. The
 * progress test loads through MediaPool instead, because pooling a file is part of what it checks.
 * The disk-full test records in a forked child, so that its file size limit does not reach the
 * other tests.
 */
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/ProgressReport.h"
#include "media/QxAudioFile.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel {
namespace {

using test::MediaTest;

// sox's own decoding of a file, as interleaved doubles.
std::vector<double> soxSamples(const std::string& path) {
    const std::string raw = path + ".f64";
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_TRUE(test::run("sox " + test::quoted(path) + " -t f64 " + test::quoted(raw)));
    std::vector<uint8_t> bytes = test::readBytes(raw);
    // Raw f64 has no header, so bytes / 8 is the sample count over all channels: 43200 stereo
    // frames are 691200 bytes and 86400 samples.
    std::vector<double> samples(bytes.size() / 8);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 8);
    return samples;
}

// An acid chunk: 4 beats, root key 60, the given tempo, loop flag set.
std::vector<uint8_t> acidChunk(float bpm) {
    std::vector<uint8_t> chunk;
    test::putTag(chunk, "acid");
    // Counts the bytes after this field: 4 + 2 + 2 + 4 + 4 + 2 + 2 + 4 = 24. A field added or
    // resized below must change it too.
    test::put32(chunk, 24);
    test::put32(chunk, 0x02);  // root note set, not one-shot: a loop
    test::put16(chunk, 60);
    test::put16(chunk, 0x8000);
    test::put32(chunk, 0);
    test::put32(chunk, 4);  // beats
    test::put16(chunk, 4);  // meter denominator
    test::put16(chunk, 3);  // meter numerator
    // The tempo is stored as a float, so its bit pattern goes through put32 like the integers.
    uint32_t bits;
    std::memcpy(&bits, &bpm, 4);
    test::put32(chunk, bits);
    return chunk;
}

TEST_F(MediaTest, SoxFilesReadAsSoxDecodesThem) {
    SKIP_WITHOUT("sox");
    struct Case {
        const char* name;
        const char* options;
        int channels;
    } cases[] = {{"a.wav", "-b 16 -c 1", 1},  {"b.aiff", "-b 24 -c 2", 2}, {"c.flac", "-b 16 -c 8", 8},
                 {"d.w64", "-b 24 -c 2", 2}, {"e.wav", "-b 24 -c 8", 8}};
    for (const Case& c : cases) {
        const std::string path = soxFile(c.name, std::string("-r 48000 ") + c.options, "sine 300-900 sine 500", 0.9);
        QxAudioFile audio(path);
        ASSERT_EQ(audio.read(), QxAudioFile::ReadResult::loaded) << c.name;
        const std::vector<double> expected = soxSamples(path);
        ASSERT_EQ(audio.getNumChannels(), static_cast<uint32_t>(c.channels));
        ASSERT_EQ(audio.getNumFrames(), expected.size() / c.channels) << c.name;
        // 0.9 s at 48000 frames per second.
        EXPECT_EQ(audio.getNumFrames(), 43200u);
        double worst = 0;
        // sox's samples are interleaved while getChannelData gives one array per channel: in a
        // stereo file, frame 2 of channel 1 is expected[2 * 2 + 1].
        for (uint32_t f = 0; f < audio.getNumFrames(); ++f)
            for (int ch = 0; ch < c.channels; ++ch)
                worst = std::max(worst, std::fabs(audio.getChannelData(ch)[f] - expected[f * c.channels + ch]));
        // One 24-bit step is about 1.2e-7, so this bound leaves no room for a different rounding
        // or for scaling by 32767 in place of 32768.
        EXPECT_LT(worst, 1e-9) << c.name;
        EXPECT_FALSE(audio.m_isOpen);
    }
}

// A channel can be read from 2 samples before its first frame to 39 past its last. With three
// frames those guard samples are zero; with ten they repeat the file as if it were a circle.
TEST_F(MediaTest, GuardSamplesContinueTheFileCircularly) {
    const std::string shortPath = file("three.wav");
    test::writeBytes(shortPath, test::wav16({1000, 2000, 3000}));
    QxAudioFile tiny(shortPath);
    ASSERT_EQ(tiny.read(), QxAudioFile::ReadResult::loaded);
    const double* data = tiny.getChannelData(0);
    EXPECT_EQ(data[-2], 0.0);
    EXPECT_EQ(data[-1], 0.0);
    // data[3] is the first sample past the end of the three frames.
    for (int k = 0; k < 39; ++k) EXPECT_EQ(data[3 + k], 0.0);
    EXPECT_DOUBLE_EQ(data[1], 2000.0 / 32768.0);

    std::vector<int16_t> ten;
    for (int i = 0; i < 10; ++i) ten.push_back(static_cast<int16_t>((i + 1) * 100));
    const std::string path = file("ten.wav");
    test::writeBytes(path, test::wav16(ten));
    QxAudioFile audio(path);
    ASSERT_EQ(audio.read(), QxAudioFile::ReadResult::loaded);
    const double* samples = audio.getChannelData(0);
    // Frames 8 and 9 are the last two of ten, so they come just before frame 0.
    EXPECT_EQ(samples[-2], samples[8]);
    EXPECT_EQ(samples[-1], samples[9]);
    // 39 guard samples are more than ten frames, so the file repeats several times: the last one,
    // samples[48], equals samples[8].
    for (int k = 0; k < 39; ++k) EXPECT_EQ(samples[10 + k], samples[k % 10]) << k;
}

TEST_F(MediaTest, LoopInformationAndItsDefaults) {
    // No loop information: the length in beats at 120 beats per minute.
    const std::string plain = file("plain.wav");
    test::writeBytes(plain, test::wav16(std::vector<int16_t>(88200, 0)));
    QxAudioFile two(plain);
    ASSERT_EQ(two.read(), QxAudioFile::ReadResult::loaded);
    // 88200 frames are 2 seconds at 44100, and 2 seconds at 120 beats per minute are 4 beats.
    EXPECT_EQ(two.m_numBeats, 4.0);
    EXPECT_TRUE(two.m_isLoop);
    // The loop end is the index of the last frame, not the frame count.
    EXPECT_EQ(two.m_loopEnd, 88199);
    // 255 is what the root key reads when the file gives none.
    EXPECT_EQ(two.m_rootKey, 255);

    const std::string empty = file("empty.wav");
    test::writeBytes(empty, test::wav16({}));
    QxAudioFile none(empty);
    ASSERT_EQ(none.read(), QxAudioFile::ReadResult::loaded);
    // Zero frames would come to zero beats by length; the count is 1 instead, and the file is no
    // loop.
    EXPECT_EQ(none.m_numBeats, 1.0);
    EXPECT_FALSE(none.m_isLoop);

    const std::string acid = file("acid.wav");
    // A tempo of 0.5 is refused and replaced by 120, while the beats, meter and root key of the
    // same chunk are kept.
    test::writeBytes(acid, test::wav16(std::vector<int16_t>(100, 0), acidChunk(0.5f)));
    test::LogCapture capture;
    QxAudioFile looped(acid);
    ASSERT_EQ(looped.read(), QxAudioFile::ReadResult::loaded);
    EXPECT_EQ(looped.m_bpm, 120.0);
    EXPECT_EQ(looped.m_numBeats, 4.0);
    EXPECT_EQ(looped.m_timeSigNum, 3);
    EXPECT_EQ(looped.m_rootKey, 60);
    auto errors = capture.texts("E:");
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 matches at the very start, so this is a prefix test.
    EXPECT_EQ(errors[0].rfind("bad bpm:", 0), 0u);
}

TEST_F(MediaTest, InformationRows) {
    SKIP_WITHOUT("sox");
    const std::string path = soxFile("rows.wav", "-r 44100 -b 16 -c 2", "sine 440", 2.0);
    QxAudioFile audio(path);
    ASSERT_EQ(audio.read(), QxAudioFile::ReadResult::loaded);
    std::vector<MediaFileInfo> rows;
    ASSERT_TRUE(audio.getInfo(rows));
    std::vector<std::string> shown;
    for (const auto& row : rows) shown.push_back(row.label + "=" + row.displayText);
    // The sizes are rounded down: 88200 frames of 4 bytes are 352800 bytes, 344 whole kilobytes
    // even with the header, and the same frames as stereo doubles are 1411200 bytes, 1 whole
    // megabyte.
    EXPECT_EQ(shown, (std::vector<std::string>{"File=" + path, "Filename=rows.wav", "Type=WAV (Microsoft)",
                                               "Sample Rate=44100", "Channels=stereo", "Encoding=Signed 16 bit PCM",
                                               "Frames=88200", "File Size=344 kilobytes", "RAM Usage=1 megabytes",
                                               "BPM=120.000000", "Time Sig=4/4", "Num Beats=4.000000"}));
    EXPECT_EQ(rows[10].intValue, 32);
    // The RAM row carries the exact bytes of the samples as doubles; guard samples are not counted
    // in it.
    EXPECT_EQ(rows[8].intValue, 88200 * 2 * 8);
}

// A progress window that records what it is asked and is cancelled at a given update.
struct ProgressLog {
    std::vector<ProgressRequest> opened;
    std::vector<int> values;
    // Compared with the number of updates so far, so the default cancels nothing.
    size_t cancelAt = SIZE_MAX;
};

// Keeps its records in a log owned by the test, because the window itself belongs to the code that
// opened it and may be gone when the test looks. The log must outlive the window.
class RecordedProgress : public ProgressReport {
public:
    explicit RecordedProgress(ProgressLog& log) : log(log) {}
    bool update(int value, const std::string&) override {
        // Recorded before the comparison, so with cancelAt = 2 the second value is still logged
        // and that update returns false.
        log.values.push_back(value);
        return log.values.size() != log.cancelAt;
    }
    ProgressLog& log;
};

TEST_F(MediaTest, LongLoadsShowTheirProgressAndCanBeCancelled) {
    ProgressLog log;
    setProgressMaker([&](const ProgressRequest& request) -> std::unique_ptr<ProgressReport> {
        log.opened.push_back(request);
        return std::make_unique<RecordedProgress>(log);
    });
    const std::string shorter = file("short.wav"), longer = file("long.wav"), cancelled = file("cancelled.wav");
    test::writeBytes(shorter, test::wav16(std::vector<int16_t>(QxAudioFile::progressFrames - 1, 100)));
    test::writeBytes(longer, test::wav16(std::vector<int16_t>(QxAudioFile::progressFrames, 100)));
    test::writeBytes(cancelled, test::wav16(std::vector<int16_t>(QxAudioFile::progressFrames, 100)));
    MediaPool& pool = *MediaPool::instance();

    EXPECT_EQ(pool.load(shorter), MediaPool::loaded);
    EXPECT_TRUE(log.opened.empty()) << "one frame short of a progress window";

    EXPECT_EQ(pool.load(longer), MediaPool::loaded);
    ASSERT_EQ(log.opened.size(), 1u);
    EXPECT_EQ(log.opened[0].title, "MediaPool loading...");
    EXPECT_EQ(log.opened[0].message, longer);
    EXPECT_EQ(log.opened[0].maximum, QxAudioFile::progressFrames);
    // One update per 32768 frames read, each with the running total.
    EXPECT_EQ(log.values, (std::vector<int>{32768, 65536, 98304, 131072, 163840, 196608}));

    // cancelAt is compared with the size of values, so the previous load's six entries must go
    // first.
    log.values.clear();
    log.cancelAt = 2;
    EXPECT_EQ(pool.load(cancelled), MediaPool::cancelled);
    EXPECT_EQ(log.values.size(), 2u) << "reading stops at the cancel";
    EXPECT_EQ(pool.findFile(cancelled), nullptr) << "a cancelled file is not pooled";
    EXPECT_EQ(pool.fileCount(MediaKind::Audio), 2);
    // The maker refers to the local log, so it is removed before the log goes out of scope.
    setProgressMaker(nullptr);
}

TEST_F(MediaTest, MoreThan64ChannelsKeepTheFirst64) {
    SKIP_WITHOUT("sox");
    const std::string path = soxFile("many.wav", "-r 8000 -b 16 -c 72", "sine 100", 0.01);
    QxAudioFile audio(path);
    ASSERT_EQ(audio.read(), QxAudioFile::ReadResult::loaded);
    EXPECT_EQ(audio.getNumChannels(), 64u);
    // sox puts the same sine in all 72 channels, so channels 63 and 0 must agree. Stepping by the
    // 64 kept channels instead of the file's 72 would break this: index 5 * 64 + 63 = 383 lies in
    // frame 5, but 5 * 64 = 320 lies in frame 4.
    EXPECT_EQ(audio.getChannelData(63)[5], audio.getChannelData(0)[5]);
}

TEST_F(MediaTest, WritingChoosesTheContainerAndChecksEveryWrite) {
    struct Case {
        const char* name;
        // With wavex 1, 24-bit stereo becomes WAVEX but 16-bit stereo stays plain WAV; 2 gives
        // WAVEX even for 16-bit mono, and -1 keeps plain WAV even for 8 channels. FLAC asked for
        // 32 bits gets 24.
        int bits, channels, wavex;
        int format;
    } cases[] = {{"x.WAV", 24, 2, 1, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
                 {"y.wav", 16, 2, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                 {"z.wav", 16, 1, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
                 {"w.wav", 32, 8, -1, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                 {"f.flac", 32, 2, 0, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                 {"a.aif", 16, 1, 0, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                 {"r.w64", 24, 2, 0, SF_FORMAT_W64 | SF_FORMAT_PCM_24}};
    for (const Case& c : cases) {
        QxAudioFile out(file(c.name));
        ASSERT_TRUE(out.openForWrite(48000, c.bits, c.channels, c.wavex)) << c.name;
        std::vector<float> frames(static_cast<size_t>(1000 * c.channels));
        for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(std::sin(i * 0.01) * 0.5);
        EXPECT_TRUE(out.writeFrames(frames.data(), 1000));
        EXPECT_TRUE(out.closeAfterWrite());

        QxAudioFile back(file(c.name));
        ASSERT_EQ(back.read(), QxAudioFile::ReadResult::loaded) << c.name;
        // The format comes from the file read back, not from what the writer believes it wrote.
        EXPECT_EQ(back.m_info.format, c.format) << c.name;
        EXPECT_EQ(back.getNumFrames(), 1000u);
        if (test::haveProgram("sox")) {
            const std::vector<double> decoded = soxSamples(file(c.name));
            ASSERT_EQ(decoded.size(), frames.size());
            // 97 is odd, so the stride visits every channel of 1, 2 or 8. The tolerance is about
            // three 16-bit steps.
            for (size_t i = 0; i < frames.size(); i += 97) EXPECT_NEAR(decoded[i], frames[i], 1e-4) << c.name;
        }
    }
    QxAudioFile unknown(file("n.xyz"));
    EXPECT_FALSE(unknown.openForWrite(48000, 16, 1, 0));
}

// A recording that meets the end of the disk reports it: writing and closing fail.
TEST_F(MediaTest, ADiskFullRecordingFails) {
    const std::string path = file("full.wav");
    // The lowered limit holds for the rest of a process's life, so a child takes it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal kills the process; ignored, it lets the write past the limit fail
        // with an error instead.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QxAudioFile out(path);
        // Exit codes tell the parent what went wrong: 10 no open, 11 every write succeeded, 12 a
        // write failed but closing succeeded, 0 both failed as wanted. _exit skips the cleanup and
        // buffered output inherited from the parent.
        if (!out.openForWrite(48000, 16, 2, 0)) ::_exit(10);
        std::vector<float> frames(2 * 4096, 0.25f);
        bool written = true;
        // writeFrames stands left of && so that it still runs after a failure. A block is 4096 * 2
        // * 2 = 16384 bytes, so the fourth, with the header, already passes 65536.
        for (int i = 0; i < 20; ++i) written = out.writeFrames(frames.data(), 4096) && written;
        const bool closed = out.closeAfterWrite();
        ::_exit(written ? 11 : (closed ? 12 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(MediaTest, AFileHoldingLessThanItsHeaderSaysLoadsWhatItHoldsAndSaysSo) {
    const std::vector<int16_t> samples(1000, 7);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t frames;
        const char* mismatch;  // the size the line quotes; null: nothing logged
    } cases[] = {
        {"intact.wav", test::wav16(samples), 1000, nullptr},
        {"RIFF size off by one.wav", [&] {
             auto bytes = test::wav16(samples);
             ++bytes[4];
             return bytes;
         }(), 1000, nullptr},
        {"cut.wav", [&] {
             auto bytes = test::wav16(samples);
             // 44 header bytes, then 600 bytes of 16-bit mono: 300 frames.
             bytes.resize(44 + 600);
             return bytes;
         }(), 300, "data : 2000 (should be 600)"},
        {"claims 2 GB.wav", [&] {
             auto bytes = test::wav16(samples);
             const uint32_t claimed = 0x80000000u;
             std::memcpy(&bytes[40], &claimed, 4);  // the data chunk's size, little-endian
             // The RIFF size covers all but the first 8 bytes, so 44 - 8 = 36 is added to the data
             // size. The two sizes agree with each other and only the file's real length
             // contradicts them.
             const uint32_t riff = claimed + 36;
             std::memcpy(&bytes[4], &riff, 4);
             return bytes;
         }(), 1000, "data : 2147483648 (should be 2000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeBytes(file(c.name), c.bytes);
        test::LogCapture capture;
        QxAudioFile audio(file(c.name));
        ASSERT_EQ(audio.read(), QxAudioFile::ReadResult::loaded);
        EXPECT_EQ(audio.getNumFrames(), c.frames);
        std::vector<std::string> lines;
        // Only lines that name this file count, so other errors can't disturb the result.
        for (const std::string& line : capture.texts("E:"))
            if (line.find(file(c.name)) != std::string::npos) lines.push_back(line);
        if (c.mismatch == nullptr) {
            EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(capture.texts("E:"));
        EXPECT_NE(lines[0].find(c.mismatch), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("only the " + std::to_string(c.frames) + " frames"), std::string::npos) << lines[0];
    }
}

TEST_F(MediaTest, BadAudioFilesFailCleanly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty.wav", {}},
        {"junk.wav", std::vector<uint8_t>(4096, 0xA5)},
        {"truncated.wav", [] {
             auto whole = test::wav16(std::vector<int16_t>(1000, 7));
             // Leaves 44 header bytes and 78 whole frames of the 1000 promised.
             whole.resize(200);
             return whole;
         }()},
    };
    for (const Case& c : cases) {
        test::writeBytes(file(c.name), c.bytes);
        QxAudioFile audio(file(c.name));
        const auto result = audio.read();
        // Loading what is there and refusing to open are both accepted; any other result fails.
        if (result == QxAudioFile::ReadResult::loaded) {
            EXPECT_LE(audio.getNumFrames(), 1000u) << c.name;
        } else {
            EXPECT_EQ(result, QxAudioFile::ReadResult::cannotOpen) << c.name;
        }
    }
    // A FLAC header promising 2^36 - 1 frames: refused for memory, logged with the path, never allocated.
    if (test::haveProgram("sox")) {
        const std::string flac = soxFile("huge.flac", "-r 44100 -b 16 -c 1", "sine 440", 0.1);
        std::vector<uint8_t> bytes = test::readBytes(flac);
        // The marker, one block header and the stream information take 4 + 4 + 34 = 42 bytes, so
        // the bytes changed below exist.
        ASSERT_GT(bytes.size(), 42u);
        bytes[21] |= 0x0F;  // the top four bits of the 36-bit frame count, then the other 32
        for (int i = 22; i < 26; ++i) bytes[i] = 0xFF;
        test::writeBytes(flac, bytes);
        test::LogCapture capture;
        QxAudioFile huge(flac);
        const auto result = huge.read();
        // As doubles those frames would need about 550 GB. The refusal is reported as cancelled,
        // not as cannotOpen.
        EXPECT_EQ(result, QxAudioFile::ReadResult::cancelled);
        auto errors = capture.texts("E:");
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find(flac), std::string::npos);
    }
    // Opening a pipe for reading normally waits for a writer, and none comes here, so a plain open
    // would hang the test.
    ASSERT_EQ(::mkfifo(file("pipe.wav").c_str(), 0600), 0);
    QxAudioFile fifo(file("pipe.wav"));
    EXPECT_EQ(fifo.read(), QxAudioFile::ReadResult::cannotOpen);
}

}  // namespace
}  // namespace quorel
