/*
 * Tests the phase-vocoder file reader on files built in memory. A header struct with valid
 * defaults is changed one field at a time, and a builder turns it into bytes with predictable
 * frame contents, in either byte order. The tests then check the decoded values, the rejected
 * headers with their log messages, the frame count when the stated data size cannot be used, and
 * the information rows.
 */
#include "media/PVOCFile.h"
#include "tests/media/MediaTestSupport.h"

namespace quorel {
namespace {

using test::MediaTest;

// Holds the header fields that the tests vary; the builder fills in the rest. The defaults
// describe a file that reads correctly: a frame size of 1024 gives 1024 / 2 + 1 = 513 pairs of two
// 4-byte floats, or 4104 bytes a frame.
struct PVOCHeader {
    int32_t magic = PVOCFile::csoundMagic;
    int32_t dataSize = -1;
    int32_t dataFormat = 36;
    float sampleRate = 44100.0f;
    int32_t frameSize = 1024;
    int32_t bytesPerFrame = (1024 / 2 + 1) * 8;
    int32_t frameFormat = 7;
    int32_t frequencyFormat = 1;
};

// A file of `frames` frames whose pair k of frame i is (i * 1000 + k, k * 10), in either byte order.
std::vector<uint8_t> pvocFile(const PVOCHeader& h, int32_t frames, bool swapped, int32_t pairsPerFrame = -1) {
    // A negative count means it is derived from the frame size. Callers with an absurd frame size
    // must pass their own.
    if (pairsPerFrame < 0) pairsPerFrame = h.frameSize / 2 + 1;
    std::vector<uint32_t> words;
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    // The header is 14 words, which makes the 56 bytes given as its second word. The order of the
    // pushes is the file layout, so a word added or moved here shifts all that follow.
    for (int32_t v : {h.magic, 56, h.dataSize, h.dataFormat}) words.push_back(static_cast<uint32_t>(v));
    words.push_back(bits(h.sampleRate));
    for (int32_t v : {1, h.frameSize, h.frameSize / 4, h.bytesPerFrame, h.frameFormat}) words.push_back(static_cast<uint32_t>(v));
    words.push_back(bits(0.0f));
    words.push_back(bits(22050.0f));
    words.push_back(static_cast<uint32_t>(h.frequencyFormat));
    words.push_back(0);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t k = 0; k < pairsPerFrame; ++k) {
            words.push_back(bits(static_cast<float>(i * 1000 + k)));
            words.push_back(bits(static_cast<float>(k * 10)));
        }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < words.size(); ++i) {
        // The information bytes (word 13) are bytes, not swapped.
        const uint32_t w = swapped && i != 13 ? __builtin_bswap32(words[i]) : words[i];
        // put32 writes little-endian, so a word swapped beforehand ends up big-endian in the file,
        // whatever the host's own order.
        test::put32(bytes, w);
    }
    return bytes;
}

TEST_F(MediaTest, PhaseVocoderFilesInBothByteOrders) {
    PVOCHeader soundHack;
    soundHack.magic = PVOCFile::soundHackMagic;
    for (const auto& [header, swapped, message] :
         {std::tuple{PVOCHeader{}, false, "CSound file!"}, std::tuple{soundHack, true, ""}}) {
        const std::string path = file("a.pv");
        test::writeBytes(path, pvocFile(header, 10, swapped));
        test::LogCapture capture;
        PVOCFile pvoc(path);
        ASSERT_TRUE(pvoc.read());
        EXPECT_EQ(pvoc.m_numFrames, 10);  // from the file's length: data size -1
        EXPECT_EQ(pvoc.m_fftSize, 1024);
        EXPECT_EQ(pvoc.binCount(), 512);
        EXPECT_EQ(pvoc.m_sampleRate, 44100.0f);
        // Frame 3, pair 5 was written as 3 * 1000 + 5 = 3005, and the reader scales magnitudes by
        // 1 / 1024. That is a power of two, so the exact comparison of floats holds.
        EXPECT_EQ(pvoc.m_magnitudes[3][5], 3005.0f * (1.0f / 1024.0f));
        // The file has 513 pairs a frame but the reader reports 512 bins, so 511 is the last
        // index; its frequency is 511 * 10 and is not scaled.
        EXPECT_EQ(pvoc.m_frequencies[9][511], 5110.0f);
        if (*message) {
            EXPECT_EQ(capture.texts("I:"), std::vector<std::string>{message});
        }
    }
}

TEST_F(MediaTest, PhaseVocoderFilesThisReaderDoesNotTake) {
    PVOCHeader linear;
    linear.frequencyFormat = 2;
    PVOCHeader zeroBytes;
    zeroBytes.bytesPerFrame = 0;
    PVOCHeader smallFrames;
    // 16 bytes have room for two pairs, far fewer than the 513 that the frame size calls for.
    smallFrames.bytesPerFrame = 16;
    PVOCHeader hugeFrame;
    hugeFrame.frameSize = 0x7FFFFFF0;
    PVOCHeader other;
    other.magic = 12345;
    struct Case {
        PVOCHeader header;
        const char* error;
    } cases[] = {{linear, "Dorvel currently only Supports PVA_LIN freq format"},
                 {zeroBytes, "bad PVOC header in "},
                 {smallFrames, "bad PVOC header in "},
                 {hugeFrame, "bad PVOC header in "},
                 {other, "This is neither a CSound PVOC or SoundHack file!"}};
    for (const Case& c : cases) {
        const std::string path = file("bad.pv");
        // The pair count is fixed at 513 because the huge frame size would otherwise make the
        // builder produce over a billion pairs a frame.
        test::writeBytes(path, pvocFile(c.header, 2, false, 513));
        test::LogCapture capture;
        PVOCFile pvoc(path);
        EXPECT_FALSE(pvoc.read()) << c.error;
        auto errors = capture.texts("E:");
        ASSERT_EQ(errors.size(), 1u) << c.error;
        // Only the start is compared, since the header message goes on after the quoted text.
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
    // A data size beyond the file reads the frames that are there, and no more.
    PVOCHeader promising;
    promising.dataSize = 0x7FFFFFFF;
    test::writeBytes(file("long.pv"), pvocFile(promising, 3, false));
    PVOCFile pvoc(file("long.pv"));
    ASSERT_TRUE(pvoc.read());
    EXPECT_EQ(pvoc.m_numFrames, 3);
    // Three bytes cannot hold even the first header word.
    test::writeBytes(file("short.pv"), {1, 2, 3});
    EXPECT_FALSE(PVOCFile(file("short.pv")).read());
    EXPECT_FALSE(PVOCFile(file("missing.pv")).read());
}

TEST_F(MediaTest, PhaseVocoderInformationRows) {
    test::writeBytes(file("rows.pv"), pvocFile(PVOCHeader{}, 2, false));
    PVOCFile pvoc(file("rows.pv"));
    ASSERT_TRUE(pvoc.read());
    std::vector<MediaFileInfo> rows;
    pvoc.getInfo(rows);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].displayText, "44100.0");
    EXPECT_EQ(rows[3].displayText, "1024");
    EXPECT_EQ(rows[4].label, "Number of frames");
    EXPECT_EQ(rows[4].intValue, 2);
}

}  // namespace
}  // namespace quorel
