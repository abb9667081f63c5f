/*
 * Checks which library the factory opens an audio file with: libsndfile first, QRAF for reading
 * what libsndfile refuses, and no writing through QRAF. The tests call bind to choose the
 * libraries present, open a file through factory().openRead, and compare the handle, the filled
 * record and the log. A log capture has to exist before the call whose lines it checks. The last
 * test leaves the factory out and loads and unloads libsndfile's entry points directly.
 */
#include <sndfile.h>

#include "tests/media/MediaTestSupport.h"

namespace quorel {
namespace {

using test::MediaTest;

std::string fakeQRAF(const char* variant) { return std::string(DORVEL_FAKE_QRAF) + "/" + variant; }

// A file of the fake library's own format, which libsndfile refuses.
void writeFakeQRAFFile(const std::string& path, const std::vector<float>& samples, int32_t channels) {
    // The header is 20 bytes: this tag of 8 and three 32-bit values. The samples follow as raw
    // floats in the machine's own byte order.
    std::vector<uint8_t> bytes = {'F', 'A', 'K', 'E', 'Q', 'R', 'A', 'F'};
    test::put32(bytes, static_cast<uint32_t>(channels));
    test::put32(bytes, 48000);
    // The count is in frames: 4 samples in 2 channels give 2. The channel count must not be 0.
    test::put32(bytes, static_cast<uint32_t>(samples.size() / channels));
    const auto* raw = reinterpret_cast<const uint8_t*>(samples.data());
    bytes.insert(bytes.end(), raw, raw + samples.size() * 4);
    test::writeBytes(path, bytes);
}

// An instrument ("smpl") chunk with a forward and an alternating loop.
std::vector<uint8_t> smplChunk() {
    std::vector<uint8_t> chunk;
    test::putTag(chunk, "smpl");
    // The chunk size leaves out the tag and the size field: nine 32-bit values make 36 bytes, and
    // each loop adds six values, or 24 bytes, for 84 in all.
    test::put32(chunk, 36 + 2 * 24);
    // 22675 is the sample period in nanoseconds at 44100 Hz, 60 the root note and 2 the number of
    // loops that follow.
    for (uint32_t v : {0u, 0u, 22675u, 60u, 0u, 0u, 0u, 2u, 0u}) test::put32(chunk, v);
    // A loop is its id, type, first frame, last frame, fraction and play count. The last frame is
    // part of the loop.
    for (uint32_t v : {0u, 0u, 2u, 7u, 0u, 0u}) test::put32(chunk, v);  // forward 2..7
    for (uint32_t v : {1u, 1u, 1u, 8u, 0u, 3u}) test::put32(chunk, v);  // alternating 1..8, 3 times
    return chunk;
}

TEST_F(MediaTest, LibsndfileOpensWhatItCanAndFillsTheRecord) {
    SKIP_WITHOUT("sox");
    const std::string path = soxFile("tone.wav", "-r 44100 -c 2 -b 24", "sine 440", 0.5);
    AudioFormatInfo info;
    AudioFileHandle* handle = factory().openRead(path, info, QRAF::modeRead);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->library, librarySndfile);
    // Half a second at 44100 Hz is 22050 frames; a count of samples over both channels would be
    // 44100.
    EXPECT_EQ(info.frames, 22050);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);  // sox writes 24 bits as extensible
    EXPECT_EQ(info.loopCount, 0);
    EXPECT_TRUE(factory().close(handle));
    // Closing a null handle counts as success.
    EXPECT_TRUE(factory().close(nullptr));
}

TEST_F(MediaTest, InstrumentLoopsAreCopiedWithTheirModes) {
    const std::string path = file("looped.wav");
    // Sixteen frames, so that both loops lie inside the sound.
    test::writeBytes(path, test::wav16(std::vector<int16_t>(16, 100), smplChunk()));
    AudioFormatInfo info;
    AudioFileHandle* handle = factory().openRead(path, info, QRAF::modeRead);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(info.baseNote, 60);
    ASSERT_EQ(info.loopCount, 2);
    // The record numbers the modes 1 for forward and 3 for alternating, where libsndfile has 801
    // and 803 and the chunk itself has 0 and 1.
    EXPECT_EQ(info.loops[0].mode, 1);
    EXPECT_EQ(info.loops[0].start, 2);
    EXPECT_EQ(info.loops[0].end, 8);  // libsndfile reports the end one past the last frame
    EXPECT_EQ(info.loops[1].mode, 3);
    EXPECT_EQ(info.loops[1].count, 3);
    factory().close(handle);
}

TEST_F(MediaTest, WithoutLibsndfileNothingIsWritten) {
    // The complete QRAF bundle is bound while libsndfile is left out, so the refusals below can't
    // come from a missing QRAF.
    bind(fakeQRAF("full"), false);
    test::LogCapture capture;
    AudioFormatInfo info;
    info.sampleRate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    EXPECT_EQ(factory().openRead(file("out.wav"), info, QRAF::modeWrite), nullptr);
    EXPECT_EQ(factory().openRead(file("out.wav"), info, QRAF::modeAppend), nullptr);
    // One line for each of the two attempts, and no other error.
    EXPECT_EQ(capture.texts("E:"), std::vector<std::string>(2, "libsndfile is not there, currently cannot write through QRAF"));
    // The refusal comes before the path is touched: not even an empty file is left behind.
    EXPECT_FALSE(std::ifstream(file("out.wav")).good());
}

TEST_F(MediaTest, QRAFReadsWhatLibsndfileRefusesButNeverWrites) {
    // The capture comes before bind, because the lines checked below are logged while the bundle
    // loads.
    test::LogCapture capture;
    bind(fakeQRAF("full"));
    ASSERT_TRUE(factory().qrafLoaded);
    EXPECT_EQ(capture.texts("I:")[1], "QRAF loaded");
    EXPECT_NE(std::find(capture.texts().begin(), capture.texts().end(), "QRAF:fake QRAF ready"), capture.texts().end());

    const std::string path = file("fake.raf");
    writeFakeQRAFFile(path, {0.5f, -0.5f, 0.25f, -0.25f}, 2);
    for (int32_t mode : {QRAF::modeRead, QRAF::modeStreamRead}) {
        AudioFormatInfo info;
        AudioFileHandle* handle = factory().openRead(path, info, mode);
        ASSERT_NE(handle, nullptr) << mode;
        EXPECT_EQ(handle->library, libraryQRAF);
        EXPECT_EQ(info.frames, 2);
        EXPECT_EQ(info.channels, 2);
        EXPECT_STREQ(reinterpret_cast<const char*>(info.formatDescription()), "fake QRAF float");
        factory().close(handle);
    }
    // An append of a file libsndfile refuses fails: QRAF would write nothing.
    AudioFormatInfo info;
    EXPECT_EQ(factory().openRead(path, info, QRAF::modeAppend), nullptr);
    // Tag, three header values and four floats: the 36 bytes are still there, so the failed append
    // neither truncated nor extended the file.
    EXPECT_EQ(test::readBytes(path).size(), 8u + 12u + 16u);
}

TEST_F(MediaTest, AQRAFBundleLackingAnEntryIsNotUsed) {
    test::LogCapture capture;
    bind(fakeQRAF("partial"));
    EXPECT_FALSE(factory().qrafLoaded);
    EXPECT_TRUE(factory().sndfileAvailable);
    // One missing function is enough to drop the whole bundle, while libsndfile stays in use.
    EXPECT_EQ(capture.texts("E:"), std::vector<std::string>{"CFBundleGetFunctionPointerForName failed for Readd"});
    const std::string path = file("fake.raf");
    writeFakeQRAFFile(path, {0.5f}, 1);
    AudioFormatInfo info;
    // The file is in the format the full bundle reads, so the null shows that nothing falls back
    // on the partly bound one.
    EXPECT_EQ(factory().openRead(path, info, QRAF::modeRead), nullptr);
}

TEST_F(MediaTest, ARefusedOpenLogsLibsndfilesParseLog) {
    const std::string path = file("junk.wav");
    // The RIFF and WAVE tags are enough for libsndfile to take the file for a WAV and start
    // parsing. The bytes then stop before any chunk, so the open fails with a parse log to show.
    test::writeBytes(path, {'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E', 0, 0});
    test::LogCapture capture;
    AudioFormatInfo info;
    EXPECT_EQ(factory().openRead(path, info, QRAF::modeRead), nullptr);
    auto texts = capture.texts("I:");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "trying to extract some juice out of it from parsing log:"),
              texts.end());
}

TEST(SndfileLibrary, BindsEveryEntryPointInOrder) {
    std::string why;
    ASSERT_TRUE(SndfileLibrary::load(why)) << why;
    // Pointers and names are matched by index, so a null entry is reported under its own name only
    // while both lists keep the same order.
    for (size_t i = 0; i < sndfileEntryPointNames.size(); ++i)
        EXPECT_NE(SndfileLibrary::entryPoints().all[i], nullptr) << sndfileEntryPointNames[i];
    // Unloading has to clear the table too, or a later call would jump into a library that is
    // gone.
    SndfileLibrary::unload();
    EXPECT_EQ(SndfileLibrary::entryPoints().open, nullptr);
}

}  // namespace
}  // namespace quorel
